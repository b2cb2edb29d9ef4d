/*
 * These are the controls of a step-by-step screen and the frame that arranges them. Press is
 * wrapped into fixed round keys and a wide label key; small Clickables provide a text link and a
 * selectable card; painted pills show progress. StepFrame builds its parts once and keeps them. On
 * each resize stepLayout decides between a narrow and a wide arrangement at 880 px. When that
 * choice changes, arrange reparents the parts to the frame, deletes the old scaffolding and builds
 * new scaffolding inside a WidthCap. The tab order comes from the parts list, not from the current
 * arrangement.
 */
#include "kit/controls/step_kit.h"

#include "kit/control_keys.h"
#include "kit/controls/press.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/pictures/sprite.h"
#include "kit/pictures/sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/vertical_scroll.h"
#include "kit/widget_size.h"
#include "l10n/l10n.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

// From this width the frame uses the two-column arrangement.
constexpr double wideFrom = 880;
const QColor muted = palette::muted;

TextStyle leadStyle(double size) { return t(size, 500, muted).withHeight(1.4); }

TextLabel *wrapping(TextLabel *l)
{
    l->setOptions({Qt::AlignLeft | Qt::AlignTop, 0, true});
    return l;
}

// Layouts ask a widget for its height at a width only when its size policy says so.
void heightFollowsWidth(QWidget *w)
{
    QSizePolicy sp = w->sizePolicy();
    sp.setHeightForWidth(true);
    w->setSizePolicy(sp);
}

// Holds one child at most `maxWidth` wide, centred across its width or at
// its start. Its height for a width is the child's at the width it will
// really get: a bare maximum width would leave layouts asking the child at
// the wider width and cutting off what wraps onto an extra line.
class WidthCap : public QWidget
{
public:
    WidthCap(double maxWidth, QWidget *child, bool centred = true)
        : maxWidth(maxWidth), content(child), centred(centred)
    {
        child->setParent(this);
    }
    QSize sizeHint() const override { return content->sizeHint(); }
    // The minimum width is 0 so the cap can shrink with its parent while keeping the child's
    // minimum height.
    QSize minimumSizeHint() const override { return QSize(0, content->minimumSizeHint().height()); }
    bool hasHeightForWidth() const override { return content->hasHeightForWidth(); }
    // For example, with a 540 cap a layout asking at 800 gets the child's height at 540, the width
    // the child will really receive.
    int heightForWidth(int w) const override { return content->heightForWidth(int(std::min<double>(w, maxWidth))); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const double w = std::min<double>(width(), maxWidth);
        // If centred, a 540 px child in an 800 px cap starts at x = 130; otherwise it starts at 0.
        content->setGeometry(centred ? int((width() - w) / 2) : 0, 0, int(w), height());
    }

private:
    double maxWidth;
    QWidget *content;
    bool centred;
};

QScrollArea *scroller(QWidget *content)
{
    auto *view = new VerticalScroll(content);
    useInkScrollBar(view);
    return view;
}

QVBoxLayout *column(QWidget *w, const QMargins &m = {}, int spacing = 0)
{
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(m);
    l->setSpacing(spacing);
    return l;
}

Press *roundKey(const QString &path, double side, double radius, std::function<void()> onTap, const QColor &fill,
                const QColor &iconColor, double iconSize, double stroke)
{
    // The path data is wrapped in an SVG path element for StrokeIcon to stroke.
    auto *key = new Press(new StrokeIcon(QStringLiteral("<path d=\"%1\"/>").arg(path), iconSize, stroke, iconColor),
                          std::move(onTap));
    key->setFill(fill);
    key->setDropColor(palette::ink);
    key->setRadius(radius);
    key->setDepth(3);
    key->setLift(1);
    key->setBoxHeight(side);
    // This padding makes the box exactly the given side: iconSize + 2·pad + 2·outline = side. The
    // height is fixed to the side as well.
    const double pad = (side - 2 * theme::outline - iconSize) / 2;
    key->setPadding(QMarginsF(pad, 0, pad, 0));
    return key;
}

} // namespace

StepLayout stepLayout(double width)
{
    // For example, 1160 px gives a title size of 40. At 880 px, 30.3 is raised to 36, and at 1400
    // px, 48.3 is lowered to 44. Below 880 the layout is narrow with size 31.
    if (width >= wideFrom)
        return {true, std::clamp(width / 29, 36.0, 44.0)};
    return {false, 31};
}

QMarginsF lessInsets(const QMarginsF &m, double by)
{
    // Each side shrinks by the given amount but never below 0; with 1, 16 becomes 15 and 0.5
    // becomes 0.
    auto less = [by](double v) { return std::max(0.0, v - by); };
    return QMarginsF(less(m.left()), less(m.top()), less(m.right()), less(m.bottom()));
}

// The animated position starts at the given index and moves over 250 ms when the step changes.
StepDots::StepDots(int index, int count, QWidget *parent)
    : QWidget(parent), current(index), total(count), at(index, 250)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    at.setOnTick([this] { update(); });
    setStep(index, count);
}

void StepDots::setStep(int index, int count)
{
    current = index;
    total = count;
    at.set(index);
    // The spoken name counts from 1, so index 0 of 4 is read as step 1 of 4.
    setAccessibleName(l10n().onboardingStepOf(index + 1, count));
    update();
}

std::vector<QRectF> StepDots::segments(double width) const
{
    std::vector<QRectF> out;
    if (total <= 0)
        return out;
    const double a = at.value();
    std::vector<double> shares;
    double sum = 0;
    for (int i = 0; i < total; ++i) {
        // Three shares at the current step, sliding between steps.
        const double s = 1 + 2 * std::max(0.0, 1 - std::abs(i - a));
        shares.push_back(s);
        sum += s;
    }
    // Gaps are 6 px. For example, 100 px with four steps leaves 82 px; with shares 3, 1, 1, 1 the
    // widths are 41 and 13.67 three times.
    const double free = std::max(0.0, width - 6.0 * (total - 1));
    double x = 0;
    for (double s : shares) {
        const double w = free * s / sum;
        out.emplace_back(x, 0, w, 10);
        x += w + 6;
    }
    return out;
}

void StepDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto rects = segments(width());
    const double y = (height() - 10) / 2.0;
    for (int i = 0; i < int(rects.size()); ++i) {
        InkBox b;
        b.radius = 99;
        b.width = 2;
        // The current step is violet, steps already passed are ink, and later steps are white.
        b.fill = i == current ? palette::violet : i < current ? palette::ink : palette::white;
        b.paint(p, rects[i].translated(0, y));
    }
}

BigKey::BigKey(const QString &label, std::function<void()> onTap, const QColor &fill, const QColor &textColor,
               QWidget *icon, QWidget *parent)
    : QWidget(parent)
{
    // A key with no action is built disabled: muted text on a lavender fill.
    const bool enabled = bool(onTap);
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    if (icon)
        l->addWidget(icon, 0, Qt::AlignVCenter);
    auto *text = new TextLabel(label, t(18, 800, enabled ? textColor : muted));
    // A label longer than the key (German, Polish at the smallest window) is
    // set a little smaller, never cut.
    text->setOptions({Qt::AlignLeft | Qt::AlignVCenter, 1, false, false, true});
    l->addWidget(text, 0, Qt::AlignVCenter);
    // BigKey only hosts the Press: it takes its size hint from the key and stretches the key over
    // its whole rectangle.
    key = new Press(row, std::move(onTap), this);
    key->setFill(enabled ? fill : palette::lavender);
    key->setDropColor(palette::ink);
    key->setRadius(29);
    key->setDepth(4);
    key->setLift(1);
    key->setBoxHeight(58);
    key->setPadding(QMarginsF(18, 0, 18, 0));
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    key->setAccessibleName(label);
    // Screen readers hear a disabled button; the key does nothing on a tap.
    key->setEnabled(enabled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BigKey::sizeHint() const { return key->sizeHint(); }

void BigKey::resizeEvent(QResizeEvent *) { key->setGeometry(rect()); }

TextLink::TextLink(const QString &label, std::function<void()> onTap, const QColor &c, bool u, bool s, QWidget *parent)
    : Clickable(std::move(onTap), parent), text(label), color(c), underline(u), small(s)
{
    setKeepsOtherButtons(true);
    announceAsButton(this);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLink::sizeHint() const
{
    const TextStyle style = t(small ? 13 : 15, 700, color);
    const QSizeF s = measureText(text, style, 0, {Qt::AlignCenter, 1, false});
    const double pad = small ? 8 : 4;
    // A small link is 40 px tall with 8 px side padding; a regular one is 46 px with 4 px.
    return QSize(int(std::ceil(s.width() + 2 * pad)), small ? 40 : 46);
}

void TextLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TextStyle style = t(small ? 13 : 15, 700, color);
    const QRectF r = QRectF(rect());
    paintText(p, r, text, style, {Qt::AlignCenter, 1, false});
    if (underline) {
        const QSizeF s = measureText(text, style, 0, {Qt::AlignCenter, 1, false});
        // The underline runs 0.55 of the font size below the centre line and spans the measured
        // text width, centred.
        const double y = r.center().y() + style.size * 0.55;
        p.setPen(QPen(color, 1.2));
        p.drawLine(QPointF(r.center().x() - s.width() / 2, y), QPointF(r.center().x() + s.width() / 2, y));
    }
}

PickCard::PickCard(bool selected, std::function<void()> onTap, QWidget *child, Look l, QWidget *parent)
    : Clickable(std::move(onTap), parent), isSelected(selected), content(child), look(std::move(l)),
      sink(0, theme::pressMs)
{
    setKeepsOtherButtons(true);
    heightFollowsWidth(this);
    // One button named by what the card shows, as Qt's own buttons are.
    announceAsButton(this, selected);
    announceAsOne(this);
    // The accessible name is copied from the child once, here; later changes to the child's name
    // are not followed.
    setAccessibleName(child ? child->accessibleName() : QString());
    if (content) {
        content->setParent(this);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    sink.setOnTick([this] {
        place();
        update();
    });
}

void PickCard::setSelected(bool on)
{
    isSelected = on;
    announceSelected(this, on);
    place();
    update();
}

double PickCard::borderWidth() const
{
    // The border grows to 3 px only when the card is selected and its selected border colour is
    // not ink.
    return isSelected && look.selectedBorder != palette::ink ? 3 : 2;
}

QMarginsF PickCard::inner() const
{
    const double w = borderWidth() + turnRoom();
    // The padding is reduced by whatever the border adds beyond 2 px, so the content stays in the
    // same place with a 2 or 3 px border: padding + 2 + turnRoom either way.
    return lessInsets(look.padding, borderWidth() - 2) + QMarginsF(w, w, w, w);
}

double PickCard::turnRoom() const
{
    // A turned card keeps its corners inside the widget.
    if (look.tilt == 0)
        return 0;
    const QSizeF c = content ? QSizeF(preferredSize(content)) : QSizeF(200, 60);
    // This is half the larger side times |sin(tilt)|, rounded up. For example, 2° on 200 px
    // content gives ceil(3.49) = 4. Without content a 200 by 60 size is assumed.
    return std::ceil(std::abs(std::sin(look.tilt * 3.14159265358979 / 180)) * std::max(c.width(), c.height()) / 2);
}

// The card keeps 4 px below it for its drop, and 3 px of room for the tilt.
static constexpr double dropRoom = 4;

QRectF PickCard::contentRect() const
{
    // The card takes the widget minus dropRoom at the bottom and is moved down by sink.
    const QRectF card(0, sink.value(), width(), height() - dropRoom);
    return card.marginsRemoved(inner());
}

QRectF PickCard::focusFrame() const
{
    return QRectF(0, sink.value(), width(), height() - dropRoom).adjusted(5, 5, -5, -5);
}

QSize PickCard::sizeHint() const
{
    const QSizeF c = content ? QSizeF(preferredSize(content)) : QSizeF();
    // The content size is grown by the inner insets plus the drop room below.
    return c.grownBy(inner()).grownBy(QMarginsF(0, 0, 0, dropRoom)).toSize();
}

bool PickCard::hasHeightForWidth() const { return content && content->hasHeightForWidth(); }

// The content is asked at the width left after the inner side insets. hasHeightForWidth is true
// only when content exists.
int PickCard::heightForWidth(int w) const
{
    const QMarginsF m = inner();
    return int(std::ceil(content->heightForWidth(int(w - m.left() - m.right())) + m.top() + m.bottom() + dropRoom));
}

void PickCard::place()
{
    if (content)
        content->setGeometry(contentRect().toRect());
}

void PickCard::resizeEvent(QResizeEvent *) { place(); }

bool PickCard::event(QEvent *e)
{
    // Cards side by side are one choice: the arrows move between them.
    if (e->type() == QEvent::ParentChange && parentWidget())
        markKeyGroup(parentWidget());
    // A size change in the content arrives as a LayoutRequest; the card then reports its size
    // again and places the content again.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return Clickable::event(e);
}

void PickCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tilt rotates the painting about the widget's centre; the turnRoom inset keeps the
    // corners inside.
    if (look.tilt != 0) {
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.rotate(look.tilt);
        p.translate(-c);
    }
    InkBox b;
    b.fill = isSelected ? look.selectedFill : palette::white;
    b.border = isSelected ? look.selectedBorder : palette::ink;
    b.dropColor = palette::ink;
    b.radius = look.radius;
    b.width = borderWidth();
    const double shift = sink.value();
    const double r = turnRoom();
    // The drop shrinks as the card sinks, so the bottom of the drop stays where it is.
    b.drop = dropRoom - shift;
    b.paint(p, QRectF(r, shift + r, width() - 2 * r, height() - dropRoom - 2 * r));
}

StepperRow::StepperRow(const QString &label, const QString &value, const QString &unit, QWidget *valueView,
                       std::function<void()> onLess, std::function<void()> onMore, QWidget *parent)
    : QWidget(parent)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *texts = new QWidget;
    auto *col = column(texts);
    col->addWidget(new TextLabel(label, t(13, 700, muted)));
    if (valueView) {
        col->addWidget(valueView);
    } else {
        auto *line = new QWidget;
        auto *l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        // The value sits on the baseline and the unit, with a leading space, hangs at the bottom
        // of the line.
        l->addWidget(new TextLabel(value, t(24, 800).withSpacing(-0.4)), 0, Qt::AlignBaseline);
        l->addWidget(new TextLabel(QStringLiteral(" ") + unit, t(14, 700, muted)), 0, Qt::AlignBottom);
        l->addStretch();
        col->addWidget(line);
    }
    row->addWidget(texts, 1);
    // A key with no action gets a white fill and a grey-violet icon instead of pale orange and
    // ink.
    auto key = [](const QString &path, const QString &name, std::function<void()> action) {
        const bool on = bool(action);
        Press *k = roundKey(path, 46, 23, std::move(action), on ? palette::paleOrange : palette::white,
                            on ? palette::ink : palette::greyViolet, 18, 2.8);
        k->setAccessibleName(name);
        return k;
    };
    less = key(QStringLiteral("M5 12h14"), l10n().onboardingLess(label), std::move(onLess));
    more = key(QStringLiteral("M12 5v14M5 12h14"), l10n().onboardingMore(label), std::move(onMore));
    row->addWidget(less, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(more, 0, Qt::AlignVCenter);

    // The card owns body as its child, and the card fills this row's single-column layout.
    auto *card = new Sticker(body);
    card->setFill(palette::white);
    card->setDropColor(palette::ink);
    card->setBorder(palette::ink);
    card->setRadius(18);
    card->setDrop(3);
    card->setOutlineWidth(2);
    card->setPadding(QMarginsF(16, 8, 10, 8));
    auto *outer = column(this);
    outer->addWidget(card);
}

StepFrame::StepFrame(Parts p, QWidget *parent) : QWidget(parent), parts(std::move(p))
{
    // The back key is a 44 px round key, radius 22, with a 20 px icon.
    backKey = roundKey(QStringLiteral("m15 18-6-6 6-6"), 44, 22, parts.back, palette::white, palette::ink, 20, 2.6);
    backKey->setAccessibleName(l10n().onboardingBack());
    if (parts.progress)
        dotsView = new StepDots(parts.progress->first, parts.progress->second);
    if (parts.skip)
        skipView = new TextLink(l10n().onboardingSkip(), parts.skip, muted, false, true);
    // The eyebrow text is shown in upper case.
    eyebrowLabel = wrapping(new TextLabel(parts.eyebrow.toUpper(), eyebrowStyle(parts.eyebrowColor)));
    titleLabel = wrapping(new TextLabel(parts.title, t(31, 800)));
    announceAsHeading(titleLabel);
    if (parts.lead)
        leadLabel = wrapping(new TextLabel(*parts.lead, leadStyle(17)));
    if (parts.corner)
        cornerView = pop(parts.corner, 0);
    // A missing body is replaced by an empty widget, so pieces and arrange can always place one.
    if (!parts.body)
        parts.body = new QWidget;
    arrange(false);
}

std::vector<QWidget *> StepFrame::pieces() const
{
    std::vector<QWidget *> out;
    // The pieces follow the narrow reading order: top bar, heading parts, body, then the action
    // keys. Pieces that were never made are skipped.
    for (QWidget *w : std::initializer_list<QWidget *>{backKey, dotsView, skipView, eyebrowLabel, titleLabel,
                                                       leadLabel, cornerView, parts.body})
        if (w)
            out.push_back(w);
    out.insert(out.end(), parts.actions.begin(), parts.actions.end());
    return out;
}

bool StepFrame::focusNextPrevChild(bool next)
{
    // Tab reads the frame as a narrow window shows it, whatever the width:
    // the top bar, the body (by place within it), then the keys. A wide
    // window puts the keys beside the body, level with its middle rows.
    std::vector<QWidget *> stops;
    for (QWidget *part : pieces()) {
        // A piece is a stop itself only when it is visible, enabled, takes tab focus and has no
        // focus proxy; its own inner stops follow it.
        if (part->isVisible() && part->isEnabled() && (part->focusPolicy() & Qt::TabFocus) && !part->focusProxy())
            stops.push_back(part);
        for (QWidget *inside : tabStopsWithin(part, true))
            stops.push_back(inside);
    }
    // When cycleFocusAmong does not move focus, Qt's default handling is tried.
    return cycleFocusAmong(this, stops, next, TabWalk{.byPlace = true, .wrap = parts.wrapTabs}) ||
           QWidget::focusNextPrevChild(next);
}

QWidget *StepFrame::topBar(const QMarginsF &padding)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(padding.toMargins());
    row->setSpacing(0);
    // The bar is 48 px plus its top padding, which carries the safe-area inset.
    bar->setFixedHeight(48 + int(padding.top()));
    row->addWidget(backKey, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    if (dotsView)
        row->addWidget(dotsView, 1, Qt::AlignVCenter);
    else
        row->addStretch(1);
    // The gap before the skip link is 4 px; without a link, 12 px separates the dots from the
    // edge.
    row->addSpacing(skipView ? 4 : 12);
    if (skipView)
        row->addWidget(skipView, 0, Qt::AlignVCenter);
    return bar;
}

void StepFrame::arrange(bool wideLayout)
{
    // The parts outlive every arrangement; only the scaffolding is made anew.
    for (QWidget *w : pieces())
        w->setParent(this);
    delete stage;
    wide = wideLayout;
    arranged = true;

    auto *main = new QWidget;
    auto *mainCol = column(main);
    if (wide) {
        mainCol->addWidget(topBar(QMarginsF(48, 16 + parts.safeTop, 48, 0)));
        eyebrowLabel->setStyle(eyebrowStyle(parts.eyebrowColor).withSize(14));
        // The wide title size depends on the current width; resizeEvent sets it again on every
        // resize.
        titleLabel->setStyle(t(stepLayout(width()).titleSize, 800).withHeight(1.04).withSpacing(-1.2));
        if (leadLabel)
            leadLabel->setStyle(leadStyle(19));

        auto *split = new QWidget;
        auto *row = new QHBoxLayout(split);
        row->setContentsMargins(56, 8, 56, 32);
        row->setSpacing(0);

        auto *left = new QWidget;
        auto *leftCol = column(left, QMargins(0, 16, 0, 16));
        if (cornerView) {
            leftCol->addWidget(cornerView, 0, Qt::AlignLeft);
            leftCol->addSpacing(16);
        }
        leftCol->addWidget(eyebrowLabel);
        leftCol->addSpacing(8);
        leftCol->addWidget(titleLabel);
        if (leadLabel) {
            leftCol->addSpacing(14);
            leftCol->addWidget(leadLabel);
        }
        if (!parts.actions.empty()) {
            leftCol->addSpacing(32);
            auto *keys = new QWidget;
            auto *keyCol = column(keys, {}, 0);
            for (QWidget *a : parts.actions)
                keyCol->addWidget(a);
            // In the wide arrangement the action keys sit under the text, at most 420 px wide and
            // aligned to the start.
            leftCol->addWidget(new WidthCap(420, keys, false));
        }
        // Centred on the left: stretch above and below the heading column.
        auto *leftOuter = new QWidget;
        auto *lo = column(leftOuter);
        lo->addStretch(1);
        lo->addWidget(left);
        lo->addStretch(1);
        // The two columns scroll on their own, in a 5 to 6 width ratio with 48 px between them.
        row->addWidget(scroller(leftOuter), 5);
        row->addSpacing(48);
        auto *right = new QWidget;
        auto *rightCol = column(right, QMargins(16, 16, 16, 16));
        // Without bodyAtTop the body is centred vertically; with it, the body starts at the top.
        if (!parts.bodyAtTop)
            rightCol->addStretch(1);
        rightCol->addWidget(new WidthCap(540, parts.body));
        rightCol->addStretch(1);
        row->addWidget(scroller(right), 6);
        mainCol->addWidget(split, 1);
        // The whole wide arrangement is capped at 1200 px and centred; the narrow one is capped at
        // 560.
        stage = new WidthCap(1200, main);
    } else {
        mainCol->addWidget(topBar(QMarginsF(20, 12 + parts.safeTop, 20, 0)));
        eyebrowLabel->setStyle(eyebrowStyle(parts.eyebrowColor).withSize(13));
        titleLabel->setStyle(t(31, 800).withHeight(1.08).withSpacing(-0.8));
        if (leadLabel)
            leadLabel->setStyle(leadStyle(17));

        auto *content = new QWidget;
        auto *col = column(content, QMargins(24, 16, 24, 20));
        auto *head = new QWidget;
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(0);
        auto *texts = new QWidget;
        auto *textCol = column(texts);
        textCol->addStretch(1);
        textCol->addWidget(eyebrowLabel);
        textCol->addSpacing(6);
        textCol->addWidget(titleLabel);
        headRow->addWidget(texts, 1);
        if (cornerView) {
            headRow->addSpacing(8);
            headRow->addWidget(cornerView, 0, Qt::AlignBottom);
        }
        col->addWidget(head);
        if (leadLabel) {
            col->addSpacing(10);
            col->addWidget(leadLabel);
        }
        col->addSpacing(20);
        col->addWidget(parts.body);
        col->addStretch(1);
        mainCol->addWidget(scroller(content), 1);
        // The keys stay in place while the content scrolls.
        auto *keys = new QWidget;
        auto *keyCol = column(keys, QMargins(24, 4, 24, 24));
        for (QWidget *a : parts.actions)
            keyCol->addWidget(a);
        mainCol->addWidget(keys);
        stage = new WidthCap(560, main);
    }
    stage->setParent(this);
    stage->setGeometry(rect());
    // Changing a widget's parent hides it, so every part and the new stage must be shown again.
    for (QWidget *w : pieces())
        w->show();
    stage->show();
}

void StepFrame::resizeEvent(QResizeEvent *)
{
    const StepLayout l = stepLayout(width());
    // The frame is rebuilt only when the arrangement flips or has never been made, not on every
    // resize.
    if (l.wide != wide || !arranged)
        arrange(l.wide);
    if (wide)
        titleLabel->setStyle(t(l.titleSize, 800).withHeight(1.04).withSpacing(-1.2));
    stage->setGeometry(rect());
}

} // namespace ovrin
