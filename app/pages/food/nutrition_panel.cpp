/*
 * Builds the food page's nutrition card: three tiles with grams against goals, a pair of split
 * bars comparing the eaten calorie split with the goal split, and an optional line of notes.
 * nutritionPanel turns grams into kcal (4, 4 and 9 per gram) before handing them to SplitBars,
 * which runs each row through nutrition::split. A tile's progress bar is an Animated value started
 * at its goal fraction, while the split bars animate an openness value between 0 and 1 on each
 * tap, and that value drives both their height and the fading percent labels.
 */
#include "pages/food/nutrition_panel.h"

#include "journal/settings/settings.h"
#include "kit/palette.h"
#include "kit/pictures/sticker.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/food/nutrition_model.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {

constexpr int bounceMs = 350;
constexpr double labelColumn = 52;
constexpr double segmentGap = 3;
constexpr double minSegment = 4;
const QColor emptyTrack = palette::paleViolet;

} // namespace

const MacroColors &proteinColors()
{
    // A function-local static, built on first call; every caller gets a reference to that one
    // object.
    static const MacroColors c{palette::deepViolet, palette::violet, palette::lavender};
    return c;
}

const MacroColors &carbsColors()
{
    static const MacroColors c{palette::olive, palette::mustard, palette::paleYellow};
    return c;
}

const MacroColors &fatColors()
{
    static const MacroColors c{palette::plum, palette::rose, palette::pink};
    return c;
}

MacroTile::MacroTile(const QString &l, double g, int gl, const MacroColors &c, QWidget *parent)
    : QWidget(parent), label(l), grams(g), goal(gl), colors(c), bar(0, bounceMs, cubicCurve(0.3, 1.4, 0.5, 1.0))
{
    bar.setOnTick([this] { update(); });
    // The tile starts at its fill from tileFraction; fraction() reads it back as the bar's target.
    bar.jump(nutrition::tileFraction(grams, goal));
    setAccessibleName(label + u' ' + ovrin::grams(grams) + l10n().foodGramsUnit());
}

QString MacroTile::caption() const
{
    const AppLocalizations &t = l10n();
    // Reaching or passing the goal shows the goal-hit text; otherwise the remainder, so 62 g
    // against a goal of 100 reads as 38 g to go, followed by the goal itself.
    const QString first = grams >= goal ? t.foodGoalHit() : t.foodGramsToGo(ovrin::grams(goal - grams));
    return first + QStringLiteral(" · ") + t.foodGoalGrams(goal);
}

void MacroTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    // The label chip, scaled down to fit.
    const TextStyle chipStyle = labelStyle(colors.ink);
    const QString upper = label.toUpper();
    const QSizeF natural = measureText(upper, chipStyle, 0, {.wrap = false});
    // Six pixels of padding on each side of the text, capped at the tile's width; shrinkToFit then
    // scales the text down to the narrower chip.
    const double chipW = std::min(w, natural.width() + 12);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.tint);
    p.drawRoundedRect(QRectF(0, 0, chipW, 20), 6, 6);
    paintText(p, QRectF(6, 2, chipW - 12, 16), upper, chipStyle,
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false, .shrinkToFit = true});
    // The grams, large, then the unit.
    const TextStyle big = t(26, 800).withHeight(1.0);
    const QString figure = ovrin::grams(grams);
    // The figure is measured so the unit can sit 2 px to its right, a little lower, at y 36.
    const double figureW = measureText(figure, big, 0, {.wrap = false}).width();
    paintText(p, QRectF(0, 26, w, 28), figure, big, {.wrap = false});
    paintText(p, QRectF(figureW + 2, 36, w - figureW - 2, 18), l10n().foodGramsUnit(), t(14, 700, palette::muted),
              {.wrap = false});
    // The progress track.
    const QRectF track(0, 60, w, 6);
    p.setBrush(emptyTrack);
    p.drawRoundedRect(track, 3, 3);
    // Whatever the animation curve yields, the fill is kept inside the track.
    const double f = std::clamp(bar.value(), 0.0, 1.0);
    // A zero fill draws nothing rather than a zero-width rounded rect.
    if (f > 0) {
        p.setBrush(colors.fill);
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * f, track.height()), 3, 3);
    }
    paintText(p, QRectF(0, 72, w, 20), caption(), captionStyle(), {.wrap = false, .ellipsis = true});
}

// Starts closed: openness 0, and it moves over toggleMs milliseconds when toggled.
SplitBars::SplitBars(std::array<double, 3> e, std::array<double, 3> g, QWidget *parent)
    : Clickable({}, parent), eaten(e), goal(g), openness(0, toggleMs)
{
    openness.setOnTick([this] {
        // sizeHint depends on openness, so each tick asks the layout again and the widget grows or
        // shrinks with the animation.
        updateGeometry();
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    relabel();
}

void SplitBars::relabel()
{
    // The accessible name says what the next tap will do: show when closed, hide when open.
    setAccessibleName(showSplit ? l10n().foodHideSplit() : l10n().foodShowSplit());
}

QSize SplitBars::sizeHint() const
{
    const double o = openness.value();
    // Closed (o = 0): bars 8, gap 4, rows held at 16, so 16·2 + 4 = 36 px. Open (o = 1): bars 20,
    // gap 6, so 20·2 + 6 = 46 px.
    const double bar = 8 + 12 * o, gap = 4 + 2 * o;
    return QSize(240, int(std::ceil(std::max(bar, 16.0) * 2 + gap)));
}

void SplitBars::activate()
{
    showSplit = !showSplit;
    openness.set(showSplit ? 1 : 0);
    relabel();
}

double SplitBars::labelWidth() const
{
    // Longer words than "Eaten" (German, Russian) widen the column rather
    // than run into the bar.
    const AppLocalizations &tr = l10n();
    const double words = std::max(measureText(tr.foodSplitEaten(), t(12, 700), 0, {.wrap = false}).width(),
                                  measureText(tr.foodSplitGoal(), t(12, 700), 0, {.wrap = false}).width());
    // Never narrower than labelColumn (52 px); wider words get 8 px of room after them.
    return std::max(labelColumn, std::ceil(words) + 8);
}

void SplitBars::paintBar(QPainter &p, const QRectF &row, const std::array<double, 3> &kcal, bool faded) const
{
    const double o = openness.value();
    const double column = labelWidth();
    const QRectF area(row.left() + column, row.top(), row.width() - column, row.height());
    const nutrition::Split s = nutrition::split(kcal[0], kcal[1], kcal[2]);
    p.setPen(Qt::NoPen);
    // No kcal in this row: an empty track fills the whole bar area instead of three segments.
    if (s.empty) {
        p.setBrush(emptyTrack);
        p.drawRoundedRect(area, 4, 4);
        return;
    }
    const MacroColors *colors[] = {&proteinColors(), &carbsColors(), &fatColors()};
    const double total = s.weight[0] + s.weight[1] + s.weight[2];
    // An empty macro keeps a sliver that can be seen, not just a share of one.
    const double room = std::max(0.0, area.width() - 2 * segmentGap - 3 * minSegment);
    double x = area.left();
    for (int i = 0; i < 3; ++i) {
        const double w = minSegment + room * s.weight[i] / total;
        QColor fill = colors[i]->fill;
        // The goal row is drawn translucent, at 35 % alpha, below the eaten row.
        if (faded)
            fill.setAlphaF(0.35f);
        p.setBrush(fill);
        const QRectF seg(x, area.top(), w, area.height());
        p.drawRoundedRect(seg, 4, 4);
        // The percents appear only while the bars are opening or open, faded in with openness and
        // clipped so a narrow segment cannot spill its text.
        if (o > 0) {
            p.save();
            p.setOpacity(o);
            p.setClipRect(seg);
            // White text only on the eaten row's protein segment; ink everywhere else.
            const QColor ink = (i == 0 && !faded) ? palette::white : palette::ink;
            paintText(p, seg, percent(s.percent[i]), t(11, 800, ink),
                      {.align = Qt::AlignCenter, .wrap = false});
            p.restore();
        }
        x += w + segmentGap;
    }
}

void SplitBars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double o = openness.value();
    const double bar = 8 + 12 * o, gap = 4 + 2 * o;
    const double rowH = std::max(bar, 16.0);
    // Each row is at least 16 px tall for its label; the bar is centred vertically in that row.
    const double inset = (rowH - bar) / 2;
    const AppLocalizations &tr = l10n();
    // The label keeps its row; the bar sits centred in it.
    const double column = labelWidth();
    paintText(p, QRectF(0, 0, column, rowH), tr.foodSplitEaten(), t(12, 700),
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintBar(p, QRectF(0, inset, width(), bar), eaten, false);
    paintText(p, QRectF(0, rowH + gap, column, rowH), tr.foodSplitGoal(), t(12, 700, palette::muted),
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintBar(p, QRectF(0, rowH + gap + inset, width(), bar), goal, true);
}

QWidget *nutritionPanel(const FoodDay &day, const Settings &settings)
{
    const AppLocalizations &tr = l10n();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TextLabel(tr.foodNutrition(), t(18, 800)));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    const Macros &m = day.macros;
    tiles->addWidget(new MacroTile(tr.foodProtein(), m.protein, settings.proteinGoal, proteinColors()), 1);
    tiles->addWidget(new MacroTile(tr.foodCarbs(), m.carbs, settings.carbsGoal(), carbsColors()), 1);
    tiles->addWidget(new MacroTile(tr.foodFat(), m.fat, settings.fatGoal(), fatColors()), 1);
    column->addLayout(tiles);
    // Grams become kcal at 4 per gram of protein and carbs and 9 per gram of fat; 100 g protein,
    // 200 g carbs and 50 g fat give 400, 800 and 450.
    column->addWidget(new SplitBars({m.protein * 4, m.carbs * 4, m.fat * 9},
                                    {settings.proteinGoal * 4.0, settings.carbsGoal() * 4.0, settings.fatGoal() * 9.0}));
    QStringList notes;
    // Fibre is noted only when the day has a value for it.
    if (m.fiber)
        notes.append(tr.foodFiber(grams(*m.fiber)));
    if (day.noMacros > 0)
        notes.append(tr.foodWithoutMacros(day.noMacros));
    // The notes line appears only if there is a fibre value or any item without macros, with the
    // two joined by a dot.
    if (!notes.isEmpty())
        column->addWidget(new TextLabel(notes.join(QStringLiteral(" · ")), captionStyle()));
    // The caller gets the sticker, built around the body, with its padding set, rather than the
    // bare body.
    auto *sticker = new Sticker(body);
    sticker->setPadding(QMarginsF(18, 16, 18, 18));
    return sticker;
}

} // namespace ovrin
