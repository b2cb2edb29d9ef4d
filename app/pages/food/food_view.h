#pragma once

#include "journal/food.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/text_paint.h"
#include "pages/food/food_draft.h"
#include "pages/food/food_header.h"
#include "pages/food/kcal_bar.h"
#include "pages/quick_drafts.h"
#include "planner/later_build.h"
#include "shell/shell_slots.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QScrollArea;
class QScrollBar;

namespace ovrin {

class HighlightController;
class Holder;
class KcalBar;
class MealCard;
class QuickOverlay;
class TextLabel;
class TextNote;

// The page of the selected day's food: a header with the kcal against the
// goal, the nutrition panel, a card per meal, buttons for the meals not yet
// there, the week's protein and, in a sheet, the day's text and a copy list
// of earlier days. Nothing of the journal is kept between builds: every
// build parses the day's text, and every edit rewrites it through setFood.
// Rebuilds run once the event that asked for them is done, so a click never
// deletes the widget it is delivered to.
class FoodView : public Page
{
public:
    explicit FoodView(ShellContext &context, QWidget *parent = nullptr);
    ~FoodView() override;
    void rebuild() override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What tests and the shell look at.
    QList<MealCard *> cards() const;
    const std::map<MealKey, QWidget *> &addButtons() const { return adds; }
    QWidget *nutrition() const { return panel; }
    QWidget *nothingLogged() const { return empty; }
    TextLabel *kcalLine() const { return head.kcalLine(); }
    KcalBar *kcalBar() const { return head.kcalBar(); }
    int columns() const { return shownColumns; }
    bool stripBeside() const { return stripSide; }
    QuickOverlay *overlay() const { return sheet; }
    QuickBox *quickBox() const { return box; }
    QuickTab tab() const { return currentTab; }
    bool pending() const;

    void openSheet();
    void closeSheet();
    void setTab(QuickTab tab);
    void addMeal(MealKey key);
    void saveDraft();
    void discardDraft();
    // Copies `meals` of `source` into the selected day; the copy box's message.
    QString copy(const QDate &source, const QList<Meal> &meals);

protected:
    bool event(QEvent *) override;
    void changeEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void buildPage();
    void resetFor(const QDate &date);
    // Writes the shown day's draft (or its absence) where the next page finds it.
    void keepDraft();
    void dropCards();
    QString food() const;
    void setFood(const QDate &date, const std::function<QString(const QString &)> &edit);
    HighlightController *editor();
    QuickBox *makeBox();
    QWidget *copyBox();
    QWidget *body(const FoodDay &day, bool pending, double width);
    void edited(const QString &text);
    void focusEditorLater();
    MealCard *heldCard() const;
    void holdInView(QScrollArea *scroll, QWidget *card, int y);
    void contentResized();
    void watchScroll(QScrollArea *scroll);
    void trimRoom();

    ShellContext &context;
    FoodHeader head{context, this, [this] { openSheet(); }};
    Holder *inner;
    QuickOverlay *sheet;
    QPointer<QWidget> content;
    LaterBuild later{this, [this] { build(); }};

    // The state of one selected date; a new date starts afresh.
    QDate stateDate;
    QuickTab currentTab;
    FoodDraft draft;
    QuickDrafts kept;
    // Released after the sheet that shows it, which also goes on the next turn.
    QPointer<HighlightController> text;
    void dropEditor();
    std::optional<MealKey> added;
    // The card whose own change the next build shows: it stays where it is
    // on screen, whatever comes up or goes above it.
    QString changedKey;
    // Blank room below the page that lets the view hold that card in place
    // when the page is too short to scroll that far; it goes as the user
    // scrolls back up, and with the day. It takes up the content's later
    // changes of height, measured from contentHeight.
    int room = 0;
    int contentHeight = 0;
    bool holding = false;
    QPointer<QScrollBar> watchedBar;
    QPointer<QuickBox> box;
    QPointer<TextNote> note;

    std::map<QString, QPointer<MealCard>> cardMap;
    std::vector<QPointer<MealCard>> cardOrder;
    std::map<MealKey, QWidget *> adds;
    QPointer<QWidget> panel;
    QPointer<QWidget> empty;
    int shownColumns = 1;
    bool stripSide = false;
    bool shownCompact = false;
    bool wasPending = false;
};

} // namespace ovrin
