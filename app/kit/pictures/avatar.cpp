/*
 * Builds the avatar widgets. avatarPicture picks what to show from the drawn file and the pending
 * photo. Decodes reads and decodes pictures on pool threads and keeps recent results, then hands
 * them back on the UI thread, where each callback checks through a QPointer that its widget still
 * exists. Avatar::refresh either asks Decodes for the photo itself, to paint it cropped to a
 * circle, or builds a PopOut child that asks for a figure with its visible bounds.
 * DefaultAvatarPicker lines up two clickable character choices and marks the one whose key matches
 * its value.
 */
#include "kit/pictures/avatar.h"

#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/assets.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <list>
#include <map>
#include <cmath>

namespace ovrin {

namespace {

// An empty path counts as absent without asking the file system.
bool exists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// An unreadable file gives empty bytes, which decodeAt turns into a null image.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts decodes made on the thread that owns the application object; avatarDecodesOnUiThread
// reports it.
std::atomic<int> uiThreadDecodes{0};

// Decodes the first frame at `width` pixels wide, height in proportion.
QImage decodeAt(QByteArray bytes, int width)
{
    // Counts only when an application exists and the caller is on its thread, so decodes on pool
    // threads never count.
    if (const QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        ++uiThreadDecodes;
    // The bytes are taken by value, so the buffer wraps a local copy that lives as long as the
    // reader.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size comes from the header before decoding. Example: 1000×800 asked at width 256 gives
    // height lround(800 × 256 / 1000) = lround(204.8) = 205; max(1, …) keeps a very wide picture
    // at least one pixel tall. With an unknown size or a width of 0, the full size is decoded.
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0 && width > 0)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(full.height()) * width / full.width())))));
    // Null when the bytes are empty or cannot be decoded.
    return reader.read();
}

// A decoded picture and the rectangle of its visible pixels.
struct Decoded
{
    QImage image;
    // Set only when the decode was asked withBounds; a photo decode leaves it empty.
    std::optional<QRect> bounds;
};

// The avatars decoded lately, by what they were read from and at which width:
// a screen rebuilt with the same avatar paints it at once. A handful, since a
// screen shows few avatars, and a redrawn file comes under a new key.
class Decodes
{
public:
    // One instance per process. find, decode and decoded touch kept and pending; the worker lambda
    // works only on its own copies and posts the result back.
    static Decodes &get()
    {
        static Decodes d;
        return d;
    }

    // Linear search over at most kKept entries. A hit moves to the front, so the list stays
    // ordered from most to least recently used, and pop_back in decoded drops the oldest. The
    // caller gets a copy.
    std::optional<Decoded> find(const QString &key)
    {
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == key) {
                kept.splice(kept.begin(), kept, it);
                return it->second;
            }
        return std::nullopt;
    }

    // Reads and decodes on a worker, then calls `done` on the UI thread with
    // the picture (null when it could not be decoded). Asked twice for one key
    // meanwhile, it decodes once.
    void decode(const QString &key, std::function<QByteArray()> load, int width, bool withBounds,
                std::function<void(const Decoded &)> done)
    {
        // The first ask for a key creates its list and starts the worker; asks that arrive before
        // it finishes only add their callback. They reuse the first ask's width and withBounds, so
        // callers put the width into the key.
        auto &waiting = pending[key];
        waiting.push_back(std::move(done));
        if (waiting.size() > 1)
            return;
        // load runs here on the pool thread, so file reads stay off the UI thread too; an empty
        // load gives empty bytes and a null picture.
        QThreadPool::globalInstance()->start([this, key, load = std::move(load), width, withBounds] {
            Decoded d;
            d.image = decodeAt(load ? load() : QByteArray(), width);
            // The pixel scan for bounds also runs on the worker.
            if (withBounds)
                d.bounds = visibleBounds(d.image);
            // The application forgets itself before it waits for the pool at
            // quit; a picture finished then has nobody to go to.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [this, key, d] { decoded(key, d); }, Qt::QueuedConnection);
        });
    }

private:
    static constexpr size_t kKept = 16;

    void decoded(const QString &key, const Decoded &d)
    {
        // A null result is not kept, so a later ask tries again; waiting callers still receive it.
        if (!d.image.isNull()) {
            kept.emplace_front(key, d);
            if (kept.size() > kKept)
                kept.pop_back();
        }
        // The list is moved out and the key erased before any callback runs, so a callback that
        // asks for the same key starts a fresh decode instead of adding to the list being emptied.
        const std::vector<std::function<void(const Decoded &)>> waiting = std::move(pending[key]);
        pending.erase(key);
        for (const auto &done : waiting)
            done(d);
    }

    // Most recently used first, at most kKept entries.
    std::list<std::pair<QString, Decoded>> kept;
    // Holds a key only while a worker for it is running.
    std::map<QString, std::vector<std::function<void(const Decoded &)>>> pending;
};

// A lavender disc, then a 2-pixel ink outline inset by 1 so the stroke stays within c.
void paintCircle(QPainter &p, const QRectF &c)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::lavender);
    p.drawEllipse(c);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::ink, 2));
    p.drawEllipse(c.adjusted(1, 1, -1, -1));
}

} // namespace

// The drawn file wins over the photo even when both exist.
AvatarPicture avatarPicture(const QString &file, const QString &photo)
{
    if (exists(file))
        return AvatarPicture::drawn;
    if (exists(photo))
        return AvatarPicture::waiting;
    return AvatarPicture::character;
}

// RGBA8888 puts alpha in byte 3 of every 4-byte pixel, whatever the source format was.
std::optional<QRect> visibleBounds(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // The extents start inverted, so the first visible pixel sets all four.
    int left = rgba.width(), top = rgba.height(), right = -1, bottom = -1;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            if (line[x * 4 + 3] > 23) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // right stays -1 only when no pixel passed the threshold.
    if (right < 0)
        return std::nullopt;
    // QRect from two corners is inclusive: columns 3 to 10 give a width of 8.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Example: box 44×59.4, d 44, bounds 100×200 gives s = min(1.2 × 44 / 100, 59.4 / 200) =
// min(0.528, 0.297) = 0.297. The figure is 29.7×59.4, centred on x = 22 and standing on the box's
// bottom. The circle sits against the box's left edge.
PopOutGeometry popOutGeometry(const QSizeF &box, double d, const QSizeF &bounds)
{
    PopOutGeometry g;
    const double w = box.width(), h = box.height();
    g.circle = QRectF(0, h - d, d, d);
    // With empty bounds, nothing loaded yet, figure stays a null rectangle.
    if (bounds.width() > 0 && bounds.height() > 0) {
        const double s = std::min(1.2 * d / bounds.width(), h / bounds.height());
        const QSizeF size = bounds * s;
        g.figure = QRectF(g.circle.center().x() - size.width() / 2, g.circle.bottom() - size.height(), size.width(),
                          size.height());
    }
    // The clip is the circle inside its outline plus everything above the circle's centre line.
    // That band reaches d beyond the box on three sides, so a head may rise out of the circle.
    QPainterPath inside;
    inside.addEllipse(g.circle.adjusted(2, 2, -2, -2));
    QPainterPath above;
    above.addRect(QRectF(QPointF(-d, -d), QPointF(w + d, g.circle.center().y())));
    g.clip = inside.united(above);
    return g;
}

int avatarDecodesOnUiThread()
{
    return uiThreadDecodes;
}

// Transparent to the mouse, so clicks reach what lies beneath.
PopOut::PopOut(const QString &key, std::function<QByteArray()> load, double size, QWidget *parent)
    : QWidget(parent), side(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    constexpr int kWidth = 256;
    // Every pop-out decodes at 256 pixels wide whatever its size, so all sizes of one source share
    // a cache entry.
    const QString at = key + QStringLiteral("@%1").arg(kWidth);
    // A cached figure shows at once and no worker starts.
    if (const std::optional<Decoded> d = Decodes::get().find(at)) {
        image = d->image;
        bounds = d->bounds;
        return;
    }
    // Loaded once; a pop-out gone by then drops it.
    QPointer<PopOut> self(this);
    Decodes::get().decode(at, std::move(load), kWidth, true, [self](const Decoded &d) {
        if (!self || d.image.isNull())
            return;
        self->image = d.image;
        self->bounds = d.bounds;
        self->update();
    });
}

// Example: side 44 gives 44×60 (59.4 rounded up).
QSize PopOut::sizeHint() const { return QSize(int(std::ceil(side)), int(std::ceil(side * 1.35))); }

void PopOut::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The box is the widget's actual size, so the circle stands on its real bottom edge.
    const PopOutGeometry g = popOutGeometry(QSizeF(size()), side, bounds ? QSizeF(bounds->size()) : QSizeF());
    paintCircle(p, g.circle);
    // The circle always paints; the figure only once decoded with visible pixels.
    if (image.isNull() || !bounds)
        return;
    p.setClipPath(g.clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is the visible bounds, so transparent margins are cut and the visible
    // part fills g.figure.
    p.drawImage(g.figure, image, QRectF(*bounds));
}

Avatar::Avatar(const QString &a, double size, const QString &f, const QString &ph, QWidget *parent)
    : QWidget(parent), asset(a), side(size), file(f), photo(ph)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(l10n().uiYourAvatar());
    refresh();
}

QSize Avatar::sizeHint() const { return QSize(int(std::ceil(side)), int(std::ceil(side * 1.35))); }

void Avatar::refresh()
{
    // In waiting mode the Avatar paints the photo itself; otherwise a PopOut child shows the drawn
    // file or the asset.
    shown = avatarPicture(file, photo);
    if (shown == AvatarPicture::waiting) {
        // Deleting sets the QPointer figure to null; deleting null does nothing.
        delete figure;
        // Read at once; the old picture stays until the new one is decoded.
        const int width = int(std::lround(side * 3));
        // The key holds the modification time, so a replaced photo gets a new key, and the width,
        // so another size decodes anew.
        const QString key = photo + QLatin1Char('@') + QFileInfo(photo).lastModified().toString(Qt::ISODateWithMs)
                            + QStringLiteral("@%1").arg(width);
        // Nothing to do if this key is already shown or already requested.
        if (key != photoKey && key != photoAsked) {
            if (const std::optional<Decoded> d = Decodes::get().find(key)) {
                photoImage = d->image;
                photoKey = key;
            } else {
                // Only the latest request is remembered; a result for an older key finds
                // photoAsked changed and is ignored.
                photoAsked = key;
                QPointer<Avatar> self(this);
                const QString path = photo;
                Decodes::get().decode(key, [path] { return readFile(path); }, width, false,
                                      [self, key](const Decoded &d) {
                                          // Drops results for a deleted widget or a superseded
                                          // request; a null result clears the request and keeps
                                          // the old picture.
                                          if (!self || self->photoAsked != key)
                                              return;
                                          self->photoAsked.clear();
                                          if (d.image.isNull())
                                              return;
                                          self->photoImage = d.image;
                                          self->photoKey = key;
                                          self->update();
                                      });
            }
        }
        // Cleared so a later switch back to drawn or character builds a new pop-out.
        popKey.clear();
        update();
        return;
    }
    // A newly drawn avatar (a new modification time) or another asset makes a fresh pop-out.
    const QString key = shown == AvatarPicture::drawn
                            ? QStringLiteral("file:") + file + QLatin1Char('@') +
                                  QFileInfo(file).lastModified().toString(Qt::ISODateWithMs)
                            : QStringLiteral("asset:") + asset;
    // figure is a QPointer, so a pop-out deleted elsewhere is rebuilt.
    if (key == popKey && figure)
        return;
    popKey = key;
    delete figure;
    // Found here, read on the worker.
    const QString source = shown == AvatarPicture::drawn ? file : assetFile(asset);
    figure = new PopOut(key, [source] { return readFile(source); }, side, this);
    // The pop-out covers the whole avatar; resizeEvent keeps it that way.
    figure->setGeometry(rect());
    figure->show();
    update();
}

void Avatar::resizeEvent(QResizeEvent *)
{
    if (figure)
        figure->setGeometry(rect());
}

void Avatar::paintEvent(QPaintEvent *)
{
    // In drawn and character modes the pop-out child paints everything.
    if (shown != AvatarPicture::waiting)
        return;
    QPainter p(this);
    // Centred across the width and standing on the bottom edge.
    const QRectF c((width() - side) / 2, height() - side, side, side);
    paintCircle(p, c);
    if (photoImage.isNull())
        return;
    // Cover the circle inside its outline.
    const QRectF inner = c.adjusted(2, 2, -2, -2);
    QPainterPath clip;
    clip.addEllipse(inner);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover scaling: the larger ratio fills the circle and the clip cuts the overflow. Example:
    // inner 40×40, photo 132×99 gives max(0.303, 0.404) = 0.404, drawn 53.3×40 with the sides cut.
    const double s = std::max(inner.width() / photoImage.width(), inner.height() / photoImage.height());
    const QSizeF sz = QSizeF(photoImage.size()) * s;
    p.drawImage(QRectF(inner.center() - QPointF(sz.width() / 2, sz.height() / 2), sz), photoImage);
}

namespace {

// A clickable card holding a character avatar, with an outline and fill that fade in while
// selected.
class CharacterChoice : public Clickable
{
public:
    CharacterChoice(const QString &key, const QString &asset, const QString &label, double size,
                    std::function<void(const QString &)> onPick)
        // The chosen one calls back too.
        : Clickable([onPick, key] {
              // An empty onPick is allowed.
              if (onPick)
                  onPick(key);
          }),
          on(0, 160)
    {
        setKeepsOtherButtons(true);
        announceAsButton(this, false);
        announceAsOne(this);
        setAccessibleName(label);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(10, 4, 10, 8);
        // No file or photo, so the avatar shows the asset as a pop-out; the layout takes
        // ownership.
        auto *a = new Avatar(asset, size);
        // Clicks pass through the avatar to the card.
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        a->setAccessibleName(label);
        l->addWidget(a);
        // Repaints on every animation tick.
        on.setOnTick([this] { update(); });
    }
    void setSelected(bool selected)
    {
        // selected() reads the target, so it reports the new state at once, even mid-fade.
        on.set(selected ? 1 : 0);
        announceSelected(this, selected);
    }
    bool selected() const { return on.target() > 0.5; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // As v goes from 0 to 1, the outline widens from 2 to 2.5 and shifts from line to violet,
        // and the fill fades in. The inset of half a pen keeps the stroke inside the widget.
        const double v = on.value();
        const double w = 2 + 0.5 * v;
        QColor fill = palette::paleViolet;
        fill.setAlphaF(float(v));
        p.setBrush(fill);
        p.setPen(QPen(lerpColor(palette::line, palette::violet, v), w));
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 18, 18);
    }

private:
    Animated<double> on;
};

} // namespace

DefaultAvatarPicker::DefaultAvatarPicker(const QString &value, std::function<void(const QString &)> onPick,
                                         double size, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Each key also becomes its card's object name, which setValue and choice match against.
    const struct
    {
        const char *key;
        const char *asset;
        QString label;
    } characters[] = {{"m", "assets/avatar/default.png", l10n().uiDefaultAvatarHim()},
                      {"f", "assets/avatar/default-f.png", l10n().uiDefaultAvatarHer()}};
    for (const auto &c : characters) {
        // A click passes the card's key to onPick; the highlight moves only through setValue.
        auto *choice = new CharacterChoice(QString::fromLatin1(c.key), QString::fromLatin1(c.asset), c.label, size, onPick);
        choice->setObjectName(QString::fromLatin1(c.key));
        choices.push_back(choice);
        row->addWidget(choice);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setValue(value);
}

void DefaultAvatarPicker::setValue(const QString &value)
{
    // A value matching no key leaves every card unselected.
    for (QWidget *w : choices)
        static_cast<CharacterChoice *>(w)->setSelected(w->objectName() == value);
}

QWidget *DefaultAvatarPicker::choice(const QString &key) const
{
    for (QWidget *w : choices)
        if (w->objectName() == key)
            return w;
    // Null for an unknown key.
    return nullptr;
}

} // namespace ovrin
