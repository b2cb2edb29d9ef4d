/*
 * Seg is a Sticker card holding one private Row. The Row paints every segment itself: a rounded
 * thumb behind the chosen index and each label centred in a slot of equal width. The Row keeps
 * animated values for the thumb's alignment, fill and width, and one colour per label. setValue
 * stores the choice, and Row::restate sends these animations toward it. Taps, arrow keys and
 * accessibility presses only report an index through the changed callback. The shown choice moves
 * only when the caller passes the value back through setValue.
 */
#include "kit/controls/seg.h"

#include "kit/controls/clickable.h"
#include "kit/kit_accessibility.h"
#include "kit/text/text_paint.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <utility>

namespace ovrin {

namespace {
// These are the space between segments, the text inset inside each segment, and the thumb's corner
// radius.
constexpr double gap = 4, padX = 16, padY = 8, thumbRadius = 12;
TextStyle segStyle(const QColor &c) { return t(15, 800, c); }
// The Roll curve shapes only the thumb's slide between segments; the colours and width use the
// default timing.
const Roll thumbRoll{0.8, 0.1};
} // namespace

class Seg::Row : public Clickable
{
public:
    explicit Row(Seg *s)
        : Clickable({}, s), seg(s), align(alignFor(s->chosen), theme::segSlideMs, thumbRoll.curve()),
          thumbFill(s->colors(s->chosen).first, theme::colourMs), thumbWidth(0, theme::colourMs)
    {
        setAttribute(Qt::WA_Hover);
        setKeepsOtherButtons(true);
        align.setOnTick([this] { update(); });
        thumbFill.setOnTick([this] { update(); });
        thumbWidth.setOnTick([this] { update(); });
        // There is one animated label colour per segment. n is fixed at construction, so the
        // vector never needs resizing.
        for (int i = 0; i < s->n; ++i) {
            textColors.emplace_back(std::make_unique<Animated<QColor>>(colourOf(i), theme::colourMs));
            textColors.back()->setOnTick([this] { update(); });
        }
    }

    // This maps an index onto -1 to 1; with three segments, 0, 1 and 2 become -1, 0 and 1. A
    // single segment sits at 0, which avoids dividing by zero.
    double alignFor(int i) const { return seg->n == 1 ? 0 : -1 + 2.0 * i / (seg->n - 1); }
    // The chosen label takes the second colour of its pair; all other labels are ink.
    QColor colourOf(int i) const { return i == seg->chosen ? seg->colors(seg->chosen).second : palette::ink; }

    double segmentWidth() const
    {
        double w = 0;
        for (int i = 0; i < seg->n; ++i)
            w = std::max(w, measureText(seg->label(i), segStyle(palette::ink), 0, TextOptions{.wrap = false}).width());
        // Every slot is as wide as the widest label plus padding, so all segments stay equal.
        return w + 2 * padX;
    }

    QSize sizeHint() const override
    {
        const double h = segStyle(palette::ink).lineHeight() + 2 * padY;
        // For example, if the widest label is 40 px, each segment is 72 px, and three segments
        // need 3 × 72 + 2 × 4 = 224.
        return QSize(int(std::ceil(segmentWidth() * seg->n + gap * (seg->n - 1))), int(std::ceil(h)));
    }

    QRectF segment(int i) const
    {
        // The actual width is shared out again here. At 224 px with three segments, each is 72
        // wide and segment 1 starts at x = 76.
        const double w = (width() - gap * (seg->n - 1)) / seg->n;
        return QRectF(i * (w + gap), 0, w, height());
    }

    QRectF thumb() const
    {
        // Until the first resize the animated width is still 0, so the thumb falls back to the
        // slot width.
        const double w = thumbWidth.value() > 0 ? thumbWidth.value() : (width() - gap * (seg->n - 1)) / seg->n;
        const double a = align.value();
        // Alignment -1 puts the thumb at the left edge and 1 at the right. At 224 px wide with a
        // 72 px thumb, 0 gives x = 76, exactly over segment 1.
        return QRectF((a + 1) / 2 * (width() - w), 0, w, height());
    }

    void restate()
    {
        // restate leaves thumbWidth alone; only resizing changes it.
        align.set(alignFor(seg->chosen));
        thumbFill.set(seg->colors(seg->chosen).first);
        for (int i = 0; i < seg->n; ++i)
            textColors[i]->set(colourOf(i));
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const double w = (width() - gap * (seg->n - 1)) / seg->n;
        // The first resize sets the width at once so the thumb does not grow out of nothing; later
        // resizes animate it.
        if (thumbWidth.target() == 0)
            thumbWidth.jump(w);
        else
            thumbWidth.set(w);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(thumbFill.value());
        // The thumb is painted before the labels so the text lies over it.
        p.drawRoundedRect(thumb(), thumbRadius, thumbRadius);
        for (int i = 0; i < seg->n; ++i)
            paintText(p, segment(i).adjusted(padX, padY, -padX, -padY), seg->label(i), segStyle(textColors[i]->value()),
                      TextOptions{.align = Qt::AlignCenter, .wrap = false});
    }

    // The tap picks the segment it was let go on.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The release point and the pointer flag are stored before Clickable handles the release,
        // for activate to read.
        releasedAt = e->position();
        byPointer = true;
        Clickable::mouseReleaseEvent(e);
    }

    // From the keyboard the arrows choose the neighbour, as in a tab bar;
    // the ends hold.
    void keyPressEvent(QKeyEvent *e) override
    {
        // Left and Up step back, Right and Down step forward, and any other key gives 0.
        const int step = e->key() == Qt::Key_Left || e->key() == Qt::Key_Up       ? -1
                         : e->key() == Qt::Key_Right || e->key() == Qt::Key_Down ? 1
                                                                                 : 0;
        // Other keys, and arrows with any modifier, are left to Clickable.
        if (step == 0 || e->modifiers() != Qt::NoModifier) {
            Clickable::keyPressEvent(e);
            return;
        }
        const int to = seg->chosen + step;
        // A step past either end is dropped: from index 0, Left reports nothing.
        if (to >= 0 && to < seg->n && seg->changed)
            seg->changed(to);
    }

    QRectF focusFrame() const override { return thumb().adjusted(2, 2, -2, -2); }
    double focusRadius() const override { return thumbRadius - 2; }

    void activate() override
    {
        // exchange clears the flag, so a later keyboard activation is not read as a tap. A
        // non-pointer activation reports the current choice again.
        if (!std::exchange(byPointer, false)) {
            if (seg->changed)
                seg->changed(seg->chosen);
            return;
        }
        // A release in the gap between two segments matches no segment and reports nothing.
        for (int i = 0; i < seg->n; ++i)
            if (segment(i).contains(releasedAt)) {
                // Tapping the chosen segment reports it too.
                if (seg->changed)
                    seg->changed(i);
                return;
            }
    }

public:
    Seg *seg;
    Animated<double> align;
    Animated<QColor> thumbFill;
    Animated<double> thumbWidth;
    std::vector<std::unique_ptr<Animated<QColor>>> textColors;

private:
    QPointF releasedAt;
    bool byPointer = false;
};

// The count is raised to at least 1, which keeps the divisions by n in Row defined.
Seg::Seg(int count, int value, Label lab, std::function<void(int)> onChanged, Colors cols, QWidget *parent)
    : Sticker(nullptr, parent), n(std::max(1, count)), chosen(value), label(std::move(lab)),
      changed(std::move(onChanged)), colors(std::move(cols))
{
    setFill(palette::white);
    setRadius(16);
    setDrop(3);
    setDropColor(palette::ink);
    setBorder(palette::ink);
    setOutlineWidth(2);
    setTilt(0);
    setPadding(QMarginsF(4, 4, 4, 4));
    setExact(false);
    row = new Row(this);
    setChild(row);
    // Heard as a tab bar: each segment a tab, the chosen one selected.
    announceParts(row, {.role = QAccessible::PageTabList,
                        .partRole = QAccessible::PageTab,
                        .count = [this] { return n; },
                        .name = [this](int i) { return label(i); },
                        .rect = [this](int i) { return row->segment(i).toRect(); },
                        .selected = [this](int i) { return i == chosen; },
                        .press = [this](int i) {
                            if (changed)
                                changed(i);
                        }});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Seg::setValue(int value)
{
    // Setting the same value returns early, so no animation restarts and no accessibility change
    // is announced.
    if (value == chosen)
        return;
    chosen = value;
    row->restate();
    announcePartsChanged(row);
}

void Seg::setNamedBy(std::function<QString()> name)
{
    announceNamedBy(row, std::move(name));
}

// Row works in its own coordinates; adding its position gives rectangles in Seg coordinates.
QRectF Seg::segmentRect(int i) const { return row->segment(i).translated(row->pos()); }
QRectF Seg::thumbRect() const { return row->thumb().translated(row->pos()); }
double Seg::thumbAlignment() const { return row->align.value(); }

bool Seg::event(QEvent *e)
{
    // A language change can change the labels, so the row measures its size again and repaints.
    if (e->type() == QEvent::LanguageChange) {
        row->updateGeometry();
        row->update();
    }
    return Sticker::event(e);
}

} // namespace ovrin
