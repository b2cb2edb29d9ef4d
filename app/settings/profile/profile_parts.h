#pragma once

// The small widgets of the profile and account panel.

#include "kit/controls/clickable.h"
#include "kit/controls/press.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

namespace ovrin {

class Avatar;
class TextLabel;

namespace profileIcons {
inline const QString pencil = QStringLiteral("<path d=\"M4 20h4L19 9l-4-4L4 16z\"/><path d=\"m13.5 6.5 4 4\"/>");
inline const QString logOut =
    QStringLiteral("<path d=\"M10 4H5v16h5\"/><path d=\"m15 8 4 4-4 4\"/><path d=\"M19 12H9\"/>");
inline const QString link = QStringLiteral("<path d=\"M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1\"/>"
                                           "<path d=\"M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1\"/>");
inline const QString chevronDown = QStringLiteral("<path d=\"m6 9 6 6 6-6\"/>");
inline const QString chevronRight = QStringLiteral("<path d=\"m9 18 6-6-6-6\"/>");
} // namespace profileIcons

// A panel button: white, 38 high; without an action it is muted and does nothing.
Press *panelButton(const QString &label, std::function<void()> action, bool danger = false);
// A white 38-px key holding an 18-px icon, with a tooltip; muted and inert without an action.
Press *iconButton(const QString &icon, const QString &tooltip, std::function<void()> action);
// Whether a panel or icon button does something when tapped.
bool hasAction(const Press *button);

// The avatar at 84 px with its pencil disc; one button for screen readers.
class AvatarButton : public Clickable
{
public:
    AvatarButton(const QString &asset, const QString &drawn, const QString &photo, std::function<void()> onTap,
                 QWidget *parent = nullptr);
    Avatar *avatar() const { return face; }
    void setEnabledTap(bool on) { tappable = on; }
    QSize sizeHint() const override;

protected:
    void activate() override;

private:
    Avatar *face;
    bool tappable = true;
};

// The avatar menu's rows: bold text, lavender under the pointer; muted and inert when disabled.
class MenuItem : public Clickable
{
public:
    MenuItem(const QString &text, bool enabled, std::function<void()> onTap, QWidget *parent = nullptr);
    bool enabledItem() const { return on; }
    TextLabel *label() const { return text; }
    void tapItem();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    TextLabel *text;
    bool on;
};

// "Account", the counts and a chevron; a tap anywhere flips the details.
class DisclosureRow : public Clickable
{
public:
    DisclosureRow(const QString &counts, bool open, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isOpen() const { return opened; }
    QSize sizeHint() const override;

private:
    bool opened;
};

// A horizontal ink rule, `thickness` high.
class Rule : public QWidget
{
public:
    explicit Rule(int thickness, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace ovrin
