/*
 * Small painted controls of an exercise card, plus two shared painting helpers. paintDashed draws
 * the dashed outlines and paintIcon draws the stroke icons; both are used by the buttons and
 * fields here. RoundButton, PencilButton and IconKey are Clickable widgets built with a tap
 * callback, and each paints itself at a fixed size. NumberEdit is a QLineEdit limited by a
 * validator that offers keys, Tab and focus changes to the card's callbacks. RepsField and
 * WeightField take an already made NumberEdit, reparent it and set its geometry at fixed offsets,
 * then paint the disc or pill around it.
 */
#include "pages/training/exercise_parts.h"

#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "pages/drop_face.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <cmath>

namespace ovrin {

namespace {

const QColor paleFill = palette::paper;

// Draws a 3 px ring 2.5 px outside r and grows the radius by the same 2.5, so the ring follows r's
// rounded corners at an even distance.
void focusRing(QPainter &p, const QRectF &r, double radius)
{
    p.setPen(QPen(palette::yellow, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
}

} // namespace

// Fits a whole number of dash-and-gap periods into the path and then stretches each one to
// length/n, so the last gap meets the first dash with no stub. Example: length 100, dash 5, gap 4
// gives floor(100/9) = 11 periods, each about 9.09 long with about 5.05 on. The clamp keeps at
// least one period on a very short outline.
void paintDashed(QPainter &p, const QRectF &rect, const QColor &colour, double radius, double width, double dash,
                 double gap)
{
    QPainterPath path;
    // The pen is centred on the path, so the path is inset by half the width to keep the stroke
    // inside rect. The radius shrinks by the same amount and never goes below 0.
    const QRectF r = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double rr = std::max(0.0, radius - width / 2);
    path.addRoundedRect(r, rr, rr);
    const double length = path.length();
    const int n = int(std::clamp(std::floor(length / (dash + gap)), 1.0, 1048576.0));
    const double part = length / n;
    const double on = part * dash / (dash + gap);
    QPen pen(colour, width, Qt::CustomDashLine, Qt::FlatCap);
    // Pen dashes are in units of the pen width.
    pen.setDashPattern({on / width, (part - on) / width});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// Each '|'-separated piece of pathData becomes its own path element. The pixmap is made for the
// painter device's pixel ratio, or for 1 when the painter has no device.
void paintIcon(QPainter &p, const QRectF &square, const QString &pathData, double stroke, const QColor &colour)
{
    QString elements;
    for (const QString &d : pathData.split(u'|'))
        elements += u"<path d=\""_qs + d + u"\"/>"_qs;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    p.drawPixmap(square.topLeft(), svgPixmap(strokeIconSvg(elements, stroke, colour), square.size(), dpr));
}

// The button is a side × side square. hover stays optional so that a solid button falls back to
// white when no hover colour is given.
RoundButton::RoundButton(std::function<void()> onTap, int size, double border, const QString &tooltip,
                         std::optional<QColor> hover, QWidget *parent)
    : Clickable(std::move(onTap), parent), side(size), border(border), hoverColour(hover)
{
    setFixedSize(size, size);
    setToolTip(tooltip);
}

void RoundButton::setIcon(const QString &pathData, double size, const QColor &colour)
{
    icon = pathData;
    iconSize = size;
    iconColour = colour;
    update();
}

void RoundButton::setLabel(const QString &text)
{
    label = text;
    update();
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // The hover fill is painted before the dashed outline so the outline stays on top. The dashes
    // are 2 px wide, 5 on and 4 off.
    if (border <= 0) {
        if (hovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(paleFill);
            p.drawEllipse(r);
        }
        paintDashed(p, r, palette::faded, side / 2.0, 2, 5, 4);
    } else {
        p.setPen(QPen(palette::ink, border));
        p.setBrush(hovered() ? hoverColour.value_or(palette::white) : palette::white);
        // The disc is inset by half the border, so the whole ring fits inside the widget.
        p.drawEllipse(r.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    }
    if (!icon.isEmpty()) {
        const QRectF sq(r.center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize));
        paintIcon(p, sq, icon, 2.5, iconColour);
    }
    // The label is drawn unwrapped and one pixel above centre. Its size is 62% of the side.
    if (!label.isEmpty())
        paintText(p, r.translated(0, -1), label, t(side * 0.62, 800), {.align = Qt::AlignCenter, .wrap = false});
}

PencilButton::PencilButton(std::function<void()> onTap, int size, QWidget *parent)
    : Clickable(std::move(onTap), parent), side(size)
{
    setFixedSize(size, size);
}

void PencilButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hover plate is inset by 1 px so its 2 px ink border is not clipped at the widget edge.
    if (hovered()) {
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(paleFill);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    const double s = 18;
    paintIcon(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), u"M4 20h4L19 9l-4-4L4 16v4Z|m13 7 4 4"_qs, 2,
              hovered() ? palette::ink : palette::muted);
}

IconKey::IconKey(const QString &pathData, const QColor &f, const QColor &ic, const QString &tooltip,
                 std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), path(pathData), fill(f), iconColour(ic)
{
    setFixedSize(40, 40);
    setToolTip(tooltip);
}

void IconKey::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face leaves 3 px more at the bottom than at the sides. The 18 px icon is centred on this
    // face rather than on the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -4);
    paintDropFace(p, r, 3, 12, fill);
    paintIcon(p, QRectF(r.center() - QPointF(9, 9), QSizeF(18, 18)), path, 2.5, iconColour);
}

NumberEdit::NumberEdit(bool decimals, int maxLength, QWidget *parent) : QLineEdit(parent)
{
    // Digits only, or digits and dots when decimals is set. An empty text passes, so a field can
    // be cleared. The validator is parented to the edit and goes with it.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(decimals ? u"[\\d.]*"_qs : u"\\d*"_qs), this));
    setMaxLength(maxLength);
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool NumberEdit::focusNextPrevChild(bool next)
{
    // When the card's onTab returns true, the card has already moved the focus and Qt's own focus
    // chain is skipped.
    if (onTab && onTab(next))
        return true;
    return QLineEdit::focusNextPrevChild(next);
}

void NumberEdit::keyPressEvent(QKeyEvent *e)
{
    // A key the card handles never reaches QLineEdit.
    if (onKey && onKey(e))
        return;
    QLineEdit::keyPressEvent(e);
}

void NumberEdit::focusInEvent(QFocusEvent *e)
{
    // The base handler runs first, so hasFocus() already matches the new state when onFocus is
    // called.
    QLineEdit::focusInEvent(e);
    if (onFocus)
        onFocus(true);
}

void NumberEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (onFocus)
        onFocus(false);
}

// The reparented edit is laid over the disc. The drop button is 22 px with a 2 px border and an
// orange hover, and the widget fixes itself at 60×58.
RepsField::RepsField(NumberEdit *e, std::function<void()> onDrop, QWidget *parent)
    : QWidget(parent), edit(e),
      drop(new RoundButton(std::move(onDrop), 22, 2, QString(), palette::orange, this))
{
    edit->setParent(this);
    QFont f = t(18, 800).font();
    edit->setFont(f);
    edit->setStyleSheet(u"QLineEdit { background: transparent; color: %1; border: none; }"_qs.arg(palette::ink.name()));
    drop->setLabel(u"×"_qs);
    setFixedSize(sizeHint());
}

void RepsField::resizeEvent(QResizeEvent *)
{
    // The edit sits inside the 44 px disc. The drop button goes to x = 34, y = 0, overlapping the
    // disc's upper right. raise keeps it above the edit so taps reach it.
    edit->setGeometry(6, 16, 36, 24);
    drop->move(48 - 22 + 6 + 2, 0);
    drop->raise();
}

void RepsField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(2, 4, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    // An ink disc 4 px lower acts as a shadow under the white disc with its 3 px ring.
    p.drawEllipse(disc.translated(0, 4));
    p.setBrush(palette::white);
    p.setPen(QPen(palette::ink, 3));
    p.drawEllipse(disc);
    if (edit->hasFocus()) {
        p.setPen(QPen(palette::yellow, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc.adjusted(-3, -3, 3, 3));
    }
}

WeightField::WeightField(NumberEdit *e, const QString &u, const QString &icon, QWidget *parent)
    : QWidget(parent), edit(e), unit(u), iconPath(icon)
{
    edit->setParent(this);
    edit->setFont(t(14, 800).font());
    edit->setPlaceholderText(u"–"_qs);
    edit->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: none; border-radius: 6px; }"_qs.arg(
        palette::white.name(), palette::ink.name()));
    setFixedSize(sizeHint());
}

// Width is 8 px padding, plus 15 px icon and 4 px gap when there is an icon, plus 42 px edit, 4 px
// gap, the unit's text width and 10 px padding, rounded up. Example: icon and a 20 px unit give
// 8+19+42+4+20+10 = 103. resizeEvent and paintEvent use the same offsets.
QSize WeightField::sizeFor(const QString &unit, bool icon)
{
    const double unitW = measureText(unit, t(13, 800, palette::white), 0, {.wrap = false}).width();
    const double iconW = icon ? 15 + 4 : 0;
    return QSize(int(std::ceil(8 + iconW + 42 + 4 + unitW + 10)), 36);
}

QSize WeightField::sizeHint() const
{
    return sizeFor(unit, !iconPath.isEmpty());
}

void WeightField::resizeEvent(QResizeEvent *)
{
    const double iconW = iconPath.isEmpty() ? 0 : 15 + 4;
    // The 24 px edit at y 6 sits centred in the 36 px height, right after the padding and any
    // icon.
    edit->setGeometry(int(8 + iconW), 6, 42, 24);
}

void WeightField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    double x = 8;
    if (!iconPath.isEmpty()) {
        paintIcon(p, QRectF(x, (height() - 15) / 2.0, 15, 15), iconPath, 2.5, palette::white);
        x += 19;
    }
    if (edit->hasFocus())
        focusRing(p, QRectF(edit->geometry()), 6);
    // x steps past the edit and its gap, so the unit text fills the rest up to the right edge.
    x += 42 + 4;
    paintText(p, QRectF(x, 0, width() - x, height()), unit, t(13, 800, palette::white),
              {.align = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

} // namespace ovrin
