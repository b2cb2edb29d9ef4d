/*
 * Sizes and places the settings page's building blocks by hand. SettingsRow and SettingsPanel work
 * out height from width in arrange: with apply false it only measures, with apply true it also
 * sets child geometry, so measuring and placing share the same arithmetic. The panel sets its
 * stacked children in a Column inside a Sticker card, and SettingsBadge paints its text on a pill
 * sized from the measured text.
 */
#include "settings/settings_layout.h"

#include "kit/pictures/sticker.h"
#include "kit/text/text_paint.h"
#include "kit/widget_size.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ovrin {

TextStyle settingsH2() { return t(24, 800); }
TextStyle settingsBody() { return t(16); }

namespace {

// Children that wrap report a height for the given width; others give their preferred height
// whatever the width.
int heightAt(const QWidget *w, int width)
{
    if (w->hasHeightForWidth())
        return w->heightForWidth(width);
    return preferredSize(w).height();
}

// The panel's column answers heightForWidth whether or not its children wrap,
// as the card sizes itself from it.
class Column : public QWidget
{
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A layout without height-for-width gives its hint's height, so the card is never handed
        // the default of -1.
        QLayout *l = layout();
        if (l->hasHeightForWidth())
            return l->totalHeightForWidth(width);
        return l->totalSizeHint().height();
    }
};

} // namespace

SettingsRow::SettingsRow(QWidget *label, QWidget *control, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), left(label), right(control)
{
    left->setParent(this);
    right->setParent(this);
}

double SettingsRow::arrange(int width, bool apply) const
{
    // The children are QPointers: if either is deleted the row keeps its minimum height and places
    // nothing.
    if (!left || !right)
        return minHeight;
    const QSize want = preferredSize(right);
    // At width 600 with a control wanting 200: the control sits 200 wide at the right edge, the
    // label gets 600-200-12 = 388, and both are centred vertically in the tallest of the two and
    // 36.
    if (wideFor(width)) {
        const int controlWidth = std::min(want.width(), width);
        const int labelWidth = std::max(0, width - controlWidth - gap);
        const int controlHeight = heightAt(right, controlWidth);
        const int labelHeight = heightAt(left, labelWidth);
        const int h = std::max({minHeight, labelHeight, controlHeight});
        if (apply) {
            left->setGeometry(0, (h - labelHeight) / 2, labelWidth, labelHeight);
            right->setGeometry(width - controlWidth, (h - controlHeight) / 2, controlWidth, controlHeight);
        }
        return h;
    }
    // Narrow: the label spans the whole width and the control sits wrapGap below it, at its wanted
    // width capped to the row.
    const int labelHeight = heightAt(left, width);
    const int controlWidth = std::min(want.width(), width);
    const int controlHeight = heightAt(right, controlWidth);
    if (apply) {
        left->setGeometry(0, 0, width, labelHeight);
        right->setGeometry(0, labelHeight + wrapGap, controlWidth, controlHeight);
    }
    return std::max(minHeight, labelHeight + wrapGap + controlHeight);
}

QSize SettingsRow::sizeHint() const
{
    // At least wideAt, so a row given its hint lays out side by side; a long label and control ask
    // for their sum plus the gap.
    const int w = left && right ? std::max(wideAt, preferredSize(left).width() + gap + preferredSize(right).width())
                                : wideAt;
    return {w, int(arrange(w, false))};
}

QSize SettingsRow::minimumSizeHint() const { return {0, minHeight}; }

SettingsPanel::SettingsPanel(std::initializer_list<QWidget *> children, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), column(new Column), stack(new QVBoxLayout(column))
{
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    for (QWidget *child : children)
        stack->addWidget(child);
    sticker = new Sticker(column, this);
    sticker->setFill(palette::white);
    sticker->setBorder(palette::ink);
    sticker->setDropColor(palette::ink);
    sticker->setRadius(20);
    sticker->setDrop(3);
    sticker->setOutlineWidth(theme::outline);
    sticker->setPadding(QMarginsF(20, 18, 20, 20));
}

void SettingsPanel::add(QWidget *child) { stack->addWidget(child); }

void SettingsPanel::insert(int index, QWidget *child)
{
    if (index < 0 || index > stack->count())
        index = stack->count();
    stack->insertWidget(index, child);
}

QSize SettingsPanel::sizeHint() const { return sticker->sizeHint(); }

// The card grows or shrinks with its content (a list that opens, a line that appears).
double SettingsPanel::arrange(int width, bool apply) const
{
    // Laid out, the sticker fills the panel; measured, the panel's height is the sticker's height
    // for that width.
    if (apply)
        sticker->setGeometry(rect());
    return sticker->heightForWidth(width);
}

SettingsBadge::SettingsBadge(const QString &text, const QColor &fill, const QColor &textColor, QWidget *parent)
    : QWidget(parent), label(text), fillColor(fill), ink(textColor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
}

void SettingsBadge::set(const QString &text, const QColor &fill, const QColor &textColor)
{
    // An unchanged call does nothing, so it can run on every refresh without repainting.
    if (text == label && fill == fillColor && textColor == ink)
        return;
    // Only the text affects sizeHint, so only a text change asks the parent layout to measure
    // again; a colour change just repaints.
    const bool resized = text != label;
    label = text;
    fillColor = fill;
    ink = textColor;
    setAccessibleName(text);
    if (resized)
        updateGeometry();
    update();
}

TextStyle SettingsBadge::style() const { return t(13, 800, ink); }

QSize SettingsBadge::sizeHint() const
{
    const QSizeF text = measureText(label, style(), 0, TextOptions{.wrap = false});
    // Text 40.2 wide and 17 high gives 41+24 = 65 wide and max(26, 17+8) = 26 high.
    return {int(std::ceil(text.width())) + 24, std::max(26, int(std::ceil(text.height())) + 8)};
}

void SettingsBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor);
    const QRectF box = rect();
    // A corner radius of half the height makes both ends full semicircles.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintText(p, box, label, style(), TextOptions{.align = Qt::AlignCenter, .wrap = false});
}

} // namespace ovrin
