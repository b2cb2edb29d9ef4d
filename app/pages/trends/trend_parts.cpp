/*
 * Provides pieces shared by the trends page cards: column geometry and paint helpers, a vertical
 * stack, stat tiles, a chart heading, the card frame and a base class for interactive week charts.
 * Charts split their width with trend::columns and paint with the helpers in the trend namespace.
 * TrendColumn stacks its children and skips hidden ones. TrendCard puts a title and the content in
 * such a column inside a Sticker. WeekChart keeps the spots a subclass lists in layoutSpots,
 * rebuilding them on relist and on resize. It uses them to show tooltips, switch the cursor and
 * fire a tap when press and release land on the same spot.
 */
#include "pages/trends/trend_parts.h"

#include "journal/rows/model.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/kept_coats.h"
#include "kit/pictures/sticker.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "pages/trends/trend_weeks.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>

namespace ovrin {

namespace trend {

double columnGap(bool compact)
{
    return compact ? 4 : 10;
}

// Each column gets w = (width - gap * (n - 1)) / n, never below zero. At 600 wide with a gap of 10
// and 12 columns, w ≈ 40.83 and column i starts at left + i * 50.83. The rects have zero height;
// callers supply the vertical extent.
std::vector<QRectF> columns(double left, double width, double gap, int n)
{
    std::vector<QRectF> out;
    const double w = std::max(0.0, (width - gap * (n - 1)) / n);
    for (int i = 0; i < n; ++i)
        out.emplace_back(left + i * (w + gap), 0, w, 0);
    return out;
}

void paintNowShade(QPainter &p, const QRectF &column)
{
    // save and restore leave the caller's pen and brush as they were.
    p.save();
    p.setPen(Qt::NoPen);
    QColor c = shade;
    c.setAlphaF(0.7);
    p.setBrush(c);
    p.drawRoundedRect(column, 10, 10);
    p.restore();
}

void paintGoalLine(QPainter &p, const QRectF &r, const QColor &color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The last dash is cut to the width that remains. At width 20, dashes start at 0 and 9 and run
    // 5 px each, and the one at 18 runs 2 px.
    for (double x = 0; x < r.width(); x += 9)
        p.drawRect(QRectF(r.left() + x, r.top(), std::min(5.0, r.width() - x), 2));
    p.restore();
}

void paintDashedBox(QPainter &p, const QRectF &r)
{
    // paintCoats is given a key and a builder that makes one coat. The coat's rect reaches 1 px
    // past r so the antialiased stroke is covered. The outline is inset 0.75 px, half the pen
    // width, so the 1.5 px stroke lies inside r.
    paintCoats(p, r, QByteArrayLiteral("dashed box"), [](const QRectF &at) {
        return std::vector<Coat>{{dashed, at.adjusted(-1, -1, 1, 1), [at](QPainter &q) {
                                      QPen pen(dashed, 1.5);
                                      // Dash pattern lengths are in units of the pen's width.
                                      pen.setDashPattern({4 / 1.5, 3 / 1.5});
                                      pen.setCapStyle(Qt::FlatCap);
                                      q.setPen(pen);
                                      q.setBrush(Qt::NoBrush);
                                      q.setRenderHint(QPainter::Antialiasing);
                                      q.drawRoundedRect(at.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
                                  }}};
    });
}

double weekNumsHeight(bool compact)
{
    return compact ? 14 : 16;
}

void paintWeekNums(QPainter &p, const std::vector<QRectF> &cols, double top, const QList<TrendWeek> &weeks,
                   bool compact)
{
    const TextStyle style = compact ? t(11, 800, palette::muted) : t(12, 600, palette::muted);
    // The loop stops at the shorter of the columns and the weeks. Compact charts show the bare
    // number, and wider ones show the localized label.
    for (size_t i = 0; i < cols.size() && int(i) < weeks.size(); ++i) {
        const int n = WeekId::of(weeks[int(i)].monday).week;
        const QString text = compact ? QString::number(n) : l10n().trendsWeekNum(n);
        paintFitted(p, QRectF(cols[i].left(), top, cols[i].width(), weekNumsHeight(compact)), text, style);
    }
}

void paintFitted(QPainter &p, const QRectF &r, const QString &text, const TextStyle &style)
{
    paintText(p, r, text, style,
              {.align = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false, .shrinkToFit = true});
}

// Tooltips that look like rich text would be rendered as HTML. Such text is escaped and wrapped in
// a paragraph with white-space:pre, so tags show literally and spacing is kept. Text that does not
// look rich is returned unchanged.
QString plainTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace trend

// ---- TrendColumn

TrendColumn::TrendColumn(QWidget *parent) : ArrangedWidget(QSizePolicy::Fixed, parent) {}

void TrendColumn::add(QWidget *w, double gapBefore)
{
    // The widget is reparented, shown and laid out at once at the current width.
    w->setParent(this);
    w->show();
    items.push_back({w, gapBefore});
    updateGeometry();
    arrange(width(), true);
}

void TrendColumn::replace(QWidget *old, QWidget *fresh)
{
    // Only the first entry holding old is swapped. If old is not listed, nothing happens and fresh
    // keeps its current parent.
    for (Entry &e : items) {
        if (e.widget != old)
            continue;
        old->hide();
        // deleteLater defers the deletion to the event loop.
        old->deleteLater();
        fresh->setParent(this);
        fresh->show();
        e.widget = fresh;
        updateGeometry();
        arrange(width(), true);
        return;
    }
}

void TrendColumn::clear()
{
    // Every child is hidden and deleted later, and the list is emptied. The geometry is not
    // updated here.
    for (const Entry &e : items) {
        e.widget->hide();
        e.widget->deleteLater();
    }
    items.clear();
}

QSize TrendColumn::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

// One pass serves both to measure, with apply false, and to place the children. A gap only counts
// between visible parts, so the first visible part's gap is ignored. Parts 20 and 100 high with a
// gap of 12 give 132.
double TrendColumn::arrange(int width, bool apply) const
{
    double y = 0;
    bool first = true;
    for (const Entry &e : items) {
        // A part the card hides for now takes no room.
        if (e.widget->isHidden())
            continue;
        if (!first)
            y += e.gap;
        first = false;
        // A child that supports height-for-width is asked for its height at this width; any other
        // child uses its size hint.
        const int h = e.widget->hasHeightForWidth() ? e.widget->heightForWidth(width) : e.widget->sizeHint().height();
        if (apply)
            e.widget->setGeometry(0, int(std::round(y)), width, h);
        y += h;
    }
    return y;
}

// ---- TrendTile

TrendTile::TrendTile(const QString &value, const QString &caption, const QColor &f, bool c,
                     std::function<void()> onTap, QWidget *parent)
    : Clickable(onTap, parent), valueText(value), captionText(caption), fill(f), compact(c)
{
    // Without an action the tile leaves presses to its parent, and is a figure, not a button.
    setTappable(bool(onTap));
    // A tile without an action is announced as static text. Its accessible name joins the value
    // and the caption.
    if (!onTap)
        announceAs(this, QAccessible::StaticText);
    setAccessibleName(valueText + QStringLiteral(", ") + captionText);
}

TextStyle TrendTile::valueStyle() const
{
    return compact ? numberStyle() : t(22, 800).withHeight(1.1);
}

// The width is the wider of the two texts plus 28, which matches the 14 px side padding in
// paintEvent. The height is both text heights plus 20, for 10 px at top and bottom. Texts 80 and
// 60 wide give a hint 108 wide.
QSize TrendTile::sizeHint() const
{
    const QSizeF v = measureText(valueText, valueStyle(), 0, {.wrap = false});
    const QSizeF c = measureText(captionText, captionStyle(), 0, {.wrap = false});
    int w = int(std::ceil(std::max(v.width(), c.width()) + 28));
    // Never wider than the row it stands in: the texts end with an ellipsis instead.
    if (parentWidget() && parentWidget()->width() > 0)
        w = std::min(w, parentWidget()->width());
    return QSize(w, int(std::ceil(v.height() + c.height() + 20)));
}

void TrendTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    const QSizeF v = measureText(valueText, valueStyle(), 0, {.wrap = false});
    // The inner rect uses the same padding as sizeHint, so a tile at its hinted size fits both
    // lines without cutting them short.
    const QRectF inner = QRectF(rect()).adjusted(14, 10, -14, -10);
    paintText(p, QRectF(inner.left(), inner.top(), inner.width(), v.height()), valueText, valueStyle(),
              {.maxLines = 1, .wrap = false, .ellipsis = true});
    paintText(p, QRectF(inner.left(), inner.top() + v.height(), inner.width(), inner.height() - v.height()),
              captionText, captionStyle(), {.maxLines = 1, .wrap = false, .ellipsis = true});
}

HeadingLine::HeadingLine(const QColor &c, QWidget *parent) : QWidget(parent), color(c)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HeadingLine::setTexts(const QString &heading, const QString &caption)
{
    headingText = heading;
    captionText = caption;
    updateGeometry();
    update();
}

QSize HeadingLine::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

int HeadingLine::heightForWidth(int w) const
{
    return int(std::ceil(place(w, nullptr)));
}

void HeadingLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    place(width(), &p);
}

// A single routine measures, when p is null, and paints, so the reported height always matches
// what is drawn. When the heading, 12 px and the caption fit in width, they share one line as high
// as the taller one. Otherwise both wrap at width, 2 px apart. A 200 px heading with a 150 px
// caption at width 360 needs 362, so it wraps.
double HeadingLine::place(double width, QPainter *p) const
{
    const TextStyle head = labelStyle(color);
    const TextStyle cap = captionStyle();
    const TextOptions line{.maxLines = 1, .wrap = false};
    const QSizeF h = measureText(headingText, head, 0, line);
    const QSizeF c = measureText(captionText, cap, 0, line);
    if (h.width() + 12 + c.width() <= width) {
        const double lineHeight = std::max(h.height(), c.height());
        if (p) {
            paintText(*p, QRectF(0, 0, h.width() + 1, lineHeight), headingText, head,
                      {.align = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
            paintText(*p, QRectF(h.width() + 12, 0, c.width() + 1, lineHeight), captionText, cap,
                      {.align = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
        }
        return lineHeight;
    }
    const QSizeF wrappedHead = measureText(headingText, head, width);
    const QSizeF wrapped = measureText(captionText, cap, width);
    if (p) {
        paintText(*p, QRectF(0, 0, width, wrappedHead.height()), headingText, head);
        paintText(*p, QRectF(0, wrappedHead.height() + 2, width, wrapped.height()), captionText, cap);
    }
    return wrappedHead.height() + 2 + wrapped.height();
}

// ---- TrendCard

namespace {
constexpr double cardPadding = 20;
constexpr double titleGap = 14;
} // namespace

TrendCard::TrendCard(const QString &title, QWidget *content, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Fixed, parent), body(content)
{
    // The title sits above the content, 14 px apart, in a column that the Sticker frames. The
    // default top padding is 2 px smaller than the other sides.
    auto *column = new TrendColumn;
    titleLabel = new TextLabel(title, t(22, 800));
    titleLabel->setOptions({.wrap = true});
    column->add(titleLabel);
    column->add(content, titleGap);
    sticker = new Sticker(column, this);
    sticker->setRadius(22);
    sticker->setDrop(4);
    sticker->setPadding(QMarginsF(cardPadding, cardPadding - 2, cardPadding, cardPadding));
}

void TrendCard::setCompact(bool compact)
{
    titleLabel->setStyle(t(compact ? 18 : 22, 800));
    // Compact cards use a smaller title and 12 px padding, with 14 at the bottom.
    sticker->setPadding(compact ? QMarginsF(12, 12, 12, 14) : QMarginsF(cardPadding, cardPadding - 2, cardPadding,
                                                                          cardPadding));
    updateGeometry();
}

void TrendCard::setTitle(const QString &title)
{
    titleLabel->setText(title);
}

QSize TrendCard::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

double TrendCard::arrange(int width, bool apply) const
{
    // The sticker fills the card, and the card's height is whatever the sticker needs at that
    // width.
    if (apply)
        sticker->setGeometry(rect());
    return sticker->heightForWidth(width);
}

// ---- WeekChart

WeekChart::WeekChart(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking makes moves report without a pressed button, so the cursor can change over
    // tappable spots.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

const WeekChart::Spot *WeekChart::spotAt(const QPointF &pos) const
{
    // The returned pointer points into spotList and holds only until the next relist or resize
    // rebuilds it.
    for (auto it = spotList.rbegin(); it != spotList.rend(); ++it)
        if (it->rect.contains(pos))
            return &*it;
    return nullptr;
}

void WeekChart::relist()
{
    spotList = layoutSpots();
    // Any pending press is dropped because its index referred to the old list.
    pressedSpot = -1;
    updateGeometry();
    update();
}

void WeekChart::resizeEvent(QResizeEvent *)
{
    spotList = layoutSpots();
    pressedSpot = -1;
}

bool WeekChart::event(QEvent *e)
{
    // Every tooltip event is consumed. Passing the spot rect lets Qt hide the tooltip once the
    // pointer leaves that spot. A missing spot or an empty tip hides any tooltip that is showing.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const Spot *spot = spotAt(help->pos());
        if (spot && !spot->tip.isEmpty())
            QToolTip::showText(help->globalPos(), trend::plainTip(spot->tip), this, spot->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void WeekChart::mouseMoveEvent(QMouseEvent *e)
{
    const Spot *spot = spotAt(e->position());
    setCursor(spot && spot->tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void WeekChart::mousePressEvent(QMouseEvent *e)
{
    const Spot *spot = spotAt(e->position());
    // A press is only remembered, by its index in the list, for a left button on a spot that takes
    // taps.
    pressedSpot = spot && spot->tap && e->button() == Qt::LeftButton ? int(spot - spotList.data()) : -1;
}

void WeekChart::mouseReleaseEvent(QMouseEvent *e)
{
    const Spot *spot = spotAt(e->position());
    // The pending press is cleared before anything runs. The tap fires only when the release lands
    // on the same spot index as the press.
    const int index = spot ? int(spot - spotList.data()) : -1;
    const int was = pressedSpot;
    pressedSpot = -1;
    if (index >= 0 && index == was && spot->tap) {
        // The tap may navigate and rebuild the page: copy it before calling.
        const auto tap = spot->tap;
        tap();
    }
}

} // namespace ovrin
