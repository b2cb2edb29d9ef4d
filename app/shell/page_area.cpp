#include "shell/page_area.h"

#include "kit/control_keys.h"
#include "kit/theme.h"
#include "kit/vertical_scroll.h"
#include "shell/placeholders.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ovrin {

PageArea::PageArea(ShellContext &c, const ShellSlots::PageMakerMap &pages, QWidget *parent)
    : QWidget(parent), context(c), makers(pages), scroll(new QScrollArea(this))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: Tab goes through the page's controls, which it
    // scrolls to, and a click on the page still takes the focus from a field.
    scroll->setFocusPolicy(Qt::ClickFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always scrollable, short pages too: the bar's room never comes and
    // goes, so pages do not shift sideways between screens and weeks.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    useInkScrollBar(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { restore(); });
    show(context.nav.screen());
}

void PageArea::restore()
{
    if (pending <= 0)
        return;
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setValue(std::min(pending, bar->maximum()));
    if (bar->maximum() >= pending)
        pending = 0;
}

int PageArea::scrollOffset() const
{
    return scroll->verticalScrollBar()->value();
}

void PageArea::refresh()
{
    if (context.nav.screen() != shown || !current) {
        show(context.nav.screen());
        return;
    }
    current->rebuild();
}

void PageArea::show(Screen screen)
{
    // A page changed from inside the page (a key or card on it, or a shortcut
    // pressed in one of its fields), or while no control had the focus: the
    // focus goes to the new page. It waits here meanwhile, so that the old
    // page going hands it on to nothing that follows.
    QWidget *focus = QApplication::focusWidget();
    const bool followsPage = current && (!focus || focus == this || current->isAncestorOf(focus)
                                         || (focus->isAncestorOf(this) && focus->window() == window()));
    if (followsPage)
        setFocus(Qt::OtherFocusReason);
    if (current)
        offsets[shown] = pending > 0 ? pending : scrollOffset();
    shown = screen;
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(36, 36, 36, 64);
    const auto maker = makers.find(screen);
    Page *page = maker != makers.end() && maker->second ? maker->second(context) : nullptr;
    if (!page)
        page = new PlaceholderPage(screen);
    // Pages are as tall as they ask; the view scrolls the rest.
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    box->addWidget(page);
    current = page;
    // The old page may be the caller (a click on it that changed the page):
    // let it go once its event is done.
    if (QWidget *old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(holder);
    // The range is known only once the new page is laid out; the offset is
    // put back as soon as the range holds it.
    pending = offsets[screen];
    restore();
    // Once the page has built its controls (some build after the event that made them).
    if (followsPage)
        QMetaObject::invokeMethod(this, [this] { focusPage(); }, Qt::QueuedConnection);
}

void PageArea::focusPage()
{
    if (!current || QApplication::focusWidget() != this)
        return; // the focus moved on meanwhile, by a key or a click
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The first control the page shows where it stands scrolled to, which is
    // where the first Tab would have gone had the page been opened afresh.
    const QRect shownPart = scroll->viewport()->rect();
    const std::vector<QWidget *> stops = tabStopsWithin(current, false);
    QWidget *first = nullptr;
    for (QWidget *w : stops)
        if (QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()).intersects(shownPart)) {
            first = w;
            break;
        }
    if (!first && !stops.empty())
        first = stops.front();
    if (first)
        focusInView(first, Qt::TabFocusReason);
}

} // namespace ovrin
