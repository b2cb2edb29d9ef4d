#include "pages/food/food_view.h"

#include "journal/rows/model.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/controls/holder.h"
#include "kit/controls/press.h"
#include "kit/fold.h"
#include "kit/pictures/svg_icon.h"
#include "kit/sheets/note_sheet.h"
#include "kit/text/note_area.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/vertical_scroll.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "pages/food/food_layout.h"
#include "pages/food/food_model.h"
#include "pages/food/kcal_bar.h"
#include "pages/food/meal_card.h"
#include "pages/food/meal_card_parts.h"
#include "pages/food/nutrition_panel.h"
#include "pages/food/protein_week.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <exception>

namespace ovrin {

namespace {

constexpr int sectionGap = 20;
constexpr int cardGap = 16;
constexpr int stripWidth = 300;
constexpr int stripBesideAt = 744;

QWidget *addRow(const std::map<MealKey, QWidget *> &buttons)
{
    // Runs onto a second line in narrow windows rather than widen the page.
    auto *row = new Wrap(10, 8);
    auto *label = new TextLabel(l10n().foodAddMeal(), t(15, 800, palette::muted));
    label->setOptions({.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    label->setFixedHeight(38);
    row->addWidget(label);
    for (const auto &[key, button] : buttons)
        row->addWidget(button);
    return row;
}

} // namespace

FoodView::FoodView(ShellContext &c, QWidget *parent)
    : Page(parent), context(c), mealsKept(c.settings, QStringLiteral("meals"), c.store.clock())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The page grows and shrinks with its content (a card's editor opening
    // or closing) rather than clip it.
    inner = new Holder([this] { contentResized(); });
    quick = std::make_unique<FoodSheet>(
        context, this, inner,
        FoodSheet::Hooks{.setFood = [this](const QDate &date,
                                           const std::function<QString(const QString &)> &edit) { setFood(date, edit); },
                         .rebuild = [this] { rebuild(); },
                         .pendingChanged = [this](bool pending) { showPending(pending); }});
    build();
}

FoodView::~FoodView()
{
    // Cards outlive the page's members: what they would still report is
    // theirs to lose.
    for (auto &[key, card] : cardMap)
        if (card)
            card->setDraftHook({});
    mealsKept.flush();
    // The sheet keeps its draft while the page is whole.
    quick.reset();
}

QSize FoodView::sizeHint() const
{
    const QWidget *content = inner->current();
    return content ? QSize(content->sizeHint().width(), heightForWidth(width())) : QSize();
}

int FoodView::heightForWidth(int width) const
{
    const QWidget *content = inner->current();
    return content ? heightFor(content, width) + room : 0;
}

void FoodView::resizeEvent(QResizeEvent *)
{
    quick->overlay()->setGeometry(rect());
    // The columns, the strip's place and the compact header follow the width.
    const bool compactNow = compact(this);
    const double w = width();
    const bool beside = w >= stripBesideAt;
    const int columns = food::columnsFor(beside ? w - stripWidth - cardGap : w);
    if (compactNow != shownCompact || beside != stripSide || columns != shownColumns)
        rebuild();
}

bool FoodView::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return Page::event(e);
}

void FoodView::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        // Cards name their meal and buttons when made: make them anew.
        dropCards();
        rebuild();
    }
    Page::changeEvent(e);
}

void FoodView::rebuild()
{
    later.ask();
}

void FoodView::showPending(bool isPending)
{
    // Typed back to the day's text: the cards take back what they kept
    // typed, and a meal only a draft knows comes back, which a build does.
    if (!isPending) {
        rebuild();
        return;
    }
    if (QuickButton *key = head.quickKey())
        key->setDirty(true);
    // Under the large editor the cards show it a frame after the key that
    // started the draft, which is painted first: over a long meal, making
    // their badges held it from the screen.
    const bool covered = largeNoteOver(this);
    for (auto &[key, card] : cardMap)
        if (card)
            card->setBusy(true, covered);
    if (addsWaiting)
        addsWaiting->setBusy(true);
}

void FoodView::build()
{
    try {
        buildPage();
    } catch (const std::exception &e) {
        // A journal that cannot be read leaves the page as it was; the
        // database's own error is all there is to tell.
        qWarning("food: %s", e.what());
    }
}

void FoodView::resetFor(const QDate &date)
{
    stateDate = date;
    quick->showDay(date);
    // Cards finished below report for their own day, which is not this one.
    mealsKept.flush();
    const std::optional<Json> drafts = mealsKept.value(date);
    mealDrafts = drafts && drafts->is_object() ? *drafts : Json::object();
    added.reset();
    changedKey.clear();
    room = 0;
    head.forget();
    dropCards();
}

void FoodView::dropCards()
{
    // An open editor writes what its fields hold first, as a click outside
    // it does: once the card is gone, nothing would.
    for (auto &[key, card] : cardMap)
        if (card && card->editing())
            card->finish();
    for (auto &[key, card] : cardMap)
        if (card)
            card->deleteLater();
    cardMap.clear();
}

QList<MealCard *> FoodView::cards() const
{
    QList<MealCard *> out;
    for (const QPointer<MealCard> &c : cardOrder)
        if (c)
            out.append(c);
    return out;
}

void FoodView::setFood(const QDate &date, const std::function<QString(const QString &)> &edit)
{
    Day &day = context.store.day(date);
    const QString updated = edit(day.food);
    if (updated == day.food)
        return;
    day.food = updated;
    context.store.changed(WeekId::of(date));
}

void FoodView::mealTyped(const QDate &date, const QString &name, const std::optional<Json> &draft)
{
    std::optional<Json> stored = date == stateDate ? std::optional<Json>(mealDrafts) : mealsKept.value(date);
    Json all = stored && stored->is_object() ? *stored : Json::object();
    const std::string key = name.toStdString();
    const bool had = all.contains(key);
    if (draft) {
        if (had && all[key] == *draft)
            return;
        all[key] = *draft;
    } else {
        if (!had)
            return;
        all.erase(key);
    }
    if (date == stateDate)
        mealDrafts = all;
    const std::optional<Json> value = all.empty() ? std::nullopt : std::optional<Json>(all);
    if (draft)
        mealsKept.typedValue(date, value);
    else
        mealsKept.putValue(date, value);
}

void FoodView::addMeal(MealKey key)
{
    if (pending())
        return;
    added = key;
    setFood(context.nav.date(), [key](const QString &t) { return food::addMeal(t, key); });
}

void FoodView::buildPage()
{
    const QDate date = context.nav.date();
    if (date != stateDate)
        resetFor(date);
    const Day &day = context.store.day(date);
    // A long day is read aside: until it is in, the page says so and offers nothing
    // to change; the Store's notice then builds it again.
    const std::shared_ptr<const FoodDay> read = context.store.foodDay(day);
    const bool reading = !read;
    const FoodDay parsed = read ? *read : FoodDay{};
    const int goal = food::headerGoal(context.settings.kcalGoal);
    const bool isPending = pending();
    quick->built(isPending);

    // Fields keep their focus across the rebuild that their own edit caused.
    QPointer<QWidget> focused = window()->focusWidget();
    // The card the user works in keeps its place on screen: a panel coming
    // up above it must not move what is under the pointer.
    QScrollArea *scroll = scrollerOf(this);
    watchScroll(scroll);
    QPointer<MealCard> held = scroll ? heldCard() : nullptr;
    const int heldAt = held ? held->mapTo(scroll->viewport(), QPoint(0, 0)).y() : 0;
    changedKey.clear();

    shownCompact = compact(this);
    const double w = width() > 0 ? width() : 1000;
    stripSide = w >= stripBesideAt;

    auto *page = new FoodColumn(sectionGap);
    page->add(head.build(parsed, goal, isPending, shownCompact, reading));
    QWidget *bodyWidget = body(parsed, isPending, stripSide ? w - stripWidth - cardGap : w, reading);
    QWidget *strip = proteinWeekCard(context.store, date, context.settings.proteinGoal);
    if (stripSide) {
        page->add(new SideBySide(bodyWidget, strip, stripWidth, cardGap));
    } else {
        page->add(bodyWidget);
        page->add(strip);
    }

    contentHeight = heightFor(page, width());
    inner->replace(page);
    for (auto &[key, card] : cardMap)
        if (card)
            card->show();
    if (focused && focused->isVisible() && !focused->hasFocus())
        focused->setFocus(Qt::OtherFocusReason);
    updateGeometry();
    if (held && cards().contains(held.data()))
        holdInView(scroll, held, heldAt);
}

MealCard *FoodView::heldCard() const
{
    if (const auto it = cardMap.find(changedKey); it != cardMap.end() && it->second)
        return it->second;
    for (const auto &[key, card] : cardMap)
        if (card && card->editing())
            return card;
    return nullptr;
}

void FoodView::holdInView(QScrollArea *scroll, QWidget *card, int y)
{
    // Only the laid-out page knows where the card went and how far the view
    // can scroll. Each level of widgets passes the news up by a posted event,
    // which the next round delivers.
    const auto layOut = [] {
        for (int level = 0; level < 12; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    layOut();
    QScrollBar *bar = scroll->verticalScrollBar();
    const int wanted = bar->value() + card->mapTo(scroll->viewport(), QPoint(0, 0)).y() - y;
    // The view may be taller than the page: each round adds what is still missing.
    for (int round = 0; round < 4 && bar->maximum() < wanted; ++round) {
        room += wanted - bar->maximum();
        updateGeometry();
        layOut();
    }
    holding = true;
    bar->setValue(wanted);
    holding = false;
    trimRoom();
}

void FoodView::contentResized()
{
    // While blank room holds the view, it takes up what the content gains or
    // loses (an editor opening or closing), so nothing on screen moves.
    if (const QWidget *content = inner->current()) {
        const int now = heightFor(content, width());
        if (room > 0)
            room = std::max(0, room + contentHeight - now);
        contentHeight = now;
    }
    updateGeometry();
}

void FoodView::watchScroll(QScrollArea *scroll)
{
    QScrollBar *bar = scroll ? scroll->verticalScrollBar() : nullptr;
    if (bar == watchedBar)
        return;
    if (watchedBar)
        watchedBar->disconnect(this);
    watchedBar = bar;
    if (bar)
        connect(bar, &QScrollBar::valueChanged, this, [this] { trimRoom(); });
}

void FoodView::trimRoom()
{
    // Room the view no longer shows is given up: scrolling back up never
    // comes down again into blank space.
    if (room <= 0 || !watchedBar || holding)
        return;
    const int spare = std::min(room, watchedBar->maximum() - watchedBar->value());
    if (spare <= 0)
        return;
    room -= spare;
    updateGeometry();
}

QWidget *FoodView::body(const FoodDay &day, bool isPending, double width, bool reading)
{
    const Macros &m = day.macros;
    auto *w = new FoodColumn(sectionGap);
    panel = nullptr;
    empty = nullptr;
    if (m.protein != 0 || m.carbs != 0 || m.fat != 0 || m.fiber.value_or(0) != 0) {
        panel = nutritionPanel(day, context.settings);
        w->add(panel);
    }
    if (day.isEmpty) {
        auto *text = new TextLabel(reading ? l10n().dayReading() : l10n().foodNothingLogged(), t(15, 600, palette::muted));
        text->setOptions({.align = Qt::AlignCenter});
        empty = new DashedFrame(palette::ink, text, 24, 16);
        w->add(empty);
    }

    // Cards keep their state while their meal starts at the same line.
    std::map<QString, QPointer<MealCard>> kept;
    const QDate date = stateDate;
    cardOrder.clear();
    const QList<Meal> meals = food::displayOrder(day.meals);
    shownColumns = food::columnsFor(width);
    if (!meals.isEmpty()) {
        auto *grid = new CardGrid(shownColumns, cardGap);
        for (int j = 0; j < meals.size(); ++j) {
            const Meal &meal = meals[j];
            const QString key = food::cardKey(meal);
            QPointer<MealCard> card;
            MealCard *raw = nullptr;
            // The card's day, also when it reports as the page moves to another.
            auto onChanged = [this, key, date](const std::optional<QList<FoodItem>> &items) {
                const auto it = cardMap.find(key);
                if (it == cardMap.end() || !it->second)
                    return;
                const Meal built = it->second->meal();
                added.reset();
                changedKey = key;
                setFood(date, [&](const QString &t) { return food::replaceMealSafely(t, built, items); });
            };
            if (const auto it = cardMap.find(key); it != cardMap.end() && it->second) {
                raw = it->second;
                raw->setMeal(meal, isPending, onChanged);
            } else {
                const bool justAdded = added == meal.key && meal.items.isEmpty();
                raw = new MealCard(meal, isPending, justAdded, onChanged, context.nav.clock());
            }
            const QString name = toString(meal.key).section(u'.', -1);
            raw->setDraftHook([this, date, name](const std::optional<Json> &draft) { mealTyped(date, name, draft); });
            // What an earlier run left typed in the card comes back, once
            // the sheet's own draft no longer holds the cards.
            if (!isPending && !raw->editing())
                if (const auto d = mealDrafts.find(name.toStdString()); d != mealDrafts.end())
                    raw->restore(Json(*d));
            kept[key] = raw;
            cardOrder.push_back(raw);
            grid->add(raw);
        }
        w->add(grid);
    }
    // Typing in a meal just added may outlive the meal's own heading, which
    // a crash can take: the meal comes back for its text. Not while the day is
    // read: its meals are not known yet.
    if (!isPending && !reading)
        for (const MealKey key : {MealKey::breakfast, MealKey::lunch, MealKey::dinner, MealKey::snack}) {
            const QString name = toString(key).section(u'.', -1);
            const bool shown = std::any_of(meals.begin(), meals.end(), [key](const Meal &m) { return m.key == key; });
            if (!shown && mealDrafts.contains(name.toStdString()))
                QMetaObject::invokeMethod(
                    this, [this, key, date] {
                        if (date == stateDate && !pending())
                            setFood(date, [key](const QString &t) { return food::addMeal(t, key); });
                    },
                    Qt::QueuedConnection);
        }
    for (auto &[key, card] : cardMap)
        if (card && !kept.count(key)) {
            // Its meal moved: the card made for it in its place has taken
            // over what it kept typed.
            card->setDraftHook({});
            card->deleteLater();
        }
    cardMap = std::move(kept);

    adds.clear();
    addsWaiting = nullptr;
    const QList<MealKey> missing = reading ? QList<MealKey>() : food::missingMeals(day.meals);
    if (!missing.isEmpty()) {
        for (MealKey key : missing) {
            auto *button = new CardButton(mealName(key), foodIcons::plus, palette::white, QString(),
                                          [this, key] { QMetaObject::invokeMethod(this, [this, key] { addMeal(key); }, Qt::QueuedConnection); });
            adds[key] = button;
        }
        addsWaiting = waiting(isPending, addRow(adds));
        w->add(addsWaiting);
    }
    return w;
}

} // namespace ovrin
