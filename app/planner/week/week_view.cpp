/*
 * Builds and refreshes the week page: a full or compact header, a strip of seven day buttons, and
 * a body holding the day card beside or above a column of training and food cards and the week's
 * note. build makes a fresh content widget, fills it, then swaps out the old one and carries focus
 * across; rebuild and resizeEvent rebuild only when compactness changes and otherwise call fill,
 * which pushes the Store's data into the existing widgets. WeekBody and WeekSideColumn place
 * children by hand in arrange, which measures when apply is false and places when true, so
 * heightForWidth and geometry agree.
 */
#include "planner/week/week_view.h"

#include "planner/day_picker.h"

#include "core/clock.h"
#include "core/haptics.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/control_keys.h"
#include "kit/fold.h"
#include "planner/day_picker.h"
#include "planner/outline/outline.h"
#include "planner/week/week_day_button.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_header.h"
#include "planner/week/week_model.h"
#include "planner/week/week_note.h"
#include "planner/week/week_side.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {
// Widgets without height-for-width fall back to their size hint's height.
int heightOf(const QWidget *w, double width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(int(width)) : w->sizeHint().height();
}

// Steps the week by a horizontal fling over the header and the strip in
// compact windows. A drag past the slop is the swipe's, so the day button
// under the pointer is not tapped as well.
class Fling : public QObject
{
public:
    // slop in logical pixels; minVelocity in logical pixels per second.
    static constexpr double slop = 18, minVelocity = 250; // logical pixels, per second
    // Parented to the area so it goes with it; the filter is put on the area and on the children
    // it has when the Fling is made.
    Fling(QWidget *area, const Clock &clock, std::function<void(int)> onStep)
        : QObject(area), clock(clock), step(std::move(onStep))
    {
        watch(area);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(e);
            // Only the left button starts tracking; the press itself is never consumed, so taps
            // still reach the buttons.
            if (m->button() == Qt::LeftButton) {
                down = true;
                dragging = false;
                last = m->globalPosition();
                lastMs = clock.nowMs();
                velocity = 0;
                start = last;
            }
            return false;
        }
        case QEvent::MouseMove: {
            if (!down)
                return false;
            auto *m = static_cast<QMouseEvent *>(e);
            const qint64 now = clock.nowMs();
            // Velocity comes from the last move alone: 30 px in 60 ms gives 500 px/s.
            if (now > lastMs)
                velocity = (m->globalPosition().x() - last.x()) * 1000.0 / double(now - lastMs);
            last = m->globalPosition();
            lastMs = now;
            if (std::abs(last.x() - start.x()) > slop)
                dragging = true;
            // Once past the slop every move is swallowed, so the child under the pointer sees no
            // drag.
            return dragging;
        }
        case QEvent::MouseButtonRelease: {
            if (!down)
                return false;
            down = false;
            if (!dragging)
                return false;
            dragging = false;
            // A rightward fling (positive velocity) steps back a week, a leftward one forward; a
            // slow drag is still consumed but steps nothing.
            if (std::abs(velocity) >= minVelocity) {
                Haptics::select();
                step(velocity > 0 ? -1 : 1);
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    const Clock &clock;
    std::function<void(int)> step;
    bool down = false;
    bool dragging = false;
    QPointF start;
    QPointF last;
    qint64 lastMs = 0;
    double velocity = 0;
};
} // namespace

WeekBody::WeekBody(QWidget *card, QWidget *side, QWidget *parent) : QWidget(parent), card(card), side(side)
{
    card->setParent(this);
    side->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Side by side at widths from sideBySideAt, the card getting what sideWidth and gap leave;
// narrower, the side stacks below with its top at ch + gap, since the lead the card is pushed down
// by is taken back off.
double WeekBody::arrange(double width, bool apply) const
{
    // The side cards reach above their face for the lift and the stamp; the
    // page starts this body that much higher, and the day card that much lower,
    // so that the faces' tops line up with each other and stand `gap` under the strip.
    const double lead = SideCard::topRoom;
    if (width >= sideBySideAt) {
        const double cardWidth = width - sideWidth - gap;
        const int ch = heightOf(card, cardWidth), sh = heightOf(side, sideWidth);
        if (apply) {
            card->setGeometry(0, int(lead), int(cardWidth), ch);
            side->setGeometry(int(cardWidth + gap), 0, int(sideWidth), sh);
        }
        return std::max(lead + ch, double(sh));
    }
    const int ch = heightOf(card, width), sh = heightOf(side, width);
    if (apply) {
        card->setGeometry(0, int(lead), int(width), ch);
        side->setGeometry(0, int(lead + ch + gap - lead), int(width), sh);
    }
    return lead + ch + gap - lead + sh;
}

int WeekBody::heightForWidth(int width) const
{
    return int(std::ceil(arrange(width, false)));
}

QSize WeekBody::sizeHint() const
{
    // The page area keeps a page at least as tall as its hint: measured at a
    // width it is not shown at, the hint would stack the columns and guess a
    // long row's lines, and the page would scroll on past its end.
    const int w = width() > 0 ? width() : 900;
    return QSize(w, heightForWidth(w));
}

void WeekBody::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool WeekBody::event(QEvent *e)
{
    // A child asked for a new layout: place them again and tell the parent this body's height may
    // have changed.
    if (e->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(e);
}

WeekSideColumn::WeekSideColumn(bool compact, SideCard *training, SideCard *food, QWidget *parent)
    : QWidget(parent), compact(compact), training(training), food(food)
{
    training->setParent(this);
    food->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WeekNoteView *WeekSideColumn::note() const
{
    return noteView;
}

// The new note is shown before the old one is hidden so carryFocus can move typing into it.
void WeekSideColumn::setNote(WeekNoteView *note)
{
    note->setParent(this);
    note->show();
    // Another week's note: the typing stays in the note.
    carryFocus(noteView, note);
    // Hidden at once: until its deletion the old note would be painted beneath the new one.
    if (noteView) {
        noteView->hide();
        noteView->deleteLater();
    }
    noteView = note;
    updateGeometry();
    arrange(width(), true);
}

double WeekSideColumn::arrange(double width, bool apply) const
{
    // Gaps are between the cards' faces, not the room their widgets keep around them.
    const double seam = SideCard::topRoom + SideCard::bottomRoom;
    double y = 0;
    if (compact) {
        // Compact: two equal cards 12 px apart at the taller one's height; 340 px wide gives 164
        // each.
        const double half = (width - 12) / 2;
        const int h = std::max(training->cardHeightFor(int(half)), food->cardHeightFor(int(half)));
        if (apply) {
            training->setGeometry(0, 0, int(half), h);
            food->setGeometry(int(width - half), 0, int(half), h);
        }
        y = h;
    } else {
        const int th = training->cardHeightFor(int(width)), fh = food->cardHeightFor(int(width));
        // Food's face starts 20 px under training's: foodY + 14 − (th − 8) = 20.
        const int foodY = int(th + 20 - seam);
        if (apply) {
            training->setGeometry(0, 0, int(width), th);
            food->setGeometry(0, foodY, int(width), fh);
        }
        y = foodY + fh;
    }
    if (noteView) {
        // A 26 px gap from the food card's face to the note's, less the room both widgets keep.
        y += 26 - SideCard::bottomRoom - WeekNoteView::topRoom;
        const int nh = noteView->heightForWidth(int(width));
        if (apply)
            noteView->setGeometry(0, int(y), int(width), nh);
        y += nh;
    }
    return y;
}

int WeekSideColumn::heightForWidth(int width) const
{
    return int(std::ceil(arrange(width, false)));
}

QSize WeekSideColumn::sizeHint() const
{
    return QSize(340, heightForWidth(340));
}

void WeekSideColumn::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

bool WeekSideColumn::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(e);
}

WeekView::WeekView(ShellContext &context, WeekPart part, QWidget *parent) : Page(parent), context(context)
{
    (void)part;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build();
}

WeekNoteView *WeekView::note() const
{
    return side ? side->note() : nullptr;
}

void WeekView::onSelect(const QDate &date)
{
    context.nav.setDate(date);
}

void WeekView::build()
{
    compactShown = compact(this);
    // Held weakly in case the old content is already gone when it is swapped out.
    QPointer<QWidget> old = content;
    content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The body follows the strip by gap less the side cards' top room, so card faces stand gap
    // below the strip.
    const double gap = compactShown ? 16 : 24;

    auto *top = new QWidget;
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    wide = nullptr;
    small = nullptr;
    if (compactShown) {
        small = new CompactWeekHeader([this] {
            showDayPicker(this, context.settings.kcalGoal, Layer::todos, context.nav, context.store);
        });
        topColumn->addWidget(besideStatus(this, small));
    } else {
        wide = new WeekHeader({[this] { onSelect(addDays(context.nav.date(), -7)); },
                               [this] { onSelect(context.nav.clock().today()); },
                               [this] { onSelect(addDays(context.nav.date(), 7)); }},
                              context.nav.clock());
        topColumn->addWidget(wide);
    }
    topColumn->addSpacing(int(gap));
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(compactShown ? 5 : 10);
    for (size_t i = 0; i < 7; ++i) {
        buttons[i] = new DayButton([this](const QDate &d) { onSelect(d); });
        strip->addWidget(buttons[i], 1);
    }
    topColumn->addLayout(strip);
    // Swipes step the week only in compact windows.
    if (compactShown)
        new Fling(top, context.nav.clock(), [this](int n) { onSelect(addDays(context.nav.date(), 7 * n)); });
    column->addWidget(top);
    column->addSpacing(int(gap - SideCard::topRoom));

    card = new DayCard(context.store, context.nav.date(), compactShown);
    training = new SideCard([this] { context.nav.go(Screen::training, context.nav.date()); });
    food = new SideCard([this] { context.nav.go(Screen::food, context.nav.date()); });
    side = new WeekSideColumn(compactShown, training, food);
    cardAndSide = new WeekBody(card, side);
    column->addWidget(cardAndSide);
    column->addStretch(1);
    layout()->addWidget(content);
    built = true;
    fill();
    // The old content is hidden at once so it is not painted under the new one until deletion;
    // focus moves only if it was visible.
    if (old) {
        if (old->isVisible()) {
            content->show();
            carryFocus(old, content);
        }
        old->hide();
        old->deleteLater();
    }
}

void WeekView::fill()
{
    Store &store = context.store;
    const QDate today = context.nav.clock().today();
    const QDate date = context.nav.date();
    const WeekTally tally = tallyWeek(store, date, today);
    const WeekHeading heading{date, today, tally.id, tally.done, tally.vsLastWeek()};
    if (wide)
        wide->show(heading);
    if (small)
        small->show(heading);

    // Button i shows monday + i; it is selected when that date is the chosen one.
    const QDate monday = tally.id.monday();
    for (int i = 0; i < 7; ++i) {
        const Day &day = store.week(tally.id).days[size_t(i)];
        const bool isToday = sameDate(day.date, today);
        buttons[size_t(i)]->setLook({day.date, tally.days[size_t(i)], tally.lastWeek[size_t(i)],
                                     dayButtonLabel(day, tally.days[size_t(i)], isToday), isToday,
                                     sameDate(addDays(monday, i), date), compactShown});
    }

    // dayOfWeek runs 1 for Monday to 7 for Sunday, hence the −1 index.
    card->show(date, today, tally.days[size_t(date.dayOfWeek() - 1)]);
    // A long day is read aside: its cards say so until it is in, and the Store's
    // notice then fills them.
    const Day &shown = store.day(date);
    training->setTraining(ovrin::trainingCard(shown, store.session(shown).get()));
    food->setFood(ovrin::foodCard(shown, store.foodDay(shown).get(), context.settings.kcalGoal));

    // A new note only for a new week; the same week refreshes in place so typing is not
    // interrupted.
    if (!side->note() || side->note()->week() != tally.id)
        side->setNote(new WeekNoteView(store, tally.id));
    else
        side->note()->refresh();
}

void WeekView::rebuild()
{
    // A new layout only when compactness flipped; otherwise the widgets are refilled.
    if (compact(this) != compactShown)
        build();
    else
        fill();
}

void WeekView::resizeEvent(QResizeEvent *e)
{
    Page::resizeEvent(e);
    // built guards resizes that arrive before the constructor has finished building.
    if (built && compact(this) != compactShown)
        build();
}

} // namespace ovrin
