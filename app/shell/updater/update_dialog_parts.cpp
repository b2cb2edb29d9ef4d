#include "shell/updater/update_dialog_parts.h"

#include "core/regex.h"
#include "kit/press.h"
#include "kit/sticker.h"
#include "kit/text_paint.h"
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

constexpr int cardRadius = 22;
constexpr int cardDrop = 6;
const QMarginsF cardPadding(24, 22, 24, 20);
constexpr int notesRadius = 14;
constexpr int notesPadX = 14;
constexpr int notesPadY = 12;
constexpr int lineGap = 4;
constexpr int buttonGap = 10;
constexpr int barHeight = 10;
constexpr int sweepMs = 1400;
const QColor barrierInk = [] {
    QColor c = palette::ink;
    c.setAlphaF(0.3f);
    return c;
}();
const QColor notesInk = palette::inkSoft;
const QColor barTrack = palette::paleViolet;

// The widget that fills the window: the window itself, or its one content
// widget, which passes language changes on to what it holds.
QWidget *windowContent(QWidget *context)
{
    QWidget *w = context;
    while (w->parentWidget() && !w->parentWidget()->isWindow())
        w = w->parentWidget();
    return w->parentWidget() ? w : context;
}

} // namespace

UpdateModal::UpdateModal(QWidget *context, QWidget *content, int width, int margin)
    : QWidget(windowContent(context)), body(content), mostWidth(width), sideMargin(margin)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    sticker = new Sticker(content, this);
    sticker->setFill(palette::white);
    sticker->setBorder(palette::ink);
    sticker->setDropColor(palette::ink);
    sticker->setOutlineWidth(theme::outline);
    sticker->setDrop(cardDrop);
    sticker->setRadius(cardRadius);
    sticker->setPadding(cardPadding);
    parentWidget()->installEventFilter(this);
    sticker->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    place();
    raise();
    show();
    setFocus();
}

void UpdateModal::dismiss()
{
    if (isClosing)
        return;
    isClosing = true;
    hide();
    // A button's own press may be what closes the dialog.
    deleteLater();
}

void UpdateModal::place()
{
    const QMarginsF bleed = sticker->bleed();
    const int cardWidth = std::max(0, std::min(mostWidth, width() - 2 * sideMargin));
    const int w = cardWidth + int(bleed.left() + bleed.right());
    int h = sticker->hasHeightForWidth() ? sticker->heightForWidth(w) : sticker->sizeHint().height();
    h = std::min(h, height());
    sticker->setGeometry((width() - cardWidth) / 2 - int(bleed.left()), (height() - h) / 2, w, h);
}

void UpdateModal::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), barrierInk);
}

void UpdateModal::mousePressEvent(QMouseEvent *e)
{
    // Presses inside the card are the card's; this is the barrier.
    if (!sticker->geometry().contains(e->position().toPoint()))
        dismiss();
}

void UpdateModal::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(e);
}

bool UpdateModal::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == sticker && e->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::eventFilter(watched, e);
}

DialogColumn::DialogColumn(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

int DialogColumn::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QVBoxLayout *DialogColumn::emptied()
{
    auto *column = static_cast<QVBoxLayout *>(layout());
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
    if (e->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(e);
}

std::vector<NoteLine> noteLines(const QString &text)
{
    static const Regex bullet(QStringLiteral("^\\s*[-*] "));
    static const Regex heading(QStringLiteral("^#+\\s*"));
    static const Regex trailing(QStringLiteral("\\s+$"));
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::vector<NoteLine> lines;
    for (const QString &raw : normal.split(QLatin1Char('\n'))) {
        const QString line = trailing.replaceAll(raw, QString());
        if (line.isEmpty())
            continue;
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
    scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    lines->addStretch(1);
    scroller->setWidget(column);
    // The paper below shows through.
    column->setAutoFillBackground(false);
}

int UpdateNotes::heightForWidth(int width) const
{
    const int inner = std::max(0, width - 2 * notesPadX);
    int h = column->layout()->hasHeightForWidth() ? column->layout()->totalHeightForWidth(inner)
                                                  : column->sizeHint().height();
    // The last line has its gap below it too.
    h += shown.empty() ? 0 : lineGap;
    h += 2 * notesPadY;
    return most ? std::min(h, *most) : h;
}

QSize UpdateNotes::sizeHint() const
{
    const int w = 320;
    return {w, heightForWidth(w)};
}

void UpdateNotes::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::paper);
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
    if (!shown && isVisible() && !sweep.isRunning())
        sweep.start(sweepMs);
    update();
}

void UpdateBar::showEvent(QShowEvent *)
{
    if (!shown)
        sweep.start(sweepMs);
}

void UpdateBar::hideEvent(QHideEvent *)
{
    sweep.finish();
}

void UpdateBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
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
    const double x = -stripe + (track.width() + stripe) * phase;
    p.drawRoundedRect(QRectF(x, 0, stripe, barHeight), r, r);
}

ButtonRow::ButtonRow(const std::vector<Press *> &buttons, QWidget *parent) : QWidget(parent), items(buttons)
{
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
        int x = std::max(0, width - rowWidth);
        for (Press *b : row) {
            const QSize s = preferredSize(b);
            if (move)
                b->setGeometry(x, y, std::min(s.width(), width), s.height());
            x += s.width() + buttonGap;
        }
        y += rowHeight + buttonGap;
    }
    return items.empty() ? 0 : y - buttonGap;
}

QSize ButtonRow::sizeHint() const
{
    int w = 0;
    for (Press *b : items)
        w += (w ? buttonGap : 0) + preferredSize(b).width();
    return {w, heightForWidth(w)};
}

int ButtonRow::heightForWidth(int width) const
{
    return const_cast<ButtonRow *>(this)->arrange(width, false);
}

void ButtonRow::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

TextLabel *wrappedText(const QString &text, const TextStyle &style)
{
    auto *label = new TextLabel(text, style);
    label->setOptions({.wrap = true});
    return label;
}

Press *updateButton(const QString &text, bool main, std::function<void()> onTap)
{
    auto *label = new TextLabel(text, t(15, 800, main ? palette::white : palette::ink));
    label->setOptions({.align = Qt::AlignCenter, .wrap = false});
    auto *button = new Press(label, std::move(onTap));
    button->setFill(main ? palette::violet : palette::white);
    button->setDropColor(palette::ink);
    button->setRadius(theme::largeButtonRadius);
    button->setDepth(theme::largeButtonDepth);
    button->setLift(theme::buttonLift);
    button->setBoxHeight(theme::largeButtonHeight);
    button->setPadding({theme::largeButtonPadding, 0, theme::largeButtonPadding, 0});
    button->setAccessibleName(text);
    return button;
}

QString buttonText(const Press *button)
{
    const auto *label = dynamic_cast<const TextLabel *>(button->child());
    return label ? label->text() : QString();
}

} // namespace ovrin
