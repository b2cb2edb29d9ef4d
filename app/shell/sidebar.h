#pragma once

#include "kit/controls/clickable.h"
#include "shell/shell_slots.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace ovrin {

class Sticker;
class SyncNotice;
class SyncNoticeCard;
class TextLabel;

// One entry of the sidebar: icon, label, optional dot and the key caption.
class NavItem : public Clickable
{
public:
    NavItem(QString label, QString icon, QString shortcut, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setSelected(bool on);
    void setQuiet(bool on);
    void setDot(bool on);

    const QString &label() const { return text; }
    bool selected() const { return isSelected; }
    bool quiet() const { return isQuiet; }
    bool dot() const { return hasDot; }
    QColor foreground() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text;
    QString icon;
    QString caption;
    bool isSelected = false;
    bool isQuiet = false;
    bool hasDot = false;
};

// The fixed column left of the pages: four page entries, the training-streak
// card, the chat button and the settings entry.
class Sidebar : public QWidget
{
public:
    static constexpr int width = 240;

    Sidebar(ShellContext &context, const ShellSlots &parts, std::function<void()> toggleChat,
            QWidget *parent = nullptr);

    // Reads the Nav, the streak and the updater again.
    void rebuild();

    const std::vector<NavItem *> &pageEntries() const { return entries; }
    NavItem *settingsEntry() const { return settingsItem; }
    QWidget *streakCard() const { return card; }
    // What holds sync up, while something does; none without sync.
    SyncNoticeCard *syncNoticeCard() const { return syncNotice; }
    QString streakText() const;
    QString bestText() const;

protected:
    void changeEvent(QEvent *e) override;

private:
    void retext();
    void refreshDot();

    ShellContext &context;
    std::function<StreakCount(Store &)> streak;
    std::function<bool()> updatePending;
    std::vector<NavItem *> entries;
    NavItem *settingsItem = nullptr;
    QWidget *card = nullptr;
    Sticker *sticker = nullptr;
    TextLabel *current = nullptr;
    TextLabel *best = nullptr;
    QWidget *chatButton = nullptr;
    StreakCount shownStreak;
    SyncNotice *notice = nullptr;
    SyncNoticeCard *syncNotice = nullptr;
};

} // namespace ovrin
