#include "planner/week/week_note.h"

#include "journal/store/store.h"
#include "kit/motion/still_layer.h"
#include "kit/reveal.h"
#include "kit/text/note_field.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "kit/vertical_scroll.h"
#include "l10n/l10n.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTransform>
#include <cmath>

namespace ovrin {

namespace {
// Room for the turn and the soft shadow below.
const QMarginsF bleed(8, WeekNoteView::topRoom, 8, 24);
const QMarginsF padding(22, 20, 22, 20);
constexpr double turn = 0.02094393333333333;
const QColor noteFill = palette::paleYellow;
const QColor shadow = palette::withAlpha(palette::ink, 0x1F);
constexpr int minLines = 4;
// After the page's motion (350 ms at most), so that drawing the layer delays no frame.
constexpr int layerIdleMs = 500;

TextStyle titleStyle() { return t(18, 800); }
TextStyle fieldStyle() { return t(15); }
double lineHeight() { return fieldStyle().size * 1.6; }

QPainterPath noteShape(const QRectF &r)
{
    // Radius 6 at the top left, 24 elsewhere.
    constexpr double a = 6, b = 24;
    QPainterPath path;
    path.moveTo(r.left() + a, r.top());
    path.lineTo(r.right() - b, r.top());
    path.arcTo(QRectF(r.right() - 2 * b, r.top(), 2 * b, 2 * b), 90, -90);
    path.lineTo(r.right(), r.bottom() - b);
    path.arcTo(QRectF(r.right() - 2 * b, r.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(r.left() + b, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(r.left(), r.top() + a);
    path.arcTo(QRectF(r.left(), r.top(), 2 * a, 2 * a), 180, -90);
    path.closeSubpath();
    return path;
}

// The turned note with its soft shadow, in a widget of `size`.
void paintShapes(QPainter &p, const QSizeF &size, const QRectF &shown = {})
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(QPointF(), size).marginsRemoved(bleed);
    // A turn about the centre moves the ends of a tall note sideways by half
    // its height times the angle: past this height the note turns less, so
    // that its ends stay under its text.
    constexpr double fullTurnHeight = 400;
    const double angle = turn * std::min(1.0, fullTurnHeight / std::max(1.0, card.height()));
    QTransform turned;
    turned.translate(card.center().x(), card.center().y());
    turned.rotate(angle * 180 / M_PI);
    turned.translate(-card.center().x(), -card.center().y());
    // Filling a shape costs its whole height, whatever is shown: a note grown
    // with a very long text is cut to the part being painted first.
    constexpr double tallNote = 4000;
    QPainterPath cut;
    if (shown.isValid() && card.height() > tallNote)
        cut.addRect(shown.adjusted(-32, -32, 32, 32));
    const auto fill = [&](const QPainterPath &shape) {
        const QPainterPath placed = turned.map(shape);
        p.drawPath(cut.isEmpty() ? placed : placed.intersected(cut));
    };
    // A soft shadow 6 down: a few widening, fading copies of the shape.
    p.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(shadow.alphaF() / 6);
        p.setBrush(c);
        fill(noteShape(card.translated(0, 6).adjusted(-i * 1.5, -i * 1.5 + 3, i * 1.5, i * 1.5)));
    }
    p.setBrush(noteFill);
    fill(noteShape(card));
}

// The area of every note's shapes painted, in logical pixels.
qint64 shapesPainted = 0;

// Into the layer, whose image is the widget's size at the window's pixel ratio.
void paintShapesInLayer(QPainter &p)
{
    const QPaintDevice *image = p.device();
    const QSizeF size = QSizeF(image->width(), image->height()) / image->devicePixelRatioF();
    shapesPainted += qint64(size.width() * size.height());
    paintShapes(p, size);
}

// The shapes depend on the size alone, and the page beneath them is plain.
StillLayer &sharedLayer()
{
    static StillLayer layer;
    return layer;
}
constexpr quint64 layerKey = 1;
} // namespace

WeekNoteView::WeekNoteView(Store &store, const WeekId &id, QWidget *parent)
    : QWidget(parent), note(store, id), title(new TextLabel({}, titleStyle(), this)), editor(new NoteField(this, store.clock()))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    NoteField::Look look;
    look.font = fieldStyle().font();
    look.lineHeight = lineHeight();
    look.text = palette::ink;
    look.placeholder = palette::withAlpha(palette::ink, 0x66);
    look.selection = palette::lavender;
    look.selectedText = palette::ink;
    look.inactiveSelection = palette::mist;
    look.caret = palette::ink;
    look.caretWidth = 2;
    editor->setLook(look);
    editor->installEventFilter(this);

    showText(note.text());

    editor->onTextChanged = [this] {
        measured.textChanged();
        fit();
        edited();
    };
    editor->onCaretMoved = [this] { revealCaret(); };
    editor->onContentHeightChanged = [this] {
        measured.textChanged();
        fit();
    };
    retext();
    layerLater.setSingleShot(true);
    layerLater.setInterval(layerIdleMs);
    connect(&layerLater, &QTimer::timeout, this, [this] { keepLayer(); });
}

qint64 WeekNoteView::shapeArea()
{
    return shapesPainted;
}

bool WeekNoteView::wholeInView() const
{
    return isVisible() && visibleRegion().boundingRect() == rect();
}

void WeekNoteView::keepLayer()
{
    // A note that reaches out of view would draw its layer where nobody looks,
    // a long one at many times the window's pixels, and a step lands on a note
    // that shows only a part of it anyway.
    if (!wholeInView()) {
        layerLater.stop();
        return;
    }
    sharedLayer().frame(*this, true, layerKey, paintShapesInLayer);
}

void WeekNoteView::watchScrolling()
{
    // The page's view moves the note within the window without moving it
    // within its parent: its copy of what lay beneath is of another place now.
    QScrollArea *page = scrollerOf(this);
    QScrollBar *bar = page ? page->verticalScrollBar() : nullptr;
    if (bar == scrollBar)
        return;
    if (scrollBar)
        disconnect(scrollBar, nullptr, this, nullptr);
    scrollBar = bar;
    if (bar)
        connect(bar, &QScrollBar::valueChanged, this, [this] { setAttribute(Qt::WA_OpaquePaintEvent, false); });
}

void WeekNoteView::retext()
{
    title->setText(l10n().weekNotesTitle());
    editor->setAccessibleName(l10n().weekNotesTitle());
    editor->setPlaceholderText(l10n().weekNotesHint());
}

void WeekNoteView::edited()
{
    if (setting)
        return;
    if (const auto merged = note.edited(editor->committedText(), preedit, editor->caret()))
        follow(*merged);
}

void WeekNoteView::revealCaret()
{
    // The field never scrolls itself: it grows, and the page has to follow.
    if (!editor->hasFocus() || setting)
        return;
    constexpr int margin = 20;
    const QRect caret = editor->cursorRect();
    revealInScroll(editor, caret.center(), margin, margin + caret.height() / 2);
}

void WeekNoteView::refresh()
{
    if (const auto newer = note.refreshed(editor->committedText(), preedit, editor->caret()))
        follow(*newer);
}

void WeekNoteView::follow(const WeekNote::Shown &shown)
{
    setting = true;
    editor->followText(shown.text, shown.changes);
    setting = false;
}

void WeekNoteView::showText(const QString &text)
{
    setting = true;
    editor->setPlainText(text);
    setting = false;
}

bool WeekNoteView::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == editor && FieldEditing::splitCommit(editor, e))
        return true;
    if (watched == editor && e->type() == QEvent::InputMethod)
        preedit = !static_cast<QInputMethodEvent *>(e)->preeditString().isEmpty();
    return QWidget::eventFilter(watched, e);
}

int WeekNoteView::fieldHeight(int width) const
{
    if (const auto known = measured.find(width))
        return int(*known);
    const double inner = width - bleed.left() - bleed.right() - padding.left() - padding.right();
    const int h = int(std::ceil(std::max(minLines * lineHeight(), editor->contentHeight(std::max(1.0, inner)))));
    measured.keep(width, h);
    return h;
}

int WeekNoteView::layouts() const
{
    return editor->layouts();
}

int WeekNoteView::heightForWidth(int width) const
{
    return int(std::ceil(bleed.top() + padding.top() + titleStyle().lineHeight() + 8 + fieldHeight(width) +
                         padding.bottom() + bleed.bottom()));
}

QSize WeekNoteView::sizeHint() const
{
    return QSize(340, heightForWidth(340));
}

void WeekNoteView::fit()
{
    const QRectF in = QRectF(rect()).marginsRemoved(bleed).marginsRemoved(padding);
    title->setGeometry(QRectF(in.left(), in.top(), in.width(), titleStyle().lineHeight()).toAlignedRect());
    const int fh = fieldHeight(width());
    editor->setGeometry(QRect(int(in.left()), int(std::round(in.top() + titleStyle().lineHeight() + 8)),
                              int(in.width()), fh));
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void WeekNoteView::resizeEvent(QResizeEvent *)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    fit();
}

void WeekNoteView::paintEvent(QPaintEvent *e)
{
    watchScrolling();
    QPainter p(this);
    if (sharedLayer().copy(p, *this, true, layerKey) == StillLayer::Part::moving) {
        // The copy covers all beneath it until the note moves or grows.
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        return;
    }
    // Painted live: the layer is not current here (yet, or any more).
    const QRect painted = e->rect();
    shapesPainted += qint64(painted.width()) * painted.height();
    paintShapes(p, size(), QRectF(painted));
    if (wholeInView())
        layerLater.start();
}

void WeekNoteView::moveEvent(QMoveEvent *)
{
    // Elsewhere in the window, what lies beneath may differ: no copy until drawn again.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WeekNoteView::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        retext();
}

} // namespace ovrin
