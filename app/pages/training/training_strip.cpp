/*
 * Draws the strip that compares last week with this one. WeekStrip starts from the Monday of the
 * shown date and builds a heading, a compare key in compact mode, seven weekday letters, two row
 * labels and fourteen VsCells. It adds an optional footer and, when not compact, a click hint.
 * arrange computes the whole layout for a width but places children only when apply is set, so
 * height queries and placement follow one path. paintEvent draws the white card and a violet ring
 * around each selected cell, and each cell paints its own fill and letter by kind.
 */
#include "pages/training/training_strip.h"

#include "journal/rows/model.h"
#include "journal/store/store.h"
#include "kit/controls/press.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"
#include "pages/training/exercise_parts.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

constexpr double pad = 16;
constexpr double labelWidth = 40;
constexpr double cellGap = 5;

const QColor paleOrange = palette::peach;
const QColor greyViolet = palette::greyViolet;
const QColor emptyFill = palette::paper;
const QColor emptyText = palette::keyText;
const QColor noteGreen = palette::leaf;

} // namespace

VsCell::VsCell(const DayCell &cell, bool c, bool selected, const QString &label, std::function<void()> onTap,
               QWidget *parent)
    : Clickable(std::move(onTap), parent), value(cell), compact(c), isSelected(selected)
{
    setToolTip(label);
    // One of the strip's days, the shown one selected.
    announceAsButton(this, selected);
}

void VsCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half the 1.5 pen so the outline stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor text = palette::ink;
    // Gym, light and planned days share an outlined box filled orange, peach or white. Rest is a
    // dashed outline with a grey-violet letter, and none is a borderless paper box with a key-text
    // letter.
    switch (value.kind) {
    case CellKind::gym:
    case CellKind::light:
    case CellKind::planned:
        p.setBrush(value.kind == CellKind::gym ? palette::orange
                   : value.kind == CellKind::light ? paleOrange
                                                   : palette::white);
        p.setPen(QPen(palette::ink, 1.5));
        p.drawRoundedRect(r, 9, 9);
        break;
    case CellKind::rest:
        paintDashed(p, QRectF(rect()), greyViolet, 9, 1.5, 3, 3);
        text = greyViolet;
        break;
    case CellKind::none:
        p.setPen(Qt::NoPen);
        p.setBrush(emptyFill);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        text = emptyText;
        break;
    }
    paintText(p, QRectF(rect()), value.letter, t(12, 800, text), {.align = Qt::AlignCenter, .wrap = false});
}

WeekStrip::WeekStrip(Store &store, Parts p, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), parts(std::move(p))
{
    monday = mondayOf(parts.date);
    auto *heading = new TextLabel(l10n().trainingWeekVsLast(), t(parts.compact ? 16 : 18, 800), this);
    heading->setOptions({.maxLines = 2, .ellipsis = true});
    title = heading;
    if (parts.compact) {
        const bool on = parts.comparing;
        // The icon and its colours flip with comparing: white on ink while on, ink on white while
        // off.
        const QString path = on ? u"<path d=\"M18 6 6 18M6 6l12 12\"/>"_qs
                                : u"<path d=\"M8 3 4 7l4 4M4 7h16M16 21l4-4-4-4M20 17H4\"/>"_qs;
        auto *icon = new StrokeIcon(path, 16, 2.5, on ? palette::white : palette::ink);
        auto *key = new Press(icon, parts.onToggleCompare, this);
        key->setFill(on ? palette::ink : palette::white);
        key->setBoxHeight(30);
        key->setRadius(10);
        key->setPadding(QMarginsF(8, 0, 8, 0));
        key->setTooltip(on ? l10n().trainingCompareExit() : l10n().trainingCompareTwoDays());
        compareKey = key;
    }
    for (int i = 1; i <= 7; ++i) {
        auto *l = new TextLabel(weekdayLetter(i), captionStyle(), this);
        l->setOptions({.align = Qt::AlignCenter, .wrap = false});
        letters.push_back(l);
    }
    lastLabel = new TextLabel(l10n().trainingLastWeek(), t(12, 800, palette::muted), this);
    thisLabel = new TextLabel(l10n().trainingThisWeek(), t(12, 800), this);
    // While comparing in compact mode the selection is the first picked day, or nothing before one
    // is picked; otherwise it is the shown date.
    const std::optional<QDate> selected = parts.compact && parts.comparing ? parts.first : std::optional(parts.date);
    // i runs from -7 to 6, so cells 0 to 6 are last week's Monday to Sunday and cells 7 to 13 this
    // week's; arrange relies on this order.
    for (int i = -7; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        // Each tap reads parts.onCell when it happens and does nothing if none was given.
        const auto onTap = [this, d] {
            if (parts.onCell)
                parts.onCell(d);
        };
        const Day &day = store.day(d);
        cells.push_back({d, new VsCell(dayCell(day, store.session(day).get()), parts.compact, selected == d,
                                       weekdayDayMonthShort(d),
                                       onTap, this)});
    }
    // The compare hint wins over a note, so at most one footer exists.
    if (parts.compact && parts.comparing) {
        const QString hint = parts.first ? l10n().trainingPickOtherDay(weekdayDayMonthShort(*parts.first))
                                         : l10n().trainingPickTwoDays();
        footer = new TextLabel(hint, t(14, 600, palette::violet), this);
        static_cast<TextLabel *>(footer)->setOptions({.wrap = true});
    } else if (parts.note) {
        footer = new TextLabel(*parts.note, t(14, 600, noteGreen), this);
        static_cast<TextLabel *>(footer)->setOptions({.wrap = true});
    }
    if (!parts.compact) {
        // The click hint is not stored in a member; arrange finds it again by this object name.
        auto *hint = new TextLabel(l10n().trainingClickToCompare(u"Ctrl"_qs), captionStyle(), this);
        hint->setObjectName(u"clickHint"_qs);
        hint->setOptions({.wrap = true});
    }
}

// A linear search over the fourteen cells; a date outside the two weeks gives nullptr.
VsCell *WeekStrip::cell(const QDate &date) const
{
    for (const auto &[d, c] : cells)
        if (d == date)
            return c;
    return nullptr;
}

QSize WeekStrip::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

double WeekStrip::arrange(int width, bool apply) const
{
    const double inner = width - 2 * pad;
    double y = pad;
    // Without a compare key the title takes the full inner width and the row height is the title's
    // alone.
    const double keyW = compareKey ? compareKey->sizeHint().width() : 0;
    const double titleW = inner - (compareKey ? keyW + 8 : 0);
    const int titleH = title->heightForWidth(int(titleW));
    const double rowH = std::max<double>(titleH, compareKey ? compareKey->sizeHint().height() : 0);
    if (apply) {
        title->setGeometry(int(pad), int(y + (rowH - titleH) / 2), int(titleW), titleH);
        if (compareKey) {
            const QSize s = compareKey->sizeHint();
            compareKey->setGeometry(int(pad + inner - s.width()), int(y + (rowH - s.height()) / 2), s.width(),
                                    s.height());
        }
    }
    y += rowH + (parts.compact ? 8 : 12);
    // Seven cells and six gaps of 5 fill what the 40-wide label column leaves. A width of 300
    // gives inner 268 and cells (268 − 40 − 30) / 7 ≈ 28.3 wide.
    const double cellW = (inner - labelWidth - 6 * cellGap) / 7;
    const double cellH = parts.compact ? 26 : 30;
    const double letterH = 16;
    if (apply)
        for (int i = 0; i < 7; ++i)
            letters[i]->setGeometry(int(pad + labelWidth + i * (cellW + cellGap)), int(y), int(cellW), int(letterH));
    y += letterH + cellGap;
    for (int row = 0; row < 2; ++row) {
        if (apply) {
            QWidget *label = row == 0 ? lastLabel : thisLabel;
            label->setGeometry(int(pad), int(y + (cellH - 16) / 2), int(labelWidth), 16);
            // Row r's cells are cells[r * 7 + i], matching the order of construction; their x and
            // width are rounded, while the letters are truncated.
            for (int i = 0; i < 7; ++i)
                cells[row * 7 + i].second->setGeometry(int(std::round(pad + labelWidth + i * (cellW + cellGap))),
                                                      int(y), int(std::round(cellW)), int(cellH));
        }
        // Only the gap between the two rows is added; nothing is added below the second row.
        y += cellH + (row == 0 ? cellGap : 0);
    }
    if (footer) {
        y += 12;
        const int h = footer->heightForWidth(int(inner));
        if (apply)
            footer->setGeometry(int(pad), int(y), int(inner), h);
        y += h;
    }
    // The hint exists only when the strip is not compact, so compact strips skip this height.
    if (auto *hint = findChild<TextLabel *>(u"clickHint"_qs)) {
        y += 8;
        const int h = hint->heightForWidth(int(inner));
        if (apply)
            hint->setGeometry(int(pad), int(y), int(inner), h);
        y += h;
    }
    // The bottom pad plus 4 more matches the deeper bottom inset that paintEvent leaves under the
    // card face.
    return y + pad + 4;
}

void WeekStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is inset 1 at the top and sides and 5 at the bottom, with 4 passed to
    // paintDropFace.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -5);
    paintDropFace(p, card, 4, 20, palette::white);
    // The ring of the selected day, just outside its cell.
    for (const auto &[d, c] : cells)
        if (c->selected()) {
            p.setPen(QPen(palette::violet, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(c->geometry()).adjusted(-2, -2, 2, 2), 10, 10);
        }
}

} // namespace ovrin
