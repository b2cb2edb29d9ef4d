/*
 * Paints the comparison's small pieces. Pill draws a rounded box, outlined when border is above
 * zero, with centred single-line text, and fixes its own size to the measured text plus padding.
 * Flow wraps its children into runs at the given width and aligns each run left, right or centre,
 * through ArrangedWidget's arrange(width, apply) hook, which either only measures or also places
 * the children. DayPair paints two tilted day cards with a round badge over the gap between them,
 * and lets mouse events pass through.
 */
#include "pages/training/compare_parts.h"

#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

Pill::Pill(const QString &text, const TextStyle &s, const QColor &fill, double r, double b, QSize min, QWidget *parent)
    : QWidget(parent), label(text), style(s), colour(fill), radius(r), border(b), minimum(min)
{
    // The size is settled once here from the label and style, so the pill keeps it whatever its
    // layout offers.
    setFixedSize(sizeHint());
}

QSize Pill::sizeHint() const
{
    const QSizeF s = measureText(label, style, 0, {.wrap = false});
    // Text width plus 16 and height plus 8 of padding, rounded up, never below minimum; e.g. text
    // of 37.2 × 15.5 gives 54 × 24, and a minimum of 28 × 28 lifts that to 54 × 28.
    return QSize(int(std::ceil(s.width() + 16)), int(std::ceil(s.height() + 8))).expandedTo(minimum);
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the border so the stroke, which is centred on the outline, stays inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(border > 0 ? QPen(palette::ink, border) : QPen(Qt::NoPen));
    p.setBrush(colour);
    // The radius is capped at half the height, so a large radius gives round ends instead of
    // overlapping corners.
    p.drawRoundedRect(r, std::min(radius, r.height() / 2), std::min(radius, r.height() / 2));
    paintText(p, QRectF(rect()), label, style, {.align = Qt::AlignCenter, .wrap = false});
}

Flow::Flow(double s, double r, Qt::Alignment a, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), spacing(s), runSpacing(r), align(a)
{
}

void Flow::add(QWidget *w)
{
    // Reparenting gives ownership to the Flow; children only keeps the order for layout.
    w->setParent(this);
    children.push_back(w);
    updateGeometry();
}

QSize Flow::sizeHint() const
{
    double w = 0;
    for (QWidget *c : children)
        w += c->sizeHint().width() + spacing;
    // The width is all children in one run with a spacing after each, the last included; the
    // height is the arranged height at that width.
    return QSize(int(w), heightForWidth(int(w)));
}

// Greedy runs: a child joins the run while it fits, but the first child of a run always joins even
// when wider than width, so each pass advances and the loop ends. Returns the total height; with
// apply false nothing is moved.
double Flow::arrange(int width, bool apply) const
{
    double y = 0;
    size_t i = 0;
    while (i < children.size()) {
        double x = 0, h = 0;
        size_t j = i;
        while (j < children.size()) {
            const QSize s = children[j]->sizeHint();
            if (j > i && x + s.width() > width)
                break;
            x += s.width() + (j + 1 < children.size() ? spacing : 0);
            h = std::max(h, double(s.height()));
            ++j;
        }
        if (apply) {
            // When the run ended on a break, x still holds the spacing after its last child; e.g.
            // widths 30 and 30, spacing 4, width 60: x is 34, 34 + 30 > 60 breaks, and used is 30.
            const double used = x - (j < children.size() ? spacing : 0);
            // AlignRight wins over AlignHCenter; any other alignment starts at the left.
            double left = align & Qt::AlignRight ? width - used : align & Qt::AlignHCenter ? (width - used) / 2 : 0;
            for (size_t k = i; k < j; ++k) {
                const QSize s = children[k]->sizeHint();
                // Each child is centred vertically within its run's tallest height h.
                children[k]->setGeometry(int(left), int(y + (h - s.height()) / 2), s.width(), s.height());
                left += s.width() + spacing;
            }
        }
        y += h;
        i = j;
        // Run spacing only goes between runs, so no children measures 0.
        if (i < children.size())
            y += runSpacing;
    }
    return y;
}

DayPair::DayPair(Day earlier, Day later, QWidget *parent) : QWidget(parent), a(std::move(earlier)), b(std::move(later))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DayPair::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double gap = 18;
    // Each card gets half of what is left after the 18-pixel gap.
    const double w = (width() - gap) / 2;
    const auto card = [&](const Day &d, double x, const QColor &fill, double tilt) {
        const QRectF r(0, 0, w - 8, height() - 16);
        p.save();
        // Moving to the card's centre before rotating and back by half its size turns it about its
        // own middle.
        p.translate(x + w / 2, height() / 2.0);
        p.rotate(tilt);
        p.translate(-r.width() / 2, -r.height() / 2);
        paintDropFace(p, r, 4, 18, fill);
        const QRectF in = r.adjusted(14, 10, -14, -10);
        paintText(p, in, d.title.toUpper(), labelStyle(palette::ink), {.maxLines = 1, .wrap = false, .ellipsis = true});
        const TextStyle big = t(22, 800);
        const QString line = d.date + u"  "_qs;
        const double dw = measureText(line, big, 0, {.wrap = false}).width();
        const double ww = measureText(d.weekday, labelStyle(palette::ink), 0, {.wrap = false}).width();
        // k shrinks the date and weekday line together when it is wider than the inner box and
        // never enlarges it; e.g. a 150-wide box and a 200-wide line give 0.75.
        const double k = std::min(1.0, in.width() / std::max(1.0, dw + ww));
        p.save();
        p.translate(in.left(), in.top() + 20);
        p.scale(k, k);
        paintText(p, QRectF(0, 0, dw + 4, 30), line, big, {.wrap = false});
        paintText(p, QRectF(dw, 8, ww + 4, 20), d.weekday, labelStyle(palette::ink), {.wrap = false});
        p.restore();
        if (!d.minutes.isEmpty())
            paintText(p, QRectF(in.left(), in.top() + 54, in.width(), 20), d.minutes, captionStyle(palette::ink),
                      {.wrap = false});
        p.restore();
    };
    // The earlier day sits left tilted by −2.5 degrees, the later right by +2.5.
    card(a, 0, palette::peach, -2.5);
    card(b, w + gap, palette::orange, 2.5);
    // The badge over the gap.
    const QPointF c(width() / 2.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    // The dark disc, one larger and 3 lower, is drawn first so it shows as a shadow under the
    // yellow one.
    p.drawEllipse(c + QPointF(0, 3), 21, 21);
    p.setBrush(palette::yellow);
    p.setPen(QPen(palette::ink, 2));
    p.drawEllipse(c, 20, 20);
    paintText(p, QRectF(c.x() - 20, c.y() - 20, 40, 40), l10n().trainingVs(), t(13, 800), {.align = Qt::AlignCenter, .wrap = false});
}

} // namespace ovrin
