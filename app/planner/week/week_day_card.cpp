/*
 * Builds a day's card in the week view: a title with a subtitle, a striped progress bar, the day's
 * outline editor, an all-done banner and, when wide, a hint about keys. DayCard::show points the
 * outline at the day (switching to it, or refreshing the same day). It then sets the bar's percent
 * and the banner's visibility, and runs retext, which runs again on a language change. DayProgress
 * animates its fill through Bounce and, on each tick, repaints only the band around the moving
 * end. Its stripes are drawn into a pixmap that is kept while the fill size and the edge mark stay
 * the same. DayCardTitle sets the title and subtitle on one line when both fit, and stacks them
 * otherwise.
 */
#include "planner/week/week_day_card.h"

#include "kit/text/cmd.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "planner/outline/outline.h"
#include "planner/week/week_model.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace ovrin {

namespace {
constexpr double titleGap = 12, subtitleBelow = 5;
// stripeStep is the stripe period along x in pixels, and stripeHalf is the part of it left in
// violet.
constexpr double stripeStep = 28.284, stripeHalf = 14.142;
const QColor stripeColor = palette::brightViolet;

TextStyle titleStyle(bool compact) { return t(compact ? 24 : 30, 800); }
TextStyle subtitleStyle() { return t(15, 600, palette::deepViolet); }

constexpr TextOptions singleLine{.wrap = false};

// The green note that every to-do of the day is done, slightly turned.
class AllDoneBanner : public QWidget
{
public:
    // The banner lets clicks through to the widgets under it.
    explicit AllDoneBanner(double gutter) : gutter(gutter)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The height is the box's 14 px offset from the top, plus 14 px of padding above and below one
    // text line.
    QSize sizeHint() const override { return QSize(200, int(std::ceil(14 + 14 + style().lineHeight() + 14))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(gutter, 14, width() - 2 * gutter, height() - 14);
        p.translate(box.center());
        // Rotating around the box's centre turns it by -0.0175 radians, converted to the degrees
        // that QPainter::rotate takes (about one degree).
        p.rotate(-0.0175 * 180 / M_PI);
        p.translate(-box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(palette::paleGreen);
        p.drawRoundedRect(box, 18, 18);
        paintText(p, box.adjusted(18, 14, -18, -14), l10n().weekAllDone(), style(),
                  TextOptions{.maxLines = 1, .wrap = false, .ellipsis = true});
    }

private:
    static TextStyle style() { return t(18, 800, palette::darkGreen); }
    double gutter;
};
} // namespace

DayProgress::DayProgress(QWidget *parent) : QWidget(parent), fill([this] { frame(); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(14);
}

void DayProgress::setPercent(int percent)
{
    fill.set(percent / 100.0);
    // framed is reset to the new end, so the next tick measures its band from here. update()
    // repaints the whole bar once for the new percent.
    framed = fillEnd();
    update();
}

DayProgress::End DayProgress::fillEnd() const
{
    const double v = fill.value();
    // The end is in pixels inside the 2 px inset on both sides and is rounded as paintEvent rounds
    // it. The flag is set when the bar is partly full, which is when the edge mark is drawn.
    return {std::round((width() - 4) * v), v > 0 && v < 1};
}

void DayProgress::frame()
{
    // From one frame to the next only the fill's end moves: the band between where it
    // was and where it is (with the 2 px edge mark and the antialiased column beside it)
    // is all that changes, and the widgets beneath the bar need not paint the rest again.
    const End now = fillEnd();
    const End was = std::exchange(framed, now);
    if (now == was)
        return;
    // For example, an end moving from 50 to 60 repaints x = 49 to 63. The 3 px on the left take in
    // the 2 px edge mark and its antialiasing, and the 1 px on the right takes in the antialiased
    // column.
    const double from = 2 + std::min(was.width, now.width) - 3;
    const double to = 2 + std::max(was.width, now.width) + 1;
    update(QRectF(from, 0, to - from, height()).toAlignedRect());
}

void DayProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(palette::paleViolet);
    p.drawRoundedRect(outer, 10, 10);

    const double v = fill.value();
    const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double w = std::round(inner.width() * v);
    if (w <= 0)
        return;
    // The ink edge mark appears only while the bar is partly full; a full bar ends at the border.
    const bool edge = v > 0 && v < 1;
    const QSize size(int(w), int(inner.height()));
    if (size.isEmpty())
        return;
    // The pixmap is redrawn only when its size or edge mark changes. While the fill animates, its
    // width changes on most frames.
    if (size != stripesSize || edge != stripesEdge || stripes.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels and tagged with the ratio, so the stripes stay
        // sharp on high-density screens.
        stripes = QPixmap(size * ratio);
        stripes.setDevicePixelRatio(ratio);
        stripes.fill(palette::violet);
        QPainter s(&stripes);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        s.setBrush(stripeColor);
        const double h = size.height();
        // Each quad is a parallelogram slanted by its own height, with stripeHalf…stripeStep at
        // the top. Starting at -h and running to width + h leaves no gap at either end.
        for (double x = -h; x < size.width() + h; x += stripeStep) {
            const QPointF quad[] = {{x + stripeHalf, 0}, {x + stripeStep, 0}, {x + stripeStep - h, h},
                                    {x + stripeHalf - h, h}};
            s.drawPolygon(quad, 4);
        }
        if (edge)
            s.fillRect(QRectF(size.width() - 2, 0, 2, h), palette::ink);
        stripesSize = size;
        stripesEdge = edge;
    }
    QPainterPath clip;
    // The clip's 8 px radius keeps the stripes inside the rounded inner edge of the 10 px outer
    // border.
    clip.addRoundedRect(inner, 8, 8);
    p.setClipPath(clip);
    p.drawPixmap(inner.topLeft(), stripes);
}

DayCardTitle::DayCardTitle(double gutter, bool compact, QWidget *parent)
    : QWidget(parent), gutter(gutter), compact(compact)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DayCardTitle::setTexts(const QString &t, const QString &s)
{
    // Unchanged texts cause no new layout.
    if (t == title && s == subtitle)
        return;
    title = t;
    subtitle = s;
    setAccessibleName(title + QStringLiteral(", ") + subtitle);
    updateGeometry();
    update();
}

bool DayCardTitle::oneLine(double width) const
{
    // One line is used when the title width, plus 12, plus the subtitle width fit between the two
    // gutters.
    const double free = width - 2 * gutter;
    return measureText(title, titleStyle(compact), 0, singleLine).width() + titleGap +
               measureText(subtitle, subtitleStyle(), 0, singleLine).width() <=
           free;
}

QSize DayCardTitle::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

int DayCardTitle::heightForWidth(int width) const
{
    // At least 1 px is kept, so the wrapping measure never gets a zero or negative width.
    const double free = std::max(1.0, width - 2 * gutter);
    const double sub = measureText(subtitle, subtitleStyle(), free).height() + subtitleBelow;
    if (oneLine(width))
        return int(std::ceil(std::max(titleStyle(compact).lineHeight(), sub)));
    return int(std::ceil(measureText(title, titleStyle(compact), free).height() + sub));
}

void DayCardTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF in = QRectF(rect()).adjusted(gutter, 0, -gutter, 0);
    const TextStyle ts = titleStyle(compact), ss = subtitleStyle();
    if (oneLine(width())) {
        // Both texts are bottom-aligned; the subtitle sits subtitleBelow higher, right-aligned to
        // its own measured width.
        const double bottom = in.bottom();
        paintText(p, QRectF(in.left(), bottom - ts.lineHeight(), in.width(), ts.lineHeight()), title, ts, singleLine);
        const double sw = measureText(subtitle, ss, 0, singleLine).width();
        paintText(p, QRectF(in.right() - sw, bottom - subtitleBelow - ss.lineHeight(), sw, ss.lineHeight()),
                  subtitle, ss, singleLine);
        return;
    }
    const double th = measureText(title, ts, in.width()).height();
    paintText(p, QRectF(in.left(), in.top(), in.width(), th), title, ts);
    paintText(p, QRectF(in.left(), in.top() + th, in.width(), in.height() - th), subtitle, ss);
}

DayCard::DayCard(Store &store, const QDate &day, bool compact, QWidget *parent)
    : Sticker(nullptr, parent), compact(compact), date(day)
{
    // The card's padding has no horizontal part, so each row applies the gutter itself.
    const double gutter = compact ? 16 : 26;
    setFill(palette::white);
    setBorder(palette::ink);
    setOutlineWidth(2);
    setDrop(6);
    setRadius(26);
    setPadding(compact ? QMarginsF(0, 18, 0, 14) : QMarginsF(0, 24, 0, 18));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    heading = new DayCardTitle(gutter, compact);
    bar = new DayProgress;
    editor = new ovrin::Outline(store, gutter, day);
    editor->setRowFill(palette::white);
    banner = new AllDoneBanner(gutter);
    column->addWidget(heading);
    column->addSpacing(14);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(int(gutter), 0, int(gutter), 0);
    barRow->addWidget(bar);
    column->addLayout(barRow);
    column->addSpacing(18);
    column->addWidget(editor);
    column->addWidget(banner);
    // The banner stays hidden until show reports that everything is done.
    banner->hide();
    if (!compact) {
        // Compact cards have no hint, and retext checks for that before using it.
        hint = new TextLabel({}, captionStyle(palette::faded));
        // Wraps inside the card rather than asking the card for its one-line width.
        hint->setOptions({.wrap = true});
        QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
        wrapping.setHeightForWidth(true);
        // With its width ignored, the layout can give the hint any width, and heightForWidth then
        // grows it to fit the wrapped lines.
        hint->setSizePolicy(wrapping);
        column->addSpacing(12);
        auto *hintRow = new QHBoxLayout;
        hintRow->setContentsMargins(int(gutter), 0, int(gutter), 0);
        hintRow->addWidget(hint);
        column->addLayout(hintRow);
    }
    setChild(body);
}

void DayCard::show(const QDate &day, const QDate &now, const Counts &c)
{
    // A new day switches the outline to it; the same day only refreshes it, to pick up changes to
    // its items.
    if (editor->state().date() != day)
        editor->setDay(day);
    else
        editor->refresh();
    // The fields are set before retext, which reads them.
    date = day;
    today = now;
    counts = c;
    bar->setPercent(percentDone(c));
    banner->setVisible(allDone(c));
    retext();
}

bool DayCard::bannerShown() const
{
    // isHidden reports what show decided, even while the card itself is off screen.
    return !banner->isHidden();
}

void DayCard::retext()
{
    heading->setTexts(dayCardTitle(date, today), dayCardSubtitle(counts));
    if (hint)
        hint->setText(l10n().weekKeysHint(cmd));
    // The banner reads its text when it paints, so repainting shows the current language.
    banner->update();
}

void DayCard::changeEvent(QEvent *e)
{
    Sticker::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        retext();
}

} // namespace ovrin
