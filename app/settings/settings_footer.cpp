/*
 * Builds the settings footer: a centred version line and, when the updater reports it works, a row
 * with a What's new link and an update link whose text and colour show whether an update is
 * offered. The row is rebuilt each time the updater's notifier signals. Clicks that reach the
 * footer itself go to a tap counter, and a completed run opens the debug dialog, whose action
 * returns to the week screen and clears onboarding.
 */
#include "settings/settings_footer.h"

#include "core/notifier.h"
#include "journal/settings/settings.h"
#include "kit/controls/clickable.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "settings/debug_dialog.h"
#include "settings/settings_page_model.h"
#include "settings/settings_page_parts.h"
#include "shell/nav.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ovrin {
namespace {

// A text that acts on a click; it keeps the click from the footer.
class Link : public Clickable
{
public:
    Link(const QString &text, const QColor &color, std::function<void()> onTap) : Clickable(std::move(onTap))
    {
        auto *label = settingsText(text, t(13, 700, color));
        // No wrapping, so each link keeps to one line and is as wide as its text.
        label->setOptions({.wrap = false});
        settingsLine(this, 0)->addWidget(label);
        setAccessibleName(text);
    }
};

} // namespace

std::optional<VersionInfo> versionInfo()
{
    // The lambda runs once, on the first call; the values come from build macros, and if either is
    // empty the version counts as unknown.
    static const std::optional<VersionInfo> info = []() -> std::optional<VersionInfo> {
        const QString version = QStringLiteral(OVRIN_APP_VERSION);
        const QString build = QStringLiteral(OVRIN_APP_BUILD);
        if (version.isEmpty() || build.isEmpty())
            return std::nullopt;
        return VersionInfo{version, build};
    }();
    return info;
}

QString versionLabel(const std::optional<VersionInfo> &info)
{
    if (!info)
        return QStringLiteral("Ovrin");
    return QStringLiteral("Ovrin %1 (%2)").arg(info->version, info->build);
}

SettingsFooter::SettingsFooter(Settings &s, Nav &n, FooterLinks l, QWidget *parent)
    : QWidget(parent), settings(s), nav(n), links(std::move(l)), taps(n.clock())
{
    auto *col = settingsStack(this, 6);
    auto *label = settingsText(versionLabel(versionInfo()), t(13, 500, palette::muted));
    label->setOptions({.align = Qt::AlignHCenter | Qt::AlignTop, .wrap = false});
    col->addWidget(label, 0, Qt::AlignHCenter);
    // enabled is asked only here: when false, linkRow stays null and no notifier connection is
    // made, so relink never runs.
    if (links.enabled && links.enabled()) {
        linkRow = new QWidget;
        settingsLine(linkRow, 0);
        col->addWidget(linkRow, 0, Qt::AlignHCenter);
        relink();
        if (links.notifier)
            connect(links.notifier, &Notifier::changed, this, [this] { relink(); });
    }
    col->addSpacing(12);
}

void SettingsFooter::relink()
{
    auto *row = static_cast<QHBoxLayout *>(linkRow->layout());
    // Empties the row before refilling it; deleteLater defers each old link's deletion until
    // control returns to the event loop.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    row->addWidget(new Link(l10n().settingsWhatsNew(), palette::muted, [this] {
        if (links.showWhatsNew)
            links.showWhatsNew(window());
    }));
    row->addWidget(settingsText(QStringLiteral("  ·  "), t(13, 700, palette::muted)));
    // With pending unset or false the link offers a check; with offered unset the version passed
    // in is empty.
    const bool pending = links.pending && links.pending();
    const QString text = pending ? l10n().settingsUpdateOut(links.offered ? links.offered() : QString())
                                 : l10n().settingsCheckForUpdates();
    row->addWidget(new Link(text, pending ? palette::orange : palette::muted, [this] {
        if (links.showUpdates)
            links.showUpdates(window());
    }));
}

void SettingsFooter::mouseReleaseEvent(QMouseEvent *e)
{
    // Only left-button releases that reach the footer itself count as taps.
    if (e->button() == Qt::LeftButton)
        tap();
}

void SettingsFooter::tap()
{
    if (!taps.tap())
        return;
    Settings *s = &settings;
    Nav *n = &nav;
    openDebugDialog(this, [s, n] {
        n->go(Screen::week);
        s->onboarded = false;
        saveSettings(*s);
    });
}

} // namespace ovrin
