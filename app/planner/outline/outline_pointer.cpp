// The outline's pointer side: mouse row selection, touch long press, swipe
// and tap, the grip's place, the row menu and the carry-over offer.
#include "planner/outline/outline.h"

#include "core/haptics.h"
#include "kit/fold.h"
#include "l10n/l10n.h"
#include "planner/outline/outline_carry.h"
#include "planner/outline/outline_grip.h"
#include "planner/outline/outline_menu.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <cmath>

namespace ovrin {

namespace {

constexpr double touchSlop = 18;

} // namespace

std::optional<int> Outline::rowAt(const QPoint &global) const
{
    const QList<Item> &list = const_cast<OutlineState &>(model).items();
    for (int i = 0; i < list.size(); ++i) {
        const RowField *f = fieldOf(list[i].id);
        if (!f || f->isHidden())
            continue;
        if (f->mapFromGlobal(global).y() < f->height())
            return i;
    }
    if (list.isEmpty())
        return std::nullopt;
    return static_cast<int>(list.size()) - 1;
}

QList<double> Outline::rowHeights() const
{
    QList<double> out;
    for (const Item &item : const_cast<OutlineState &>(model).items()) {
        const RowField *f = fieldOf(item.id);
        out.append(f && !f->isHidden() ? f->height() : 0.0);
    }
    return out;
}

void Outline::placeGrip()
{
    const auto block = model.gripMove().gripBlock();
    RowField *first = nullptr;
    RowField *last = nullptr;
    if (block && !model.gestures().selectingRows() && !model.gestures().swipeRow() && gutterWidth > 0) {
        const QList<Item> &list = model.items();
        first = fieldOf(list[block->first].id);
        last = fieldOf(list[block->second].id);
    }
    if (!first || !last || first->isHidden() || last->isHidden()) {
        handle->hide();
        gripWasShown = false;
        return;
    }
    const double g = handle->iconSize();
    const double w = std::max(gutterWidth, g);
    const double h = 1.6 * g;
    const double top = first->geometry().top();
    const double bottom = last->geometry().bottom() + 1;
    handle->setGeometry(QRectF(gutterWidth / 2 - w / 2, (top + bottom - h) / 2, w, h).toRect());
    // A press on the grip is no press outside the row being edited: the
    // focus a click gives lands where the focus already is.
    handle->setFocusProxy(model.selection().range() ? static_cast<QWidget *>(this) : first);
    if (!gripWasShown)
        handle->appear();
    gripWasShown = true;
    handle->show();
    handle->raise();
}

bool Outline::showMenu(int first, int last)
{
    const QList<Item> &list = model.items();
    if (first < 0 || last >= list.size())
        return false;
    RowField *a = fieldOf(list[first].id);
    RowField *b = fieldOf(list[last].id);
    if (!a || !b || a->isHidden() || b->isHidden() || !window())
        return false;
    delete rowMenu.data();
    rowMenu = new OutlineMenu(
        window(),
        {{l10n().outlineCarryCopy(), [this] { model.gestures().menuCopy(); }},
         {l10n().outlineDelete(), [this] { model.gestures().menuDelete(); }}},
        [this] { model.selection().unselect(); }, handle);
    // Pressing a button must not take the keys from the selected rows.
    rowMenu->setFocusPolicy(Qt::ClickFocus);
    rowMenu->setFocusProxy(this);
    rowMenu->anchor(a->mapToGlobal(QPoint(a->width() / 2, 0)), b->mapToGlobal(QPoint(b->width() / 2, b->height())));
    return true;
}

void Outline::hideMenu()
{
    if (!rowMenu)
        return;
    rowMenu->hide();
    rowMenu->deleteLater();
    rowMenu = nullptr;
}

void Outline::haptic()
{
    Haptics::select();
}

void Outline::offerCarry()
{
    if (!offerBox)
        return;
    const CarryOver offer = offerBox->offer();
    askCarry(this, offer.from, [self = QPointer<Outline>(this), offer](bool move) {
        // The outline may have gone, or the day got rows, while the dialog was open.
        if (self)
            self->model.edits().carry(offer, move);
    });
}

bool Outline::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched != this && qobject_cast<QWidget *>(watched) && static_cast<QWidget *>(watched)->parentWidget() == this)
            mouse(static_cast<QMouseEvent *>(e));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void Outline::mouse(QMouseEvent *e)
{
    const QPoint at = e->globalPosition().toPoint();
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        const bool fromMouse = e->source() == Qt::MouseEventNotSynthesized &&
                               (!e->pointingDevice() || e->pointingDevice()->type() == QInputDevice::DeviceType::Mouse);
        model.gestures().pointerDown(rowAt(at), fromMouse, e->buttons() == Qt::LeftButton);
        break;
    }
    case QEvent::MouseMove:
        if (e->buttons() != Qt::NoButton)
            model.gestures().dragTo(rowAt(at));
        break;
    case QEvent::MouseButtonRelease:
        model.gestures().endDrag();
        break;
    default:
        break;
    }
}

void Outline::touch(QTouchEvent *e)
{
    const QList<QEventPoint> &points = e->points();
    const QEventPoint *point = nullptr;
    for (const QEventPoint &p : points)
        if (p.id() == touchId)
            point = &p;
    switch (e->type()) {
    case QEvent::TouchBegin:
        pressTimer->stop();
        if (points.size() != 1 || model.gripMove().gripHeld()) {
            touchMode = TouchMode::none;
            break;
        }
        touchMode = TouchMode::pending;
        touchId = points.first().id();
        touchStart = touchLast = points.first().globalPosition().toPoint();
        pressTimer->start(OutlineGestures::longPressMs);
        break;
    case QEvent::TouchUpdate: {
        if (!point)
            break;
        const QPoint at = point->globalPosition().toPoint();
        if (touchMode == TouchMode::pending) {
            const QPoint d = at - touchStart;
            if (std::hypot(d.x(), d.y()) > touchSlop) {
                pressTimer->stop();
                if (std::abs(d.x()) > std::abs(d.y())) {
                    touchMode = TouchMode::swipe;
                    const auto row = rowAt(touchStart);
                    bool onRow = false;
                    if (row)
                        if (const RowField *f = fieldOf(model.items()[*row].id))
                            onRow = f->mapFromGlobal(touchStart).y() < f->height();
                    model.gestures().swipeStart(row, onRow);
                    model.gestures().swipeUpdate(d.x());
                } else {
                    // A scroll: the page's, not the rows'.
                    touchMode = TouchMode::none;
                }
            }
        } else if (touchMode == TouchMode::longPress) {
            model.gestures().dragTo(rowAt(at));
        } else if (touchMode == TouchMode::swipe) {
            model.gestures().swipeUpdate(at.x() - touchLast.x());
        }
        touchLast = at;
        break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        pressTimer->stop();
        const TouchMode was = std::exchange(touchMode, TouchMode::none);
        const bool ended = e->type() == QEvent::TouchEnd;
        if (was == TouchMode::longPress) {
            if (ended)
                model.gestures().longPressEnd();
            else
                model.gestures().endDrag();
        } else {
            if (was == TouchMode::swipe)
                model.gestures().swipeEnd();
            else if (was == TouchMode::pending && ended)
                tapAt(touchStart);
            model.gestures().endDrag();
        }
        break;
    }
    default:
        break;
    }
    e->accept();
}

void Outline::longPressed()
{
    if (touchMode != TouchMode::pending)
        return;
    touchMode = TouchMode::longPress;
    model.gestures().longPress(rowAt(touchStart));
}

void Outline::tapAt(const QPoint &global)
{
    for (RowField *f : order) {
        const QPoint local = f->mapFromGlobal(global);
        if (!f->rect().contains(local) || !f->row())
            continue;
        const int id = f->row()->id();
        if (id != OutlineRow::ghostId && f->look().mark == RowLook::Mark::check && f->markRect().contains(local)) {
            model.edits().toggleDone(id);
            return;
        }
        model.focus(id, id == OutlineRow::ghostId ? std::nullopt : std::optional<int>(f->offsetAt(local)));
        return;
    }
}

} // namespace ovrin
