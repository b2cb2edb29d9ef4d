#include "kit/sheets/quick_box.h"

#include "core/clock.h"
#include "kit/controls/press.h"
#include "kit/fold.h"
#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/i18n.h"
#include "kit/text/idle_slices.h"
#include "kit/text/note_area.h"
#include "kit/text/text_paint.h"
#include "kit/vertical_scroll.h"
#include "kit/widget_size.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace ovrin {

namespace {

const QColor idle = palette::faded;
const QColor nightRow = palette::night;
const QColor nightHover = palette::inkSoft;
constexpr double pi = 3.14159265358979;
constexpr double boxTilt = -1;      // degrees
constexpr double tiltRoom = 6;      // the turned card's corners and drop stay inside
constexpr double boxCardRadius = 24;
constexpr QMarginsF boxPadding(20, 18, 20, 18);

TextStyle modeStyle(const QColor &c) { return t(14, 800, c).withSpacing(1.0); }

} // namespace

QuickMode::QuickMode(const QString &label, bool active, bool dot, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), text(label), isActive(active), hasDot(dot),
      color(active ? palette::yellow : idle, 160), underline(active ? 36 : 0, 220, cubicCurve(0.33, 1, 0.68, 1))
{
    setAttribute(Qt::WA_Hover);
    setKeepsOtherButtons(true);
    setAccessibleName(label);
    color.setOnTick([this] { update(); });
    underline.setOnTick([this] { update(); });
    setActive(active);
}

void QuickMode::setActive(bool on)
{
    isActive = on;
    color.set(targetColor());
    underline.set(on ? 36 : 0);
    // Only the other tab can be tapped.
    setCursor(on ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void QuickMode::setDot(bool on)
{
    if (on == hasDot)
        return;
    hasDot = on;
    updateGeometry();
    update();
}

QColor QuickMode::targetColor() const { return isActive ? palette::yellow : hovered() ? palette::lavender : idle; }

QSize QuickMode::sizeHint() const
{
    const QSizeF s = measureText(text, modeStyle(idle), 0, {Qt::AlignLeft, 1, false});
    return QSize(int(std::ceil(s.width() + (hasDot ? 11 : 0) + 2)), int(std::ceil(s.height() + 4 + 3 + 2)));
}

void QuickMode::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle style = modeStyle(color.value());
    const QSizeF s = measureText(text, style, 0, {Qt::AlignLeft, 1, false});
    paintText(p, QRectF(QPointF(0, 0), s), text, style, {Qt::AlignLeft, 1, false});
    if (hasDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::yellow);
        p.drawEllipse(QRectF(s.width() + 5, s.height() / 2 - 3, 6, 6));
    }
    const double w = underline.value();
    if (w > 0.5) {
        p.save();
        p.translate(0, s.height() + 4);
        p.rotate(-1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::yellow);
        p.drawRoundedRect(QRectF(0, 0, w, 3), 2, 2);
        p.restore();
    }
}

void QuickMode::activate()
{
    // Only the other tab can be tapped.
    if (!isActive)
        Clickable::activate();
}

QuickBox::QuickBox(QuickTab tab, bool dirty, std::function<void(QuickTab)> onTabFn, TextNote *note,
                   std::function<QWidget *()> copyFn, QWidget *parent)
    : QWidget(parent), current(tab), isDirty(dirty), onTab(std::move(onTabFn)), copy(std::move(copyFn)),
      noteView(note)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    column = new QVBoxLayout(this);
    column->setContentsMargins((boxPadding + QMarginsF(tiltRoom, tiltRoom, tiltRoom, tiltRoom)).toMargins());
    column->setSpacing(0);
    auto *tabs = new Wrap(18, 6);
    editMode = new QuickMode(l10n().noteTabEdit(), tab == QuickTab::text, dirty, [this] {
        if (onTab)
            onTab(QuickTab::text);
    });
    copyMode = new QuickMode(l10n().noteTabCopy(), tab == QuickTab::copy, false, [this] {
        if (onTab)
            onTab(QuickTab::copy);
    });
    tabs->addWidget(editMode);
    tabs->addWidget(copyMode);
    column->addWidget(tabs);
    column->addWidget(noteView);
    // The box is never taller than a screen: a longer note is laid out only
    // as far as that until the sheet gives the room it really has.
    int tallest = 0;
    for (const QScreen *screen : QGuiApplication::screens())
        tallest = std::max(tallest, screen->virtualGeometry().height());
    if (tallest > 0)
        noteView->area()->setMeasureLimit(tallest);
    current = tab == QuickTab::text ? QuickTab::copy : QuickTab::text;
    setTab(tab);
    setDirty(dirty);
}

void QuickBox::setTab(QuickTab tab)
{
    if (tab == current && (tab == QuickTab::text || copyContent))
        return;
    current = tab;
    editMode->setActive(tab == QuickTab::text);
    copyMode->setActive(tab == QuickTab::copy);
    delete copyContent;
    if (tab == QuickTab::copy && copy) {
        copyContent = copy();
        column->insertWidget(1, copyContent);
    }
    // The note stays built; hidden, it takes no space and holds no focus.
    if (tab == QuickTab::copy && noteView->isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    noteView->setVisible(tab == QuickTab::text);
    updateGeometry();
}

void QuickBox::setDirty(bool dirty)
{
    // Called on every key: the card behind the note is painted again only
    // when its drop changes colour.
    if (dirty == isDirty)
        return;
    isDirty = dirty;
    editMode->setDot(dirty);
    // Only the edges show the drop: the solid face, and all that stands on
    // it (a megabyte of note among it), looks the same in either colour.
    update(QRegion(rect()) - solidFace());
}

QSize QuickBox::sizeHint() const
{
    const int w = minimumWidth() == maximumWidth() ? minimumWidth() : 480;
    // The height at the width the box has: a long note is laid out anew for
    // every other width it is measured at.
    return QSize(w, heightForWidth(width() > 0 ? width() : w));
}

int QuickBox::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

void QuickBox::fitHeight(int width, int room)
{
    NoteArea *area = noteView->area();
    roomGiven = room;
    if (current != QuickTab::text) {
        area->setHeightCap(QWIDGETSIZE_MAX);
        return;
    }
    const QMargins m = column->contentsMargins();
    const int areaWidth = width - m.left() - m.right();
    // The field never stands taller than the room, so no more is measured.
    area->setMeasureLimit(std::max(room, area->minHeight()));
    const int taken = area->naturalHeight(areaWidth) - area->heightForWidth(areaWidth);
    const int excess = heightForWidth(width) + taken - room;
    area->setHeightCap(excess > 0 ? area->naturalHeight(areaWidth) - excess : QWIDGETSIZE_MAX);
}

QRectF QuickBox::card() const { return QRectF(rect()).adjusted(tiltRoom, tiltRoom, -tiltRoom, -tiltRoom - 6); }

QRegion QuickBox::solidFace() const
{
    // The largest upright rectangles about the card's centre whose corners,
    // turned back by the tilt, lie in the face short of its round corners
    // (at the sides, or at the top and bottom) and a margin for the edges'
    // antialiasing.
    const QRectF face = card();
    constexpr double margin = 2;
    const double s = std::abs(std::sin(boxTilt * pi / 180));
    const double c = std::cos(boxTilt * pi / 180);
    const double det = c * c - s * s;
    const QPointF m = face.center();
    const auto upright = [&](double x, double y) {
        const double halfW = (x * c - y * s) / det;
        const double halfH = (y * c - x * s) / det;
        if (halfW <= 0 || halfH <= 0)
            return QRect();
        const QPoint topLeft(int(std::ceil(m.x() - halfW)), int(std::ceil(m.y() - halfH)));
        const QPoint bottomRight(int(std::floor(m.x() + halfW)), int(std::floor(m.y() + halfH)));
        return QRect(topLeft, bottomRight - QPoint(1, 1));
    };
    const double halfW = face.width() / 2 - margin, halfH = face.height() / 2 - margin;
    return QRegion(upright(halfW - boxCardRadius, halfH)) + QRegion(upright(halfW, halfH - boxCardRadius));
}

void QuickBox::setBareFace(const QRegion &r)
{
    if (r == bare)
        return;
    bare = r;
    update();
}

namespace {

// The turned face and its drop, of a box of `size`, into `image` (the box's
// own painting space), where `clip` allows.
void drawFace(QImage &image, const QSize &size, bool dirty, const QRegion &clip)
{
    QPainter f(&image);
    if (!clip.isEmpty())
        f.setClipRegion(clip);
    f.setCompositionMode(QPainter::CompositionMode_Source);
    f.fillRect(QRect(QPoint(), size), Qt::transparent);
    f.setCompositionMode(QPainter::CompositionMode_SourceOver);
    f.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(QRect(QPoint(), size)).adjusted(tiltRoom, tiltRoom, -tiltRoom, -tiltRoom - 6);
    f.translate(card.center());
    f.rotate(boxTilt);
    f.translate(-card.center());
    InkBox b;
    b.fill = palette::ink;
    b.dropColor = dirty ? palette::yellow : palette::violet;
    b.border = palette::ink;
    b.radius = boxCardRadius;
    b.drop = 6;
    b.width = 0;
    b.paint(f, card);
}

} // namespace

void QuickBox::paintEvent(QPaintEvent *)
{
    // The card is turned; its content stays upright and live. Filling the
    // turned face costs the same however little of it a paint needs (as when
    // the note beneath gives up a line to a draft's keys): it is drawn once
    // for each size and colour, and copied. Its picture keeps room to grow
    // in, so that a card growing frame by frame draws into the same memory.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (faceSize != size() || face.devicePixelRatio() != dpr || faceDirty != isDirty) {
        const auto early = std::find_if(ahead.begin(), ahead.end(), [&](const Face &f) {
            return f.size == size() && f.dirty == isDirty && f.image.devicePixelRatio() == dpr;
        });
        if (early != ahead.end()) {
            // Drawn while the box was idle, for the first key of a draft.
            std::swap(face, early->image);
            ahead.erase(early);
            faceSize = size();
            faceDirty = isDirty;
        } else {
            // A new colour of the drop alone changes only the edges, where it shows.
            const bool edges = faceSize == size() && face.devicePixelRatio() == dpr;
            if (face.devicePixelRatio() != dpr || face.width() != pixels.width() || face.height() < pixels.height()) {
                face = QImage(pixels + QSize(0, int(std::ceil(faceRoom * dpr))), QImage::Format_ARGB32_Premultiplied);
                face.setDevicePixelRatio(dpr);
            }
            faceSize = size();
            faceDirty = isDirty;
            drawFace(face, size(), isDirty, edges ? QRegion(rect()) - solidFace() : QRegion());
            ++facesDrawn;
        }
    }
    QPainter p(this);
    if (!bare.isEmpty())
        p.setClipRegion(QRegion(rect()) - bare);
    p.drawImage(QRectF(rect()), face, QRectF(QPointF(0, 0), QSizeF(pixels)));
    if (!isDirty && noteView && aheadFor != size())
        IdleSlices::instance().request(this, [this] { drawFaceAhead(); });
}

void QuickBox::drawFaceAhead()
{
    if (isDirty || !isVisible() || !noteView)
        return;
    // A draft's first key turns the drop yellow, and its keys then grow the
    // box by their height: both faces are drawn while the box waits, one a
    // slice, rather than in that key and at the end of the keys' growth.
    QWidget *keys = noteView->keysRow();
    // A box as tall as the room stands still, its note giving up lines.
    const QSize grown(width(), std::min(height() + std::max(0, keys->sizeHint().height() - keys->height()),
                                        std::max(height(), roomGiven)));
    const qreal dpr = devicePixelRatioF();
    std::erase_if(ahead, [&](const Face &f) {
        return f.image.devicePixelRatio() != dpr || (f.size != size() && f.size != grown);
    });
    for (const QSize &s : {size(), grown}) {
        if (std::any_of(ahead.begin(), ahead.end(), [&](const Face &f) { return f.size == s; }))
            continue;
        Face f{QImage((QSizeF(s) * dpr).toSize() + QSize(0, int(std::ceil(faceRoom * dpr))),
                      QImage::Format_ARGB32_Premultiplied),
               s, true};
        f.image.setDevicePixelRatio(dpr);
        drawFace(f.image, s, true, QRegion());
        ++facesDrawn;
        ahead.push_back(std::move(f));
        IdleSlices::instance().request(this, [this] { drawFaceAhead(); });
        return;
    }
    aheadFor = size();
}

namespace {

// The dot drawn over the key's corner, above the key itself.
class QuickButtonDot : public QWidget
{
public:
    explicit QuickButtonDot(QuickButton *b) : QWidget(b), button(b)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!button->dirty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette::yellow);
        p.setPen(QPen(palette::ink, 2));
        p.drawEllipse(QRectF(1, 1, 10, 10));
    }

private:
    QuickButton *button;
};

} // namespace

QuickButton::QuickButton(std::function<void()> onTap, bool dirty, QWidget *parent) : QWidget(parent), isDirty(dirty)
{
    auto *icon = new StrokeIcon(QStringLiteral("<path d=\"M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z\"/>"), 18,
                                2.5, palette::ink);
    auto *box = new QWidget;
    box->setFixedWidth(40 - 2 * theme::outline);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(icon, 0, Qt::AlignCenter);
    key = new Press(box, std::move(onTap), this);
    key->setFill(palette::white);
    key->setDropColor(palette::ink);
    key->setRadius(12);
    key->setDepth(3);
    key->setLift(1);
    key->setBoxHeight(40);
    key->setAccessibleName(l10n().noteEditOrCopy());
    setAccessibleName(l10n().noteEditOrCopy());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dot = new QuickButtonDot(this);
}

void QuickButton::setDirty(bool dirty)
{
    isDirty = dirty;
    dot->update();
}

// Room above and to the right for the dot, which reaches 3 px past the key.
static constexpr int dotRoom = 4;

QSize QuickButton::sizeHint() const { return key->sizeHint() + QSize(dotRoom, dotRoom); }

void QuickButton::resizeEvent(QResizeEvent *)
{
    key->setGeometry(0, dotRoom, width() - dotRoom, height() - dotRoom);
    // Over the key's top-right corner, 3 px outside its top and right edges.
    const QRectF face = key->restRect().translated(0, dotRoom);
    dot->move(int(face.right() + 3 - 12), int(face.top() - 3));
    dot->raise();
}

void QuickButton::paintEvent(QPaintEvent *) {}


QWidget *quickAccessory(std::function<void()> onTap, bool dirty)
{
    return new StripAccessory(new QuickButton(std::move(onTap), dirty));
}

Veil::Veil(QWidget *over, const QColor &colour, double strength) : QWidget(over), under(colour), amount(strength)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    setVisible(amount > 0);
    over->installEventFilter(this);
}

void Veil::setStrength(double strength)
{
    if (strength == amount)
        return;
    amount = strength;
    setVisible(amount > 0);
    update();
}

bool Veil::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget()) {
        if (e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(e)->child() != this)
            // Over whatever the widget is given later too.
            QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

void Veil::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    QColor c = under;
    c.setAlphaF(float(std::clamp(amount, 0.0, 1.0)));
    p.fillRect(e->rect(), c);
}

Waiting::Waiting(bool busy, QWidget *child, QWidget *parent)
    : QWidget(parent), content(child), veil(nullptr), opacity(busy ? 0.35 : 1, 160), isBusy(busy)
{
    content->setParent(this);
    QSizePolicy sp = content->sizePolicy();
    setSizePolicy(sp);
    // Over the page's own paper, which stands behind the waiting keys.
    veil = new Veil(this, palette::paper, 1 - opacity.value());
    veil->raise();
    opacity.setOnTick([this] { veil->setStrength(1 - opacity.value()); });
    setBusy(busy);
}

void Waiting::setBusy(bool busy)
{
    isBusy = busy;
    opacity.set(busy ? 0.35 : 1);
    content->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    for (QWidget *w : content->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
}

QSize Waiting::sizeHint() const { return preferredSize(content); }
bool Waiting::hasHeightForWidth() const { return content->hasHeightForWidth(); }
int Waiting::heightForWidth(int w) const { return content->heightForWidth(w); }
void Waiting::resizeEvent(QResizeEvent *) { content->setGeometry(rect()); }

Waiting *waiting(bool busy, QWidget *child) { return new Waiting(busy, child); }

Thinking::Thinking(QWidget *parent)
    : QWidget(parent), ticker([this] { update(); }), startMs(AnimationDriver::instance().clock().nowMs())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ticker.start(INT_MAX);
}

double Thinking::lift(double a, int i)
{
    const double phase = std::fmod(std::fmod(a - 0.15 * i, 1.0) + 1.0, 1.0);
    return 8 * std::sin(pi * phase);
}

void Thinking::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qint64 elapsed = AnimationDriver::instance().clock().nowMs() - startMs;
    const double a = ticker.isRunning() ? double(elapsed % 800) / 800 : 0;
    const QColor colors[] = {palette::violet, palette::orange, palette::yellow};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colors[i]);
        p.drawEllipse(QRectF(14 + i * 16, 14 - lift(a, i), 10, 10));
    }
}

namespace {

// A dark pressable box: a row, or a small chip.
class NightPress : public Clickable
{
public:
    NightPress(std::function<void()> onTap, QWidget *child, bool small) : Clickable(std::move(onTap)), small(small),
        fill(small ? nightHover : nightRow, theme::pressMs)
    {
        setAttribute(Qt::WA_Hover);
        setKeepsOtherButtons(true);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(small ? QMargins(10, 5, 10, 5) : QMargins(12, 10, 12, 10));
        l->addWidget(child);
        fill.setOnTick([this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill.value());
        const double r = small ? 10 : 14;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    void stateChanged() override
    {
        if (hovered())
            fill.set(small ? palette::violet : nightHover);
        else
            fill.set(small ? nightHover : nightRow);
    }

private:
    bool small;
    Animated<QColor> fill;
};

} // namespace

CopyBox::CopyBox(std::vector<CopyChoice> list, const QString &helpText, const QString &empty, QWidget *parent)
    : QWidget(parent), choices(std::move(list)), help(helpText)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(0);
    if (choices.empty())
        col->addWidget(noteHint(empty));
    auto *list_ = new QWidget;
    list_->setObjectName(QStringLiteral("copyRows"));
    auto *rowsCol = new QVBoxLayout(list_);
    rowsCol->setContentsMargins(0, 0, 0, 0);
    rowsCol->setSpacing(8);
    for (const CopyChoice &c : choices) {
        auto *body = new QWidget;
        auto *b = new QVBoxLayout(body);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new TextLabel(weekdayDayMonthShort(c.date), t(13, 800, palette::yellow)), 0, Qt::AlignBaseline);
        auto *title = new TextLabel(c.title, t(14, 800, palette::white));
        title->setOptions({Qt::AlignLeft | Qt::AlignVCenter, 1, false, true, false});
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        head->addWidget(title, 1, Qt::AlignBaseline);
        b->addLayout(head);
        if (!c.detail.isEmpty()) {
            b->addSpacing(2);
            auto *detail = new TextLabel(c.detail, t(13, 600, palette::keyText));
            detail->setOptions({Qt::AlignLeft | Qt::AlignTop, 2, true, true, false});
            b->addWidget(detail);
        }
        if (!c.parts.empty()) {
            b->addSpacing(8);
            auto *chips = new Wrap(6, 6);
            for (const auto &[label, action] : c.parts) {
                auto fn = action;
                chips->addWidget(new NightPress([this, fn] { run(fn); }, new TextLabel(label, t(12, 800, palette::white)), true));
            }
            b->addWidget(chips);
        }
        auto fn = c.copy;
        rowsCol->addWidget(new NightPress([this, fn] { run(fn); }, body, false));
    }
    if (!choices.empty()) {
        auto *scroll = new VerticalScroll(list_, 360);
        col->addWidget(scroll);
        col->addSpacing(8);
    } else {
        delete list_;
    }
    line = noteHint(help);
    col->addWidget(line);
}

void CopyBox::run(const std::function<QString()> &action)
{
    if (!action)
        return;
    // Shown exactly as the page words it.
    shown = action();
    line->setText(*shown);
    line->setColor(palette::mint);
}

std::vector<QWidget *> CopyBox::rows() const
{
    std::vector<QWidget *> out;
    for (QWidget *w : findChildren<QWidget *>())
        if (dynamic_cast<NightPress *>(w))
            out.push_back(w);
    return out;
}

} // namespace ovrin
