/*
 * Holds the pieces the update dialog builds from, all sized through heightForWidth so the card's
 * layout can fit them to its width. DialogColumn empties its zero-margin column and rebuilds it,
 * also on a language change. UpdateNotes parses note text with noteLines into headings, bullets
 * and text, lays them out inside a scroll area on rounded paper, and caps its height. UpdateBar
 * fills to a known share or sweeps a stripe driven by a Motion. ButtonRow places its buttons
 * itself, wrapping them onto right-aligned rows.
 */
#include "shell/updater/update_dialog_parts.h"

#include "core/regex.h"
#include "kit/controls/press.h"
#include "kit/pictures/sticker.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "kit/widget_size.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {

constexpr int notesRadius = 14;
constexpr int notesPadX = 14;
constexpr int notesPadY = 12;
// Used as the spacing between note lines and added once more below the last line in
// heightForWidth.
constexpr int lineGap = 4;
constexpr int buttonGap = 10;
constexpr int barHeight = 10;
// One pass of the stripe across the bar.
constexpr int sweepMs = 1400;
const QColor notesInk = palette::inkSoft;
const QColor barTrack = palette::paleViolet;

} // namespace

DialogColumn::DialogColumn(QWidget *parent) : QWidget(parent)
{
    // No margins or spacing, so the only gaps in the column are the ones rebuild adds.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

int DialogColumn::heightForWidth(int width) const
{
    // The column's height follows its wrapped content at the given width.
    return layout()->totalHeightForWidth(width);
}

QVBoxLayout *DialogColumn::emptied()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // takeAt(0) until it returns null removes every item, spacers included. Widgets are hidden at
    // once, and deleteLater waits until control is back in the event loop before destroying them.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The press being handled may be one of them.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    return column;
}

void DialogColumn::changeEvent(QEvent *e)
{
    // Rebuilding fetches every text again from l10n in the new language before the base class
    // handles the event.
    if (e->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(e);
}

std::vector<NoteLine> noteLines(const QString &text)
{
    // A bullet may have leading white space but needs a space after "-" or "*", so "-fix" stays
    // plain text.
    static const Regex bullet(QStringLiteral("^\\s*[-*] "));
    static const Regex heading(QStringLiteral("^#+\\s*"));
    static const Regex trailing(QStringLiteral("\\s+$"));
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::vector<NoteLine> lines;
    for (const QString &raw : normal.split(QLatin1Char('\n'))) {
        // A line made only of blanks becomes empty and is dropped.
        const QString line = trailing.replaceAll(raw, QString());
        if (line.isEmpty())
            continue;
        // Only a "#" in the first column makes a heading: "## What's new" gives the heading
        // "What's new", while "  # x" is text.
        if (line.startsWith(QLatin1Char('#'))) {
            lines.push_back({NoteLine::Kind::heading, heading.replaceFirst(line, QString())});
        } else if (const auto m = bullet.match(line); m.hasMatch()) {
            lines.push_back({NoteLine::Kind::bullet, line.mid(m.capturedEnd())});
        } else {
            lines.push_back({NoteLine::Kind::text, line});
        }
    }
    return lines;
}

UpdateNotes::UpdateNotes(const QString &text, std::optional<int> maxHeight, QWidget *parent)
    : QWidget(parent), shown(noteLines(text)), most(maxHeight)
{
    // The scroll area is placed inside the padding by resizeEvent. Horizontal scrolling is off, so
    // text can only wrap.
    scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column take the viewport's width, which is what makes its labels wrap.
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(lineGap);
    for (const NoteLine &l : shown) {
        switch (l.kind) {
        case NoteLine::Kind::heading:
            lines->addWidget(wrappedText(l.text, t(14, 800, palette::ink)));
            break;
        case NoteLine::Kind::text:
            lines->addWidget(wrappedText(l.text, t(14, 400, notesInk)));
            break;
        case NoteLine::Kind::bullet: {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            // The mark is fixed in width and does not wrap, and both parts align to the top, so a
            // wrapped bullet text hangs beside the mark.
            auto *mark = new TextLabel(QStringLiteral("•  "), t(14, 800, palette::violet));
            mark->setOptions({.wrap = false});
            mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            h->addWidget(mark, 0, Qt::AlignTop);
            h->addWidget(wrappedText(l.text, t(14, 400, notesInk)), 1, Qt::AlignTop);
            lines->addWidget(row);
            break;
        }
        }
    }
    // Keeps the lines at the top when the box is taller than they need.
    lines->addStretch(1);
    scroller->setWidget(column);
    // The paper below shows through.
    column->setAutoFillBackground(false);
}

int UpdateNotes::heightForWidth(int width) const
{
    // The lines get the width without the side padding, never below zero.
    const int inner = std::max(0, width - 2 * notesPadX);
    int h = column->layout()->hasHeightForWidth() ? column->layout()->totalHeightForWidth(inner)
                                                  : column->sizeHint().height();
    // The last line has its gap below it too.
    h += shown.empty() ? 0 : lineGap;
    // Padding above and below. For example, 180 px of lines gives 180 + 4 + 24 = 208.
    h += 2 * notesPadY;
    // With a cap of 220, content that would need 268 is cut to 220 and the scroll area scrolls the
    // rest.
    return most ? std::min(h, *most) : h;
}

QSize UpdateNotes::sizeHint() const
{
    // A fixed guessed width, used only for the hint.
    const int w = 320;
    return {w, heightForWidth(w)};
}

void UpdateNotes::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::paper);
    // The paper fills the whole widget, and the scroll area sits inside it by the padding.
    p.drawRoundedRect(QRectF(rect()), notesRadius, notesRadius);
}

void UpdateNotes::resizeEvent(QResizeEvent *)
{
    scroller->setGeometry(rect().adjusted(notesPadX, notesPadY, -notesPadX, -notesPadY));
}

UpdateBar::UpdateBar(std::optional<double> value, QWidget *parent) : QWidget(parent), shown(value)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The Motion is restarted from a queued call rather than inside its own tick. The conditions
    // are checked again when that call runs, since the value or visibility may have changed
    // meanwhile. With reduced motion no new pass starts.
    sweep.setOnTick([this] {
        // The stripe runs round and round while the bar is on screen.
        if (!sweep.isRunning() && !shown && isVisible() && !reducedMotion())
            QTimer::singleShot(0, this, [this] {
                if (!sweep.isRunning() && !shown && isVisible())
                    sweep.start(sweepMs);
            });
        update();
    });
}

void UpdateBar::setValue(std::optional<double> value)
{
    shown = value;
    // Switching to an unknown share while on screen starts the sweep. With a known share a running
    // sweep is left alone, but painting ignores it.
    if (!shown && isVisible() && !sweep.isRunning())
        sweep.start(sweepMs);
    update();
}

void UpdateBar::showEvent(QShowEvent *)
{
    // A known share needs no motion.
    if (!shown)
        sweep.start(sweepMs);
}

void UpdateBar::hideEvent(QHideEvent *)
{
    // Stops the sweep while hidden; showEvent starts it again.
    sweep.finish();
}

void UpdateBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painting is clipped to the rounded track, so the stripe is cut at the rounded ends as it
    // enters and leaves.
    const QRectF track(0, 0, width(), barHeight);
    const double r = barHeight / 2.0;
    QPainterPath clip;
    clip.addRoundedRect(track, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(barTrack);
    p.drawPath(clip);
    p.setClipPath(clip);
    p.setBrush(palette::violet);
    if (shown) {
        const double v = std::clamp(*shown, 0.0, 1.0);
        if (v > 0)
            p.drawRoundedRect(QRectF(0, 0, std::max(track.width() * v, double(barHeight)), barHeight), r, r);
        return;
    }
    // A stripe a third of the width crossing from left to right.
    const double stripe = track.width() / 3;
    const double phase = reducedMotion() ? 0.5 : sweep.value();
    // Phase 0 puts the stripe just off the left edge and phase 1 just off the right. At 300 px the
    // stripe is 100 px, and phase 0.5 gives x = -100 + 400 × 0.5 = 100, centred.
    const double x = -stripe + (track.width() + stripe) * phase;
    p.drawRoundedRect(QRectF(x, 0, stripe, barHeight), r, r);
}

ButtonRow::ButtonRow(const std::vector<Press *> &buttons, QWidget *parent) : QWidget(parent), items(buttons)
{
    // The row owns the buttons and places them itself in arrange, without a layout.
    for (Press *b : items)
        b->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int ButtonRow::arrange(int width, bool move)
{
    // Rows fill from the left in order, then each row is pushed to the right.
    std::vector<std::vector<Press *>> rows(1);
    int used = 0;
    for (Press *b : items) {
        const int w = preferredSize(b).width();
        // A button starts a new row when it would overflow, but a row always takes at least one
        // button even if that button is wider. At 300 px, buttons of 120 each go 120, then 250,
        // and the third (380) wraps.
        if (!rows.back().empty() && used + buttonGap + w > width) {
            rows.emplace_back();
            used = 0;
        }
        used += (rows.back().empty() ? 0 : buttonGap) + w;
        rows.back().push_back(b);
    }
    int y = 0;
    for (const auto &row : rows) {
        int rowWidth = 0;
        int rowHeight = 0;
        for (Press *b : row) {
            const QSize s = preferredSize(b);
            rowWidth += (rowWidth ? buttonGap : 0) + s.width();
            rowHeight = std::max(rowHeight, s.height());
        }
        // Each row is pushed to the right edge, never past the left one. A button wider than the
        // row is cut to the row's width.
        int x = std::max(0, width - rowWidth);
        for (Press *b : row) {
            const QSize s = preferredSize(b);
            if (move)
                b->setGeometry(x, y, std::min(s.width(), width), s.height());
            x += s.width() + buttonGap;
        }
        y += rowHeight + buttonGap;
    }
    // Each row adds its height and a gap, and the last gap is taken off: two rows 40 px high give
    // 90. No buttons give 0.
    return items.empty() ? 0 : y - buttonGap;
}

QSize ButtonRow::sizeHint() const
{
    int w = 0;
    // The hint asks for every button on one row.
    for (Press *b : items)
        w += (w ? buttonGap : 0) + preferredSize(b).width();
    return {w, heightForWidth(w)};
}

int ButtonRow::heightForWidth(int width) const
{
    // arrange only measures when move is false, so calling it from this const method changes
    // nothing.
    return const_cast<ButtonRow *>(this)->arrange(width, false);
}

void ButtonRow::resizeEvent(QResizeEvent *)
{
    // The buttons are placed again on every resize.
    arrange(width(), true);
}

TextLabel *wrappedText(const QString &text, const TextStyle &style)
{
    auto *label = new TextLabel(text, style);
    label->setOptions({.wrap = true});
    return label;
}

} // namespace ovrin
