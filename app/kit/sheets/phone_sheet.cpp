/*
 * Shows a modal sheet over a whole window and hands back its outcome as a future. showPhoneSheet
 * creates the sheet, takes its future, then builds it, which puts the content in a FoldFloat up to
 * maxSheetWidth wide and starts the rise motion. Each tick of rise calls place() to slide the
 * content up and fades in the barrier in paintEvent. close() fulfils the shared promise once,
 * returns focus to the widget that had it at construction, then hides the sheet and deletes it
 * later.
 */
#include "kit/sheets/phone_sheet.h"

#include "kit/control_keys.h"
#include "kit/controls/clickable.h"
#include "kit/fold.h"
#include "kit/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>

namespace ovrin {

struct PhoneSheet::State
{
    QPromise<QVariant> promise;
    bool done = false;
};

namespace {
constexpr double maxSheetWidth = 480;
const QColor barrier = palette::withAlpha(palette::ink, 0x66);
} // namespace

PhoneSheet::PhoneSheet(QWidget *window)
    : QWidget(window), state(std::make_shared<State>()), opener(Clickable::focused())
{
    // The promise is started here so its future reports as running from the moment showPhoneSheet
    // returns it.
    state->promise.start();
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    rise.setOnTick([this] { place(); });
}

void PhoneSheet::build(QWidget *child)
{
    floating = new FoldFloat(maxSheetWidth, 0, false, child, this);
    setGeometry(parentWidget()->rect());
    floating->setGeometry(rect());
    raise();
    show();
    setFocus();
    rise.start(theme::sheetRiseMs, QEasingCurve(QEasingCurve::OutCubic));
    place();
}

QFuture<QVariant> PhoneSheet::result() const { return state->promise.future(); }

QWidget *PhoneSheet::content() const { return floating ? floating->child() : nullptr; }

void PhoneSheet::place()
{
    if (!floating)
        return;
    const double contentH = floating->childRect().height();
    // Rising: the sheet starts below the window's edge.
    const double shift = (1 - rise.value()) * contentH;
    // For example, with content 300 high, rise at 0 shifts it down 300, and rise at 0.5 shifts it
    // down 150.
    floating->setGeometry(QRectF(0, shift, width(), height()).toRect());
    update();
}

void PhoneSheet::close(const QVariant &value)
{
    if (closing)
        return;
    closing = true;
    // The done flag keeps a second result from ever being added to the finished promise.
    if (!state->done) {
        state->done = true;
        state->promise.addResult(value);
        state->promise.finish();
    }
    // Back before the sheet goes, so that its going hands the focus to nothing that follows.
    QWidget *focus = QApplication::focusWidget();
    // When the opener cannot take focus back, focus is cleared so it does not stay inside a widget
    // about to be deleted.
    if (focus && (focus == this || isAncestorOf(focus)) && !opener.restore())
        focus->clearFocus();
    hide();
    deleteLater();
}

bool PhoneSheet::focusNextPrevChild(bool next)
{
    return cycleFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
}

void PhoneSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor c = barrier;
    // The barrier fades in at the same pace as the sheet rises.
    c.setAlphaF(c.alphaF() * float(rise.value()));
    p.fillRect(rect(), c);
}

void PhoneSheet::mousePressEvent(QMouseEvent *e)
{
    // Presses on the sheet's content never reach here; this is the barrier.
    if (floating && floating->childRect().translated(floating->pos()).contains(e->position()))
        return;
    close();
}

void PhoneSheet::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

void PhoneSheet::resizeEvent(QResizeEvent *) { place(); }

bool PhoneSheet::eventFilter(QObject *watched, QEvent *e)
{
    // Keeps the sheet covering the whole window while the window is resized.
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

QFuture<QVariant> showPhoneSheet(QWidget *context, std::function<QWidget *(PhoneSheet &)> builder)
{
    QWidget *window = context->window();
    auto *sheet = new PhoneSheet(window);
    QFuture<QVariant> future = sheet->result();
    // With no builder, the FoldFloat is given a null child.
    sheet->build(builder ? builder(*sheet) : nullptr);
    return future;
}

} // namespace ovrin
