/*
 * Builds the small widgets of the profile panel: white keys for a label or an icon, the avatar
 * with a pencil disc on top, the avatar menu's rows, the "Account" disclosure row and a horizontal
 * rule. whiteKey styles every key the same way and stores in a Qt dynamic property whether it got
 * an action, which hasAction reads back later. Child labels, icons and the disc ignore the mouse,
 * so each press lands on the Clickable that owns them. AvatarButton and MenuItem each keep their
 * own flag that decides whether a tap activates.
 */
#include "profile_parts.h"

#include "kit/kit_accessibility.h"
#include "kit/pictures/avatar.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace ovrin {

namespace {

constexpr double avatarSize = 84;
constexpr double discSize = 30;
constexpr double discRight = 4;  // beyond the avatar's right edge
constexpr double discBelow = 2;  // below its bottom
constexpr int menuItemPadding = 10;
// The dynamic property name that whiteKey writes and hasAction reads; both must use the same key.
constexpr const char *actionKey = "ovrinHasAction";

Press *whiteKey(QWidget *child, std::function<void()> action)
{
    // Tested before the move, because `action` cannot be checked once it has been moved into the
    // Press.
    const bool active = static_cast<bool>(action);
    auto *button = new Press(child, active ? std::move(action) : std::function<void()>{});
    button->setFill(palette::white);
    button->setDropColor(palette::ink);
    button->setRadius(theme::smallButtonRadius);
    button->setDepth(theme::largeButtonDepth);
    button->setBoxHeight(theme::smallButtonHeight);
    button->setProperty(actionKey, active);
    return button;
}

} // namespace

Press *panelButton(const QString &label, std::function<void()> action, bool danger)
{
    // With no action the text is muted even for a danger button; otherwise danger picks brown.
    const QColor ink = !action ? palette::muted : danger ? palette::brown : palette::ink;
    auto *text = new TextLabel(label, t(14, 800, ink));
    text->setOptions({.align = Qt::AlignCenter, .wrap = false});
    Press *button = whiteKey(text, std::move(action));
    button->setPadding({theme::smallButtonPadding, 0, theme::smallButtonPadding, 0});
    button->setAccessibleName(label);
    return button;
}

Press *iconButton(const QString &icon, const QString &tooltip, std::function<void()> action)
{
    // The icon is muted when there is no action, matching the label rule in panelButton.
    auto *picture = new StrokeIcon(icon, 18, 2.2, action ? palette::ink : palette::muted);
    Press *button = whiteKey(picture, std::move(action));
    button->setPadding({10, 0, 10, 0});
    button->setTooltip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

bool hasAction(const Press *button)
{
    return button->property(actionKey).toBool();
}

namespace {

class PencilDisc : public QWidget
{
public:
    explicit PencilDisc(QWidget *parent) : QWidget(parent)
    {
        // The disc lies over the avatar, so it must let presses through to the AvatarButton
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(int(discSize), int(discSize));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel inset on each side leaves room at the widget's edges for the outline
        // stroke.
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(palette::ink, theme::outline));
        p.setBrush(palette::yellow);
        p.drawEllipse(disc);
        const QPixmap pencil =
            svgPixmap(strokeIconSvg(profileIcons::pencil, 2.4, palette::ink), {16, 16}, devicePixelRatioF());
        // The 16×16 pencil is moved up and left by half its size, so its centre falls on the
        // disc's centre.
        p.drawPixmap(QPointF(disc.center().x() - 8, disc.center().y() - 8), pencil);
    }
};

} // namespace

AvatarButton::AvatarButton(const QString &asset, const QString &drawn, const QString &photo,
                           std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
{
    face = new Avatar(asset, avatarSize, drawn, photo, this);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->move(0, 0);
    face->resize(face->sizeHint());
    auto *disc = new PencilDisc(this);
    // The disc's right edge ends discRight past the avatar and its bottom discBelow below it: with
    // an 84-wide face, x = 84 + 4 − 30 = 58, so the disc spans 58 to 88.
    disc->move(int(face->width() + discRight - discSize), int(face->height() + discBelow - discSize));
    // The disc was created after the face, and raising it makes sure it paints on top.
    disc->raise();
    setAccessibleName(l10n().settingsChangeAvatar());
    announceAsButton(this);
}

QSize AvatarButton::sizeHint() const
{
    const QSize f = face->sizeHint();
    // The hint adds the disc's overhang, so the parts past the avatar's edges are not clipped.
    return {f.width() + int(discRight), f.height() + int(discBelow)};
}

void AvatarButton::activate()
{
    // A tap does nothing while setEnabledTap(false) is in force.
    if (tappable)
        Clickable::activate();
}

MenuItem::MenuItem(const QString &label, bool enabled, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), on(enabled)
{
    setAttribute(Qt::WA_Hover);
    text = new TextLabel(label, t(15, 700, enabled ? palette::ink : palette::muted), this);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A disabled item leaves presses to the menu.
    setTappable(enabled);
    setAccessibleName(label);
    announceAsButton(this);
}

void MenuItem::tapItem()
{
    // Lets the menu trigger a row directly, for example from the keyboard; a disabled row ignores
    // it.
    if (on)
        activate();
}

QSize MenuItem::sizeHint() const
{
    const QSize s = text->sizeHint();
    return {s.width() + 2 * menuItemPadding, s.height() + 2 * menuItemPadding};
}

int MenuItem::heightForWidth(int w) const
{
    // Each side loses the padding: for w = 200 the text wraps at 180, and 20 is added to its
    // height.
    return text->heightForWidth(w - 2 * menuItemPadding) + 2 * menuItemPadding;
}

void MenuItem::resizeEvent(QResizeEvent *)
{
    text->setGeometry(rect().adjusted(menuItemPadding, menuItemPadding, -menuItemPadding, -menuItemPadding));
}

void MenuItem::paintEvent(QPaintEvent *)
{
    // Paints only a lavender highlight, and only while the pointer is over an enabled row.
    if (!hovered() || !on)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::lavender);
    p.drawRoundedRect(rect(), 12, 12);
}

DisclosureRow::DisclosureRow(const QString &counts, bool open, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), opened(open)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    auto *title = new TextLabel(l10n().settingsAccount(), t(16, 800));
    title->setOptions({.wrap = false});
    auto *more = new TextLabel(counts, t(13, 600, palette::muted));
    more->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    // Ignored lets the counts shrink and end in an ellipsis instead of widening the row.
    more->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *chevron = new StrokeIcon(open ? profileIcons::chevronDown : profileIcons::chevronRight, 20, 2.6, palette::ink);
    // With the children ignoring the mouse, a tap anywhere on the row reaches this Clickable.
    for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(more), static_cast<QWidget *>(chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(more, 1, Qt::AlignVCenter);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    setAccessibleName(l10n().settingsAccount() + counts);
    announceExpanded(this, open);
}

QSize DisclosureRow::sizeHint() const
{
    // A fixed width hint of 200, while the height comes from the layout and its margins.
    return {200, QWidget::sizeHint().height()};
}

Rule::Rule(int thickness, QWidget *parent) : QWidget(parent)
{
    // Exactly `thickness` high, and stretched across whatever width the layout gives it.
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Rule::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), palette::ink);
}

} // namespace ovrin
