/*
 * Shows the day chosen in navigation as a date heading above an Outline editor that works on the
 * shell's store. rebuild keeps the editor on that date and rewrites the heading. A language change
 * also rewrites it. The heading is indented by the outline's gutter plus 8 pixels.
 */
#include "planner/outline/outline_page.h"

#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "planner/outline/outline.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ovrin {

namespace {
constexpr double gutter = 26;
} // namespace

OutlinePage::OutlinePage(ShellContext &context, QWidget *parent)
    : Page(parent), context(context), heading(new TextLabel({}, t(28, 800))),
      editor(new Outline(context.store, gutter, context.nav.date()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    // The heading sits 8 pixels past the same 26-pixel gutter handed to the outline.
    title->setContentsMargins(int(gutter) + 8, 0, 0, 0);
    title->addWidget(heading);
    column->addLayout(title);
    column->addWidget(editor);
    column->addStretch(1);
    retext();
}

void OutlinePage::rebuild()
{
    // A different day goes through setDay; the same day is only refreshed. Either way the heading
    // follows the navigation date.
    if (editor->state().date() != context.nav.date())
        editor->setDay(context.nav.date());
    else
        editor->refresh();
    retext();
}

void OutlinePage::retext()
{
    heading->setText(weekdayDayMonthShort(context.nav.date()));
}

void OutlinePage::changeEvent(QEvent *e)
{
    Page::changeEvent(e);
    // The date text depends on the language, so it is written again after the base class has
    // handled the event.
    if (e->type() == QEvent::LanguageChange)
        retext();
}

} // namespace ovrin
