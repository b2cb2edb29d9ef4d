/*
 * Shows a SyncNotice as a card of four wrapped labels stacked in a column: title, text, the
 * server's detail and a settings link. A click goes to the callback held by Clickable. refresh()
 * copies the notice's strings into the labels and hides the card while the notice's kind is none.
 * The constructor calls refresh() once. paintEvent draws the outlined, rounded box, a shade darker
 * while the pointer hovers.
 */
#include "shell/sync_notice_card.h"

#include "kit/palette.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "shell/sync_notice.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

namespace {

constexpr int padding = 12;
constexpr double radius = 14;

// The text is plain, so notice strings are never read as rich text. The colour goes in through the
// palette's WindowText role.
QLabel *label(const TextStyle &style, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setFont(style.font());
    QPalette look = l->palette();
    look.setColor(QPalette::WindowText, style.color);
    l->setPalette(look);
    return l;
}

} // namespace

SyncNoticeCard::SyncNoticeCard(SyncNotice &n, std::function<void()> openSettings, QWidget *parent)
    : Clickable(std::move(openSettings), parent), notice(n), head(label(t(14, 700, palette::brown), this)),
      body(label(t(13, 400, palette::darkBrown), this)), said(label(t(12, 400, palette::muted), this)),
      link(label(t(13, 600, palette::brown), this))
{
    setObjectName(QStringLiteral("syncNotice"));
    auto *box = new QVBoxLayout(this);
    // The sides get 14 px and the top and bottom 12 px.
    box->setContentsMargins(padding + 2, padding, padding + 2, padding);
    box->setSpacing(4);
    box->addWidget(head);
    box->addWidget(body);
    box->addWidget(said);
    box->addWidget(link);
    // The underline is added on top of the link's style font, so its size and weight stay.
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    refresh();
}

void SyncNoticeCard::refresh()
{
    head->setText(notice.title());
    body->setText(notice.text());
    said->setText(notice.detail().value_or(QString()));
    // The detail label is hidden when there is no detail or it is empty, so the layout leaves no
    // blank line.
    said->setVisible(notice.detail().has_value() && !notice.detail()->isEmpty());
    link->setText(l10n().appSyncOpenSettings());
    setVisible(notice.kind() != SyncNotice::Kind::none);
}

QString SyncNoticeCard::title() const
{
    return head->text();
}

QString SyncNoticeCard::text() const
{
    return body->text();
}

QString SyncNoticeCard::detail() const
{
    // isVisibleTo tests the label against this card, so the detail is still returned while the
    // card itself is hidden, and empty only when the detail label is hidden.
    return said->isVisibleTo(this) ? said->text() : QString();
}

void SyncNoticeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the box's edge, so the box is inset by half the outline to keep the
    // whole stroke inside the widget.
    const double half = theme::outline / 2;
    p.setPen(QPen(palette::ink, theme::outline));
    // 103 makes the fill about 3% darker on hover.
    p.setBrush(hovered() ? palette::paleOrange.darker(103) : palette::paleOrange);
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
}

} // namespace ovrin
