/*
 * Mascot strips are decoded once per name into a process-wide cache and shown by widgets that pick
 * a frame from a running clock; a second widget brings a child in by painting a picture of it.
 * SpriteStrips::load puts an Entry in the map at once and decodes it later on the event loop,
 * after which it runs and drops the callbacks that sprites left on it. Sprite::load takes the
 * current Entry as `pending` and copies its image when it is done, now or from that callback.
 * reset bumps `generation`, so a decode queued earlier returns without touching its entry.
 * Entrance paints its hidden child as an image through a caller's painter while its motion runs,
 * then settles by showing the child live.
 */
#include "kit/pictures/sprite.h"

#include "core/clock.h"
#include "kit/pictures/assets.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace ovrin {

namespace {

struct Named
{
    const char *name;
    SpriteStrip strip;
};

const Named table[] = {
    {"ovrin", {8, 960, 3200}},
    {"work", {8, 900, 900}},
    {"eat", {8, 1600, 1600}},
    {"train", {7, 1250, 1250}},
};

QString stripAsset(const QString &name) { return QStringLiteral("assets/mascot/") + name + QStringLiteral("-sprite.webp"); }

} // namespace

const SpriteStrip *spriteStrip(const QString &name)
{
    for (const Named &n : table)
        if (name == QLatin1String(n.name))
            return &n.strip;
    return nullptr;
}

const QStringList &spriteNames()
{
    static const QStringList names = [] {
        QStringList l;
        for (const Named &n : table)
            l << QString::fromLatin1(n.name);
        return l;
    }();
    return names;
}

// Past `play` the first frame holds until the cycle ends. For "ovrin" (8, 960 ms), 500 ms gives
// floor(500 / 960 × 8) = 4, and 1000 ms gives 0. The clamp keeps rounding from reaching `frames`.
int spriteFrame(const SpriteStrip &strip, double elapsedMs)
{
    if (elapsedMs >= strip.play || elapsedMs < 0)
        return 0;
    const int f = int(std::floor(elapsedMs / strip.play * strip.frames));
    return std::clamp(f, 0, strip.frames - 1);
}

SpriteStrips::SpriteStrips() : read(readAsset) {}

SpriteStrips &SpriteStrips::instance()
{
    static SpriteStrips strips;
    return strips;
}

void SpriteStrips::setReader(std::function<QByteArray(const QString &)> reader)
{
    // An empty reader falls back to the asset reader.
    read = reader ? std::move(reader) : std::function<QByteArray(const QString &)>(readAsset);
}

void SpriteStrips::reset()
{
    images.clear();
    decoded = 0;
    ++generation;
}

std::shared_ptr<SpriteStrips::Entry> SpriteStrips::load(const QString &name)
{
    if (auto it = images.find(name); it != images.end())
        return it->second;
    // Stored before decoding so that sprites asking at once share it.
    auto entry = std::make_shared<Entry>();
    images[name] = entry;
    const QString asset = stripAsset(name);
    // Copied so that the decode uses the reader set at this call, even if setReader changes it
    // before the event loop runs.
    auto reader = read;
    QTimer::singleShot(0, [this, entry, asset, reader, made = generation] {
        // A cache emptied meanwhile (tests) no longer wants this strip.
        if (made != generation)
            return;
        // Counts only decodes that actually ran, not those dropped by a reset.
        ++decoded;
        QByteArray bytes = reader(asset);
        QBuffer buffer(&bytes);
        QImageReader decoder(&buffer);
        entry->image = decoder.read();
        entry->done = true;
        // Moved out before the calls, so the entry keeps no callbacks afterwards.
        auto waiting = std::move(entry->waiting);
        for (auto &f : waiting)
            f();
    });
    return entry;
}

void SpriteStrips::preload()
{
    for (const QString &name : spriteNames())
        load(name);
}

Sprite::Sprite(const QString &name, double size, bool playing, QWidget *parent)
    : QWidget(parent), spriteName(name), strip(spriteStrip(name)), side(size), play(playing),
      ticker([this] { update(); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    load();
    run();
}

QSize Sprite::sizeHint() const { return QSize(int(std::ceil(side)), int(std::ceil(side))); }

void Sprite::load()
{
    auto entry = SpriteStrips::instance().load(spriteName);
    // Replacing `pending` makes a callback from an earlier strip find a mismatch and do nothing.
    pending = entry;
    if (entry->done) {
        image = entry->image;
        update();
        return;
    }
    QPointer<Sprite> self(this);
    // Weak: the strip holds this call, and a strip never decoded (its cache
    // emptied first) must not keep itself alive through it.
    entry->waiting.push_back([self, weak = std::weak_ptr<SpriteStrips::Entry>(entry)] {
        const auto strip = weak.lock();
        // A sprite gone by now leaves the strip in the cache for the next one.
        if (!self || !strip || self->pending != strip)
            return;
        self->image = strip->image;
        self->update();
    });
}

double Sprite::phase() const
{
    if (!strip || !ticker.isRunning())
        return stoppedAt;
    const qint64 elapsed = AnimationDriver::instance().clock().nowMs() - startMs;
    // The double modulo keeps the phase in [0, 1) even for a negative elapsed time: with a turn of
    // 3200, −100 ms gives 3100 / 3200 ≈ 0.97.
    return double(((elapsed % strip->turn) + strip->turn) % strip->turn) / strip->turn;
}

void Sprite::run()
{
    if (play && !reducedMotion() && strip) {
        if (!ticker.isRunning()) {
            // Setting the start back by the stored phase resumes the cycle where it stopped,
            // rather than at its beginning.
            startMs = AnimationDriver::instance().clock().nowMs() - qint64(stoppedAt * strip->turn);
            // The largest int duration keeps the ticker going; its callback repaints.
            ticker.start(INT_MAX);
        }
    } else {
        ticker.finish();
        // A stopped sprite therefore shows phase 0, the first frame.
        stoppedAt = 0;
    }
    update();
}

void Sprite::setPlay(bool on)
{
    play = on;
    run();
}

void Sprite::setName(const QString &name)
{
    if (name == spriteName)
        return;
    // The clock keeps its place in the cycle; the old strip stays until the new one is decoded.
    const double v = phase();
    spriteName = name;
    strip = spriteStrip(name);
    if (strip) {
        if (ticker.isRunning())
            startMs = AnimationDriver::instance().clock().nowMs() - qint64(v * strip->turn);
        else
            stoppedAt = v;
    }
    load();
    run();
}

int Sprite::frame() const
{
    if (!strip)
        return 0;
    return spriteFrame(*strip, phase() * strip->turn);
}

void Sprite::paintEvent(QPaintEvent *)
{
    if (image.isNull() || !strip)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int h = image.height();
    // Frames are squares side by side, so frame f starts at x = f × h; for h = 200, frame 3 starts
    // at 600.
    const QRect source(frame() * h, 0, h, h);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(side, side)), image, source);
}

Entrance::Entrance(QWidget *child, int delayMs, int durationMs, Painter paint, QWidget *parent)
    : QWidget(parent), content(child), painter(std::move(paint)), duration(durationMs), motion([this] {
          // Once the motion has stopped, the child is shown live.
          if (!motion.isRunning())
              settle();
          update();
      })
{
    if (content) {
        content->setParent(this);
        content->hide();
    }
    if (reducedMotion()) {
        settle();
        return;
    }
    timer = AnimationDriver::instance().clock().timer([this] { begin(); });
    // A negative delay is treated as 0.
    timer->start(std::max(0, delayMs));
}

Entrance::~Entrance() = default;

void Entrance::begin()
{
    started = true;
    if (reducedMotion()) {
        settle();
        return;
    }
    motion.start(duration, easeOutBack());
}

void Entrance::settle()
{
    done = true;
    started = true;
    if (content) {
        content->setGeometry(rect());
        content->show();
    }
    update();
}

QSize Entrance::sizeHint() const { return content ? content->sizeHint() : QSize(); }

void Entrance::resizeEvent(QResizeEvent *)
{
    if (content)
        content->setGeometry(rect());
}

void Entrance::paintEvent(QPaintEvent *)
{
    // Nothing is drawn before the delay ends or after settling, when the child paints itself.
    if (done || !started || !content || size().isEmpty())
        return;
    // The child is not live yet: paint a picture of it through the entrance.
    const qreal dpr = devicePixelRatioF();
    QImage img((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    content->setGeometry(rect());
    // Rendered at the device pixel ratio so the picture stays sharp. The geometry is set first so
    // the picture matches the child's final size.
    content->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter sets its transform and opacity before the image is drawn, so they apply to it.
    painter(p, motion.value(), QRectF(rect()));
    p.drawImage(QPointF(0, 0), img);
}

Entrance *pop(QWidget *child, int delayMs, QWidget *parent)
{
    return new Entrance(child, delayMs, 400, [](QPainter &p, double t, const QRectF &box) {
        // Where the eased t goes past 1, the scale goes past full size (t = 1.1 gives 1.04), while
        // the clamp holds opacity at 1.
        p.setOpacity(std::clamp(t, 0.0, 1.0));
        const double s = 0.6 + 0.4 * t;
        const QPointF c = box.center();
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
    }, parent);
}

} // namespace ovrin
