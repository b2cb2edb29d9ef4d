#pragma once

#include "kit/sheets/quick_box.h"
#include "pages/food/food_draft.h"
#include "pages/quick_drafts.h"
#include "shell/shell_slots.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace ovrin {

class HighlightController;
class QuickOverlay;
class TextNote;
struct Meal;

// The food page's quick sheet: the day's text in an editor with its unsaved
// draft, kept per day for when the day is shown again, and a list of earlier
// days to copy meals from. Every change of the day goes through the page.
class FoodSheet : public QObject
{
public:
    struct Hooks
    {
        // Rewrites a day's food text through the page.
        std::function<void(const QDate &, const std::function<QString(const QString &)> &)> setFood;
        // Asks the page for a build once the current event is done.
        std::function<void()> rebuild;
        // A key turned the draft pending or back: the page behind shows it.
        std::function<void(bool pending)> pendingChanged;
    };
    // The sheet opens over `under` and stands on `page`.
    FoodSheet(ShellContext &context, QWidget *page, QWidget *under, Hooks hooks);
    ~FoodSheet() override;

    QuickOverlay *overlay() const { return sheet; }
    QuickBox *quickBox() const { return box; }
    QuickTab tab() const { return currentTab; }
    // Whether a draft differs from the day's text.
    bool pending() const;

    void open();
    void close();
    void setTab(QuickTab tab);
    void saveDraft();
    void discardDraft();
    // Copies `meals` of `source` into the selected day; the copy box's message.
    QString copy(const QDate &source, const QList<Meal> &meals);

    // A new day: the day left keeps its draft, the sheet goes, and the new
    // day's draft comes back.
    void showDay(const QDate &date);
    // The page was built with `pending`: the editor and its keys follow.
    void built(bool pending);
    // How many times the day's text was read into the form a draft is compared with.
    int readings() const { return normalised.reads; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Writes the shown day's draft (or its absence) where the next page finds it.
    void keepDraft();
    // The day's rows saved from `text` are all on disk: its draft may go.
    void landed(const QDate &date, const QString &text);
    // Released after the sheet that shows it, which also goes on the next turn.
    void dropEditor();
    QString food() const;
    HighlightController *editor();
    QuickBox *makeBox();
    QWidget *copyBox();
    void edited(const QString &text);
    void focusEditorLater();

    ShellContext &context;
    QWidget *page;
    Hooks hooks;
    QuickOverlay *sheet;
    QDate shownDate;
    QuickTab currentTab;
    FoodDraft draft;
    QuickDrafts kept;
    // Texts saved whose rows are not all on disk yet, by day: until they are, each stays
    // in the drafts file, so that a crash amid a long save does not lose it.
    QHash<QDate, QString> landing;
    QPointer<HighlightController> text;
    QPointer<QuickBox> box;
    QPointer<TextNote> note;
    bool wasPending = false;
    // The day's text as the editor shows it, read once per text of the day
    // rather than on every key (a day's text may be long).
    struct Normalised
    {
        QString from;
        QString text;
        bool known = false;
        int reads = 0;
    };
    mutable Normalised normalised;
};

} // namespace ovrin
