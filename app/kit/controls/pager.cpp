/*
 * Builds a fixed-size row of three keys, previous, today and next, spaced 8 apart. It keeps their
 * tooltips, the today text and the today key's accessible name in the current language, filling
 * them when built and again on each language change.
 */
#include "kit/controls/pager.h"

#include "kit/controls/big_button.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QEvent>
#include <QHBoxLayout>

namespace ovrin {

Press *stepButton(const QString &chevron, std::function<void()> onTap)
{
    // 46 wide: 42 inside the outline around the 18-pixel chevron.
    return bigButton(new StrokeIcon(chevron, 18, 3, palette::ink), std::move(onTap), palette::white, 12);
}

Pager::Pager(const QString &u, std::function<void()> onPrevious, std::function<void()> onToday,
             std::function<void()> onNext, QWidget *parent)
    : QWidget(parent), unit(u)
{
    previous = stepButton(icons::chevronLeft, std::move(onPrevious));
    next = stepButton(icons::chevronRight, std::move(onNext));
    todayText = new TextLabel(QString(), t(16, 800));
    // The today key holds todayText, so retranslate can change its text without building the key
    // again.
    today = bigButton(todayText, std::move(onToday), palette::yellow);
    today->setTooltip(QStringLiteral("Ctrl+T"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(previous);
    row->addWidget(today);
    row->addWidget(next);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retranslate();
}

void Pager::retranslate()
{
    // The unit and the shortcut text go into each tooltip, so a language change rewrites both.
    previous->setTooltip(l10n().uiPagerPrevious(unit, QStringLiteral("Ctrl+[")));
    next->setTooltip(l10n().uiPagerNext(unit, QStringLiteral("Ctrl+]")));
    todayText->setText(l10n().uiPagerToday());
    // Named by what it shows; its tooltip, the shortcut, describes it.
    today->setAccessibleName(l10n().uiPagerToday());
}

void Pager::changeEvent(QEvent *e)
{
    // The base handler still runs after retranslating.
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}

} // namespace ovrin
