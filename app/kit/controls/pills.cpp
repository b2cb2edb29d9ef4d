/*
 * Two small badges. StatPill stacks a one-line value label over a wrapping caption label inside a
 * bordered Sticker card, and its setters change a label's text and then make the card lay itself
 * out and repaint. DiffPill paints a signed integer, optionally passed through a formatter, on a
 * rounded fill that is orange below zero and green otherwise. It recomputes its size from the
 * shown text on every sizeHint call, so setValue only has to request new geometry and a repaint.
 */
#include "kit/controls/pills.h"

#include "kit/text/styles.h"
#include "kit/text/text_paint.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

StatPill::StatPill(const QString &value, const QString &caption, const QColor &fill, const QColor &color,
                   bool compact, std::optional<QColor> captionColor, QWidget *parent)
    : Sticker(nullptr, parent)
{
    setFill(fill);
    setDrop(3);
    setDropColor(palette::ink);
    setBorder(palette::ink);
    setOutlineWidth(2);
    setTilt(0);
    setExact(false);
    // Compact pills get a tighter corner and padding; every other card setting is the same in both
    // forms.
    setRadius(compact ? 12 : 16);
    setPadding(compact ? QMarginsF(10, 6, 8, 7) : QMarginsF(14, 8, 14, 8));

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    valueText = new TextLabel(value, compact ? numberStyle(color) : t(24, 800, color));
    valueText->setOptions(TextOptions{.maxLines = 1, .wrap = false, .ellipsis = true});
    // An explicit caption colour wins. Otherwise a white fill gets muted text and any other fill
    // gets ink. The fills are compared by rgba, so a translucent white does not count as white.
    const QColor cc = captionColor ? *captionColor : fill.rgba() == palette::white.rgba() ? palette::muted : palette::ink;
    captionText = new TextLabel(caption, compact ? captionStyle(cc).withHeight(1.2) : captionStyle(cc));
    // Compact captions stop at two lines and end with an ellipsis. Regular captions wrap without
    // that cap.
    captionText->setOptions(TextOptions{.maxLines = compact ? 2 : 0, .wrap = true, .ellipsis = compact});
    layout->addWidget(valueText, 0, Qt::AlignLeft);
    layout->addWidget(captionText, 0, Qt::AlignLeft);
    setChild(column);
    // Maximum lets a layout squeeze the pill below its hint but never stretch it wider; the height
    // stays fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void StatPill::setValue(const QString &value)
{
    valueText->setText(value);
    textsChanged();
}

void StatPill::setCaption(const QString &caption)
{
    captionText->setText(caption);
    textsChanged();
}

void StatPill::textsChanged()
{
    // The texts sit in a content the sticker may paint as a copy, hidden, which tells
    // nobody that its size changed: the pill lays itself out again and repaints.
    QEvent request(QEvent::LayoutRequest);
    // sendEvent is synchronous, so the new size is taken up before update schedules the repaint.
    QCoreApplication::sendEvent(this, &request);
    update();
}

namespace {
// Horizontal and vertical room between the DiffPill text and the edge of its fill.
constexpr double padX = 8, padY = 2;
}

DiffPill::DiffPill(int value, std::function<QString(const QString &)> f, QWidget *parent)
    : QWidget(parent), n(value), text(std::move(f))
{
    // The pill ignores the mouse, so clicks reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DiffPill::setValue(int value)
{
    n = value;
    updateGeometry();
    update();
}

// Zero counts as a gain and shows as "+0"; for example 3 gives "+3" and -2 gives "-2".
QString DiffPill::numberText() const { return n < 0 ? QString::number(n) : QStringLiteral("+") + QString::number(n); }
// The formatter receives the signed text, such as "+3", and returns the full string to show.
QString DiffPill::shownText() const { return text ? text(numberText()) : numberText(); }
QColor DiffPill::fill() const { return n < 0 ? palette::paleOrange : palette::paleGreen; }
QColor DiffPill::textColor() const { return n < 0 ? palette::brown : palette::darkGreen; }

QSize DiffPill::sizeHint() const
{
    const QSizeF s = measureText(shownText(), t(13, 700), 0, TextOptions{.wrap = false});
    // For example, text measuring 20.3 by 16 gives ceil(36.3) by ceil(20), which is 37 by 20.
    return QSize(int(std::ceil(s.width() + 2 * padX)), int(std::ceil(s.height() + 2 * padY)));
}

void DiffPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    // Half the height gives round ends (a 20 px pill gets radius 10); the radius never exceeds 99.
    const double r = std::min(99.0, height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    paintText(p, QRectF(rect()).adjusted(padX, padY, -padX, -padY), shownText(), t(13, 700, textColor()),
              TextOptions{.align = Qt::AlignCenter, .wrap = false});
}

} // namespace ovrin
