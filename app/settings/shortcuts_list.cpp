/*
 * Builds the settings panel that lists the app's keyboard shortcuts. shortcutEntries gives each
 * localized label with its key names, and shortcutsPanel turns every entry into a settings row
 * with a KeyCaps widget on its right. KeyCaps lays out its caps in one place, and sizeHint,
 * heightForWidth and paintEvent all ask that layout, so size and drawing agree.
 */
#include "settings/shortcuts_list.h"

#include "kit/text/cmd.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "settings/settings_layout.h"
#include "settings/settings_page_parts.h"

#include <QPainter>
#include <cmath>

namespace ovrin {
namespace {

constexpr double capHeight = 28;
constexpr double capGap = 4;
constexpr double capPad = 9;

TextStyle capStyle() { return t(13, 800); }

} // namespace

std::vector<ShortcutEntry> shortcutEntries()
{
    const QString ctrl = QStringLiteral("Ctrl");
    return {
        {l10n().settingsShortcutToday(), {ctrl, QStringLiteral("T")}},
        {l10n().settingsShortcutPrevNext(), {ctrl, QStringLiteral("["), QStringLiteral("]")}},
        {l10n().settingsShortcutViews(), {ctrl, QStringLiteral("1 2 3 4")}},
        {l10n().settingsShortcutSettings(), {ctrl, QStringLiteral(",")}},
        {l10n().settingsShortcutCloseTray(), {cmdName, QStringLiteral("W")}},
        {l10n().trayQuit(), {cmdName, QStringLiteral("Q")}},
    };
}

KeyCaps::KeyCaps(QStringList k, QWidget *parent) : QWidget(parent), keys(std::move(k))
{
    // The caps are painted rather than held as text, so the joined key names are what assistive
    // tools read.
    setAccessibleName(keys.join(QLatin1Char(' ')));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the row grow taller when the caps wrap onto further lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<QRectF> KeyCaps::place(double width) const
{
    // Laid out right to left so the caps hug the end of the row.
    std::vector<QRectF> out;
    double x = width;
    double y = 0;
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        // A cap is at least capHeight wide, so a one-character key gets a square cap; otherwise it
        // is the text width plus 9 on each side.
        const double w = std::max(capHeight, measureText(keys[i], capStyle(), 0, {.wrap = false}).width() + 2 * capPad);
        // Wraps only when the line already holds a cap (x < width), so a cap wider than the row
        // stays alone at a negative x. Example: width 100 and two 60-wide caps: the last one takes
        // 40..100, x becomes 36, and the first wraps to y 32.
        if (x - w < 0 && x < width) {
            x = width;
            y += capHeight + capGap;
        }
        // Inserting at the front keeps the rectangles in the same order as keys, so earlier keys
        // end up on lower lines.
        out.insert(out.begin(), QRectF(x - w, y, w, capHeight));
        x -= w + capGap;
    }
    return out;
}

QSize KeyCaps::sizeHint() const
{
    double w = 0;
    // At a width of 1e6 every cap fits on one line. Example: caps 40 and 30 wide sum to 78, and
    // dropping the trailing gap gives 74.
    for (const QRectF &r : place(1e6))
        w += r.width() + capGap;
    return {int(std::ceil(std::max(0.0, w - capGap))), int(capHeight)};
}

int KeyCaps::heightForWidth(int width) const
{
    const auto rects = place(width);
    // Zero height when there are no keys.
    return rects.empty() ? 0 : int(std::ceil(rects.back().bottom() > rects.front().bottom() ? rects.back().bottom()
                                                                                             : rects.front().bottom()));
}

void KeyCaps::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto rects = place(width());
    for (size_t i = 0; i < rects.size(); ++i) {
        // Inset by one pixel so the outline pen is not clipped at the widget's edges.
        const QRectF r = rects[i].adjusted(1, 1, -1, -1);
        p.setPen(QPen(palette::ink, theme::outline));
        p.setBrush(palette::paper);
        p.drawRoundedRect(r, 8, 8);
        paintText(p, r, keys[qsizetype(i)], capStyle(), {.align = Qt::AlignCenter, .wrap = false});
    }
}

QWidget *shortcutsPanel()
{
    auto *panel = new SettingsPanel({settingsText(l10n().settingsShortcuts(), settingsH2())});
    for (const ShortcutEntry &e : shortcutEntries())
        panel->add(new SettingsRow(settingsText(e.label, settingsBody()), new KeyCaps(e.keys)));
    return panel;
}

} // namespace ovrin
