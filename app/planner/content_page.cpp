#include "planner/content_page.h"

#include "kit/control_keys.h"
#include "kit/controls/holder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace ovrin {

ContentPage::ContentPage(QWidget *parent) : Page(parent), later(this, [this] { build(); })
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ContentPage::rebuild()
{
    later.ask();
}

QSize ContentPage::sizeHint() const
{
    return content ? content->sizeHint() : QSize();
}

int ContentPage::heightForWidth(int width) const
{
    return content ? content->heightForWidth(width) : 0;
}

void ContentPage::setContent(QWidget *fresh)
{
    fresh->setParent(this);
    fresh->setGeometry(rect());
    fresh->show();
    carryFocus(content, fresh);
    dropChild(content);
    content = fresh;
    updateGeometry();
    // Showing posts each new widget's repaint for the next turn of the event
    // loop. A build runs from the queue, in the turn that paints what the step
    // asked for already, so without this the new content is painted whole in
    // this turn and again in the next.
    if (isVisible())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

bool ContentPage::event(QEvent *e)
{
    // The page's height follows its content's.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return Page::event(e);
}

void ContentPage::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        rebuild();
    Page::changeEvent(e);
}

void ContentPage::resizeEvent(QResizeEvent *)
{
    if (content)
        content->setGeometry(rect());
}

ContentColumn::ContentColumn(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ContentColumn::setContent(QWidget *fresh)
{
    layout()->addWidget(fresh);
    if (content && content->isVisible()) {
        fresh->show();
        carryFocus(content, fresh);
    }
    dropChild(content);
    content = fresh;
}

} // namespace ovrin
