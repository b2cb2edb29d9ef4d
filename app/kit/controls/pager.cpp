#include "kit/controls/pager.h"

#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QEvent>
#include <QHBoxLayout>

namespace ovrin {

namespace {

Press *stepButton(const QString &chevron, std::function<void()> onTap)
{
    auto *b = new Press(new StrokeIcon(chevron, 18, 3, palette::ink), std::move(onTap));
    b->setFill(palette::white);
    b->setRadius(theme::largeButtonRadius);
    b->setDepth(theme::largeButtonDepth);
    b->setLift(theme::buttonLift);
    b->setDropColor(palette::ink);
    b->setBoxHeight(theme::largeButtonHeight);
    // 46 wide: 42 inside the outline around the 18-pixel chevron.
    b->setPadding(QMarginsF(12, 0, 12, 0));
    return b;
}

} // namespace

Pager::Pager(const QString &u, std::function<void()> onPrevious, std::function<void()> onToday,
             std::function<void()> onNext, QWidget *parent)
    : QWidget(parent), unit(u)
{
    previous = stepButton(icons::chevronLeft, std::move(onPrevious));
    next = stepButton(icons::chevronRight, std::move(onNext));
    todayText = new TextLabel(QString(), t(16, 800));
    today = new Press(todayText, std::move(onToday));
    today->setFill(palette::yellow);
    today->setRadius(theme::largeButtonRadius);
    today->setDepth(theme::largeButtonDepth);
    today->setLift(theme::buttonLift);
    today->setDropColor(palette::ink);
    today->setBoxHeight(theme::largeButtonHeight);
    today->setPadding(QMarginsF(theme::largeButtonPadding, 0, theme::largeButtonPadding, 0));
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
    previous->setTooltip(l10n().uiPagerPrevious(unit, QStringLiteral("Ctrl+[")));
    next->setTooltip(l10n().uiPagerNext(unit, QStringLiteral("Ctrl+]")));
    todayText->setText(l10n().uiPagerToday());
}

void Pager::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}

} // namespace ovrin
