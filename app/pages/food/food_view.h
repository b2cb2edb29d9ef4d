#pragma once

#include "journal/grammar/food.h"
#include "kit/text/text_paint.h"
#include "pages/food/food_header.h"
#include "pages/food/food_sheet.h"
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

class Holder;
class KcalBar;
class MealCard;
class QuickOverlay;
class TextLabel;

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
    QuickButton *quickButton() const { return head.quickKey(); }
    int columns() const { return shownColumns; }
    bool stripBeside() const { return stripSide; }
    FoodSheet &quickSheet() const { return *quick; }
    QuickOverlay *overlay() const { return quick->overlay(); }
    bool pending() const { return quick->pending(); }

    void addMeal(MealKey key);

protected:
    bool event(QEvent *) override;
    void changeEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void build();
    void buildPage();
    // A draft turned pending: the page's keys, cards and add row wait as
    // they stand, for a build over a long day would hold the key.
    void showPending(bool pending);
    void resetFor(const QDate &date);
    void dropCards();
    void setFood(const QDate &date, const std::function<QString(const QString &)> &edit);
    // `reading`: the day is still being read, and `day` stands empty for it.
    QWidget *body(const FoodDay &day, bool pending, double width, bool reading);
    MealCard *heldCard() const;
    void holdInView(QScrollArea *scroll, QWidget *card, int y);
    void contentResized();
    void watchScroll(QScrollArea *scroll);
    void trimRoom();
    // A card's editor draft changed: kept while typing, written at once when
    // it goes (its text was written into the meal, or typed back).
    void mealTyped(const QDate &date, const QString &name, const std::optional<Json> &draft);

    ShellContext &context;
    QPointer<Waiting> addsWaiting;
    FoodHeader head{context, this, [this] { quick->open(); }};
    Holder *inner;
    std::unique_ptr<FoodSheet> quick;
    LaterBuild later{this, [this] { build(); }};

    // The state of one selected date; a new date starts afresh.
    QDate stateDate;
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

    // The open card editors' drafts, by meal, of each day.
    QuickDrafts mealsKept;
    Json mealDrafts = Json::object();

    std::map<QString, QPointer<MealCard>> cardMap;
    std::vector<QPointer<MealCard>> cardOrder;
    std::map<MealKey, QWidget *> adds;
    QPointer<QWidget> panel;
    QPointer<QWidget> empty;
    int shownColumns = 1;
    bool stripSide = false;
    bool shownCompact = false;
};

} // namespace ovrin
