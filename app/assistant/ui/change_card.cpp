/*
 * Builds the widget for one change card from the model that changeCardModel returns. The card has
 * a header with the kind's tile, the title, the subtitle and an optional badge. Below it come a
 * divided block of rows and a wrapped block of macro entries, each shown only when it is
 * non-empty. Small private widgets (Tile, Divider, CheckBox, Dot) paint their own shapes, while
 * row and macroEntry build one line per entry. The exported plainLabel makes every plain-text
 * label here. The card paints its own white rounded box with a drop below it.
 */
#include "assistant/ui/change_card.h"

#include "kit/pictures/ink_box.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "kit/wrap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// Struck rows, the secondary parts of struck rows and the badge of a gone card all share this one
// grey.
const QColor struckGrey = palette::faded;
const QColor divider = palette::line;
const QColor checkBorder = palette::dashViolet;
// The drop appears twice: it is added to the layout's bottom margin and taken off the painted
// rect, so the two must stay equal.
constexpr double cardDrop = 2;
constexpr double cardRadius = 14;
constexpr int cardPadding = 12;

// The tile's background, the stroke colour of its icon, and the SVG path markup that StrokeIcon
// draws.
struct KindLook
{
    QColor fill;
    QColor icon;
    const char *path;
};

// The fallback after the switch has an empty path, so a value outside the listed kinds gets a mint
// tile with no icon.
KindLook kindLook(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::food:
        return {palette::paleOrange, palette::brown,
                "<path d=\"M7 3v8M4 3v5a3 3 0 0 0 6 0V3M7 11v10M17 21V3c-2.5 1.5-4 4-4 8h4\"/>"};
    case ChangeKind::todo: return {palette::paleMint, palette::darkGreen, "<path d=\"m5 12.5 4.5 4.5L19 7\"/>"};
    case ChangeKind::note:
        return {palette::paleYellow, palette::inkSoft, "<path d=\"M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4Z\"/>"};
    case ChangeKind::training:
        return {palette::lavender, palette::deepViolet, "<path d=\"M6 7v10M18 7v10M3 10v4M21 10v4M6 12h12\"/>"};
    }
    return {palette::paleMint, palette::darkGreen, ""};
}

// The kind's icon on its rounded tile.
class Tile : public QWidget
{
public:
    // The 17-pixel icon is centred in the 30-pixel tile by integer division: (30 − 17) / 2 = 6. It
    // sits at 6,6 and leaves 7 pixels on the far sides.
    explicit Tile(ChangeKind kind, QWidget *parent = nullptr) : QWidget(parent), look(kindLook(kind))
    {
        setFixedSize(30, 30);
        auto *icon = new StrokeIcon(QString::fromUtf8(look.path), 17, 2.4, look.icon, this);
        icon->setGeometry((30 - 17) / 2, (30 - 17) / 2, 17, 17);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look.fill);
        // Only the background is painted here; the icon is a child widget drawn over it.
        p.drawRoundedRect(rect(), 8, 8);
    }

private:
    KindLook look;
};

// A 2-pixel-high widget whose 1.5-pixel band runs from y 0.25 to 1.75, centred in its height.
class Divider : public QWidget
{
public:
    Divider() { setFixedHeight(2); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0.25, width(), 1.5), divider);
    }
};

// Shows a checked state only; it has no input handling, and the state is fixed at construction.
class CheckBox : public QWidget
{
public:
    explicit CheckBox(bool checked) : on(checked) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half of the 1.5 pen width, so the stroke stays inside the 16-pixel square
        // instead of being clipped at its edges.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(on ? palette::green : checkBorder, 1.5));
        p.setBrush(on ? palette::green : palette::white);
        p.drawRoundedRect(r, 4, 4);
        if (on) {
            p.setPen(QPen(palette::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick is given in the 16-pixel box's own coordinates and drawn in white over the
            // green fill.
            p.drawPolyline(QPolygonF{{4, 8.3}, {6.8, 11}, {12, 5}});
        }
    }

private:
    bool on;
};

class Dot : public QWidget
{
public:
    explicit Dot(const QColor &c) : colour(c) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::ink, 1));
        p.setBrush(colour);
        // Inset by half of the 1-pixel outline, so the ink ring is not clipped by the 8-pixel
        // square.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor colour;
};

// Row text is 14 pixels at the given weight with a 1.3 line height, and turns grey when struck.
TextStyle rowStyle(int weight, bool struck)
{
    return t(14, weight, struck ? struckGrey : palette::ink).withHeight(1.3);
}

// Builds one card row as a horizontal line whose widgets depend on the row's look. Struck rows
// swap every secondary colour for struckGrey as well as striking the text through.
QWidget *row(const CardRow &r)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(0);
    const QColor grey = r.struck ? struckGrey : palette::faded;
    const QColor muted = r.struck ? struckGrey : palette::muted;
    switch (r.look) {
    // Food: the name, an optional quantity beside it, then the calories pushed to the right edge
    // by the stretch. The calories are left out when unset.
    case CardRow::Look::food: {
        line->addWidget(plainLabel(r.text, rowStyle(700, r.struck), r.struck));
        if (!r.qty.isEmpty()) {
            line->addSpacing(8);
            line->addWidget(plainLabel(r.qty, t(13, 400, grey), r.struck));
        }
        line->addStretch(1);
        if (r.kcal) {
            line->addSpacing(8);
            line->addWidget(plainLabel(QString::number(*r.kcal), t(13, 700, muted), r.struck));
        }
        break;
    }
    // The check box is aligned to the top so it stays beside the first line when the text wraps.
    // The label gets stretch 1, so it is the part that takes the remaining width.
    case CardRow::Look::todo:
        line->setSpacing(8);
        line->addWidget(new CheckBox(r.checked), 0, Qt::AlignTop);
        line->addWidget(plainLabel(r.text, rowStyle(600, r.struck), r.struck), 1);
        break;
    case CardRow::Look::plain: line->addWidget(plainLabel(r.text, rowStyle(600, r.struck), r.struck), 1); break;
    // Exercise: the name, then the done part and the planned part. The planned part is joined by "
    // · " after a done part, or by two spaces when there is none. For example, done "a" and
    // planned "b" read "a · b".
    case CardRow::Look::exercise: {
        line->addWidget(plainLabel(r.text, rowStyle(700, r.struck), r.struck));
        if (!r.done.isEmpty()) {
            line->addSpacing(8);
            line->addWidget(plainLabel(r.done, t(13, 600, muted), r.struck));
        }
        if (!r.planned.isEmpty()) {
            line->addWidget(plainLabel((r.done.isEmpty() ? QStringLiteral("  ") : QStringLiteral(" · ")) + r.planned,
                                       t(13, 600, grey), r.struck));
        }
        line->addStretch(1);
        break;
    }
    }
    return box;
}

// One macro as a coloured dot, a label and a bold amount. It is fixed at its size hint, so its
// width does not change with the room the wrap gives it.
QWidget *macroEntry(const MacroEntry &m)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new Dot(m.dot), 0, Qt::AlignVCenter);
    line->addSpacing(5);
    line->addWidget(plainLabel(m.label + QLatin1Char(' '), t(12, 400, palette::muted)));
    line->addWidget(plainLabel(m.amount, t(12, 800)));
    box->setFixedSize(box->sizeHint());
    return box;
}

} // namespace

namespace {

// A label whose lines end where the UI language allows (the kit's text
// layout), while it only shows its text. Selectable text is laid out by Qt,
// which draws the selection and the caret.
class PlainLabel : public QLabel
{
public:
    // Only the strike-through is set in the options; wrapping keeps its default, so painting and
    // heightForWidth both wrap.
    PlainLabel(const QString &text, const TextStyle &style, bool struck, QWidget *parent)
        : QLabel(parent), textStyle(style), options{.struck = struck}
    {
        setTextFormat(Qt::PlainText);
        setText(text);
    }

    // The unwrapped width of the whole text plus the margin on both sides. Selectable labels defer
    // to QLabel, which lays their text out itself.
    QSize sizeHint() const override
    {
        if (selectable())
            return QLabel::sizeHint();
        return (measureText(text(), textStyle, 0, TextOptions{.wrap = false}) + QSizeF(margins(), margins())).toSize();
    }

    // A width of zero lets a layout narrow the label as far as it likes. The height stays at least
    // one line, rounded up.
    QSize minimumSizeHint() const override
    {
        if (selectable())
            return QLabel::minimumSizeHint();
        return QSize(0, int(std::ceil(textStyle.lineHeight())) + margins());
    }

    // Measures with the label's own options at the width left after the margins, so the height
    // matches what paintEvent draws.
    int heightForWidth(int width) const override
    {
        if (selectable())
            return QLabel::heightForWidth(width);
        return int(measureText(text(), textStyle, width - margins(), options).height()) + margins();
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (selectable()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintText(p, QRectF(contentsRect()), text(), textStyle, options);
    }

private:
    // Every override branches on this. Labels start without selection flags, and setting them
    // later switches all the overrides to QLabel's own path.
    bool selectable() const
    {
        return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    int margins() const { return 2 * margin(); }

    TextStyle textStyle;
    TextOptions options;
};

} // namespace

// Font and palette are also set on the QLabel itself, so its own painting, used once the label is
// selectable, shows the same colour and strike-through. Word wrap makes layouts ask for a height
// for each width. Mouse transparency sends clicks through to the widget beneath.
QLabel *plainLabel(const QString &text, const TextStyle &style, bool struck, QWidget *parent)
{
    auto *label = new PlainLabel(text, style, struck, parent);
    QFont font = style.font();
    font.setStrikeOut(struck);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    pal.setColor(QPalette::Text, style.color);
    label->setPalette(pal);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

ChangeCard::ChangeCard(const Change &change, bool undone, const QDate &today, QWidget *parent)
    : QWidget(parent), card(changeCardModel(change, undone, today))
{
    auto *column = new QVBoxLayout(this);
    // Top and bottom padding are 2 less than the sides. The bottom also adds cardDrop, so the rows
    // never sit on the drop painted below the box.
    column->setContentsMargins(cardPadding, cardPadding - 2, cardPadding, cardPadding - 2 + int(cardDrop));
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new Tile(card.kind), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new TextLabel(card.title, t(15, 800));
    title->setOptions({Qt::AlignLeft | Qt::AlignTop, 1, false, true, false});
    // An ignored horizontal policy keeps a long title from widening the header and the card.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titles->addWidget(title);
    auto *subtitle = plainLabel(card.subtitle, t(12, 600, palette::muted));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    if (card.badge) {
        // A gone card's badge turns grey like its struck rows.
        const QColor colour = card.gone ? struckGrey : palette::brown;
        header->addWidget(plainLabel(*card.badge, t(14, 800, colour)), 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    // A divider goes in only ahead of a section that has content, so an empty card is just its
    // header.
    if (!card.rows.isEmpty()) {
        column->addWidget(new Divider);
        auto *rows = new QVBoxLayout;
        rows->setSpacing(0);
        for (const CardRow &r : card.rows)
            rows->addWidget(row(r));
        column->addLayout(rows);
    }
    if (!card.macros.isEmpty()) {
        column->addWidget(new Divider);
        auto *wrap = new Wrap(14, 4);
        for (const MacroEntry &m : card.macros)
            wrap->addWidget(macroEntry(m));
        column->addWidget(wrap);
    }
}

void ChangeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    InkBox box;
    box.fill = palette::white;
    box.radius = cardRadius;
    box.width = theme::outline;
    box.drop = cardDrop;
    // Inset by one pixel on each side and by the drop at the bottom, so InkBox's outline and drop
    // fall inside the widget's rect.
    box.paint(p, QRectF(rect()).adjusted(1, 1, -1, -1 - cardDrop));
}

} // namespace ovrin
