#include "kit/sheets/note_sheet.h"

#include "core/clock.h"
#include "kit/control_keys.h"
#include "kit/controls/clickable.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/note_area.h"
#include "kit/theme.h"
#include "kit/vertical_scroll.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

namespace ovrin {

namespace {

// What the card and backdrop leave bare lies this far inside the cover, so
// that at a fractional scale no rounding of the two edges shows the page.
constexpr int bareInset = 1;

class SheetCardCover : public QWidget
{
public:
    explicit SheetCardCover(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("sheetCardCover"));
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The card's face, which neither the sheet nor the card paints here.
        QPainter p(this);
        p.fillRect(e->rect(), palette::ink);
    }
};

// Calls `onInput` at a key, a press or a wheel into `within`, before it is
// handled, so that what it changes is painted as it is.
class SheetInputWatch : public QObject
{
public:
    SheetInputWatch(QWidget *w, std::function<void()> f, QObject *parent)
        : QObject(parent), within(w), onInput(std::move(f))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Drop:
            if (auto *w = qobject_cast<QWidget *>(watched); w && within && (w == within || within->isAncestorOf(w)))
                onInput();
            break;
        default: break;
        }
        return false;
    }

private:
    QPointer<QWidget> within;
    std::function<void()> onInput;
};

// Stands over the sheet's content while the keys grow in, drawing the card
// from its pictures: the content below keeps the focus and takes the clicks.
class SheetGrowthPicture : public QWidget
{
public:
    SheetGrowthPicture(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), paintFn(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("sheetGrowthPicture"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintFn(p);
    }

private:
    std::function<void(QPainter &)> paintFn;
};

} // namespace

double Spring::at(double s) const
{
    const double w0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * w0 * s) * (std::cos(wd * s) + zeta * w0 / wd * std::sin(wd * s));
    }
    return 1 - std::exp(-w0 * s) * (1 + w0 * s);
}

bool Spring::settled(double s) const
{
    const double dt = 0.001;
    return std::abs(at(s) - 1) < 0.001 && std::abs(at(s + dt) - at(s)) / dt < 0.01;
}

NoteSheet::NoteSheet(QWidget *window, QuickBox *b, bool isCentred, std::function<void()> closeFn)
    : QWidget(window), box(b), centred(isCentred), onClose(std::move(closeFn)), motion([this] { tick(); }),
      opener(Clickable::focused())
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("Note"));
    setGeometry(window->rect());
    window->installEventFilter(this);

    // The content scrolls when taller than the window allows; the box gives
    // up lines of its note first, so this is for the smallest windows only.
    inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(box);
    auto *scroll = new VerticalScroll(inner);
    // A bar would cut the turned card's edge straight.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setParent(this);
    content = scroll;
    inner->installEventFilter(this);
    connect(&noteEnlargedNotifier(), &Notifier::changed, this, [this] { place(); });
    if (TextNote *note = box->note()) {
        QPointer<NoteSheet> self(this);
        note->setOnKeysFrame([self] {
            if (self)
                self->keysFrame();
        });
    }
    cover = new SheetCardCover(window);
    cover->hide();
    place();
    content->hide();
    QWidget::show();
    raise();
    cover->stackUnder(this);
    // After the first frame: the spring, and the focus unless something holds it.
    QPointer<NoteSheet> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !self->window()->isAncestorOf(focus))
            self->setFocus(Qt::OtherFocusReason);
        if (reducedMotion()) {
            self->settle();
            return;
        }
        self->snapshot();
        self->startMs = AnimationDriver::instance().clock().nowMs();
        self->motion.start(INT_MAX);
    });
}

NoteSheet::~NoteSheet()
{
    if (box && box->note())
        box->note()->setOnKeysFrame({});
    delete cover;
}

double NoteSheet::sheetWidth() const
{
    return centred ? std::min(680.0, width() - 64.0) : std::min(480.0, width() - 24.0);
}

double NoteSheet::room() const { return centred ? height() - 64.0 : height() - 40.0 - 12; }

QRectF NoteSheet::sheetRect() const
{
    const QRectF area = QRectF(rect());
    const double w = sheetWidth();
    const double h = std::min<double>(box ? box->heightForWidth(int(w)) : 0, room());
    if (centred)
        return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    return QRectF((area.width() - w) / 2, area.height() - 12 - h, w, h);
}

void NoteSheet::place()
{
    if (box)
        box->fitHeight(int(sheetWidth()), int(room()));
    content->setGeometry(sheetRect().toRect());
    // A large editor opened from a compact window stands alone.
    const bool hidden = noteEnlarged() && !centred;
    if (box)
        box->setVisible(!hidden);
    // The content repaints itself where it moved; the backdrop lies behind
    // the whole window and is painted again only for the picture in motion.
    if (!picture.isNull())
        update();
    placeCover();
}

namespace {

// `r` less a pixel all round its edge.
QRegion sheetInset(const QRegion &r)
{
    return r & r.translated(bareInset, 0) & r.translated(-bareInset, 0) & r.translated(0, bareInset) &
           r.translated(0, -bareInset);
}

} // namespace

void NoteSheet::placeCover()
{
    if (!cover)
        return;
    QRegion face;
    if (box && isVisible() && content->isVisible() && box->isVisible())
        face = box->solidFace().translated(box->mapTo(this, QPoint())) & content->geometry();
    // The card and the backdrop leave the covered part to the cover, which
    // paints it in the card's colour: a frame fills it once, not three times.
    const QRegion was = covered;
    covered = face;
    if (face.isEmpty()) {
        if (box)
            box->setBareFace({});
        cover->hide();
    } else {
        box->setBareFace(sheetInset(face).translated(-box->mapTo(this, QPoint())));
        const QRect bounds = face.boundingRect();
        cover->setGeometry(bounds.translated(pos()));
        cover->setMask(face.translated(-bounds.topLeft()));
        cover->show();
    }
    if (was != face)
        update(was + face);
}

void NoteSheet::keysFrame()
{
    TextNote *note = box ? box->note() : nullptr;
    QWidget *keys = note ? note->keysRow() : nullptr;
    // A card held to the room gives up lines of its note as the keys grow:
    // the field is capped before the layouts run, so that they place
    // everything once, where it ends up in this frame.
    if (note) {
        if (box)
            box->fitHeight(int(sheetWidth()), int(room()));
        for (QWidget *w = note->area(); w && w != this; w = w->parentWidget())
            QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    }
    if (growth) {
        // The picture stands only while the card above and below the keys
        // is as it was taken: the keys alone grew.
        const QRect now = content->geometry();
        const bool holds = note->keysGrowing() && box->isVisible() &&
                           keys->mapTo(content, QPoint()) == growth->keysAt && now.width() == growth->size.width() &&
                           now.height() == growth->size.height() + keys->height() - growth->keysShown;
        // Once the keys stand whole, the card is live again, painted once.
        if (!holds || keys->height() >= keys->sizeHint().height()) {
            endGrowth();
            return;
        }
        growth->shown->setGeometry(now);
        return;
    }
    // Once a key or a click has made the card live, it stays live until the
    // keys stand: a new picture for each key typed costs more than it saves.
    if (note && !note->keysGrowing())
        growthSpent = false;
    if (!note || !note->keysGrowing() || growthSpent || closing || opening || !picture.isNull() ||
        !content->isVisible() || !box->isVisible() || keys->height() >= keys->sizeHint().height())
        return;
    // A card as tall as the room stands still: its note gives up lines as
    // the keys grow, and only what changes is painted.
    if (content->height() + keys->sizeHint().height() - keys->height() > room())
        return;
    Growth g;
    g.keysAt = keys->mapTo(content, QPoint());
    g.keysShown = keys->height();
    g.size = content->size();
    const qreal dpr = devicePixelRatioF();
    const auto blank = [dpr](QSize size) {
        QImage image((QSizeF(size) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        return image;
    };
    // The whole card: nothing stands under it while it moves.
    box->setBareFace({});
    const QSize pixels = (QSizeF(g.size) * dpr).toSize();
    if (!pixels.isEmpty() && spare.size() == pixels && spare.devicePixelRatio() == dpr) {
        g.card = std::move(spare);
        g.card.fill(Qt::transparent);
    } else {
        g.card = blank(g.size);
    }
    spare = QImage();
    content->render(&g.card, QPoint(), QRegion(), QWidget::DrawChildren);
    // The face alone across the keys' first row, to stand behind them.
    g.band = blank(QSize(g.size.width(), 1));
    const QPoint boxAt = box->mapTo(content, QPoint());
    const int rowInBox = g.keysAt.y() - boxAt.y();
    box->render(&g.band, QPoint(boxAt.x(), 0), QRegion(0, rowInBox, box->width(), 1), QWidget::RenderFlags());
    // The keys keep their place and size as their row grows: more of them
    // shows, from the top. What the row holds is drawn at its full height.
    const int full = keys->sizeHint().height();
    const int top = keys->layout() ? keys->layout()->contentsMargins().top() : 0;
    g.keys = blank(QSize(keys->width(), full));
    for (QWidget *child : keys->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(keys))
            continue;
        const QRect was = child->geometry();
        const int h = child->hasHeightForWidth() ? child->heightForWidth(was.width()) : child->sizeHint().height();
        child->setGeometry(QRect(was.x(), top, was.width(), h));
        child->render(&g.keys, child->pos(), QRegion(), QWidget::DrawChildren);
        child->setGeometry(was);
    }
    g.watch = new SheetInputWatch(content, [this] { endGrowth(); }, this);
    QApplication::instance()->installEventFilter(g.watch);
    g.shown = new SheetGrowthPicture(this, [this](QPainter &p) { paintGrowth(p); });
    g.shown->setGeometry(content->geometry());
    growth = std::move(g);
    // The content paints nothing meanwhile; what it would paint under the
    // picture is painted over.
    content->setUpdatesEnabled(false);
    growth->shown->show();
    growth->shown->raise();
    placeCover();
}

void NoteSheet::endGrowth()
{
    if (!growth)
        return;
    growthSpent = true;
    QApplication::instance()->removeEventFilter(growth->watch);
    growth->watch->deleteLater();
    growth->shown->hide();
    growth->shown->deleteLater();
    spare = std::move(growth->card);
    growth.reset();
    // Paints the card as it is now.
    content->setUpdatesEnabled(true);
    placeCover();
}

void NoteSheet::paintGrowth(QPainter &p)
{
    const Growth &g = *growth;
    QWidget *keys = box->note()->keysRow();
    const int shown = std::min(keys->height(), int(g.keys.height() / g.keys.devicePixelRatio()));
    const qreal dpr = g.card.devicePixelRatio();
    const QPoint at;
    const int w = g.size.width();
    const auto part = [&](const QImage &image, int fromY, int toY, int height, int left, int width) {
        if (height <= 0)
            return;
        p.drawImage(QRectF(at.x() + left, at.y() + toY, width, height), image,
                    QRectF(0, fromY * dpr, width * dpr, height * dpr));
    };
    // Above the keys; the card's face behind them, a row of it drawn as tall
    // as they stand; the keys; below them.
    part(g.card, 0, 0, g.keysAt.y(), 0, w);
    if (shown > 0)
        p.drawImage(QRectF(at.x(), at.y() + g.keysAt.y(), w, shown), g.band, QRectF(0, 0, w * dpr, 1));
    p.drawImage(QRectF(at.x() + g.keysAt.x(), at.y() + g.keysAt.y(), g.keys.width() / dpr, shown), g.keys,
                QRectF(0, 0, g.keys.width(), shown * dpr));
    const int below = g.keysAt.y() + g.keysShown;
    part(g.card, below, g.keysAt.y() + shown, g.size.height() - below, 0, w);
}

void NoteSheet::snapshot()
{
    endGrowth();
    // The picture holds the whole card: nothing stands under it in motion.
    if (box)
        box->setBareFace({});
    const qreal dpr = devicePixelRatioF();
    // An empty content still leaves a picture, of nothing: the motion runs as ever.
    const QSize pixels = (QSizeF(content->size()) * dpr).toSize();
    picture = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    if (!pixels.isEmpty())
        content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    content->hide();
    placeCover();
}

void NoteSheet::settle()
{
    motion.finish();
    v = 1;
    opening = false;
    // Kept for the card's picture as a draft's keys grow in: a new one's
    // memory is a megabyte of pages the system hands over one by one.
    spare = std::move(picture);
    picture = QImage();
    content->show();
    placeCover();
    update();
}

void NoteSheet::tick()
{
    if (!motion.isRunning())
        return;
    const double s = double(AnimationDriver::instance().clock().nowMs() - startMs) / 1000;
    if (closing) {
        // Ease-in cubic to 0 over 220 ms.
        const double p = std::clamp(s / 0.22, 0.0, 1.0);
        v = closingFrom * (1 - p * p * p);
        update();
        if (p >= 1) {
            motion.finish();
            if (onClose)
                onClose();
        }
        return;
    }
    v = Spring{}.at(s);
    update();
    if (Spring{}.settled(s))
        settle();
}

void NoteSheet::close()
{
    if (closing)
        return;
    closing = true;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)) && !opener.restore())
        focus->clearFocus();
    if (reducedMotion()) {
        v = 0;
        motion.finish();
        if (onClose)
            onClose();
        return;
    }
    closingFrom = v;
    if (content->isVisible())
        snapshot();
    startMs = AnimationDriver::instance().clock().nowMs();
    motion.start(INT_MAX);
}

void NoteSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor backdrop = palette::ink;
    backdrop.setAlphaF(float(0.35 * std::clamp(v, 0.0, 1.0)));
    if (cover && cover->isVisible())
        p.setClipRegion(QRegion(rect()) - sheetInset(covered));
    p.fillRect(rect(), backdrop);
    p.setClipping(false);
    if (picture.isNull())
        return;
    const QRectF r = sheetRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (centred) {
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        const double s = 0.94 + 0.06 * v;
        p.translate(r.center());
        p.scale(s, s);
        p.translate(-r.center());
    } else {
        p.translate(0, 1.15 * (1 - v) * r.height());
        p.translate(r.center());
        p.rotate(-0.04 * (1 - v) * 180 / 3.14159265358979);
        p.translate(-r.center());
    }
    p.drawImage(r.topLeft(), picture);
}

void NoteSheet::resizeEvent(QResizeEvent *) { place(); }

void NoteSheet::showEvent(QShowEvent *) { placeCover(); }

void NoteSheet::hideEvent(QHideEvent *) { placeCover(); }

void NoteSheet::keyPressEvent(QKeyEvent *e)
{
    // Only an Escape nobody inside took closes the sheet.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (passControlKey(e, keysTo))
        return;
    QWidget::keyPressEvent(e);
}

bool NoteSheet::focusNextPrevChild(bool next)
{
    // Closing, the sheet lets the focus go where Qt sends it.
    if (!closing && cycleFocusWithin(this, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void NoteSheet::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    if (!content->geometry().contains(e->position().toPoint()))
        close();
}

bool NoteSheet::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == inner && e->type() == QEvent::LayoutRequest)
        // The box grew or shrank (a draft's keys, another tab, more lines).
        place();
    else if (watched == inner && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        placeCover();
    else if (e->type() == QEvent::MouseButtonPress && watched != parentWidget()) {
        // A tap on the content that no control takes lets go of the caret.
        if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            focus->clearFocus();
        setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, e);
}

QuickOverlay::QuickOverlay(QWidget *p, std::function<QuickBox *()> box, std::function<void()> closeFn, bool isCentred,
                           QWidget *parent)
    : QWidget(parent), page(p), makeBox(std::move(box)), onClose(std::move(closeFn)), centred(isCentred)
{
    page->setParent(this);
}

void QuickOverlay::resizeEvent(QResizeEvent *) { page->setGeometry(rect()); }

void QuickOverlay::open()
{
    if (sheet || !makeBox)
        return;
    QPointer<QuickOverlay> self(this);
    sheet = new NoteSheet(window(), makeBox(), centred, [self] {
        if (!self)
            return;
        if (self->onClose)
            self->onClose();
        else
            self->dismiss();
    });
    sheet->setKeysTo(this);
}

void QuickOverlay::dismiss()
{
    // Released after whatever event handler is closing it has returned.
    if (sheet) {
        // As close() does: hiding the field would hand the caret on to the
        // next field of whatever page is shown now (the week note).
        if (QWidget *focus = QApplication::focusWidget(); focus && sheet->isAncestorOf(focus))
            focus->clearFocus();
        sheet->hide();
        sheet->deleteLater();
    }
    sheet = nullptr;
}

} // namespace ovrin
