#include "planner/outline/outline.h"

#include "core/clock.h"
#include "core/haptics.h"
#include "journal/store/store.h"
#include "kit/fold.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "planner/outline/outline_carry.h"
#include "planner/outline/outline_grip.h"
#include "planner/outline/outline_menu.h"
#include "planner/outline/outline_pointer.h"

#include <QApplication>
#include <QWindow>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

namespace ovrin {

Outline::Outline(Store &store, double gutter, const QDate &day, QWidget *parent)
    : QWidget(parent), gutterWidth(gutter), model(store, day, *this, *this, clipboard), built(model.builtRows()),
      clock(store.clock())
{
    // A stop on the Tab chain that hands the caret to a row (see focusInEvent).
    setFocusPolicy(Qt::TabFocus);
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
    qApp->removeEventFilter(this);
    pointer.reset();
    delete rowMenu.data();
    for (const auto &[row, f] : byRow) {
        f->detach();
        delete f;
    }
    order.clear();
    byRow.clear();
}

void Outline::setDay(const QDate &day)
{
    // Another day stepped to from a row (by the shortcuts): the typing stays
    // in the outline, on the new day's first row, rather than going on to
    // whatever follows the row that goes.
    QWidget *focus = QApplication::focusWidget();
    const bool inRows = focus && (focus == this || isAncestorOf(focus));
    if (inRows)
        focusRows();
    model.setDate(day);
    rebuild();
    if (inRows) {
        const QList<Item> &items = model.items();
        model.focus(items.isEmpty() ? OutlineRow::ghostId : items.front().id, 0);
    }
}

void Outline::setRowFill(const QColor &color)
{
    rowFill = color;
    for (const auto &[row, f] : byRow)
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
    // A field being made while the rows are placed may wake its row (the
    // pointer is over it): the rows are built again once they are placed.
    if (placing) {
        rebuildAfterPlace = true;
        return;
    }
    building = true;
    do {
        again = false;
        model.build();
        if (compact(this) != builtCompact) {
            builtCompact = compact(this);
            heightsChanged();
        } else {
            rowsChanged(model.lastChange());
        }
        for (auto it = byRow.begin(); it != byRow.end();) {
            // A row the state still holds was built: it never lets go of a built row but with its item.
            if (model.row(it->first->id()) == it->first) {
                ++it;
                continue;
            }
            // Never deleted inside its own event handler: the key that removed
            // the row may still be running in it.
            RowField *f = it->second;
            f->parkTextSteps();
            f->detach();
            f->hide();
            f->deleteLater();
            it = byRow.erase(it);
        }
        // Every row of a short day has its field; a long day's rows get theirs
        // as they come near what is shown (place()), the focused one at once.
        std::vector<std::pair<RowField *, size_t>> fields;
        fields.reserve(byRow.size());
        for (const auto &[row, f] : byRow)
            if (const auto at = builtIndex(row))
                fields.emplace_back(f, *at);
        for (const auto &[f, at] : fields)
            f->apply(inputsOf(built[at]));
        if (!longDay()) {
            for (const BuiltRow &b : built)
                if (!byRow.count(b.row))
                    makeField(b);
        } else if (const auto id = model.focusedId()) {
            const OutlineRow *r = model.row(*id);
            const auto at = builtIndex(r);
            if (at && !byRow.count(built[*at].row))
                makeField(built[*at]);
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

RowField::Inputs Outline::inputsOf(const BuiltRow &b) const
{
    return RowField::Inputs{b.depth, b.note,        b.done,          b.ghost,  b.selected,
                            b.roundTop, b.roundBottom, b.hint, compact(this), b.row->awake()};
}

RowField *Outline::makeField(const BuiltRow b)
{
    // `b` is a copy: showing the field may build the rows anew.
    auto *f = new RowField(model, *b.row, [this, row = b.row] {
        heightChanged(row);
        place();
    }, this);
    f->setFill(rowFill);
    f->installEventFilter(this);
    f->apply(inputsOf(b));
    f->show();
    byRow[b.row] = f;
    measured.erase(b.row);
    // Its height is now its layout's, no longer a guess.
    heightChanged(b.row);
    return f;
}

int Outline::lookKey(const BuiltRow &b, bool small)
{
    return std::min(b.depth, 1 << 20) * 16 + b.note * 8 + b.done * 4 + b.ghost * 2 + small;
}

const Outline::Look &Outline::lookOf(const BuiltRow &b, bool small) const
{
    const int key = lookKey(b, small);
    // Rows one after another mostly look alike.
    if (lastLook && lastLook->first == key)
        return lastLook->second;
    auto it = looks.find(key);
    if (it == looks.end()) {
        Look l{rowLook(b.depth, b.note, b.done, b.ghost, small), 0, 0};
        const QFontMetricsF fm(l.look.style.font());
        l.widest = fm.maxWidth() + l.look.style.letterSpacing;
        l.average = fm.averageCharWidth() + l.look.style.letterSpacing;
        it = looks.emplace(key, l).first;
    }
    lastLook = &*it;
    return it->second;
}

int Outline::guessHeight(const BuiltRow &b, int width, bool small) const
{
    const QString &text = b.row->text();
    if (const auto m = measured.find(b.row); m != measured.end() && m->second.width == width &&
                                             m->second.look == lookKey(b, small) && m->second.text == text)
        return m->second.height;
    // A line no longer than its widest letters allow fits for sure; a longer
    // one is guessed at its average letter, to be laid out once it comes near.
    const Look &look = lookOf(b, small);
    const double room = RowField::textWidth(look.look, width);
    int lines = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', from);
        const qsizetype length = (end < 0 ? text.size() : end) - from;
        lines += length * look.widest <= room ? 1 : std::max(1, int(std::ceil(length * look.average / room)));
        if (end < 0)
            break;
        from = end + 1;
    }
    return RowField::heightOf(look.look, lines);
}

int Outline::heightOf(size_t i, int width, bool small) const
{
    ++measuredRows;
    const BuiltRow &b = built[i];
    if (const auto it = byRow.find(b.row); it != byRow.end())
        return it->second->heightFor(width);
    return guessHeight(b, width, small);
}

Outline::KeptHeights &Outline::keptAt(int key) const
{
    KeptHeights *k = &kept[0];
    for (KeptHeights &c : kept) {
        if (c.key == key && c.rows.size() == built.size()) {
            k = &c;
            break;
        }
        if (c.key == key || c.used < k->used)
            k = &c;
    }
    if (k->key != key || k->rows.size() != built.size()) {
        k->key = key;
        k->rows.assign(built.size(), -1);
        k->sum = 0;
        k->unknownFrom = 0;
    }
    k->used = ++keptUses;
    return *k;
}

int Outline::keptHeight(KeptHeights &k, size_t i, int width, bool small) const
{
    int &h = k.rows[i];
    if (h < 0) {
        h = heightOf(i, width, small);
        k.sum += h;
    }
    return h;
}

const std::vector<int> &Outline::topsAt(int width) const
{
    const bool small = compact(this);
    const int key = width * 2 + small;
    std::vector<int> &out = topsCache;
    const int first = offerBox ? offerBox->heightForWidth(width) : 0;
    KeptHeights &k = keptAt(key);
    if (topsKey != key || out.size() != built.size() + 1 || out.front() != first) {
        topsKey = key;
        topsRight = 0;
    }
    if (topsRight == built.size())
        return out;
    out.resize(built.size() + 1);
    int y = topsRight == 0 ? first : out[topsRight];
    for (size_t i = topsRight; i < built.size(); ++i) {
        out[i] = y;
        y += keptHeight(k, i, width, small);
    }
    out[built.size()] = y;
    topsRight = built.size();
    return out;
}

void Outline::heightsChanged()
{
    topsKey = -1;
    for (KeptHeights &k : kept)
        k.key = -1;
}

void Outline::rowsChanged(const OutlineState::BuildChange &change)
{
    if (!change.any())
        return;
    topsRight = std::min(topsRight, change.from);
    for (KeptHeights &k : kept) {
        if (k.key < 0)
            continue;
        if (change.from + change.removed > k.rows.size()) {
            k.key = -1;
            continue;
        }
        const auto from = k.rows.begin() + ptrdiff_t(change.from);
        for (auto it = from; it != from + ptrdiff_t(change.removed); ++it)
            if (*it >= 0)
                k.sum -= *it;
        k.rows.erase(from, from + ptrdiff_t(change.removed));
        k.rows.insert(k.rows.begin() + ptrdiff_t(change.from), change.added, -1);
        k.unknownFrom = std::min(k.unknownFrom, change.from);
    }
}

void Outline::heightChanged(const OutlineRow *row)
{
    const auto at = builtIndex(row);
    if (!at) {
        heightsChanged();
        return;
    }
    topsRight = std::min(topsRight, *at);
    for (KeptHeights &k : kept) {
        if (k.key < 0 || *at >= k.rows.size())
            continue;
        if (k.rows[*at] >= 0)
            k.sum -= k.rows[*at];
        k.rows[*at] = -1;
        k.unknownFrom = std::min(k.unknownFrom, *at);
    }
}

std::optional<size_t> Outline::builtIndex(const OutlineRow *row) const
{
    if (!row)
        return std::nullopt;
    const int at = row->builtAt();
    if (at < 0 || size_t(at) >= built.size() || built[size_t(at)].row != row)
        return std::nullopt;
    return size_t(at);
}

QRect Outline::shownArea() const
{
    QRect shown = visibleRegion().boundingRect();
    if (shown.isEmpty())
        shown = QRect(0, 0, width(), std::min(height(), 1000));
    // A screen's height of rows above and below: a scroll by the wheel finds
    // its rows there.
    const int room = std::max(shown.height(), 600);
    return shown.adjusted(0, -room, 0, room);
}

bool Outline::keepsField(const RowField *f) const
{
    const OutlineRow *r = f->row();
    return f->hasFocus() || !r || r->focused() || r->composing() || f->hasHistory();
}

QRect Outline::rowRect(size_t i) const
{
    const int w = innerWidth(width());
    if (i + 1 >= tops.size())
        return {};
    return QRect(int(gutterWidth + built[i].shift), int(tops[i] + built[i].lift), w, tops[i + 1] - tops[i]);
}

int Outline::innerWidth(int width) const
{
    return std::max(1, int(width - 2 * gutterWidth));
}

void Outline::place()
{
    if (closing || placing)
        return;
    placing = true;
    const int w = innerWidth(width());
    if (offerBox)
        offerBox->setGeometry(int(gutterWidth), 0, w, offerBox->heightForWidth(w));
    tops = topsAt(w);
    if (longDay()) {
        // Rows coming near what is shown get their fields, at their true heights.
        const QRect area = shownArea();
        bool made = false;
        size_t i = size_t(std::max<ptrdiff_t>(0, std::upper_bound(tops.begin(), tops.end() - 1, area.top()) - tops.begin() - 1));
        for (; i < built.size() && tops[i] < area.bottom(); ++i)
            if (!byRow.count(built[i].row)) {
                makeField(built[i]);
                made = true;
            }
        if (made)
            tops = topsAt(w);
    }
    const QRect area = longDay() ? shownArea() : QRect();
    // The fields in the order of their rows: a long day's few, not every row.
    std::vector<std::pair<size_t, OutlineRow *>> withFields;
    withFields.reserve(byRow.size());
    for (const auto &[row, f] : byRow)
        if (const auto at = builtIndex(row))
            withFields.emplace_back(*at, row);
    std::sort(withFields.begin(), withFields.end());
    std::vector<RowField *> next;
    next.reserve(withFields.size());
    for (const auto &[i, row] : withFields) {
        const auto it = byRow.find(row);
        RowField *f = it->second;
        const QRect r = rowRect(i);
        if (longDay() && !r.intersects(area) && !keepsField(f)) {
            // Its height stays for as long as its text, look and width do.
            measured[f->row()] = {f->row()->text(), lookKey(built[i], compact(this)), w, r.height()};
            f->detach();
            f->hide();
            f->deleteLater();
            byRow.erase(it);
            continue;
        }
        if (f->geometry() != r)
            f->setGeometry(r);
        // The moved block passes over the rows making room for it.
        if (built[i].lift != 0)
            f->raise();
        next.push_back(f);
    }
    order = std::move(next);
    placeGrip();
    placing = false;
    if (tops.back() != placedHeight) {
        placedHeight = tops.back();
        updateGeometry();
    }
    if (std::exchange(rebuildAfterPlace, false))
        rebuild();
}

int Outline::heightForWidth(int width) const
{
    const bool small = compact(this);
    const int w = innerWidth(width);
    KeptHeights &k = keptAt(w * 2 + small);
    for (size_t i = k.unknownFrom; i < built.size(); ++i)
        keptHeight(k, i, w, small);
    k.unknownFrom = built.size();
    return int(k.sum) + (offerBox ? offerBox->heightForWidth(w) : 0);
}

std::optional<int> Outline::itemAt(const QPoint &global) const
{
    const int count = int(model.items().size());
    if (count == 0)
        return std::nullopt;
    const int y = mapFromGlobal(global).y();
    // The first row whose bottom lies below the point.
    const auto below = std::upper_bound(tops.begin() + 1, tops.end(), y);
    const int i = int(below - tops.begin()) - 1;
    if (i < 0 || size_t(i) >= built.size() || built[size_t(i)].ghost)
        return count - 1;
    return std::min(built[size_t(i)].index, count - 1);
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
    const auto indexOf = [this, &row] { return builtIndex(&row).value_or(built.size()); };
    if (!byRow.count(&row)) {
        // A row far from what is shown gets its field there; the focus
        // then scrolls the view to it.
        const size_t i = indexOf();
        if (i >= built.size())
            return;
        makeField(built[i]);
        const auto made = byRow.find(&row);
        const size_t now = indexOf();
        if (made == byRow.end() || now >= built.size())
            return;
        tops = topsAt(innerWidth(width()));
        made->second->setGeometry(rowRect(now));
        made->second->setFocus(Qt::OtherFocusReason);
        place();
        return;
    }
    byRow[&row]->setFocus(Qt::OtherFocusReason);
}

void Outline::focusMoved()
{
    placeGrip();
}

void Outline::focusRows()
{
    setFocusPolicy(Qt::StrongFocus);
    rowsWanted = true;
    setFocus(Qt::OtherFocusReason);
    rowsWanted = false;
}

void Outline::focusAfterFrame(std::function<void()> work)
{
    // Keys that come before the frame (typed while the window was busy)
    // must find the focus where this work puts it: they run it first.
    if (!focusWaiting)
        qApp->installEventFilter(this);
    focusWaiting = true;
    afterFrame(std::move(work));
}

void Outline::afterFrame(std::function<void()> work)
{
    pending.push_back(std::move(work));
    // A one-pixel update brings a paint of this widget, after which the work runs.
    update(QRect(0, 0, 1, 1));
    if (!fallback.isActive())
        fallback.start();
}

void Outline::nextPart(std::function<void()> work)
{
    parts.push_back(std::move(work));
    if (partWaiting)
        return;
    partWaiting = true;
    if (!partTimer)
        partTimer = clock.timer([this] {
            const qint64 now = clock.nowMs();
            if (now - partDueMs > partLateMs && partPutOff < partPutOffMost) {
                ++partPutOff;
                partDueMs = now + partRetryMs;
                partTimer->start(partRetryMs);
                return;
            }
            partPutOff = 0;
            partWaiting = false;
            std::vector<std::function<void()>> due;
            due.swap(parts);
            for (auto &w : due)
                w();
        });
    afterFrame([this] {
        partDueMs = clock.nowMs() + theme::frameMs;
        partTimer->start(theme::frameMs);
    });
}

void Outline::paintEvent(QPaintEvent *e)
{
    // Rows without fields came into view faster than their fields were made
    // (a jump of the scroll bar): they are made after this frame.
    if (longDay() && !placeQueued && !placing) {
        const auto first = std::upper_bound(tops.begin(), tops.end() - 1, e->rect().top());
        for (size_t i = size_t(std::max<ptrdiff_t>(0, first - tops.begin() - 1));
             i < built.size() && tops[i] <= e->rect().bottom(); ++i)
            if (!byRow.count(built[i].row)) {
                placeQueued = true;
                QMetaObject::invokeMethod(this, [this] {
                    placeQueued = false;
                    place();
                }, Qt::QueuedConnection);
                break;
            }
    }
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
    const bool movedFocus = std::exchange(focusWaiting, false);
    for (auto &w : work)
        w();
    if (movedFocus && !focusWaiting)
        qApp->removeEventFilter(this);
}

bool Outline::inputBeforeFrame(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        break;
    default:
        return false;
    }
    if (!focusWaiting || redirecting || !window())
        return false;
    QWidget *to = qobject_cast<QWidget *>(watched);
    const bool ours = to ? to->window() == window() : watched == static_cast<QObject *>(window()->windowHandle());
    if (!ours)
        return false;
    flush();
    // A widget was chosen before the work moved the focus: the event goes
    // where the focus is now. The window's own event finds it by itself.
    QWidget *focus = QApplication::focusWidget();
    if (!to || to == focus || !focus || focus->window() != window())
        return false;
    redirecting = true;
    QCoreApplication::sendEvent(focus, e);
    redirecting = false;
    return true;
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
    // Tab comes to write: the caret goes to the first row, Shift+Tab to the
    // row that adds one at the end (on an empty day both are that row).
    const bool byTab = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    if (byTab && !rowsWanted) {
        const QList<Item> &items = model.items();
        const bool first = e->reason() == Qt::TabFocusReason && !items.isEmpty();
        model.focus(first ? items.front().id : OutlineRow::ghostId, first ? std::optional<int>(0) : std::nullopt);
        return;
    }
    model.rowsFocusChanged(true);
}

void Outline::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    setFocusPolicy(Qt::TabFocus);
    model.rowsFocusChanged(false);
}

void Outline::leaveRows(bool next)
{
    // Out of the rows, past the outline's own stop, which would lead straight back in.
    setFocusPolicy(Qt::NoFocus);
    focusNextPrevChild(next);
    setFocusPolicy(Qt::TabFocus);
}

void Outline::resizeEvent(QResizeEvent *)
{
    // A window that turns compact or back restyles every row.
    if (compact(this) != builtCompact)
        rebuild();
    else
        place();
}

void Outline::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A long day's rows get their fields as the view holding the outline scrolls to them.
    QScrollBar *bar = nullptr;
    for (QWidget *p = parentWidget(); p && !bar; p = p->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(p))
            bar = scroll->verticalScrollBar();
    if (bar != scrollBar) {
        if (scrollBar)
            disconnect(scrollBar, nullptr, this, nullptr);
        scrollBar = bar;
        if (bar)
            connect(bar, &QScrollBar::valueChanged, this, [this] {
                if (longDay())
                    place();
            });
    }
    rebuild();
}

QList<double> Outline::rowHeights() const
{
    // Rows not built yet have none.
    QList<double> out(model.items().size(), 0.0);
    for (size_t i = 0; i + 1 < tops.size(); ++i)
        if (!built[i].ghost && built[i].index < out.size())
            out[built[i].index] = tops[i + 1] - tops[i];
    return out;
}

void Outline::placeGrip()
{
    const auto block = model.gripMove().gripBlock();
    std::optional<std::pair<QRect, QRect>> rows;
    if (block && !model.gestures().selectingRows() && !model.gestures().swipeRow() && gutterWidth > 0 &&
        size_t(block->second) < built.size() && !built[size_t(block->second)].ghost)
        rows = std::make_pair(rowRect(size_t(block->first)), rowRect(size_t(block->second)));
    if (!rows || rows->first.isEmpty() || rows->second.isEmpty()) {
        handle->hide();
        gripWasShown = false;
        return;
    }
    const double g = handle->iconSize();
    const double w = std::max(gutterWidth, g);
    const double h = 1.6 * g;
    const double top = rows->first.top();
    const double bottom = rows->second.bottom() + 1;
    handle->setGeometry(QRectF(gutterWidth / 2 - w / 2, (top + bottom - h) / 2, w, h).toRect());
    // A press on the grip is no press outside the row being edited: the
    // focus a click gives lands where the focus already is.
    RowField *first = fieldOf(model.items()[block->first].id);
    handle->setFocusProxy(model.selection().range() || !first ? static_cast<QWidget *>(this) : first);
    if (!gripWasShown)
        handle->appear();
    gripWasShown = true;
    handle->show();
    handle->raise();
}

bool Outline::showMenu(int first, int last)
{
    const QList<Item> &list = model.items();
    if (first < 0 || last >= list.size() || size_t(last) >= built.size() || !window())
        return false;
    const QRect a = rowRect(size_t(first));
    const QRect b = rowRect(size_t(last));
    if (a.isEmpty() || b.isEmpty())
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
    rowMenu->anchor(mapToGlobal(QPoint(a.center().x(), a.top())), mapToGlobal(QPoint(b.center().x(), b.bottom() + 1)));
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
    if (inputBeforeFrame(watched, e))
        return true;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched != this && qobject_cast<QWidget *>(watched) && static_cast<QWidget *>(watched)->parentWidget() == this)
            pointer->mouse(static_cast<QMouseEvent *>(e));
        break;
    case QEvent::KeyPress: {
        // Tab indents a row; with Ctrl it leaves the rows, as in every multi-line field.
        auto *k = static_cast<QKeyEvent *>(e);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if (tab && (k->modifiers() & Qt::ControlModifier) && watched != this) {
            leaveRows(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace ovrin
