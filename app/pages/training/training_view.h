#pragma once

// The training page of the day shown by Nav: a header with the day's kind
// and totals, one card per exercise, the week strip, and the sheet with the
// day's text and the copy list. Nothing is cached: every build parses the
// day's text, and every edit rewrites it through the training grammar and
// tells the Store. Builds run once the event that asked for them is done, so
// a tap never deletes the widget it is delivered to.

#include "journal/grammar/training.h"
#include "kit/sheets/quick_box.h"
#include "pages/quick_drafts.h"
#include "pages/training/exercise_card.h"
#include "pages/training/training_header.h"
#include "pages/training/training_strip.h"
#include "pages/training/training_week.h"
#include "planner/later_build.h"
#include "shell/shell_slots.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <map>
#include <optional>
#include <set>

namespace ovrin {

class ExerciseCard;
class HighlightController;
class QuickOverlay;
class TimePill;
class EmptyNote;
class QuickButton;
class WeekStrip;

class TrainingView : public Page
{
public:
    explicit TrainingView(ShellContext &context, QWidget *parent = nullptr);
    ~TrainingView() override;
    void rebuild() override;

    // The state the page acts on (tests and the parts below).
    bool pending() const;
    const std::optional<QString> &typed() const { return typedText; }
    HighlightController *editor() const { return quick; }
    QuickOverlay *overlay() const { return quickOverlay; }
    QuickBox *quickBox() const { return box; }
    std::vector<ExerciseCard *> cards() const;
    // A long day makes its cards in batches as they come into view.
    static constexpr int cardBatch = 20;
    TimePill *timePill() const { return timeKey; }
    EmptyNote *emptyNote() const { return empty; }
    QuickButton *quickButton() const { return quickKey; }
    WeekStrip *strip() const { return weekStrip; }
    const ComparePick &comparePick() const { return pick; }

    void go(int days);
    void setMinutes(std::optional<qint64> minutes);
    void setRest(bool rest);
    void setSets(const Exercise &exercise, const std::optional<QList<TSet>> &sets, std::optional<int> done = {},
                 const std::optional<ExerciseExtent> &extent = {});
    void tick(const Exercise &exercise, int done);
    void save();
    void discard();
    void openSheet();
    void closeSheet();
    void setTab(QuickTab tab);
    void clickDay(const QDate &date, Qt::KeyboardModifiers modifiers);
    void pickDay(const QDate &date);
    void toggleCompare();
    void pickToCompare(const QDate &date);
    QString copyFrom(const QDate &date);
    // Whether the day was cheered in this run.
    static bool cheered(const QDate &date);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *) override;
    void changeEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void buildPage();
    Day &day();
    void write(const QString &text);
    void onQuick();
    // Whether something waits turned on or off: the page shows it where it stands.
    void showPending();
    // Writes the shown day's draft (or its absence) where the next page finds it.
    void keepDraft();
    // The day's rows saved from `text` are all on disk: its draft may go.
    void landed(const QDate &date, const QString &text);
    // `reading`: the day is still being read, and `session` stands empty for it.
    QWidget *header(const Session &session, bool compact, bool reading);
    QWidget *body(const Session &session, bool compact);
    QWidget *copyBox();
    void finishPin();
    ExerciseCard *cardFor(int index, bool locked, bool compact, std::map<QString, QPointer<ExerciseCard>> &kept);
    void moreCards();

    ShellContext &context;
    QuickTab tab;
    QDate shownDate;
    std::optional<QString> typedText;
    QuickDrafts kept;
    // Texts saved whose rows are not all on disk yet, by day: until they are, each stays
    // in the drafts file, so that a crash amid a long save does not lose it.
    QHash<QDate, QString> landing;
    HighlightController *quick;
    ComparePick pick;
    bool pinning = false;
    double spacer = 0;
    std::optional<int> pinTop;
    int pinOffset = 0;

    LaterBuild later{this, [this] { build(); }};
    bool builtCompact = false;
    QuickOverlay *quickOverlay;
    class Slot;
    class CardsHost;
    QWidget *holder;
    Slot *headerSlot;
    Slot *noteSlot;
    CardsHost *cardsHost;
    Slot *stripSlot;
    QWidget *spacerBox;
    QPointer<QuickBox> box;
    std::map<QString, QPointer<ExerciseCard>> cardByKey;
    // The exercises of the last build, for the cards made after it.
    QList<Exercise> shownExercises;
    bool shownLocked = false;
    bool shownReading = false; // the day was still being read at the last build
    bool growing = false;
    QPointer<TimePill> timeKey;
    QPointer<QuickButton> quickKey;
    QPointer<EmptyNote> empty;
    QPointer<WeekStrip> weekStrip;
};

} // namespace ovrin
