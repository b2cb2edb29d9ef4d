/*
 * Builds the week page's two headers: the wide one with the date sticker, range, week number, done
 * count, difference pill and pager, and the compact one whose range title is a single button. Both
 * take a WeekHeading in show(), keep it, and derive every text from it in retext(), which runs
 * again on each language change. FitTicks owns a Ticks widget that sits outside the widget tree
 * and paints it through render(), scaled down to whatever width the layout grants.
 */
#include "planner/week/week_header.h"

#include "core/clock.h"
#include "kit/kit_accessibility.h"
#include "kit/controls/clickable.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/controls/ticks.h"
#include "kit/fold.h"
#include "kit/pictures/date_sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "planner/week/week_model.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

namespace {
const QString chevronDown = QStringLiteral("<path d=\"m6 9 6 6 6-6\"/>");

// The compact title: one button as a whole, opaque to hits, pressed by
// Space and Return as every control is.
class TitleButton : public Clickable
{
public:
    explicit TitleButton(std::function<void()> onTap) : Clickable(std::move(onTap)) {}

protected:
    double focusRadius() const override { return 8; }
};
} // namespace

// inner gets no parent, so it is never shown or laid out on its own; this widget deletes it in the
// destructor and only ever draws it through render().
FitTicks::FitTicks(QWidget *parent) : QWidget(parent), inner(new Ticks(0, 0))
{
    // Mouse events pass to whatever lies beneath, so the strip never takes a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

FitTicks::~FitTicks()
{
    delete inner;
}

void FitTicks::set(int count, int current)
{
    // Returning early on unchanged values spares a relayout and repaint on every show() of the
    // same week.
    if (count == inner->count() && current == inner->current())
        return;
    inner->setCount(count);
    inner->setCurrent(current);
    // inner is in no layout, so nothing else sizes it, and render() draws it at its own size.
    inner->resize(inner->sizeHint());
    updateGeometry();
    update();
}

QSize FitTicks::sizeHint() const
{
    return inner->sizeHint();
}

QSize FitTicks::minimumSizeHint() const
{
    // A zero minimum width lets the layout squeeze the strip; paintEvent then scales the ticks
    // down instead of clipping them.
    return QSize(0, inner->sizeHint().height());
}

void FitTicks::paintEvent(QPaintEvent *)
{
    const QSize natural = inner->sizeHint();
    // Zero ticks have no width to scale by, and dividing by it would fail.
    if (natural.width() <= 0)
        return;
    QPainter p(this);
    // Example: natural width 200 in a widget 150 wide gives 0.75; a wider widget caps at 1, so the
    // ticks never grow.
    const double scale = std::min(1.0, double(width()) / natural.width());
    // Keeps the ticks on the bottom edge: a height of 14 with natural height 14 at scale 0.75
    // shifts them down 3.5.
    p.translate(0, height() - natural.height() * scale);
    p.scale(scale, scale);
    inner->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

WeekHeader::WeekHeader(const Actions &actions, const Clock &clock, QWidget *parent) : QWidget(parent)
{
    sticker = new DateSticker(clock.today(), -5, palette::violet);
    sticker->setClock(&clock);
    title = new TextLabel({}, h1Style());
    announceAsHeading(title);
    title->setOptions({.maxLines = 1, .wrap = false, .shrinkToFit = true});
    ticks = new FitTicks;
    number = new TextLabel({}, t(14, 700, palette::muted));
    doneCount = new TextLabel({}, t(14, 700, palette::inkSoft));
    // The formatter calls l10n() each time it runs, so on a language change retext only repaints
    // and remeasures the pill rather than setting a text.
    diff = new DiffPill(0, [](const QString &n) { return l10n().weekVsLastWeek(n); });

    auto *first = new QWidget;
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(10);
    firstRow->addWidget(ticks, 0, Qt::AlignBottom);
    firstRow->addWidget(number, 0, Qt::AlignBottom);
    firstRow->addStretch(1);
    auto *second = new QWidget;
    auto *secondRow = new QHBoxLayout(second);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(8);
    secondRow->addWidget(doneCount, 0, Qt::AlignVCenter);
    secondRow->addWidget(diff, 0, Qt::AlignVCenter);
    secondRow->addStretch(1);

    steps = new Pager(QStringLiteral("week"), actions.previous, actions.today, actions.next);
    header = new PageHeader(sticker, title, {first, second}, {steps});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header);
}

void WeekHeader::show(const WeekHeading &h)
{
    shown = h;
    sticker->setDate(h.date);
    // The ticks count the weeks of the shown week's year and mark the shown week among them.
    ticks->set(WeekId::weeksIn(h.week.year), h.week.week);
    diff->setValue(h.vsLastWeek);
    retext();
}

QString WeekHeader::numberLine() const
{
    return number->text();
}

void WeekHeader::retext()
{
    // A default WeekHeading has year 0: until the first show() there is no week to put into words.
    if (!shown.week.year)
        return;
    title->setText(rangeLabel(shown.week.monday()));
    number->setText(weekNumberLine(shown.week, shown.today));
    doneCount->setText(l10n().weekDoneCount(shown.done));
    diff->update();
    diff->updateGeometry();
}

void WeekHeader::changeEvent(QEvent *e)
{
    // The base handler runs first, so Qt's own handling of the change comes before the texts are
    // rebuilt.
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        retext();
}

CompactWeekHeader::CompactWeekHeader(std::function<void()> onTitle, QWidget *parent) : QWidget(parent)
{
    // The title and chevron are laid into this button and made transparent to the mouse, so a
    // click anywhere on them lands on the button.
    titleBox = new TitleButton(std::move(onTitle));
    title = new TextLabel({}, t(34, 800).withHeight(1.0).withSpacing(-1.0));
    announceAsHeading(title);
    title->setOptions({.maxLines = 1, .wrap = false, .shrinkToFit = true});
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *chevron = new StrokeIcon(chevronDown, 20, 3, palette::muted);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(chevron, 0, Qt::AlignVCenter);

    ticks = new FitTicks;
    number = new TextLabel({}, t(13, 600, palette::muted));
    vs = new TextLabel({}, t(13, 600));
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(number);
    line->addWidget(vs);
    line->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Left alignment keeps the button as wide as its content, so a click in the empty space beside
    // the title does not press it.
    column->addWidget(titleBox, 0, Qt::AlignLeft);
    column->addWidget(ticks);
    column->addSpacing(6);
    column->addLayout(line);
}

void CompactWeekHeader::show(const WeekHeading &h)
{
    shown = h;
    ticks->set(WeekId::weeksIn(h.week.year), h.week.week);
    retext();
}

QString CompactWeekHeader::numberLine() const
{
    return number->text();
}

QString CompactWeekHeader::vsLine() const
{
    return vs->text();
}

QColor CompactWeekHeader::vsColor() const
{
    return vs->style().color;
}

void CompactWeekHeader::retext()
{
    if (!shown.week.year)
        return;
    title->setText(rangeLabel(shown.week.monday()));
    // Set here rather than once in the constructor, so the accessible name follows the language
    // too.
    titleBox->setAccessibleName(l10n().weekChooseDay());
    // The separator ends this label, so the number and the separately coloured vs label read as
    // one line.
    number->setText(weekNumberLine(shown.week, shown.today) + QStringLiteral(" · "));
    vs->setText(signedVsLastWeek(shown.vsLastWeek));
    vs->setColor(vsLastWeekColor(shown.vsLastWeek));
}

void CompactWeekHeader::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        retext();
}

} // namespace ovrin
