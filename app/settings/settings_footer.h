#pragma once
// The page's footer: the version, the update links and the hidden door to
// the debug card.
#include "settings/settings_footer_model.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

class Clock;
class Nav;
class Notifier;
class Settings;
class TextLabel;

// The running version and build, read once per process.
struct VersionInfo
{
    QString version;
    QString build;
};
std::optional<VersionInfo> versionInfo();
// "Ovrin 1.0.3 (22)", or "Ovrin" while the version is unknown.
QString versionLabel(const std::optional<VersionInfo> &info);

struct FooterLinks
{
    std::function<bool()> enabled;          // the updater works for this copy
    std::function<bool()> pending;          // an update is offered
    std::function<QString()> offered;       // its version
    Notifier *notifier = nullptr;           // the updater's change notifier
    std::function<void(QWidget *)> showUpdates;
    std::function<void(QWidget *)> showWhatsNew;
};

class SettingsFooter : public QWidget
{
public:
    SettingsFooter(Settings &settings, Nav &nav, FooterLinks links, QWidget *parent = nullptr);
    // What a tap outside the links does.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void relink();
    Settings &settings;
    Nav &nav;
    FooterLinks links;
    TapCounter taps;
    QWidget *linkRow = nullptr;
};

} // namespace ovrin
