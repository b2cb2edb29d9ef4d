/*
 * Draws a card summing up one day for one layer: the weekday and date, then the to-do groups with
 * a progress bar, the training's first exercises, or the meals with kcal badges. The constructor
 * reads the day once through DayReader, and pieces() turns that reading into a cached list of
 * rows, each with its gap, height, text and paint function. heightForWidth(), paintEvent() and
 * texts() all walk that same list, so the measured height, the drawing and the accessible name
 * stay in step. A click opens the day's screen for the layer Nav had when the peek was made.
 */
#include "planner/month/day_peek.h"

#include "journal/store/store.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "planner/year/year_model.h"
#include "shell/nav.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace ovrin {

namespace {

// Space between the border and the content on every side.
constexpr double padding = 20;
constexpr double border = 2;
// Depth of the card's shadow below it, kept out of the card's own rectangle.
constexpr double drop = 6;
constexpr double radius = 26;
const QColor darkViolet = palette::deepViolet;

// Options for single-line text pieces: one line, cut with an ellipsis instead of wrapping.
const TextOptions oneLine{.maxLines = 1, .wrap = false, .ellipsis = true};

double lineOf(const TextStyle &s)
{
    return s.lineHeight();
}

// Chip colour of each meal kind; other falls through to white.
QColor mealFill(MealKey key)
{
    switch (key) {
    case MealKey::breakfast:
        return palette::yellow;
    case MealKey::lunch:
        return palette::orange;
    case MealKey::dinner:
        return palette::lavender;
    case MealKey::snack:
        return palette::pink;
    case MealKey::other:
        break;
    }
    return palette::white;
}

// Returns the first user-perceived character, so an accent or a multi-code-point symbol stays
// whole. When the finder finds no boundary past 0, as for empty text, the whole text comes back.
QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? text : text.left(end);
}

// A row: text taking the free width, then an optional trailing text.
void paintRow(QPainter &p, const QRectF &r, const QString &text, const TextStyle &style, const QString &trail,
              const TextStyle &trailStyle)
{
    // The trail is measured and right-aligned first, and the main text gets what is left minus a
    // 10-pixel gap: a 200-wide row with a 40-wide trail leaves 150 for the text.
    double right = r.right();
    if (!trail.isEmpty()) {
        const double w = measureText(trail, trailStyle, 0, {.wrap = false}).width();
        paintText(p, QRectF(r.right() - w, r.top(), w, r.height()), trail, trailStyle,
                  {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        right -= w + 10;
    }
    // Clamping at 0 keeps the text's width from going negative when the trail is wider than the
    // row.
    paintText(p, QRectF(r.left(), r.top(), std::max(0.0, right - r.left()), r.height()), text, style,
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false, .ellipsis = true});
}

} // namespace

// A goal below 1 falls back to 2200. The layer is read from Nav once here, so the pieces and the
// click keep that layer even if Nav's layer changes later.
DayPeek::DayPeek(Store &s, Nav &n, const QDate &d, const QDate &t, int kcalGoal, DayParseCache *c, QWidget *parent)
    : Clickable([this] { nav.go(dayScreen(layer), date); }, parent), store(s), nav(n), date(d), today(t),
      goal(kcalGoal < 1 ? 2200 : kcalGoal), cache(c), layer(n.layer())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    build();
    // The accessible name is built on request from texts(), joined with commas, so it always
    // matches what is painted.
    announceNamedBy(this, [this] { return texts().join(QStringLiteral(", ")); });
}

// Reads the raw day and its parse once; pieces() is made from these two only.
void DayPeek::build()
{
    DayReader reader(store, cache);
    day = reader.day(date);
    parsed = reader.parsed(day);
}

const std::vector<DayPeek::Piece> &DayPeek::pieces() const
{
    // After the first call the same list is returned; made counts how often it was really built.
    if (shown)
        return *shown;
    ++made;
    std::vector<Piece> &out = shown.emplace();
    // A plain text piece is exactly one line of its style high.
    auto textPiece = [&](double gap, const QString &text, const TextStyle &style) {
        out.push_back({gap, lineOf(style), text, [text, style](QPainter &p, const QRectF &r) {
                           paintText(p, r, text, style, oneLine);
                       }});
    };
    auto countLine = [&](const QString &text, const QColor &color = darkViolet) {
        textPiece(6, text, t(15, 600, color));
    };

    const QString weekday = weekdayName(date.dayOfWeek());
    // Today's date gets the today variant of the weekday line, upper-cased like the others.
    textPiece(0, (date == today ? l10n().monthWeekdayToday(weekday) : weekday).toUpper(), eyebrowStyle());
    textPiece(0, dayMonthShort(date), t(44, 800).withHeight(1.05));

    switch (layer) {
    case Layer::todos: {
        const Counts counts = day.tally();
        // A day with no to-dos shows a single line and no bar.
        if (counts.total < 1) {
            countLine(l10n().monthNothingYet());
        } else {
            const QString text = l10n().monthDoneOf(counts.done, counts.total);
            // counts.total is at least 1 here, so the share is safe to divide: 3 done of 4 gives
            // 0.75.
            const double share = double(counts.done) / counts.total;
            // The row is at least 12 high so the 12-high bar fits even under a smaller line
            // height.
            out.push_back({6, std::max(12.0, lineOf(t(15, 600))), text, [text, share](QPainter &p, const QRectF &r) {
                               const QRectF bar(r.left(), r.center().y() - 6, 72, 12);
                               InkBox frame;
                               frame.radius = 8;
                               frame.paint(p, bar);
                               if (share > 0) {
                                   QPainterPath fill;
                                   // The fill is inset 2 pixels inside the 72-wide frame: at 0.75
                                   // it is (72 − 4) × 0.75 = 51 wide.
                                   fill.addRoundedRect(
                                       QRectF(bar.left() + 2, bar.top() + 2, (bar.width() - 4) * share, 8), 6, 6);
                                   p.fillPath(fill, palette::violet);
                               }
                               // Text starts 82 pixels in: the 72-wide bar plus a 10-pixel gap.
                               paintText(p, r.adjusted(82, 0, 0, 0), text, t(15, 600, palette::deepViolet),
                                         {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
                           }});
        }
        const QList<PeekGroup> groups = peekGroups(day, peekGroupsShown);
        // At most peekGroupsShown groups, even if peekGroups returned more.
        for (int i = 0; i < std::min<int>(peekGroupsShown, int(groups.size())); ++i) {
            const PeekGroup g = groups[i];
            // A group with no items gets no done/total trail.
            const QString trail = g.total > 0 ? QStringLiteral("%1/%2").arg(g.done).arg(g.total) : QString();
            // A fully done group's trail is deep violet; any other is muted.
            const QColor trailColor = g.done == g.total ? palette::deepViolet : palette::muted;
            // The first group sits 14 below the count line, later ones 8 apart; the text for
            // texts() carries the trail after a space.
            out.push_back({i == 0 ? 14.0 : 8.0, lineOf(t(16, 600)), g.text + (trail.isEmpty() ? "" : " " + trail),
                           [g, trail, trailColor](QPainter &p, const QRectF &r) {
                               paintRow(p, r, g.text, t(16, 600), trail, t(14, 800, trailColor));
                           }});
        }
        break;
    }
    case Layer::training: {
        countLine(trainingLine(parsed));
        // A day without training shows only its count line.
        if (!parsed.hasTraining())
            break;
        textPiece(14, kindName(parsed.session.title), t(18, 800));
        const QList<Exercise> &exercises = parsed.session.exercises;
        for (int i = 0; i < std::min<int>(peekExercisesShown, int(exercises.size())); ++i) {
            const Exercise e = exercises[i];
            QString trail;
            // Timed exercises show their extent, others their sets; an untimed exercise with no
            // sets has no trail.
            if (e.timed())
                trail = extentSummary(e);
            else if (!e.sets.isEmpty())
                trail = setsSummary(e);
            // An exercise with done at least its total gets a brown trail.
            const QColor trailColor = e.done() >= e.total() ? palette::brown : palette::muted;
            out.push_back({8, lineOf(t(16, 600)), e.name + (trail.isEmpty() ? "" : " " + trail),
                           [e, trail, trailColor](QPainter &p, const QRectF &r) {
                               paintRow(p, r, e.name, t(16, 600), trail, t(14, 800, trailColor));
                           }});
        }
        // The closing line counts the exercises left out: the total minus peekExercisesShown.
        if (exercises.size() > peekExercisesShown)
            textPiece(8, l10n().monthMore(int(exercises.size()) - peekExercisesShown), t(14, 600, palette::muted));
        break;
    }
    case Layer::food: {
        // While food is being read, only the reading line shows and no meal rows.
        if (parsed.foodReading) {
            countLine(l10n().dayReading());
            break;
        }
        if (parsed.food.isEmpty) {
            countLine(l10n().monthNoFood());
            break;
        }
        countLine(foodLine(parsed.food.kcal, goal), palette::darkGreen);
        const QList<Meal> meals = sortedMeals(parsed.food);
        for (qsizetype i = 0; i < meals.size(); ++i) {
            const Meal &meal = meals[i];
            QStringList names;
            for (const FoodItem &item : meal.items)
                names << item.name;
            const QString joined = names.join(QStringLiteral(", "));
            const QString badge = QString::number(mealKcal(meal));
            const MealKey key = meal.key;
            // Each meal row is at least 20 high so the 20 by 20 meal box fits.
            out.push_back({i == 0 ? 16.0 : 8.0, std::max(20.0, lineOf(t(16))), joined,
                           [joined, badge, key](QPainter &p, const QRectF &r) {
                               const QRectF dot(r.left(), r.top(), 20, 20);
                               InkBox box;
                               box.fill = mealFill(key);
                               box.radius = 6;
                               box.width = 1.5;
                               box.paint(p, dot);
                               // The meal box shows the first character of the meal's name.
                               paintText(p, dot, firstGrapheme(mealName(key)), t(11, 800).withHeight(1.0),
                                         {.align = Qt::AlignCenter, .wrap = false});
                               const TextStyle digits = t(12, 800), unit = t(12, 600);
                               const QString suffix = QStringLiteral(" kcal");
                               const double dw = measureText(badge, digits, 0, {.wrap = false}).width();
                               const double uw = measureText(suffix, unit, 0, {.wrap = false}).width();
                               // The badge is one digit line high plus 2 for padding and 3 for the
                               // ink border and drop; its width adds 16 padding and the same 3.
                               const double bh = digits.lineHeight() + 2 + 3;
                               const QRectF b(r.right() - dw - uw - 16 - 3, r.top(), dw + uw + 16 + 3, bh);
                               InkBox frame;
                               frame.radius = 8;
                               frame.width = 1.5;
                               frame.paint(p, b);
                               // Content sits 9.5 in from the badge's sides and 2.5 from its top
                               // and bottom, digits then unit.
                               const QRectF in = b.adjusted(9.5, 2.5, -9.5, -2.5);
                               paintText(p, QRectF(in.left(), in.top(), dw, in.height()), badge, digits,
                                         {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
                               paintText(p, QRectF(in.left() + dw, in.top(), uw, in.height()), suffix, unit,
                                         {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
                               // Food names start 30 in, after the 20-wide box and a 10 gap, and
                               // stop 10 before the badge.
                               paintText(p, QRectF(r.left() + 30, r.top(), b.left() - 10 - r.left() - 30, r.height()),
                                         joined, t(16), oneLine);
                           }});
        }
        break;
    }
    }
    return out;
}

QStringList DayPeek::texts() const
{
    QStringList out;
    for (const Piece &piece : pieces())
        out << piece.text;
    return out;
}

int DayPeek::heightForWidth(int) const
{
    // The width is ignored because each piece has a fixed height: padding and border on both sides
    // plus the drop give 40 + 4 + 6 = 50 before the pieces.
    double h = 2 * padding + 2 * border + drop;
    for (const Piece &piece : pieces())
        h += piece.gapAbove + piece.height;
    return int(std::ceil(h));
}

QSize DayPeek::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

void DayPeek::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card stops drop pixels above the bottom, leaving room for its shadow.
    const QRectF card(0, 0, width(), height() - drop);
    InkBox box;
    box.radius = radius;
    box.width = border;
    box.drop = drop;
    box.paint(p, card);
    // Pieces are laid out inside padding plus border from each edge, each one starting after its
    // gap.
    const QRectF inner = card.adjusted(padding + border, padding + border, -padding - border, -padding - border);
    double y = inner.top();
    for (const Piece &piece : pieces()) {
        y += piece.gapAbove;
        piece.paint(p, QRectF(inner.left(), y, inner.width(), piece.height));
        y += piece.height;
    }
}

} // namespace ovrin
