/*
 * Shows storage and settings failures as a rounded banner. refresh reads the store's save and read
 * failures and the settings' save and drafts failures, puts one message per failure into the
 * label, and hides the banner when there are none. The banner shows the state as of its last
 * refresh. placeIn gives the banner's rectangle near the bottom centre of a given size, and
 * paintEvent draws its box.
 */
#include "shell/save_banner.h"

#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

namespace {
constexpr int padding = 14;
constexpr double radius = 14;
} // namespace

SaveBanner::SaveBanner(Store &s, const Settings &set, QWidget *parent)
    : QWidget(parent), store(s), settings(set), label(new QLabel(this))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(padding + 4, padding, padding + 4, padding);
    box->addWidget(label);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The text can be selected with the mouse, so a cause can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const TextStyle style = t(14, 600, palette::brown);
    label->setFont(style.font());
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, style.color);
    label->setPalette(look);
    refresh();
}

void SaveBanner::refresh()
{
    const auto &saving = store.saveFailure();
    const auto &reading = store.readFailure();
    QStringList lines;
    // Edits held back because their week could not be read are told by the read line.
    if (saving && saving != reading)
        lines << l10n().appSaveFailed(saving->cause());
    if (reading)
        lines << l10n().appReadFailed(reading->cause());
    if (const auto &failure = settings.saveFailure())
        lines << l10n().appSettingsSaveFailed(failure->cause());
    if (const auto &failure = settings.draftsFailure())
        lines << l10n().appDraftsSaveFailed(failure->cause());
    // A blank line separates the messages.
    label->setText(lines.join(QStringLiteral("\n\n")));
    setVisible(!lines.isEmpty());
    // Puts the banner above its siblings while it shows.
    if (!lines.isEmpty())
        raise();
}

QString SaveBanner::text() const
{
    return label->text();
}

QRect SaveBanner::placeIn(QSize size) const
{
    // The width is capped at maxWidth and leaves margin free on each side.
    const int w = std::min(maxWidth, size.width() - 2 * margin);
    // When heightForWidth gives no height (0 or less), the size hint's height is used.
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    // Centred horizontally, with its bottom edge margin above the bottom of the area.
    return QRect((size.width() - w) / 2, size.height() - margin - h, w, h);
}

void SaveBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double half = theme::outline / 2;
    p.setPen(QPen(palette::ink, theme::outline));
    p.setBrush(palette::paleOrange);
    // Inset by half the pen width, so the outline stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
}

} // namespace ovrin
