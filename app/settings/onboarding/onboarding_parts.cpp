/*
 * Shared pieces that the onboarding pages are built from: per-kind colours, animated decorations,
 * check rows, example cards, pictures and the two page layouts. Caret and Bob time themselves from
 * AnimationDriver's clock. Bob hides its child, renders it into an image on each paint, and draws
 * that image raised and turned by an eased, back-and-forth amount. drop and writtenCard supply the
 * entering, tilted cards that demoPage stacks. split sets a heading and a body side by side, each
 * centred in its own scroller. fill keeps one scrolling column with the keys outside the scroller
 * at the bottom.
 */
#include "onboarding_parts.h"

#include "core/clock.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/sprite.h"
#include "kit/pictures/sticker.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "kit/vertical_scroll.h"
#include "l10n/l10n.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

namespace ovrin {

namespace {

// Half a blink: the caret is shown for 500 ms, then hidden for 500 ms.
constexpr int blinkMs = 500;
constexpr double bobTurn = 0.035; // radians at the top of a bob
// Length of a drop entrance, passed to Entrance as its duration.
constexpr int dropMs = 550;

} // namespace

// White for a value outside the three kinds, as kindInk falls back to ink.
QColor kindFill(OnboardingKind kind)
{
    switch (kind) {
    case OnboardingKind::work: return palette::paleViolet;
    case OnboardingKind::train: return palette::paleGreen;
    case OnboardingKind::eat: return palette::paleOrange;
    }
    return palette::white;
}

QColor kindInk(OnboardingKind kind)
{
    switch (kind) {
    case OnboardingKind::work: return palette::deepViolet;
    case OnboardingKind::train: return palette::darkGreen;
    case OnboardingKind::eat: return palette::brown;
    }
    return palette::ink;
}

// The timer restarts itself each time it fires, so the caret toggles every blinkMs for as long as
// the timer lives. Mouse transparency lets clicks reach the text beside it.
Caret::Caret(double height, QWidget *parent) : QWidget(parent), tall(height)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The caret blinks also under reduced motion: it is a signal, not a movement.
    blink = AnimationDriver::instance().clock().timer([this] {
        on = !on;
        update();
        blink->start(blinkMs);
    });
    blink->start(blinkMs);
}

// Width 6 with the line height rounded up, e.g. 24.3 gives 25; paintEvent fills a 2.5-wide bar at
// x 2.
QSize Caret::sizeHint() const { return QSize(6, int(std::ceil(tall))); }

void Caret::paintEvent(QPaintEvent *)
{
    if (!on)
        return;
    QPainter p(this);
    p.fillRect(QRectF(2, 0, 2.5, height()), palette::violet);
}

// The child is reparented and hidden, so only its rendered image shows. The period is at least 1
// ms so that lift never divides by zero. Under reduced motion no start time is taken and the
// ticker is not started, so paintEvent draws the rest pose.
Bob::Bob(QWidget *child, double r, int periodMs, double ph, QWidget *parent)
    : QWidget(parent), content(child), rise(r), period(std::max(1, periodMs)), phase(ph), ticker([this] { update(); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (content) {
        content->setParent(this);
        content->hide();
    }
    if (!reducedMotion()) {
        startMs = AnimationDriver::instance().clock().nowMs();
        ticker.start(INT_MAX);
    }
}

// Period 1600 with phase 1/3: at 800 ms x is 0.833 (going up), and at 1600 ms x is 1.333, which
// folds to 0.667 (coming down). A full up-and-down cycle takes two periods, and the curve slows
// the motion near both ends.
double Bob::lift(double elapsedMs, int periodMs, double phase)
{
    // Back and forth between 0 and 1, one way per period, from `phase` upwards.
    const double x = std::fmod(phase + elapsedMs / std::max(1, periodMs), 2.0);
    const double linear = x <= 1 ? x : 2 - x;
    static const QEasingCurve curve = cubicCurve(0.42, 0, 0.58, 1);
    return curve.valueForProgress(linear);
}

// The rise is added on top so the raised picture stays inside: rise 8 adds 8 to the height.
QSize Bob::sizeHint() const
{
    if (!content)
        return {};
    // A child without a layout tells its size only through its fixed size.
    const QSize inner = content->sizeHint().isValid() ? content->sizeHint() : content->minimumSize();
    return inner + QSize(0, int(std::ceil(rise)));
}

void Bob::resizeEvent(QResizeEvent *)
{
    if (!content)
        return;
    // The child fills the area below the rise band, which leaves room for the lift.
    content->setGeometry(0, int(std::ceil(rise)), width(), height() - int(std::ceil(rise)));
}

void Bob::paintEvent(QPaintEvent *)
{
    // Empty sizes are skipped because an empty image cannot be rendered into.
    if (!content || content->size().isEmpty() || size().isEmpty())
        return;
    {
        // Drawn afresh each frame: a picture that loads late still shows.
        const qreal dpr = devicePixelRatioF();
        // The image is sized at the device pixel ratio so the copy stays sharp on high-density
        // screens.
        QImage image((QSizeF(content->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        picture = QPixmap::fromImage(image);
    }
    const double t = ticker.isRunning()
                         ? lift(double(AnimationDriver::instance().clock().nowMs() - startMs), period, phase)
                         : 0;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(content->geometry());
    // Raises the picture by rise*t and turns it by bobTurn*t around its centre. At t = 1 with rise
    // 8, it goes 8 px up and turns about 2 degrees; rotate takes degrees, hence the conversion.
    p.translate(box.center() - QPointF(0, rise * t));
    p.rotate(bobTurn * t * 180 / M_PI);
    p.translate(-box.center());
    p.drawPixmap(box.topLeft(), picture);
}

// At t = 0 the child starts 40 px higher, turned -0.14 rad (about -8 degrees) and fully
// transparent, and it settles in place at t = 1. Only the opacity is clamped to 0..1.
Entrance *drop(QWidget *child, int delayMs)
{
    return new Entrance(child, delayMs, dropMs, [](QPainter &p, double t, const QRectF &box) {
        p.setOpacity(std::clamp(t, 0.0, 1.0));
        const QPointF c = box.center();
        p.translate(c + QPointF(0, -40 * (1 - t)));
        p.rotate(-0.14 * (1 - t) * 180 / M_PI);
        p.translate(-c);
    });
}

// The amount starts at its target, 1 or 0, and setChecked animates it over theme::colourMs with a
// repaint on each tick.
Check::Check(bool checked, QWidget *parent) : QWidget(parent), amount(checked ? 1 : 0, theme::colourMs)
{
    amount.setOnTick([this] { update(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void Check::setChecked(bool checked) { amount.set(checked ? 1 : 0); }

// The fill blends from white to violet as v goes from 0 to 1, and the tick mark fades in with v.
// Its three points are fractions of the box, so the mark scales with the size.
void Check::paintEvent(QPaintEvent *)
{
    const double v = amount.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(palette::ink, theme::outline));
    p.setBrush(lerpColor(palette::white, palette::violet, v));
    p.drawRoundedRect(box, 7, 7);
    if (v <= 0)
        return;
    QPen tick(palette::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setOpacity(v);
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    path.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.34);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Assistive tools see one check box named by the label, with its checked state taken from the
// constructor. The row and both labels ask for height-for-width, so the wrapping detail can grow
// the row.
Tick::Tick(bool checked, const QString &label, const QString &detail, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), isChecked(checked)
{
    setFocusPolicy(Qt::StrongFocus);
    // One check box for assistive tools; its texts are its name.
    announceAs(this, QAccessible::CheckBox);
    announceChecked(this, checked);
    announceAsOne(this);
    setAccessibleName(label);
    // Its detail wraps, so the row's height follows its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new Check(checked), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new TextLabel(label, t(15, 700));
    auto *more = new TextLabel(detail, t(13, 500, palette::muted));
    for (TextLabel *l : {title, more}) {
        l->setOptions({Qt::AlignLeft | Qt::AlignTop, 0, true});
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        l->setSizePolicy(policy);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
}

void Tick::keyPressEvent(QKeyEvent *e)
{
    // Space, Return and Enter activate the row as a click would; other keys go to the QWidget
    // handler.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {

// The face of a written card, painted in one piece so that a tilted sticker
// can turn it.
class WrittenFace : public QWidget
{
public:
    // The fixed height of 62 holds a 20-high pill row at the top and a 28-high line from y 32.
    explicit WrittenFace(WrittenExample w) : written(std::move(w)) { setFixedHeight(62); }
    QSize sizeHint() const override { return {300, 62}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle pillStyle = t(11, 800, kindInk(written.kind)).withSpacing(0.6);
        // Any kind other than work or train is labelled as eat here.
        const QString word = written.kind == OnboardingKind::work    ? l10n().onboardingWork()
                             : written.kind == OnboardingKind::train ? l10n().onboardingTrain()
                                                                     : l10n().onboardingEat();
        const QString upper = word.toUpper();
        const QSizeF pillText = measureText(upper, pillStyle, 0, {Qt::AlignLeft, 1, false});
        // The pill is the text width plus 8 on each side.
        const QRectF pill(0, 0, pillText.width() + 16, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(kindFill(written.kind));
        p.drawRoundedRect(pill, 10, 10);
        paintText(p, pill, upper, pillStyle, {Qt::AlignCenter, 1, false});
        const TextStyle grey = t(13, 600, palette::muted);
        // The place text fills the rest of the top row, starting 8 px right of the pill.
        paintText(p, QRectF(pill.right() + 8, 0, width() - pill.right() - 8, 20), written.where, grey,
                  {Qt::AlignLeft | Qt::AlignVCenter, 1, false, true});

        double x = 0;
        const QRectF line(0, 32, width(), 28);
        // Work cards draw an empty 18 px box before the title and shift the title to x 28.
        if (written.kind == OnboardingKind::work) {
            p.setPen(QPen(palette::ink, theme::outline));
            p.setBrush(palette::white);
            p.drawRoundedRect(QRectF(1, line.center().y() - 9, 18, 18), 5, 5);
            x = 28;
        }
        const TextStyle detailStyle = t(14, 600, palette::muted);
        // The detail takes its measured width plus 1, capped at half the width left after x: on a
        // 300-wide face for work, the cap is 136. The title gets the rest, minus a 10 px gap.
        const double detailWidth =
            std::min(measureText(written.detail, detailStyle, 0, {Qt::AlignLeft, 1, false}).width() + 1,
                     (width() - x) * 0.5);
        paintText(p, QRectF(x, line.top(), width() - x - detailWidth - 10, line.height()), written.title,
                  t(17, 800), {Qt::AlignLeft | Qt::AlignVCenter, 1, false, true});
        paintText(p, QRectF(width() - detailWidth, line.top(), detailWidth, line.height()), written.detail,
                  detailStyle, {Qt::AlignRight | Qt::AlignVCenter, 1, false, true});
    }

private:
    WrittenExample written;
};

} // namespace

QWidget *writtenCard(const WrittenExample &written, double tilt)
{
    auto *card = new Sticker(new WrittenFace(written));
    card->setFill(palette::white);
    card->setRadius(18);
    card->setDrop(4);
    card->setPadding({16, 12, 16, 12});
    card->setTilt(tilt);
    // Assistive tools read the card as "where, title, detail", because the face itself is only
    // painted.
    card->setAccessibleName(written.where + QStringLiteral(", ") + written.title + QStringLiteral(", ")
                            + written.detail);
    return card;
}

namespace {

class Badge : public QWidget
{
public:
    explicit Badge(QString t) : text(std::move(t)) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override
    {
        const QSizeF s = measureText(text, style(), 0, {Qt::AlignLeft, 1, false});
        // The text width rounded up plus 10 on each side, at a fixed height of 24. paintEvent
        // insets the border by 0.75 so the 1.5 pen stays inside.
        return QSize(int(std::ceil(s.width())) + 20, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::ink, 1.5));
        p.setBrush(palette::yellow);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
        paintText(p, QRectF(rect()), text, style(), {Qt::AlignCenter, 1, false});
    }

private:
    static TextStyle style() { return t(12, 800); }
    QString text;
};

QScrollArea *scroller(QWidget *content)
{
    auto *view = new VerticalScroll(content);
    useInkScrollBar(view);
    return view;
}

} // namespace

QWidget *badge(const QString &text) { return new Badge(text); }

// mirrored reverses the row, so the heading and keys go on the right. The action keys follow the
// heading after 32 px, at most 420 wide. The body is capped at 540, and the whole row at 1200.
QWidget *split(QWidget *heading, QWidget *body, const std::vector<QWidget *> &actions, bool mirrored)
{
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(56, 8 + captionRoom, 56, 32);
    auto *row = new QHBoxLayout;
    row->setSpacing(48);
    row->setDirection(mirrored ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);

    auto *left = new QWidget;
    auto *col = new QVBoxLayout(left);
    col->setContentsMargins(0, 16, 0, 16);
    col->setSpacing(0);
    col->addWidget(heading);
    if (!actions.empty()) {
        col->addSpacing(32);
        auto *keys = new QWidget;
        keys->setMaximumWidth(420);
        auto *keyCol = new QVBoxLayout(keys);
        keyCol->setContentsMargins(0, 0, 0, 0);
        keyCol->setSpacing(6);
        for (QWidget *a : actions)
            keyCol->addWidget(a);
        col->addWidget(keys);
    }

    auto *right = new QWidget;
    auto *rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(16, 16, 16, 16);
    body->setMaximumWidth(540);
    rightCol->addWidget(body);

    // Each side stands in the middle of the height and scrolls when taller.
    for (auto [side, share] : {std::pair{left, 5}, std::pair{right, 6}}) {
        auto *middle = new QWidget;
        auto *holder = new QVBoxLayout(middle);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addStretch(1);
        holder->addWidget(side);
        holder->addStretch(1);
        row->addWidget(scroller(middle), share);
    }
    auto *limit = new QWidget;
    limit->setMaximumWidth(1200);
    limit->setLayout(row);
    outer->addWidget(limit);
    return page;
}

// Only the content scrolls. The keys sit below the scroller in the 560-wide column, so they stay
// visible however long the content is.
QWidget *fill(QWidget *content, const std::vector<QWidget *> &actions)
{
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, captionRoom, 0, 0);
    auto *limit = new QWidget;
    limit->setMaximumWidth(560);
    auto *col = new QVBoxLayout(limit);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *inner = new QWidget;
    auto *innerCol = new QVBoxLayout(inner);
    innerCol->setContentsMargins(24, 16, 24, 20);
    innerCol->addWidget(content);
    innerCol->addStretch(1);
    col->addWidget(scroller(inner), 1);
    auto *keys = new QVBoxLayout;
    keys->setContentsMargins(24, 4, 24, 24);
    keys->setSpacing(6);
    for (QWidget *a : actions)
        keys->addWidget(a);
    col->addLayout(keys);
    outer->addWidget(limit);
    return page;
}

} // namespace ovrin

namespace ovrin {

// The optional colour draws a circle behind the image. round clips the image to that circle.
Picture::Picture(const QImage &img, double size, std::optional<QColor> c, bool r, QWidget *parent)
    : QWidget(parent), image(img), side(size), circle(std::move(c)), round(r)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Picture::sizeHint() const { return QSize(int(std::ceil(side)), int(std::ceil(side))); }

void Picture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side, side);
    if (circle) {
        p.setPen(Qt::NoPen);
        p.setBrush(*circle);
        p.drawEllipse(box);
    }
    if (image.isNull())
        return;
    if (round) {
        QPainterPath clip;
        clip.addEllipse(box);
        p.setClipPath(clip);
        // Fill the circle: the shorter side fits it.
        const QSizeF s = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), image);
        return;
    }
    const QSizeF s = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), image);
}

// Wraps across lines, aligned top-left, with no line limit; the options here are the same as the
// ones Tick gives its labels.
TextLabel *wrapped(const QString &text, const TextStyle &style)
{
    auto *l = new TextLabel(text, style);
    l->setOptions({Qt::AlignLeft | Qt::AlignTop, 0, true});
    // Layouts ask for the height at a width only when the policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    l->setSizePolicy(policy);
    return l;
}

} // namespace ovrin
