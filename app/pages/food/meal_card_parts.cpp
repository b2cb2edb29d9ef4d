/*
 * Paints the meal card's small parts: the tag, the kcal badge, the round icon button, the text
 * field and the labelled button, each sized from measured text. Icons are SVG path fragments that
 * paintIcon strokes into a pixmap at the painter's device pixel ratio. tagColor picks a tag's fill
 * from its meal key. KcalBadge and both buttons build on Clickable; CardField is a QLineEdit that
 * paints its own rounded box and places its text line itself.
 */
#include "pages/food/meal_card_parts.h"

#include "kit/kit_accessibility.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"
#include "pages/food/kcal_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>
#include <limits>

namespace ovrin {

namespace foodIcons {
// Path fragments only: paintIcon wraps them through strokeIconSvg with a 2.2 stroke and the
// caller's colour.
const QString pencil = QStringLiteral("<path d=\"M4 20h4L19 9l-4-4L4 16z\"/><path d=\"m13.5 6.5 4 4\"/>");
const QString trash = QStringLiteral("<path d=\"M4 7h16\"/><path d=\"M9 7V4h6v3\"/><path d=\"M6 7l1 13h10l1-13\"/>");
const QString check = QStringLiteral("<path d=\"m5 12.5 4.5 4.5L19 7\"/>");
const QString plus = QStringLiteral("<path d=\"M12 5v14\"/><path d=\"M5 12h14\"/>");
const QString chevronDown = QStringLiteral("<path d=\"m6 9 6 6 6-6\"/>");
const QString cross = QStringLiteral("<path d=\"M7 7l10 10\"/><path d=\"M17 7 7 17\"/>");
} // namespace foodIcons

namespace {

// The pixmap is drawn centred on the translated origin, so rotating by `turn` degrees turns the
// icon about its own centre without moving it.
void paintIcon(QPainter &p, const QRectF &box, const QString &path, const QColor &color, double turn = 0)
{
    const QPixmap pix = svgPixmap(strokeIconSvg(path, 2.2, color), box.size(), p.device()->devicePixelRatioF());
    p.save();
    p.translate(box.center());
    p.rotate(turn);
    p.drawPixmap(QPointF(-box.width() / 2, -box.height() / 2), pix);
    p.restore();
}

} // namespace

// `other` breaks out to the white fallback.
QColor tagColor(MealKey key)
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

MealTag::MealTag(const QString &t, const QColor &f, QWidget *parent) : QWidget(parent), title(t), fill(f)
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize MealTag::sizeHint() const
{
    const QSizeF s = measureText(title, ovrin::t(15, 800), 0, {.wrap = false});
    // The width is the bold title's width, rounded up, plus 24 for the box's insets; the fixed 34
    // of height leaves room round the 24-tall box once it is tilted.
    return QSize(int(std::ceil(s.width())) + 24, 34);
}

void MealTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // Tilted two degrees about the widget's centre, with the box drawn centred on that origin.
    p.rotate(-2);
    const QRectF box(-width() / 2.0 + 3, -12, width() - 6, 24);
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(fill);
    p.drawRoundedRect(box, 7, 7);
    paintText(p, box.adjusted(8, 0, -8, 0), title, ovrin::t(15, 800),
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false, .ellipsis = true});
}

KcalBadge::KcalBadge(std::optional<int> k, double s, std::function<void()> onTap, QWidget *parent)
    : Clickable(onTap, parent), kcal(k), size(s)
{
    // Without a tap the badge leaves presses to its row, and is a figure, not a button.
    setTappable(bool(onTap));
    if (!onTap)
        announceAs(this, QAccessible::StaticText);
    // Read as it shows: the kcal, or what a press on a missing one does.
    announceNamedBy(this, [this] {
        if (kcal)
            return l10n().foodKcal(QString::number(*kcal));
        // A missing kcal reads as the tooltip when the badge can be tapped and has one, else as
        // "?" kcal.
        return tappable() && !toolTip().isEmpty() ? toolTip() : l10n().foodKcal(QStringLiteral("?"));
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KcalBadge::sizeHint() const
{
    // Measured in two parts, bold figure and lighter unit, exactly as paintEvent draws them.
    // Example: at size 14 the height is ceil(17.5) + 8 = 26.
    const QString figure = kcal ? QString::number(*kcal) : QStringLiteral("?");
    const QString unit = kcal ? QStringLiteral(" kcal") : QStringLiteral(" kcal?");
    const double w = measureText(figure, t(size, 800), 0, {.wrap = false}).width()
        + measureText(unit, t(size, 600), 0, {.wrap = false}).width();
    return QSize(int(std::ceil(w)) + 16, int(std::ceil(size * 1.25)) + 8);
}

void KcalBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (kcal) {
        p.setPen(QPen(palette::ink, 1));
        p.setBrush(palette::white);
        p.drawRoundedRect(box, 8, 8);
    } else {
        // A missing kcal gets a dashed outline and no fill, so it reads as a gap to fill in.
        paintDashedBorder(p, QRectF(rect()), palette::ink, 8, 1.5);
    }
    const QColor ink = kcal ? palette::ink : palette::muted;
    const QString figure = kcal ? QString::number(*kcal) : QStringLiteral("?");
    const QString unit = kcal ? QStringLiteral(" kcal") : QStringLiteral(" kcal?");
    const double fw = measureText(figure, t(size, 800), 0, {.wrap = false}).width();
    const QRectF inner = box.adjusted(7, 0, -7, 0);
    paintText(p, inner, figure, t(size, 800, ink), {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    // The unit starts where the figure's measured width ends.
    paintText(p, inner.adjusted(fw, 0, 0, 0), unit, t(size, 600, palette::muted),
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

void KcalBadge::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The ignored double click goes on to the parent, so a double click on the badge acts on its
    // row.
    e->ignore();
}

MealIconButton::MealIconButton(const QString &p, const QColor &c, const QColor &h, const QString &tooltip,
                       std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), path(p), color(c), hoverFill(h)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(sizeHint());
}

void MealIconButton::setIcon(const QString &p)
{
    path = p;
    update();
}

void MealIconButton::setTurn(double degrees)
{
    turn = degrees;
    update();
}

void MealIconButton::click()
{
    // Disabled buttons ignore programmatic clicks too, whereas CardButton::click always activates.
    if (isEnabled())
        activate();
}

void MealIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(hoverFill);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // Disabled buttons draw at 35% opacity and show no hover fill.
    p.setOpacity(isEnabled() ? 1 : 0.35);
    paintIcon(p, QRectF(rect()).adjusted(6, 6, -6, -6), path, color, turn);
}

namespace {

// Shared by the constructor and placeLine, so the extra top gap is always added to the same base.
const QMargins fieldMargins(8, 4, 8, 4);

} // namespace

CardField::CardField(const QString &text, const QString &label, const QString &hint, bool numeric, QWidget *parent)
    : QLineEdit(parent)
{
    // Qt's default cap silently cuts a longer item and drops every key after
    // it; the card writes what the field holds back into the day.
    setMaxLength(std::numeric_limits<int>::max());
    setText(text);
    setAccessibleName(label);
    setPlaceholderText(hint);
    setFrame(false);
    setTextMargins(fieldMargins);
    QFont f = (numeric ? t(14, 800) : t(14, 500)).font();
    setFont(f);
    setAlignment((numeric ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    // Transparent so that the rounded box paintEvent draws shows through.
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(palette::ink.name()));
    setMinimumHeight(36);
}

void CardField::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    placeLine();
}

void CardField::placeLine()
{
    // Qt centres a box as tall as the text's, and a fallback face (Japanese,
    // Chinese, Korean) has a taller box, so the line rose by its difference.
    // Set from the top, by the field's own face, the line stands where
    // centring puts Latin text, for every script.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inner =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(fieldMargins);
    constexpr int qtMargin = 1; // the line's own gap from the top, Qt's QLineEdit keeps it
    // Example: contents 28 tall, font 17 tall: (28 − 17 + 1) / 2 − 1 = 5 pixels above the line.
    const int below = std::max(0, (inner.height() - QFontMetrics(font()).height() + 1) / 2 - qtMargin);
    const QMargins margins = fieldMargins + QMargins(0, below, 0, 0);
    // Margins are only set when they differ, so a resize that changes nothing sets nothing.
    if (textMargins() != margins)
        setTextMargins(margins);
}

void CardField::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // Repaints so that the yellow focus ring shows or goes with the focus.
    update();
}

void CardField::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    update();
}

void CardField::paintEvent(QPaintEvent *e)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // The 4-wide yellow ring is drawn first; the white box inset by one more pixel covers its
        // inner half, leaving a ring outside.
        if (hasFocus()) {
            p.setPen(QPen(palette::yellow, 4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 10, 10);
        }
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(palette::white);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    QLineEdit::paintEvent(e);
}

CardButton::CardButton(const QString &t, const QString &icon, const QColor &f, const QString &tooltip,
                       std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), text(t), iconPath(icon), fill(f)
{
    setToolTip(tooltip);
    // Without a tooltip the button is announced by its text.
    setAccessibleName(tooltip.isEmpty() ? text : tooltip);
    setFixedSize(sizeHint());
}

QSize CardButton::sizeHint() const
{
    const double w = text.isEmpty() ? 0 : measureText(text, t(14, 800), 0, {.wrap = false}).width();
    // Text width plus 20 for an icon when there is one, plus 28 of padding; always 38 tall.
    return QSize(int(std::ceil(w)) + (iconPath.isEmpty() ? 0 : 20) + 28, 38);
}

void CardButton::click()
{
    activate();
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lift = hovered() ? 0 : 1;
    // Unhovered, the face sits one pixel higher, so hovering presses it down by a pixel.
    const QRectF face(1, 1 + (1 - lift), width() - 2, height() - 5);
    paintDropFace(p, face, 3, 11, fill);
    double x = face.left() + 14;
    if (!iconPath.isEmpty()) {
        // The 18-square icon is centred vertically 14 in from the face's left, and the text starts
        // 20 further on.
        paintIcon(p, QRectF(x, face.center().y() - 9, 18, 18), iconPath, palette::ink);
        x += 20;
    }
    if (!text.isEmpty())
        paintText(p, QRectF(x, face.top(), face.right() - x - 12, face.height()), text, t(14, 800),
                  {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

} // namespace ovrin
