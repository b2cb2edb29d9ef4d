/*
 * Draws one bubble per set of an exercise, with weight chips before the sets that show a weight,
 * flows them into lines, and animates them, plus a done stamp that drops onto a card. Layout goes
 * in three cached steps. `pieces()` measures runs of bubbles and single chips, `flow()` breaks
 * them into lines for a width, and `laid()` keeps the lines for the current width. `forEachIn`
 * walks the placed boxes, and painting, hit tests, slots and accessibility all go through it. Each
 * turn, pop or hop is a `Wave` with a start time, and its phase is read from the shared clock. The
 * ticker runs while something moves, a one-shot timer wakes it before a later start, and
 * `EffectsLayer` paints moving bubbles past the widget's edges.
 */
#include "pages/training/set_bubble.h"

#include "core/clock.h"
#include "core/haptics.h"
#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ovrin {

namespace {

// Lengths in milliseconds. Pop, hop and turn are per set, and turn also times the press squeeze.
// Stamp is the done stamp's motion, and thud is the delay from the stamp's start to the haptic
// tap.
constexpr int popMs = 520;
constexpr int hopMs = 380;
constexpr int stampMs = 460;
constexpr int thudMs = 210;
constexpr int turnMs = 180;
// The bubble's box is this much larger on each side than its pill; `paintBubble` places the pill
// this far below the box top.
constexpr double margin = 5; // room for the tilt and the press
// Degrees each weight chip is drawn rotated.
constexpr double chipTilt = -3;
// How far a moving bubble paints past its box: the rays of its burst, and its hop.
constexpr double reach = 48;
// Motions of one kind kept at once; an older one still under way is left to end.
constexpr size_t keptWaves = 8;
// A set whose motion starts later than this is woken for rather than waited for frame by frame.
constexpr qint64 wakeAfterMs = 250;

const QEasingCurve &overshoot()
{
    // A y control point of 1.6 makes the curve pass 1 before it settles, so turns and the squeeze
    // overshoot their target. The curve is built once and shared.
    static const QEasingCurve c = cubicCurve(0.3, 1.6, 0.5, 1.0);
    return c;
}

double elasticOut(double t)
{
    // A new curve is built on each call; period 0.4 gives several quick swings before it rests at
    // 1.
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setAmplitude(1);
    c.setPeriod(0.4);
    return c.valueForProgress(t);
}

bool plainInteger(const QString &s)
{
    // One or more digits and nothing else, so an empty string is not plain.
    static const QRegularExpression re(u"^\\d+$"_qs);
    return re.match(s).hasMatch();
}

Clock &clock()
{
    return AnimationDriver::instance().clock();
}

TextStyle bubbleStyle(const QString &text, int size)
{
    // Digit-only text of three or more characters gets the smaller face. For example, "100" in a
    // 36 px bubble is 15 × 0.78 = 11.7, while "8" at 48 px stays 18.
    const double base = plainInteger(text) && text.size() >= 3 ? 15 : 18;
    return t(base * (size < 40 ? 0.78 : 1), 800);
}

QString kgText(double kg)
{
    // The number is formatted first and then given the locale's decimal mark.
    return localDecimal(fmtNum(kg)) + u" kg"_qs;
}

} // namespace

// Scale of a popping bubble: 1 outside the pop, rising to 1.28 over the first 30%, then springing
// back to 1. For example, t = 0.15 gives OutCubic(0.5) = 0.875, so the scale is 1.245.
double slap(double t)
{
    if (t <= 0 || t >= 1)
        return 1;
    if (t < 0.3)
        return 1 + 0.28 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t / 0.3);
    return 1.28 - 0.28 * elasticOut((t - 0.3) / 0.7);
}

void paintBurst(QPainter &p, const QRectF &box, double t)
{
    if (t <= 0 || t >= 1)
        return;
    // `p1` reaches 1 at t = 0.625, so the rays finish moving out while they are still fading.
    const double p1 = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.6 * t, 1.0));
    const double fade = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * (1 - fade));
    const QPointF c = box.center();
    // The rays shrink from 15 px to 3 px as they move out from 4 px to 20 px past the box edge.
    const double length = (1 - p1) * 12 + 3;
    for (int k = 0; k < 8; ++k) {
        // Eight rays, 45° apart and offset half a step, so none points straight up or sideways.
        // Sine is negated because screen y grows downward.
        const double a = (22.5 + k * 45) * M_PI / 180;
        const QPointF dir(std::cos(a), -std::sin(a));
        const QPointF start(c.x() + dir.x() * (box.width() / 2 + 4 + 16 * p1),
                            c.y() + dir.y() * (box.height() / 2 + 4 + 16 * p1));
        // Rays alternate orange and ink.
        p.setPen(QPen(k % 2 == 0 ? palette::orange : palette::ink, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(start, start + dir * length);
    }
    p.restore();
}

// Pose of the done stamp over t in [0,1]. Up to 0.45 it falls from scale 2.0 to 0.9 and turns from
// -22° to -8°. After that it springs to scale 1 and wobbles one and a half sine cycles, the swing
// shrinking with (1 - t) and given as 0.12 rad converted to degrees. It fades in over the first
// quarter.
StampPose stampPose(double t)
{
    double scale;
    if (t < 0.45)
        scale = 2.0 - 1.1 * QEasingCurve(QEasingCurve::InQuad).valueForProgress(t / 0.45);
    else
        scale = 0.9 + 0.1 * elasticOut((t - 0.45) / 0.55);
    double degrees = -8 - 14 * (1 - std::min(t / 0.45, 1.0));
    if (t > 0.45)
        degrees += std::sin((t - 0.45) / 0.55 * 3 * M_PI) * (1 - t) * 0.12 * 180 / M_PI;
    return {std::clamp(t / 0.25, 0.0, 1.0), scale, degrees};
}

QSize weightChipSize(const QString &text)
{
    // The 20 and 10 are padding around the text. The extra 4 and 6 are room for the tilt, and
    // `paintWeightChip` takes them back off, so the two must change together.
    const QSizeF s = measureText(text, t(13, 800, palette::white), 0, {.wrap = false});
    return QSize(int(std::ceil(s.width() + 20 + 4)), int(std::ceil(s.height() + 10 + 6)));
}

void paintWeightChip(QPainter &p, const QRectF &box, const QString &text, double tilt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.center());
    p.rotate(tilt);
    // The chip's plate is the box less the 4 and 6 added by `weightChipSize`, centred so that the
    // rotation turns it about its middle.
    const QRectF r(-(box.width() - 4) / 2, -(box.height() - 6) / 2, box.width() - 4, box.height() - 6);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRoundedRect(r, 10, 10);
    paintText(p, r, text, t(13, 800, palette::white), {.align = Qt::AlignCenter, .wrap = false});
    p.restore();
}

// A child of the card covering the card, so bubbles can hop and burst past their own widget. It
// never takes the mouse, and it is raised above the card's other children.
EffectsLayer::EffectsLayer(QWidget *card) : QWidget(card)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(card->rect());
    card->installEventFilter(this);
    raise();
}

void EffectsLayer::setBubbles(SetBubbles *b)
{
    bubbles = b;
    // Raised again, since widgets created after the layer would otherwise sit above it.
    raise();
    update();
}

bool EffectsLayer::eventFilter(QObject *watched, QEvent *e)
{
    // Only the card's resizes are followed; the event is never swallowed.
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

void EffectsLayer::paintEvent(QPaintEvent *e)
{
    if (!bubbles || !bubbles->isVisible())
        return;
    QPainter p(this);
    // The origin is the bubbles' top-left in card coordinates, less the layer's own position,
    // which gives it in layer coordinates.
    bubbles->paintMoving(p, QPointF(bubbles->mapTo(parentWidget(), QPoint(0, 0)) - pos()), QRectF(e->rect()));
}

// `squeeze` starts at scale 1 and eases over `turnMs` with the overshoot curve. Its ticks repaint
// only the squeezed bubble, with 2 px to spare for the overshoot.
SetBubbles::SetBubbles(std::function<void(int)> tapped, EffectsLayer *fx, QWidget *parent)
    : QWidget(parent), onTap(std::move(tapped)), effects(fx), squeeze(1, turnMs, overshoot())
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The card places it: shown before that, it need not measure itself.
    resize(0, 0);
    squeeze.setOnTick([this] {
        if (squeezedAt >= 0 && squeezedAt < count())
            update(bubbleRect(squeezedAt).toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    // The ticker drives `frame()` for every animation of the bubbles; the squeeze has its own
    // ticks.
    ticker.setOnTick([this] { frame(); });
    if (effects)
        effects->setBubbles(this);
    // A list of check boxes, one per set, as a reader walks a list of tasks.
    announceParts(this, {.role = QAccessible::List,
                         .partRole = QAccessible::CheckBox,
                         .count = [this] { return count(); },
                         .name = [this](int i) { return nameOf(i); },
                         .rect = [this](int i) { return bubbleRect(i).toAlignedRect(); },
                         .checked = [this](int i) { return doneAt(i); },
                         .press = [this](int i) { tap(i); },
                         .focused = [this] { return count() > 0 ? at : -1; }});
}

SetBubbles::~SetBubbles() = default;

// Drops the measured pieces, the per-width flow cache and the laid lines. Any change to the sets,
// bubble size, spacing or slots must call this, or stale boxes are used.
void SetBubbles::forgetLayout()
{
    measured.reset();
    flows.clear();
    shown.reset();
}

int SetBubbles::count() const
{
    // With slots the sets are placeholders, so there are no bubbles to tap, focus or announce.
    return room ? 0 : sets();
}

// Given slots, the layout uses the slot sizes, and painting only reports the shown area to
// `room->shown`. Clearing them brings the bubbles back.
void SetBubbles::setSlots(std::optional<Slots> given)
{
    const bool was = room.has_value();
    room = std::move(given);
    forgetLayout();
    updateGeometry();
    update();
    // The keyboard place stays within the sets, and Tab reaches the widget only when there is at
    // least one.
    at = std::clamp(at, 0, std::max(0, count() - 1));
    setFocusPolicy(count() > 0 ? Qt::TabFocus : Qt::NoFocus);
    // The sets come and go as parts: a reader asks again, for those it shows.
    if (was != room.has_value() && QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

// Areas painted before the queued call runs are merged into one report. For example, paints of
// (0,0,10,10) and (20,0,10,10) give one call with (0,0,30,10), and the next paint after it posts
// again.
void SetBubbles::tellShown(const QRect &area)
{
    // Fields are made once the paint is over, and only once for all the paints before.
    const bool waiting = !toTell.isEmpty();
    toTell |= area;
    if (waiting)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // `toTell` is emptied before the callback, so an area painted during `shown` starts a
            // fresh report.
            const QRect area = std::exchange(toTell, QRect());
            if (room && room->shown)
                room->shown(area);
        },
        Qt::QueuedConnection);
}

QRectF SetBubbles::slotRect(Slot slot, int i) const
{
    if (!room)
        return {};
    // Extents are numbered after all the sets, as pieces `n + j` laid out like chips, so they are
    // looked up the chip way.
    if (slot == Slot::extent)
        return pieceRect(sets() + i, true);
    return pieceRect(i, slot == Slot::kg);
}

void SetBubbles::forEachSlotIn(const QRectF &area, const std::function<void(Slot, int, const QRectF &)> &each) const
{
    if (!room)
        return;
    const int n = sets();
    forEachIn(area, [&](const Placed &placed) {
        // Piece numbers at or past the set count are extents; they are handed back with their own
        // index from 0.
        if (placed.set >= n)
            each(Slot::extent, placed.set - n, placed.box);
        else
            each(placed.chip ? Slot::kg : Slot::reps, placed.set, placed.box);
    });
}

QString SetBubbles::textOf(int i) const
{
    // A timed exercise shows one bubble with the exercise's own text; otherwise each set shows its
    // reps.
    return timedBubble ? bubbleOf(ex) : QString::number(ex.sets[i].reps);
}

double SetBubbles::tiltOf(int i) const
{
    // The tilt a done bubble rests at: +6° for a set with a weight chip, -6° otherwise.
    return !timedBubble && showKg(ex, i) ? 6 : -6;
}

QString SetBubbles::nameOf(int i) const
{
    if (i < 0 || i >= count())
        return {};
    const QString text = textOf(i);
    // The accessible name adds the weight whenever the set has one, even where no chip is shown.
    if (timedBubble || !ex.sets[i].kg)
        return text;
    return text + u", "_qs + kgText(*ex.sets[i].kg);
}

// A snapshot of what bubble `i` shows and which pop and hop it is in, read from the last wave
// given.
SetBubbles::Look SetBubbles::look(int i) const
{
    Look l;
    l.text = textOf(i);
    l.done = doneAt(i);
    l.tilt = tiltOf(i);
    l.size = size;
    if (timedBubble) {
        // A timed bubble pops only when the wave reaches its first set, and hops with set 0's
        // delay.
        l.popWave = shownWave.waveEnd >= 1 ? shownWave.wave : 0;
        l.hopDelayMs = shownWave.hopDelayMs(0);
    } else {
        l.popWave = shownWave.pops(i) ? shownWave.wave : 0;
        l.popDelayMs = shownWave.popDelayMs(i);
        l.hopDelayMs = shownWave.hopDelayMs(i);
    }
    l.hopTick = shownWave.finishTick;
    return l;
}

void SetBubbles::setExercise(const Exercise &exercise, bool timed, const TickWave &wave, int bubbleSize)
{
    // The bubbles are the same when the mode, size and sets match and, if timed, the bubble text
    // is unchanged. Only then is the layout kept, and only then may a done change be shown as a
    // turn.
    const bool sameBubbles = timed == timedBubble && bubbleSize == size && exercise.sets == ex.sets
                             && (!timed || bubbleOf(exercise) == bubbleOf(ex));
    const int before = count();
    // A timed exercise has one bubble, so its done count is 0 or 1.
    const int doneBefore = timedBubble ? (ex.done() > 0 ? 1 : 0) : ex.done();
    ex = exercise;
    timedBubble = timed;
    size = bubbleSize;
    const int doneNow = timedBubble ? (ex.done() > 0 ? 1 : 0) : ex.done();
    const qint64 now = clock().nowMs();
    const quint64 wavesBefore = wavesAdded;
    // Nothing moves on the first call, since that shows what was already there, or when the system
    // asks for reduced motion.
    if (!fresh && !reducedMotion()) {
        // The bubbles whose state changed turn; a new wave pops its sets and a
        // new finish hops them all, each after its own delay.
        if (sameBubbles && doneBefore != doneNow)
            addWave({Wave::turn, now, std::min(doneBefore, doneNow), std::max(doneBefore, doneNow), wave});
        // A wave is played only once, when its number differs from the one shown. Done going from
        // 2 to 4 turns sets 2 and 3.
        if (wave.wave != 0 && wave.wave != shownWave.wave) {
            if (timedBubble && wave.waveEnd >= 1)
                addWave({Wave::pop, now, 0, 1, wave});
            else if (!timedBubble)
                addWave({Wave::pop, now, wave.waveStart, wave.waveEnd, wave});
        }
        if (wave.finishTick != 0 && wave.finishTick != shownWave.finishTick)
            addWave({Wave::hop, now, 0, count(), wave});
    }
    fresh = false;
    shownWave = wave;
    if (!sameBubbles) {
        forgetLayout();
        updateGeometry();
    }
    at = std::clamp(at, 0, std::max(0, count() - 1));
    setFocusPolicy(count() > 0 ? Qt::TabFocus : Qt::NoFocus);
    update();
    // States are re-announced from the lowest changed set up to the highest count seen before or
    // after.
    if (doneBefore != doneNow || before != count())
        announcePartStates(this, std::min(doneBefore, doneNow), std::max({doneBefore, doneNow, before, count()}));
    // The ticker starts only if `addWave` actually ran, as counted by `wavesAdded`.
    if (wavesAdded != wavesBefore)
        animate();
}

void SetBubbles::setTrailing(QSize box)
{
    if (box == trailing)
        return;
    // No layout is forgotten, since the flow caches are keyed by the trailing box and miss on
    // their own.
    trailing = box;
    update();
}

void SetBubbles::setSpacing(double across, double down)
{
    if (across == spacing && down == runSpacing)
        return;
    spacing = across;
    runSpacing = down;
    forgetLayout();
    updateGeometry();
}

// Digit-only text keeps a round size × size bubble. Other text widens the pill to the text width
// plus two thirds of the size. For example, size 48 with 60 px of text gives 92.
QSizeF SetBubbles::pillSize(int i) const
{
    const QString text = textOf(i);
    double w = size;
    if (!plainInteger(text))
        w = std::max(double(size), measureText(text, bubbleStyle(text, size), 0, {.wrap = false}).width() + 2 * size / 3.0);
    return {w, double(size)};
}

std::shared_ptr<const std::vector<SetBubbles::Piece>> SetBubbles::pieces() const
{
    // Handed out shared, so a caller holding the pointer keeps the vector alive even if
    // `forgetLayout` drops it mid-walk.
    if (measured)
        return measured;
    const int n = sets();
    // Bubble boxes hold the pill, its shadow drop and the margin on both sides; with slots the
    // slot sizes are used instead.
    const double drop = size >= 40 ? 4 : 3;
    float bubbleH = float(std::ceil(size + drop + 2 * margin));
    float bubbleW = float(std::ceil((timedBubble ? pillSize(0).width() : size) + 2 * margin));
    if (room) {
        bubbleW = float(room->reps.width());
        bubbleH = float(room->reps.height());
    }
    auto out = std::make_shared<std::vector<Piece>>();
    // A long day's chips are few weights over and over.
    QHash<double, QSize> chips;
    for (int i = 0; i < n; ++i) {
        // Chips are pieces with count 0; each run of bubbles not split by a chip is one piece
        // whose count grows. Sets 0–2 with a chip only at 1 give: bubbles {0, ×1}, chip {1},
        // bubbles {1, ×2}.
        if (!timedBubble && showKg(ex, i)) {
            const double kg = *ex.sets[i].kg;
            auto it = chips.find(kg);
            if (it == chips.end())
                it = chips.insert(kg, room ? room->kg : weightChipSize(kgText(kg)));
            out->push_back({float(it->width()), float(it->height()), i, 0});
        }
        if (out->empty() || out->back().count == 0)
            out->push_back({bubbleW, bubbleH, i, 1});
        else
            ++out->back().count;
    }
    // Extents go after every set, numbered from `n`.
    if (room)
        for (size_t j = 0; j < room->extents.size(); ++j)
            out->push_back({float(room->extents[j].width()), float(room->extents[j].height()), n + int(j), 0});
    measured = std::move(out);
    return measured;
}

SetBubbles::Flow SetBubbles::flow(int width, QSize trailing, Laid *into) const
{
    // Lines left to right no wider than the width, each as tall as its tallest
    // box; a run of equal bubbles fills a line at once.
    const auto held = pieces();
    const std::vector<Piece> &all = *held;
    // Line records are written only when `into` is given; `flowAt` passes null to get just the
    // height and trailing box.
    if (into)
        into->lines.clear();
    Flow out;
    double y = 0, x = 0, lineH = 0;
    // Closes the current line at its tallest box and opens the next, recording the piece and
    // offset it starts at, which `forEachIn` and `pieceRect` rely on.
    const auto close = [&](int piece, int offset) {
        if (into)
            into->lines.back().height = float(lineH);
        y += lineH + runSpacing;
        x = 0;
        lineH = 0;
        if (into)
            into->lines.push_back({float(y), 0, piece, offset});
    };
    if (into)
        into->lines.push_back({0, 0, 0, 0});
    for (int p = 0; p < int(all.size()); ++p) {
        const Piece &piece = all[size_t(p)];
        const double advance = piece.w + spacing;
        int left = std::max(piece.count, 1);
        int offset = 0;
        // The first box needs `w` and each further one `w` plus spacing. With width 200, x 0, w 58
        // and spacing 8: (200 - 58) / 66 = 2, plus 1 makes 3 boxes. A box wider than the width
        // still gets a line of its own.
        while (left > 0) {
            // How many of the piece's boxes still fit on this line; an empty line takes one.
            int fit = x + piece.w <= width ? int((width - x - piece.w) / advance) + 1 : 0;
            if (x == 0)
                fit = std::max(fit, 1);
            if (fit == 0) {
                // After closing, x is 0, so the next pass fits at least one box and the loop moves
                // on.
                close(p, offset);
                continue;
            }
            const int take = std::min(fit, left);
            x += take * advance;
            lineH = std::max(lineH, double(piece.h));
            left -= take;
            offset += take;
            if (left > 0)
                close(p, offset);
        }
    }
    if (!trailing.isEmpty()) {
        // `x` already includes the spacing after the last box. The trailing box goes there when it
        // fits, or on a new line of its own, centred on its line's height.
        if (x > 0 && x + trailing.width() > width)
            close(int(all.size()), 0);
        out.trailingBox = QRectF(std::round(x), 0, trailing.width(), trailing.height());
        lineH = std::max(lineH, double(trailing.height()));
        out.trailingBox.moveTop(std::round(y + (lineH - trailing.height()) / 2));
    }
    if (into)
        into->lines.back().height = float(lineH);
    // With nothing at all there are no lines, so `forEachIn` returns at once.
    if (all.empty() && trailing.isEmpty() && into)
        into->lines.clear();
    y += lineH;
    // Capped at half the widget maximum so that the height stays a valid widget size.
    out.height = std::min(y, double(QWIDGETSIZE_MAX / 2));
    return out;
}

SetBubbles::Flow SetBubbles::flowAt(int w, QSize box) const
{
    w = std::max(1, w);
    // Layouts ask the height for several widths before they place; each is one
    // pass over the pieces, kept for the next time it is asked.
    for (const auto &[width, trail, f] : flows)
        if (width == w && trail == box)
            return f;
    const Flow f = flow(w, box, nullptr);
    // At most 16 widths are kept; the oldest goes first.
    if (flows.size() >= 16)
        flows.erase(flows.begin());
    flows.emplace_back(w, box, f);
    return f;
}

std::shared_ptr<const SetBubbles::Laid> SetBubbles::laid() const
{
    const int w = std::max(1, width());
    // Rebuilt when the width or trailing box changed; `forgetLayout` also clears it.
    if (shown && shown->width == w && shown->trailing == trailing)
        return shown;
    auto l = std::make_shared<Laid>();
    l->width = w;
    l->trailing = trailing;
    const Flow f = flow(w, trailing, l.get());
    l->trailingBox = f.trailingBox;
    l->height = f.height;
    shown = std::move(l);
    return shown;
}

// Calls `each` for every box on the lines that meet `area` vertically. Whole lines are walked, so
// callers check the box against their own point or area.
void SetBubbles::forEachIn(const QRectF &area, const std::function<void(const Placed &)> &each) const
{
    const auto heldLaid = laid();
    const auto heldPieces = pieces();
    const std::vector<Line> &lines = heldLaid->lines;
    const std::vector<Piece> &all = *heldPieces;
    if (area.isEmpty() || lines.empty())
        return;
    // Lines are sorted by top, so a binary search finds the first line reaching down to the area.
    auto line = std::partition_point(lines.begin(), lines.end(),
                                     [&](const Line &l) { return l.top + l.height < area.top(); });
    for (; line != lines.end() && line->top <= area.bottom(); ++line) {
        const auto next = line + 1;
        const int endPiece = next == lines.end() ? int(all.size()) : next->piece;
        const int endOffset = next == lines.end() ? 0 : next->offset;
        double x = 0;
        // Walks from this line's starting piece and offset up to the next line's start, or to the
        // last piece on the final line.
        for (int p = line->piece, offset = line->offset; p < endPiece || (p == endPiece && offset < endOffset);) {
            if (p >= int(all.size()))
                break;
            const Piece &piece = all[size_t(p)];
            // Boxes are centred in their line and rounded to whole pixels.
            const QRectF box(std::round(x), std::round(line->top + (line->height - piece.h) / 2), piece.w, piece.h);
            x += piece.w + spacing;
            // The set number is the run's first set plus the place in the run; count 0 marks a
            // chip or an extent.
            each({box, piece.set + offset, piece.count == 0});
            if (piece.count == 0 || ++offset >= piece.count) {
                ++p;
                offset = 0;
            }
        }
    }
}

int SetBubbles::heightFor(int w, QSize box) const
{
    return int(std::ceil(flowAt(w, box).height));
}

QRect SetBubbles::trailingFor(int w, QSize box) const
{
    return flowAt(w, box).trailingBox.toRect();
}

int SetBubbles::heightForWidth(int w) const
{
    return heightFor(w, trailing);
}

QSize SetBubbles::sizeHint() const
{
    return QSize(520, heightForWidth(520));
}

QRect SetBubbles::trailingRect() const
{
    return laid()->trailingBox.toRect();
}

QRectF SetBubbles::bubbleRect(int i) const
{
    // Only the bubble kind is asked for, and indices outside the sets give an empty rect.
    return i >= 0 && i < count() ? pieceRect(i, false) : QRectF();
}

QRectF SetBubbles::pieceRect(int i, bool before) const
{
    const auto heldLaid = laid();
    const auto heldPieces = pieces();
    const std::vector<Line> &lines = heldLaid->lines;
    const std::vector<Piece> &all = *heldPieces;
    // The piece that holds it, and the line that holds its place in the piece.
    const auto run = std::partition_point(all.begin(), all.end(), [&](const Piece &p) {
        // Runs end at `set + count`. When looking for a chip, a chip of set i sorts before the
        // bubble run starting at i; otherwise it sorts after it.
        if (p.count > 0)
            return p.set + p.count <= i;
        return before ? p.set < i : p.set <= i;
    });
    // Empty when the search lands on the other kind, as with a set that has no chip, or past the
    // end.
    if (run == all.end() || (run->count == 0) != before || run->set > i)
        return {};
    const int piece = int(run - all.begin());
    const int offset = i - run->set;
    // The last line starting at or before this piece and offset is the one that holds it.
    auto line = std::partition_point(lines.begin(), lines.end(), [&](const Line &l) {
        return l.piece < piece || (l.piece == piece && l.offset <= offset);
    });
    if (line == lines.begin())
        return {};
    --line;
    QRectF found;
    // A 1 px wide area spanning that line picks the line alone; the walk then finds the matching
    // box in it.
    forEachIn(QRectF(0, line->top, 1, std::max(1.0f, line->height)), [&](const Placed &placed) {
        if (placed.chip == before && placed.set == i)
            found = placed.box;
    });
    return found;
}

int SetBubbles::bubbleAt(const QPointF &pos) const
{
    int found = -1;
    // With slots there are no bubbles to hit; chips are never hit either.
    if (room)
        return found;
    forEachIn(QRectF(pos, QSizeF(1, 1)), [&](const Placed &placed) {
        if (!placed.chip && placed.box.contains(pos))
            found = placed.set;
    });
    return found;
}

void SetBubbles::addWave(Wave w)
{
    const qint64 now = w.startMs;
    // Motions that are over, and the oldest of a kind beyond the few kept, go.
    std::erase_if(waves, [&](const Wave &old) {
        if (old.kind == Wave::turn)
            return now >= old.startMs + turnMs;
        if (old.kind == Wave::pop)
            return now >= old.startMs + 99 * 50 + popMs;
        return now >= old.startMs + old.timing.hopDelayMs(std::max(0, old.to - 1)) + hopMs;
    });
    // At most `keptWaves` of one kind are held. Waves are appended in time order, so the first of
    // the kind found is the oldest.
    if (std::count_if(waves.begin(), waves.end(), [&](const Wave &x) { return x.kind == w.kind; }) >= qsizetype(keptWaves))
        waves.erase(std::find_if(waves.begin(), waves.end(), [&](const Wave &x) { return x.kind == w.kind; }));
    waves.push_back(w);
    // Counted, so `setExercise` can tell whether any wave was added.
    ++wavesAdded;
}

// Phase in [0,1) of the wave of this kind covering set i that is running now, the latest start
// winning. For example, a turn started at 1000 read at 1090 gives 90 / 180 = 0.5. Empty when none
// is running.
std::optional<double> SetBubbles::progress(Wave::Kind kind, int i, qint64 nowMs) const
{
    std::optional<double> latest;
    qint64 latestStart = 0;
    for (const Wave &w : waves) {
        if (w.kind != kind || i < w.from || i >= w.to)
            continue;
        qint64 start = w.startMs;
        int length = turnMs;
        if (kind == Wave::pop) {
            // Pops and hops start after a per-set delay; a timed bubble pops without one.
            start += timedBubble ? 0 : w.timing.popDelayMs(i);
            length = popMs;
        } else if (kind == Wave::hop) {
            start += w.timing.hopDelayMs(i);
            length = hopMs;
        }
        if (nowMs < start || nowMs >= start + length || (latest && start < latestStart))
            continue;
        latest = double(nowMs - start) / length;
        latestStart = start;
    }
    return latest;
}

// The earliest start still ahead for set i, over every kind; `schedule` uses it to wake before it.
std::optional<qint64> SetBubbles::nextStart(int i, qint64 nowMs) const
{
    std::optional<qint64> next;
    for (const Wave &w : waves) {
        if (i < w.from || i >= w.to)
            continue;
        qint64 start = w.startMs;
        if (w.kind == Wave::pop)
            start += timedBubble ? 0 : w.timing.popDelayMs(i);
        else if (w.kind == Wave::hop)
            start += w.timing.hopDelayMs(i);
        if (start > nowMs && (!next || start < *next))
            next = start;
    }
    return next;
}

bool SetBubbles::popping(int i) const
{
    return progress(Wave::pop, i, clock().nowMs()).has_value();
}

bool SetBubbles::hopping(int i) const
{
    return progress(Wave::hop, i, clock().nowMs()).has_value();
}

double SetBubbles::turnOf(int i, qint64 nowMs) const
{
    // A done bubble rests at its tilt and an undone one at 0. During a turn it swings from the
    // other with overshoot, so it passes the target before settling.
    const double target = doneAt(i) ? tiltOf(i) : 0;
    const auto q = progress(Wave::turn, i, nowMs);
    if (!q)
        return target;
    const double from = doneAt(i) ? 0 : tiltOf(i);
    return from + (target - from) * overshoot().valueForProgress(*q);
}

void SetBubbles::paintBubble(QPainter &p, const QRectF &box, int i, double scale, double lift, qint64 nowMs) const
{
    const bool small = size < 40;
    const bool done = doneAt(i);
    const QSizeF s = pillSize(i);
    // The pill sits `margin` below the box top and is centred across, so a wide pill may reach
    // into the margins.
    const QRectF pill(QPointF(box.center().x() - s.width() / 2, box.top() + margin), s);
    const double border = small ? 2 : 2.5;
    const double drop = done ? (small ? 1.5 : 2) : (small ? 3 : 4);
    // Done bubbles have a shorter shadow and sink by the difference, so at size 48 an undone one
    // has a 4 px drop and a ticked one a 2 px drop sitting 2 px lower.
    const double sink = (small ? 3 : 4) - drop; // a ticked bubble sits lower
    const QString text = textOf(i);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Rotation and scale act about the pill's centre; `lift` raises it during a hop.
    p.translate(pill.center() + QPointF(0, sink - lift));
    p.rotate(turnOf(i, nowMs));
    p.scale(scale, scale);
    const QRectF r(-pill.width() / 2, -pill.height() / 2, pill.width(), pill.height());
    const double radius = size / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    // The shadow is an ink copy of the pill shifted down by the drop, drawn first so the pill
    // covers its top.
    p.drawRoundedRect(r.translated(0, drop), radius, radius);
    p.setBrush(done ? palette::orange : palette::white);
    p.setPen(QPen(palette::ink, border));
    p.drawRoundedRect(r.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    paintText(p, r, text, bubbleStyle(text, size), {.align = Qt::AlignCenter, .wrap = false});
    p.restore();
}

void SetBubbles::paintEvent(QPaintEvent *e)
{
    // With slots nothing is drawn here; the owner fills the reported area.
    if (room) {
        tellShown(e->rect());
        return;
    }
    QPainter p(this);
    const qint64 now = clock().nowMs();
    bool moving = false;
    std::optional<qint64> next;
    // Widened by the margin so bubbles whose tilt and shadow cross into the exposed area are
    // found.
    forEachIn(QRectF(e->rect()).adjusted(-margin, -margin, margin, margin), [&](const Placed &placed) {
        const int i = placed.set;
        if (placed.chip) {
            paintWeightChip(p, placed.box, kgText(*ex.sets.at(i).kg), chipTilt);
            return;
        }
        if (const auto s = nextStart(i, now); s && (!next || *s < *next))
            next = s;
        moving = moving || progress(Wave::turn, i, now);
        if (progress(Wave::pop, i, now) || progress(Wave::hop, i, now)) {
            moving = true;
            // Returning here also leaves the squeeze off, which `paintMoving` applies instead.
            return; // the effects layer paints it while it moves
        }
        paintBubble(p, placed.box, i, i == squeezedAt ? squeeze.value() : 1, 0, now);
    });
    // The kit's one focus mark, around the bubble's box as around a button.
    if (hasFocus() && at < count())
        paintFocusMark(p, bubbleRect(at), 10);
    // What was seen here decides whether frames go on or a wake is set.
    schedule(moving, next, now);
}

void SetBubbles::paintMoving(QPainter &p, const QPointF &origin, const QRectF &area)
{
    if (room)
        return;
    const qint64 now = clock().nowMs();
    // The layer's area is moved into this widget's coordinates and cut to the visible part;
    // widening by `reach` then finds bubbles whose rays or hop reach into it.
    const QRectF mine = area.translated(-origin).intersected(inView());
    forEachIn(mine.adjusted(-reach, -reach, reach, reach), [&](const Placed &placed) {
        if (placed.chip)
            return;
        const auto pop = progress(Wave::pop, placed.set, now);
        const auto hop = progress(Wave::hop, placed.set, now);
        if (!pop && !hop)
            return;
        // A hop rises on a sine arc. At q = 0.5 the bubble is 14 px up and 8% larger, and it is
        // back down at q = 1.
        const double h = hop ? std::sin(*hop * M_PI) : 0;
        const QRectF box = placed.box.translated(origin);
        if (pop) {
            const QSizeF s = pillSize(placed.set);
            // The burst is drawn around the pill, not the whole box, before the bubble so the
            // bubble covers the rays' roots.
            paintBurst(p, QRectF(QPointF(box.center().x() - s.width() / 2, box.top() + margin), s), *pop);
        }
        const double scale =
            (pop ? slap(*pop) : 1) * (1 + 0.08 * h) * (placed.set == squeezedAt ? squeeze.value() : 1);
        paintBubble(p, box, placed.set, scale, 14 * h, now);
    });
}

QRectF SetBubbles::inView() const
{
    return QRectF(visibleRegion().boundingRect()).adjusted(-reach, -reach, reach, reach);
}

void SetBubbles::animate()
{
    // Not restarted while running; with reduced motion nothing animates.
    if (ticker.isRunning() || reducedMotion())
        return;
    if (effects)
        effects->raise();
    // The ticker runs up to 3,600,000 ms; `frame()` ends it with `finish()` as soon as nothing
    // moves.
    ticker.start(3'600'000);
}

void SetBubbles::schedule(bool moving, std::optional<qint64> next, qint64 now)
{
    // A start within `wakeAfterMs` is waited for frame by frame.
    if (moving || (next && *next - now <= wakeAfterMs)) {
        animate();
        return;
    }
    // An earlier wake still pending already covers this start.
    if (!next || (wakeAt && *wakeAt <= *next && wake && wake->isActive()))
        return;
    wakeAt = next;
    // Wakes at the next start and runs the ticker; `wakeAt` is cleared first so the next
    // `schedule` may set another.
    wake = clock().timer([this] {
        wakeAt.reset();
        animate();
    });
    wake->start(*next - now);
}

void SetBubbles::frame()
{
    // Ticks that arrive after `finish()` do nothing.
    if (!ticker.isRunning())
        return;
    // Only the sets in view are looked at: the hop of a long exercise runs on
    // for as long as it has sets, but what is not shown needs no frames.
    const qint64 now = clock().nowMs();
    const QRectF view = inView();
    // A running squeeze keeps frames going even when no wave does.
    bool moving = squeeze.isRunning();
    std::optional<qint64> next;
    forEachIn(view, [&](const Placed &placed) {
        const int i = placed.set;
        if (placed.chip)
            return;
        moving = moving || progress(Wave::pop, i, now) || progress(Wave::hop, i, now) || progress(Wave::turn, i, now);
        if (const auto s = nextStart(i, now); s && (!next || *s < *next))
            next = s;
    });
    // The whole view and the effects layer are repainted each tick, since moving bubbles are drawn
    // by the layer and still ones by this widget.
    update(view.toAlignedRect());
    if (effects)
        effects->update();
    if (moving || (next && *next - now <= wakeAfterMs))
        return;
    // Frames stop; a wake is set for a later start, if any.
    ticker.finish();
    schedule(false, next, now);
}

bool SetBubbles::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const int i = bubbleAt(help->pos());
        // The tooltip's rect is the bubble, so it hides once the pointer leaves that bubble; it is
        // hidden off any bubble.
        if (i >= 0)
            QToolTip::showText(help->globalPos(), l10n().trainingSetTooltip(), this, bubbleRect(i).toAlignedRect());
        else
            QToolTip::hideText();
        // Tooltip events are always taken here, so a parent shows no tooltip of its own over the
        // bubbles.
        return true;
    }
    return QWidget::event(e);
}

void SetBubbles::resizeEvent(QResizeEvent *)
{
    // The laid lines are keyed by width and rebuilt on the next use, so a repaint is all that is
    // needed.
    update();
}

void SetBubbles::press(int i)
{
    // A different bubble's squeeze snaps back to 1 with no motion, so the old bubble is repainted
    // at once.
    if (squeezedAt != i && squeezedAt >= 0 && squeezedAt < count())
        update(bubbleRect(squeezedAt).toAlignedRect().adjusted(-2, -2, 2, 2));
    if (squeezedAt != i)
        squeeze.jump(1);
    pressedAt = i;
    squeezedAt = i;
    // The pressed bubble eases down to 0.85; -1 eases back to 1.
    squeeze.set(i >= 0 ? 0.85 : 1);
}

void SetBubbles::mousePressEvent(QMouseEvent *e)
{
    const int i = e->button() == Qt::LeftButton ? bubbleAt(e->position()) : -1;
    if (i < 0) {
        // Ignored, so the card behind gets clicks that miss a bubble or use another button.
        e->ignore();
        return;
    }
    press(i);
}

void SetBubbles::mouseMoveEvent(QMouseEvent *e)
{
    const bool over = bubbleAt(e->position()) >= 0;
    // The cursor is set only when the pointer crosses a bubble's edge.
    if (over != overBubble) {
        overBubble = over;
        if (over)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    // The pointer is grabbed while held: leaving the bubble ends the press.
    if (pressedAt >= 0 && !bubbleRect(pressedAt).contains(e->position())) {
        pressedAt = -1;
        squeeze.set(1);
    }
}

void SetBubbles::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || pressedAt < 0)
        return;
    const int i = pressedAt;
    pressedAt = -1;
    squeeze.set(1);
    // A tap counts only when the pointer is released inside the bubble pressed.
    if (bubbleRect(i).contains(e->position()))
        tap(i);
}

void SetBubbles::leaveEvent(QEvent *)
{
    overBubble = false;
    unsetCursor();
}

void SetBubbles::tap(int i)
{
    // Out-of-range indices, and every index when slots are set, do nothing.
    if (i < 0 || i >= count())
        return;
    // A tap may rebuild the card; the function run is a copy.
    if (const auto run = onTap)
        run(i);
}

void SetBubbles::keyPressEvent(QKeyEvent *e)
{
    const bool activates = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad flag is ignored, so keypad Enter counts, but any other modifier passes the key
    // on.
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Auto-repeat is skipped, so holding a key taps once.
    if (activates && plain && !e->isAutoRepeat() && count() > 0) {
        tap(at);
        return;
    }
    QWidget::keyPressEvent(e);
}

void SetBubbles::moveCursor(int to)
{
    if (to == at)
        return;
    // Slack of 8 px covers the focus mark drawn around the bubble.
    update(bubbleRect(at).toAlignedRect().adjusted(-8, -8, 8, 8));
    at = to;
    update(bubbleRect(at).toAlignedRect().adjusted(-8, -8, 8, 8));
    // Run before scrolling: scroll areas read the focus rect through `inputMethodQuery`, which
    // answers with the bubble at `at`.
    updateMicroFocus();
    // Every view around shows the bubble the keyboard now stands on.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *view = qobject_cast<QScrollArea *>(p))
            view->ensureWidgetVisible(this, 0, 24);
    // The reader is told which set the keyboard moved to.
    announcePartFocus(this, at);
}

void SetBubbles::focusInEvent(QFocusEvent *e)
{
    // Tab enters at the first set and Backtab at the last; any other reason keeps the place,
    // clamped to the sets.
    if (e->reason() == Qt::TabFocusReason)
        at = 0;
    else if (e->reason() == Qt::BacktabFocusReason)
        at = std::max(0, count() - 1);
    at = std::clamp(at, 0, std::max(0, count() - 1));
    updateMicroFocus();
    update();
    announcePartFocus(this, at);
}

void SetBubbles::focusOutEvent(QFocusEvent *)
{
    update();
}

bool SetBubbles::focusNextPrevChild(bool next)
{
    // Tab walks the bubbles one by one, as it walks a row of buttons, and
    // goes on past the card's last or first.
    const int to = at + (next ? 1 : -1);
    // Only while focused and inside the sets; at either end Qt's own walk moves focus out of the
    // widget.
    if (hasFocus() && to >= 0 && to < count()) {
        moveCursor(to);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

QVariant SetBubbles::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Where a view scrolls to show the focus: the bubble, not the whole list.
    if (query == Qt::ImCursorRectangle && count() > 0)
        return bubbleRect(at).toAlignedRect();
    return QWidget::inputMethodQuery(query);
}

// Without animation the stamp is shown at once. Otherwise, after `delayMs`, it is shown and its
// motion starts, with a haptic tap `thudMs` later. Under reduced motion it appears with neither
// motion nor tap.
DoneStamp::DoneStamp(bool animate, int delayMs, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
    motion.setOnTick([this] { update(); });
    if (!animate)
        return;
    shown = 0;
    timer = clock().timer([this] {
        shown = 1;
        if (reducedMotion()) {
            update();
            return;
        }
        motion.start(stampMs);
        thud = clock().timer([] {
            if (Haptics::enabled())
                Haptics::tap();
        });
        thud->start(thudMs);
    });
    timer->start(delayMs);
}

DoneStamp::~DoneStamp() = default;

void DoneStamp::paintEvent(QPaintEvent *)
{
    const StampPose pose = stampPose(value());
    // Nothing is drawn while the stamp is fully transparent, as at the start of its motion.
    if (pose.opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(pose.opacity);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(pose.degrees);
    p.scale(pose.scale, pose.scale);
    const QRectF disc(-16, -16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    // The ink disc 3 px lower is the stamp's shadow; the yellow face is inset by half its border
    // width.
    p.drawEllipse(disc.translated(0, 3));
    p.setBrush(palette::yellow);
    p.setPen(QPen(palette::ink, 2.5));
    p.drawEllipse(disc.adjusted(1.25, 1.25, -1.25, -1.25));
    // The check mark on a 24-unit grid, 16 px wide.
    const double u = 16.0 / 24;
    p.setPen(QPen(palette::ink, 3.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Grid points are scaled by u and moved so the grid's centre is 0. For example, (5, 12)
    // becomes (-4.67, 0).
    const QPointF pts[] = {{-8 + 5 * u, -8 + 12 * u}, {-8 + 10 * u, -8 + 17 * u}, {-8 + 19 * u, -8 + 7 * u}};
    p.drawPolyline(pts, 3);
}

} // namespace ovrin
