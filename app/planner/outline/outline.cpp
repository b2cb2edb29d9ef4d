#include "planner/outline/outline.h"

#include "core/haptics.h"
#include "journal/store.h"
#include "kit/fold.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "planner/outline/outline_carry.h"
#include "planner/outline/outline_grip.h"
#include "planner/outline/outline_menu.h"
#include "planner/outline/outline_pointer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

namespace ovrin {

Outline::Outline(Store &store, double gutter, const QDate &day, QWidget *parent)
    : QWidget(parent), gutterWidth(gutter), model(store, day, *this, *this, clipboard)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    handle = new OutlineGrip(model.gripMove(), [this] { return rowHeights(); }, [this] { return compact(this); }, this);
    handle->hide();
    pointer = std::make_unique<OutlinePointer>(*this, model, store.clock());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    fallback.setSingleShot(true);
    // When nothing paints (the outline is scrolled away), work still runs a frame later.
    fallback.setInterval(theme::frameMs);
    connect(&fallback, &QTimer::timeout, this, [this] { flush(); });
    rebuild();
}

Outline::~Outline()
{
    // The rows die with the state: fields let go of them first, and nothing
    // is built or placed while they go.
    closing = true;
    pointer.reset();
    delete rowMenu.data();
    for (RowField *f : order) {
        f->detach();
        delete f;
    }
    order.clear();
    byRow.clear();
}

void Outline::setDay(const QDate &day)
{
    model.setDate(day);
    rebuild();
}

void Outline::setRowFill(const QColor &color)
{
    rowFill = color;
    for (RowField *f : order)
        f->setFill(color);
}

RowField *Outline::fieldOf(int itemId) const
{
    OutlineRow *r = const_cast<OutlineState &>(model).row(itemId);
    const auto it = byRow.find(r);
    return it == byRow.end() ? nullptr : it->second;
}

void Outline::rebuild()
{
    if (closing)
        return;
    if (building) {
        again = true;
        return;
    }
    building = true;
    do {
        again = false;
        const std::vector<BuiltRow> rows = model.build();
        const bool small = compact(this);
        std::vector<RowField *> next;
        next.reserve(rows.size());
        offsets.clear();
        for (const BuiltRow &b : rows) {
            RowField *&f = byRow[b.row];
            if (!f) {
                f = new RowField(model, *b.row, [this] { place(); }, this);
                f->setFill(rowFill);
                f->installEventFilter(this);
                f->show();
            }
            offsets.emplace_back(b.shift, b.lift);
            f->apply(RowField::Inputs{b.depth, b.note, b.done, b.ghost, b.selected, b.roundTop, b.roundBottom,
                                      b.hint, small, b.row->awake()});
            next.push_back(f);
        }
        if (next.size() != order.size() || !std::equal(next.begin(), next.end(), order.begin())) {
            std::unordered_map<OutlineRow *, RowField *> kept;
            kept.reserve(next.size());
            for (RowField *f : next)
                kept[f->row()] = f;
            for (RowField *f : order) {
                if (f->row() && kept.count(f->row()) && kept[f->row()] == f)
                    continue;
                // Never deleted inside its own event handler: the key that removed
                // the row may still be running in it.
                f->detach();
                f->hide();
                f->deleteLater();
            }
            byRow = std::move(kept);
            order = std::move(next);
        }
    } while (again);
    building = false;
    const auto offer = model.edits().carryOffer();
    if (offer) {
        if (!offerBox) {
            offerBox = new CarryBox([this] { offerCarry(); }, this);
            offerBox->show();
        }
        offerBox->setOffer(*offer);
    } else if (offerBox) {
        // Its own button may be what emptied the offer.
        offerBox->hide();
        offerBox->deleteLater();
        offerBox = nullptr;
    }
    place();
}

int Outline::innerWidth(int width) const
{
    return std::max(1, int(width - 2 * gutterWidth));
}

void Outline::place()
{
    if (closing)
        return;
    const int w = innerWidth(width());
    int y = 0;
    if (offerBox) {
        const int h = offerBox->heightForWidth(w);
        offerBox->setGeometry(int(gutterWidth), 0, w, h);
        y += h;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        RowField *f = order[i];
        const QPointF by = i < offsets.size() ? offsets[i] : QPointF();
        const int h = f->heightFor(w);
        const QRect r(int(gutterWidth + by.x()), int(y + by.y()), w, h);
        if (f->geometry() != r)
            f->setGeometry(r);
        // The moved block passes over the rows making room for it.
        if (by.y() != 0)
            f->raise();
        y += h;
    }
    placeGrip();
    if (y != placedHeight) {
        placedHeight = y;
        updateGeometry();
    }
}

int Outline::heightForWidth(int width) const
{
    const int w = innerWidth(width);
    int y = offerBox ? offerBox->heightForWidth(w) : 0;
    for (RowField *f : order)
        y += f->heightFor(w);
    return y;
}

QSize Outline::sizeHint() const
{
    return QSize(400, heightForWidth(width() > 0 ? width() : 400));
}

QSize Outline::minimumSizeHint() const
{
    return QSize(0, heightForWidth(width() > 0 ? width() : 400));
}

bool Outline::onScreen() const
{
    return isVisible();
}

void Outline::focusRow(OutlineRow &row)
{
    const auto it = byRow.find(&row);
    if (it != byRow.end())
        it->second->setFocus(Qt::OtherFocusReason);
}

void Outline::focusRows()
{
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
}

void Outline::afterFrame(std::function<void()> work)
{
    pending.push_back(std::move(work));
    // A one-pixel update brings a paint of this widget, after which the work runs.
    update(QRect(0, 0, 1, 1));
    if (!fallback.isActive())
        fallback.start();
}

void Outline::paintEvent(QPaintEvent *)
{
    if (!pending.empty() && !flushQueued) {
        flushQueued = true;
        QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void Outline::flush()
{
    flushQueued = false;
    fallback.stop();
    std::vector<std::function<void()>> work;
    work.swap(pending);
    for (auto &w : work)
        w();
}

bool Outline::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        pointer->touch(static_cast<QTouchEvent *>(e));
        return true;
    default:
        break;
    }
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    if (e->type() == QEvent::LanguageChange)
        update();
    return QWidget::event(e);
}

void Outline::keyPressEvent(QKeyEvent *e)
{
    if (model.keys().rowsKey(keyPress(e)) == KeyResult::handled)
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void Outline::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    model.rowsFocusChanged(true);
}

void Outline::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    setFocusPolicy(Qt::NoFocus);
    model.rowsFocusChanged(false);
}

void Outline::resizeEvent(QResizeEvent *)
{
    place();
}

void Outline::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    rebuild();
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
            pointer->mouse(static_cast<QMouseEvent *>(e));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace ovrin
