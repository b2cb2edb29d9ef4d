#pragma once

#include "kit/motion/motion.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ovrin {

// One mascot strip: `frames` square frames played once in `play` ms, then
// the first frame held until `turn` ms have passed.
struct SpriteStrip
{
    int frames;
    int play;
    int turn;
};

// The strip of a mascot name ("ovrin", "work", "eat", "train"); null for others.
const SpriteStrip *spriteStrip(const QString &name);
// The names in table order.
const QStringList &spriteNames();
// The frame shown `elapsedMs` into a cycle (0 ≤ elapsed < turn).
int spriteFrame(const SpriteStrip &strip, double elapsedMs);

// The process-wide decoded strips. Each name is decoded at most once, the
// decoding finishing later on the event loop; a strip that cannot be read
// stays empty and is never tried again.
class SpriteStrips
{
public:
    struct Entry
    {
        QImage image; // null until decoded, and for ever when decoding failed
        bool done = false;
        std::vector<std::function<void()>> waiting;
    };

    static SpriteStrips &instance();
    std::shared_ptr<Entry> load(const QString &name);
    // Starts decoding every strip of the table not asked for yet.
    void preload();
    int decodings() const { return decoded; }

    // Tests read strips from elsewhere and start from an empty cache.
    void setReader(std::function<QByteArray(const QString &asset)> reader);
    void reset();

private:
    SpriteStrips();
    std::map<QString, std::shared_ptr<Entry>> images;
    std::function<QByteArray(const QString &)> read;
    int decoded = 0;
    int generation = 0;
};

inline void preloadSprites() { SpriteStrips::instance().preload(); }

// The animated mascot in a square box `size` wide. While `play` is on (and
// motion is not reduced) the strip loops; otherwise the first frame shows.
class Sprite : public QWidget
{
public:
    Sprite(const QString &name, double size, bool play = true, QWidget *parent = nullptr);

    void setName(const QString &name);
    void setPlay(bool play);
    const QString &name() const { return spriteName; }
    bool playing() const { return ticker.isRunning(); }
    bool loaded() const { return !image.isNull(); }
    int frame() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void load();
    void run();
    double phase() const; // the clock's value, 0 … 1

    QString spriteName;
    const SpriteStrip *strip = nullptr;
    double side;
    bool play;
    Motion ticker;
    qint64 startMs = 0;
    double stoppedAt = 0;
    QImage image;
    std::shared_ptr<SpriteStrips::Entry> pending;
};

// Shows its child after `delayMs`, animating it in over `durationMs`: the
// child is painted through `paint` (progress eased out with an overshoot)
// and becomes live once the entrance has finished. With reduced motion the
// child shows at once.
class Entrance : public QWidget
{
public:
    using Painter = std::function<void(QPainter &, double t, const QRectF &box)>;
    Entrance(QWidget *child, int delayMs, int durationMs, Painter paint, QWidget *parent = nullptr);
    ~Entrance() override;
    QWidget *child() const { return content; }
    bool settled() const { return done; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void begin();
    void settle();

    QPointer<QWidget> content;
    Painter painter;
    int duration;
    Motion motion;
    std::unique_ptr<class Timer> timer;
    bool started = false;
    bool done = false;
};

// Pops its child in over 400 ms after `delayMs`: fading in and swelling from
// 60 % of its size about its centre, slightly past full size before settling.
Entrance *pop(QWidget *child, int delayMs = 0, QWidget *parent = nullptr);

} // namespace ovrin
