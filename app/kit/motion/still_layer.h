#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <functional>

class QPainter;
class QWidget;

namespace ovrin {

// What lies beneath a widget together with the widget's own still parts, drawn
// once while a motion runs inside the widget, so that each frame copies it and
// paints only what moves. It is drawn in the window's own order (each ancestor,
// then the siblings stacked before the next one) at the window's pixel ratio and
// ends up opaque, so copying it gives the very pixels a live paint gives. What
// the widget draws over its moving parts can be kept too, in a second layer
// that is clear wherever it draws nothing.
class StillLayer
{
public:
    // What a paint covers: everything, or one side of the layer.
    enum class Part { all, still, moving };

    using Painter = std::function<void(QPainter &)>;
    // On each frame: draws the layer while `moving` (see prepare), frees it once not.
    // `paintOver`, when given, draws what lies over the moving parts. While there is
    // a layer the widget is marked opaque, so nothing beneath it is painted again.
    // True when the layer was current already: since the last frame only the moving
    // parts changed, and repainting where they were and are is enough.
    bool frame(QWidget &widget, bool moving, quint64 key, const Painter &paintStill, const Painter &paintOver = {});
    // The still parts changed as a motion starts: the widget paints live until the
    // motion's next frame draws the layer, so that drawing it is not added to the
    // frame that first shows the change. The caller repaints the widget.
    void later(QWidget &widget);
    // How often a layer has been drawn, in every widget.
    static int drawn();
    // Copies the layer when `moving` (drawn again first if the widget was marked opaque
    // and it is no longer current); returns what the widget paints over it: the
    // moving parts, or everything when nothing was copied.
    Part copy(QPainter &p, QWidget &widget, bool moving, quint64 key);
    // After the moving parts, when copy() returned Part::moving: the layer over them.
    void copyOver(QPainter &p);
    void drop();
    // Off: every widget paints live, as tests compare against.
    static void setUsed(bool used);

private:
    // Draws the layer unless it is current for the widget's size, place in its
    // window, pixel ratio and `key` (which the widget changes with every change of
    // its still parts). False when no exact layer can be had: the widget is not
    // shown, its device offset in the window is fractional, or something above it
    // blends (a translucent window, a graphics effect); the widget then paints live.
    // `always` draws it also while layers are not used (for what lies beneath an opaque widget).
    bool prepare(QWidget &widget, quint64 key, const Painter &paintStill, const Painter &paintOver,
                 bool always = false);
    // The layer when it is current; null otherwise.
    const QImage *current(const QWidget &widget, quint64 key) const;
    struct Stamp
    {
        QSize size;
        QPoint at;
        qreal ratio = 0;
        quint64 key = 0;
        bool operator==(const Stamp &) const = default;
    };
    static bool stampOf(const QWidget &widget, quint64 key, Stamp &out, bool always = false);

    QImage image;
    QImage over;
    Stamp made;
    Painter still;
    Painter above;
    bool last = false; // the motion ended: one more copy, then the layer goes
};

} // namespace ovrin
