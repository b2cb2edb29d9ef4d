/*
 * Paints the card that shows the targets the draft would save. refresh() copies seven strings from
 * the draft into a Face, then asks for new geometry and a repaint. Face::place runs the same
 * layout code with no painter to measure, for heightForWidth, and with a painter to draw, in
 * paintEvent, so the measured height matches what is painted. The card is turned slightly about
 * its centre and leaves room above and to the right for the mascot sprite, which resizeEvent
 * places over the card's top right corner.
 */
#include "pages/goals/goals_card.h"

#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/pictures/sprite.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_draft.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

const QColor brown = palette::brown;
const QColor chipFill = palette::paper;
// The mascot sprite's side; its top sits mascotAbove above the card's top and its right edge
// mascotBeyond past the card's right edge.
constexpr double mascotSize = 84;
constexpr double mascotAbove = 46;
constexpr double mascotBeyond = 10;

// Degrees handed to QTransform::rotate about the card's centre.
constexpr double tilt = -0.6;
constexpr double turn = 5;  // room for the corners turning outwards
// Kept free below the card and handed to InkBox as its drop.
constexpr double drop = 4;
const QMarginsF padding(22, 20, 22, 22); // outline included

} // namespace

// The texts of the card, laid out at a width and painted in place, so that
// the whole card turns as one picture.
struct GoalsCard::Face
{
    static TextStyle eyebrowText() { return eyebrowStyle(brown).withSize(13); }
    static TextStyle figureText() { return t(34, 800).withSpacing(-1).withHeight(1.1); }
    static TextStyle unitText() { return t(14, 700, palette::muted); }
    static TextStyle chipText() { return t(12, 700); }
    static TextStyle noteText() { return t(13, 600, palette::muted).withHeight(1.4); }

    // Lays the texts out at width w and paints them when p is given; the height used.
    double place(double w, QPainter *p) const
    {
        // Figures, units and chips are each kept to a single unwrapped line.
        const TextOptions line{.maxLines = 1, .wrap = false};
        double y = 0;
        const QSizeF eyebrowSize = measureText(eyebrow, eyebrowText(), w);
        if (p)
            paintText(*p, QRectF(0, y, w, eyebrowSize.height()), eyebrow, eyebrowText());
        y += eyebrowSize.height() + 8;

        // Each figure with its unit on the figure's baseline; the second wraps below when narrow.
        const auto figureWidth = [&](const QString &value, const QString &unit) {
            // A figure's width is its value, a 4 px gap, then its unit.
            return measureText(value, figureText(), 0, line).width() + 4 +
                   measureText(unit, unitText(), 0, line).width();
        };
        const double lineHeight = figureText().lineHeight();
        const auto figure = [&](double x, double top, const QString &value, const QString &unit) {
            if (!p)
                return;
            const double valueWidth = measureText(value, figureText(), 0, line).width();
            paintText(*p, QRectF(x, top, valueWidth + 1, lineHeight), value, figureText(), line);
            const QFontMetricsF big(figureText().font()), small(unitText().font());
            // The figure's baseline within its line box, taking the text as centred in lineHeight;
            // unitTop then puts the smaller unit's baseline on that same y.
            const double baseline = top + (lineHeight - big.height()) / 2 + big.ascent();
            const double unitTop = baseline - small.ascent() - (unitText().lineHeight() - small.height()) / 2;
            paintText(*p, QRectF(x + valueWidth + 4, unitTop, w, unitText().lineHeight()), unit, unitText(), line);
        };
        const double first = figureWidth(kcal, QStringLiteral("kcal"));
        const double second = figureWidth(protein, proteinUnit);
        figure(0, y, kcal, QStringLiteral("kcal"));
        // Example: at w 300 with widths 150 and 120, 150 + 18 + 120 = 288 fits, so protein starts
        // at x 168; at w 280 it drops one line height and starts at x 0.
        if (first + 18 + second <= w) {
            figure(first + 18, y, protein, proteinUnit);
        } else {
            y += lineHeight;
            figure(0, y, protein, proteinUnit);
        }
        y += lineHeight + 10;

        double x = 0, chipHeight = 0;
        for (const QString &chip : {carbs, fat}) {
            const QSizeF s = measureText(chip, chipText(), 0, line);
            // The pen is 2 px wide and centred on the edge, so the 1 px offset and the extra 2 in
            // each step keep the outline inside the laid-out space.
            const QRectF r(x + 1, y + 1, s.width() + 22, s.height() + 8);
            if (p) {
                p->setPen(QPen(palette::ink, 2));
                p->setBrush(chipFill);
                p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
                paintText(*p, r, chip, chipText(), {.align = Qt::AlignCenter, .maxLines = 1, .wrap = false});
            }
            // The next chip starts after this chip, its outline and an 8 px gap; chipHeight keeps
            // the last chip's height.
            x += r.width() + 2 + 8;
            chipHeight = r.height() + 2;
        }
        y += chipHeight + 12;

        const QSizeF noteSize = measureText(note, noteText(), w);
        if (p)
            paintText(*p, QRectF(0, y, w, noteSize.height()), note, noteText());
        // The total height used; with no painter nothing is drawn, only measured.
        return y + noteSize.height();
    }

    QString eyebrow, kcal, protein, proteinUnit, carbs, fat, note;
};

GoalsCard::GoalsCard(const GoalsDraft &d, QWidget *parent) : QWidget(parent), draft(d), face(std::make_unique<Face>())
{
    // Height-for-width lets layouts ask heightForWidth, so the card grows when the protein figure
    // wraps or the note runs longer.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    mascot = new Sprite(QStringLiteral("eat"), mascotSize, true, this);
    // Fills the face before any layout measures it.
    refresh();
}

GoalsCard::~GoalsCard() = default;

QString GoalsCard::kcalText() const
{
    return number(draft.kcalGoal());
}

QString GoalsCard::proteinText() const
{
    return QString::number(draft.proteinGoal());
}

QString GoalsCard::carbsText() const
{
    return l10n().goalsCarbs(carbGrams(draft.kcalGoal()));
}

QString GoalsCard::fatText() const
{
    return l10n().goalsFat(fatGrams(draft.kcalGoal()));
}

QString GoalsCard::eyebrowText() const
{
    return draft.exact() ? l10n().goalsYourDay() : l10n().goalsYourDayAbout();
}

QString GoalsCard::noteText() const
{
    return draft.exact() ? l10n().goalsExactNote() : l10n().goalsEstimateNote();
}

void GoalsCard::refresh()
{
    *face = Face{eyebrowText().toUpper(), kcalText(), proteinText(), l10n().goalsGProtein(), carbsText(), fatText(),
                 noteText()};
    updateGeometry();
    update();
}

QRectF GoalsCard::cardRect() const
{
    // Inset by turn on every side so the turned corners stay inside the widget. Example: at
    // 480x300 the card is x 5, y 51, 460 wide and 240 high.
    return QRectF(turn, mascotAbove + turn, width() - mascotBeyond - 2 * turn,
                  height() - mascotAbove - 2 * turn - drop);
}

QSize GoalsCard::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

int GoalsCard::heightForWidth(int w) const
{
    // The inverse of cardRect less padding. Example: w 480 gives an inner width of 480 - 10 - 10 -
    // 44 = 416 and a height of 102 plus the face's height, rounded up so fractional text heights
    // are not clipped.
    const double inner = w - mascotBeyond - 2 * turn - padding.left() - padding.right();
    return int(std::ceil(mascotAbove + 2 * turn + drop + padding.top() + face->place(inner, nullptr) +
                         padding.bottom()));
}

void GoalsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // Translating to the centre, rotating and translating back turns the card about its own centre
    // rather than the widget's corner.
    QTransform turned;
    turned.translate(card.center().x(), card.center().y());
    turned.rotate(tilt);
    turned.translate(-card.center().x(), -card.center().y());
    p.setTransform(turned);
    InkBox box;
    box.fill = palette::white;
    box.radius = 22;
    box.width = 2;
    box.drop = drop;
    box.paint(p, card);
    const QRectF inner = card.marginsRemoved(padding);
    // The face lays out from its own origin; the transform still applies, so the texts turn with
    // the box.
    p.translate(inner.topLeft());
    face->place(inner.width(), &p);
}

void GoalsCard::resizeEvent(QResizeEvent *)
{
    // The mascot's box sits on the card's top right corner, reaching past it.
    const QRectF c = cardRect();
    // The sprite's right edge sits mascotBeyond past the card's right edge and its top mascotAbove
    // above the card's top; raise keeps it painted over any sibling.
    mascot->setGeometry(int(c.right() + mascotBeyond - mascotSize), int(c.top() - mascotAbove), int(mascotSize),
                        int(mascotSize));
    mascot->raise();
}

} // namespace ovrin
