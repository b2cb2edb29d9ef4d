#include "planner/content_page.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ovrin {

namespace {

void dropOld(QWidget *old)
{
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

} // namespace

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
    dropOld(content);
    content = fresh;
    fresh->setParent(this);
    fresh->setGeometry(rect());
    fresh->show();
    updateGeometry();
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
    dropOld(content);
    content = fresh;
    layout()->addWidget(fresh);
}

} // namespace ovrin
