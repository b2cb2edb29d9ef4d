/*
 * Draws the chat panel's small parts: the round icon and send keys, the undo link, photo pictures
 * and their boxes, text bubbles, the header, the fade over the list and the composer box.
 * PhotoPicture and photoBox both read photos through photoImage's shared decode cache, so a photo
 * is decoded once while its cache entry lives, however often the list is rebuilt. The send key's
 * fill is animated, and each step of the animation repaints it.
 */
#include "assistant/ui/chat_panel_parts.h"

#include "assistant/ui/change_card.h"
#include "kit/controls/clickable.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <map>

namespace ovrin {

namespace {

const QColor paleSend = palette::wisteria;

// Photos are decoded once, at the size the panel shows them: the list is
// rebuilt on every change of the chat. Each entry holds its bytes, so the key
// (their address) stays theirs while the entry lives.
QImage photoImage(const PhotoData &photo)
{
    // The cache is not trimmed one entry at a time: once it holds 48 photos it is emptied whole.
    constexpr size_t keep = 48;
    constexpr int shownSide = 400;
    static std::map<const char *, std::pair<QByteArray, QImage>> decoded;
    const auto it = decoded.find(photo.bytes.constData());
    // A hit also needs the same byte count, so an entry at this address whose length differs is
    // decoded again.
    if (it != decoded.end() && it->second.first.size() == photo.bytes.size())
        return it->second.second;
    // After clearing, every photo is decoded again on its next lookup.
    if (decoded.size() >= keep)
        decoded.clear();
    // A photo that fails to decode gives a null image, which is cached too, so it is not retried
    // until the cache clears.
    QImage image = QImage::fromData(photo.bytes);
    // Only the longer side is capped: 1600×1200 becomes 400×300, while 300×200 stays as it is.
    if (!image.isNull() && std::max(image.width(), image.height()) > shownSide)
        image = image.scaled(shownSide, shownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    decoded[photo.bytes.constData()] = {photo.bytes, image};
    return image;
}

} // namespace

IconButton::IconButton(const QString &p, double size, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), path(p), iconSize(size)
{
    setKeepsOtherButtons(true);
    // The icon is centred in these 32 px: an 18 px icon sits (32 − 18) / 2 = 7 px from each edge.
    setFixedSize(32, 32);
}

void IconButton::setLabel(const QString &text)
{
    setToolTip(text);
    setAccessibleName(text);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
        p.setPen(Qt::NoPen);
        // On hover the whole round key is filled with ink at alpha 0x1A.
        p.setBrush(palette::withAlpha(palette::ink, 0x1A));
        p.drawEllipse(QRectF(rect()));
    }
    // The pixmap is made at the device pixel ratio on each paint, so it stays sharp on scaled
    // screens.
    const QPixmap pm = svgPixmap(strokeIconSvg(path, 2.2, palette::ink), {iconSize, iconSize}, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - iconSize) / 2, (height() - iconSize) / 2), pm);
}

SendKey::SendKey(std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), colour(paleSend, theme::colourMs)
{
    setKeepsOtherButtons(true);
    setFixedSize(36, 36);
    colour.setOnTick([this] { update(); });
}

void SendKey::setReady(bool ready)
{
    const QColor target = ready ? palette::violet : paleSend;
    // With reduced motion the fill takes its new colour at once instead of animating.
    if (reducedMotion())
        colour.jump(target);
    else
        colour.set(target);
    update();
}

void SendKey::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.value());
    p.drawEllipse(QRectF(rect()));
    // The 20 px arrow is centred on the 36 px key, 8 px from each edge.
    const QPixmap pm = svgPixmap(strokeIconSvg(chatIcons::arrowUp, 2.6, palette::white), {20, 20}, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), pm);
}

UndoLink::UndoLink(std::function<void()> onTap, QWidget *parent) : Clickable(std::move(onTap), parent)
{
    setKeepsOtherButtons(true);
    setObjectName(QStringLiteral("undo"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(4);
    auto *icon = new StrokeIcon(chatIcons::undo, 13, 2.4, palette::violet);
    // The icon lets mouse events through, so a click on it reaches the link.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(plainLabel(l10n().chatUndo(), t(12, 800, palette::violet)));
    setToolTip(l10n().chatUndoTooltip());
    setAccessibleName(l10n().chatUndo());
}

PhotoPicture::PhotoPicture(const PhotoData &photo, QSize box, QWidget *parent)
    : QWidget(parent), image(photoImage(photo))
{
    // The widget keeps the box it is given; the image is scaled to cover it when painted.
    setFixedSize(box);
}

void PhotoPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 1 px inset keeps the 2 px outline drawn at the end inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    if (image.isNull()) {
        // A photo that does not decode shows as a plain lavender box.
        p.fillPath(clip, palette::lavender);
    } else {
        p.save();
        p.setClipPath(clip);
        // The larger ratio covers the box and crops the overflow: an inner box of 178×118 and a
        // 400×300 image give 0.445, drawn 178×133.5 and centred, so the extra height is clipped.
        const double scale = std::max(r.width() / image.width(), r.height() / image.height());
        const QSizeF s(image.width() * scale, image.height() * scale);
        p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()), image);
        p.restore();
    }
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

QSize photoBox(const PhotoData &photo)
{
    const QImage image = photoImage(photo);
    // An undecodable photo gets a 160×120 box.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {160, 120};
    // The longer side becomes 180 and neither side goes below 48: 400×300 gives 180×135, and
    // 400×40 gives 180×18, raised to 180×48.
    const double scale = std::min(180.0 / image.width(), 180.0 / image.height());
    return QSize(std::max(48, int(image.width() * scale)), std::max(48, int(image.height() * scale)));
}

QWidget *textBubble(const QString &text, const QColor &fill, const QColor &ink, const QColor &border)
{
    // A message is a stop of its own for Tab, its text selectable by keys,
    // and it wears the kit's focus mark while it holds the focus.
    class Bubble : public QWidget
    {
    public:
        Bubble(const QColor &f, const QColor &b) : fill(f), border(b) {}
        void hold(QLabel *l)
        {
            label = l;
            label->installEventFilter(this);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // A border with zero alpha means no outline is drawn.
            p.setPen(border.alpha() ? QPen(border, 2) : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
            if (label && label->hasFocus())
                paintFocusMark(p, QRectF(rect()), 16);
        }
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            // The bubble's paint depends on the label's focus, so it repaints whenever the label
            // gains or loses focus.
            if (watched == label && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
                update();
            // The base result is returned, so the label still gets every event.
            return QWidget::eventFilter(watched, e);
        }

    private:
        QColor fill, border;
        QLabel *label = nullptr;
    };
    auto *bubble = new Bubble(fill, border);
    auto *box = new QVBoxLayout(bubble);
    box->setContentsMargins(14, 9, 14, 10);
    QLabel *label = plainLabel(text, t(15, 500, ink).withHeight(1.35));
    // The label is made to take the mouse so its text can be selected.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Strong focus makes each message a Tab stop.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setCursor(Qt::IBeamCursor);
    label->setObjectName(QStringLiteral("bubbleText"));
    box->addWidget(label);
    bubble->hold(label);
    return bubble;
}

void PanelHeader::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), palette::paleViolet); }

ListFade::ListFade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void ListFade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    QColor clear = palette::paleViolet;
    // The fade ends in the same colour at zero alpha, so it does not darken halfway.
    clear.setAlpha(0);
    g.setColorAt(0, palette::paleViolet);
    g.setColorAt(1, clear);
    p.fillRect(rect(), g);
}

void ComposerBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(palette::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
}

QWidget *hugRow(QWidget *child, bool right)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // A stretch before the child pushes it to the right end; a stretch after it holds it at the
    // left.
    if (right)
        row->addStretch(1);
    row->addWidget(child);
    if (!right)
        row->addStretch(1);
    return box;
}

} // namespace ovrin
