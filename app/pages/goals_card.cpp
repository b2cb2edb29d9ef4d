/*
 * Shows the draft's kcal and protein goals, the carbs and fat chips and a note, inside a tilted
 * Sticker with a Sprite mascot overlapping its top right corner. The constructor builds the labels
 * empty, and refresh fills them through the *Text methods, which read the draft on each call. Only
 * a reference to the draft is held, so the draft must outlive the card. The height for a width is
 * the card's height plus the room above it for the mascot, and resizeEvent places the card and the
 * mascot by the same offsets.
 */
#include "pages/goals_card.h"

#include "l10n/l10n.h"
#include "pages/goals_draft.h"
#include "shell/i18n.h"
#include "shell/sprite.h"
#include "shell/sticker.h"
#include "shell/styles.h"
#include "shell/text_paint.h"
#include "shell/wrap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {

const QColor brown = QColor::fromRgba(0xFF8A3300);
const QColor chipFill = QColor::fromRgba(0xFFF4F1FF);
constexpr double mascotSize = 84;
// The card starts this far below the widget's top, which leaves the mascot room to rise above it.
constexpr double mascotAbove = 46;
// The card is this much narrower than the widget, so the mascot can reach past its right edge.
constexpr double mascotBeyond = 10;

// A figure and its unit on one baseline.
QWidget *figure(TextLabel *value, TextLabel *unit)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(value, 0, Qt::AlignBaseline);
    row->addWidget(unit, 0, Qt::AlignBaseline);
    return w;
}

// A pill with an ink outline.
class Chip : public TextLabel
{
public:
    using TextLabel::TextLabel;
    QSize sizeHint() const override
    {
        // The pill is the single-line text plus 24 px across and 10 px down, rounded up so it
        // never clips. For example, text measuring 60 by 16 gives 84 by 26.
        const QSizeF s = measureText(text(), style(), 0, {.wrap = false});
        return QSize(int(std::ceil(s.width() + 24)), int(std::ceil(s.height() + 10)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // With no height-for-width, the chip keeps its single-line size in the row.
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(chipFill);
        // The inset of 1 keeps the 2 px pen inside the widget, and a radius of half the height
        // gives round ends.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        paintText(p, r, text(), style(), {.align = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    }
};

} // namespace

GoalsCard::GoalsCard(const GoalsDraft &d, QWidget *parent) : QWidget(parent), draft(d)
{
    // The height is fixed for a given width and follows heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    eyebrow = new TextLabel({}, eyebrowStyle(brown).withSize(13));
    col->addWidget(eyebrow);

    const TextStyle big = t(34, 800).withSpacing(-1).withHeight(1.1);
    const TextStyle unit = t(14, 700, palette::muted);
    kcalFigure = new TextLabel({}, big);
    proteinFigure = new TextLabel({}, big);
    proteinUnit = new TextLabel({}, unit);
    for (TextLabel *l : {kcalFigure, proteinFigure, proteinUnit})
        l->setOptions({.wrap = false});
    auto *kcalUnit = new TextLabel(QStringLiteral("kcal"), unit);
    kcalUnit->setOptions({.wrap = false});
    auto *figures = new Wrap(18, 0);
    figures->addWidget(figure(kcalFigure, kcalUnit));
    figures->addWidget(figure(proteinFigure, proteinUnit));
    col->addWidget(figures);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    carbs = new Chip({}, t(12, 700));
    fat = new Chip({}, t(12, 700));
    chipRow->addWidget(carbs);
    chipRow->addWidget(fat);
    chipRow->addStretch(1);
    col->addWidget(chips);

    note = new TextLabel({}, t(13, 600, palette::muted).withHeight(1.4));
    col->addWidget(note);

    card = new Sticker(body, this);
    card->setFill(palette::white);
    card->setRadius(22);
    card->setDrop(4);
    card->setBorder(palette::ink);
    card->setOutlineWidth(2);
    card->setTilt(-0.6);
    card->setPadding(QMarginsF(20, 18, 20, 20));
    mascot = new Sprite(QStringLiteral("eat"), mascotSize, true, this);
    // Filled here so the labels have text before the first layout asks for sizes.
    refresh();
}

QString GoalsCard::kcalText() const
{
    return number(draft.kcalGoal());
}

QString GoalsCard::proteinText() const
{
    return QString::number(draft.proteinGoal());
}

QString GoalsCard::carbsText() const
{
    // carbGrams and fatGrams take only the kcal goal, so the chips change when kcal does, not when
    // protein does.
    return l10n().goalsCarbs(carbGrams(draft.kcalGoal()));
}

QString GoalsCard::fatText() const
{
    return l10n().goalsFat(fatGrams(draft.kcalGoal()));
}

QString GoalsCard::eyebrowText() const
{
    return draft.exact() ? l10n().goalsYourDay() : l10n().goalsYourDayAbout();
}

QString GoalsCard::noteText() const
{
    return draft.exact() ? l10n().goalsExactNote() : l10n().goalsEstimateNote();
}

void GoalsCard::refresh()
{
    // eyebrowText keeps its own case; only the shown text is uppercased.
    eyebrow->setText(eyebrowText().toUpper());
    kcalFigure->setText(kcalText());
    proteinFigure->setText(proteinText());
    proteinUnit->setText(l10n().goalsGProtein());
    carbs->setText(carbsText());
    fat->setText(fatText());
    note->setText(noteText());
    // A chip's sizeHint depends on its text, so the row must ask for it again.
    carbs->updateGeometry();
    fat->updateGeometry();
    // The tilted card paints its content itself.
    card->update();
    // The new text may change the height this widget needs for its width.
    updateGeometry();
}

QSize GoalsCard::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

int GoalsCard::heightForWidth(int w) const
{
    // For example, a width of 480 gives 46 plus the card's height at 470. The max keeps the card's
    // width at zero or more below 10 px.
    return int(mascotAbove) + card->heightForWidth(std::max(0, w - int(mascotBeyond)));
}

void GoalsCard::resizeEvent(QResizeEvent *)
{
    const int cardWidth = std::max(0, width() - int(mascotBeyond));
    card->setGeometry(0, int(mascotAbove), cardWidth, height() - int(mascotAbove));
    // The mascot's box sits on the card's top right corner, reaching past it.
    const QRectF c = card->cardRect().translated(card->pos());
    // For example, with a card right edge of 468 and a top of 46, the mascot box sits at 394, 0
    // and is 84 square.
    mascot->setGeometry(int(c.right() + mascotBeyond - mascotSize), int(c.top() - mascotAbove), int(mascotSize),
                        int(mascotSize));
    // Keeps the mascot painted over the card.
    mascot->raise();
}

bool GoalsCard::event(QEvent *e)
{
    // Text changes in the body reach here as layout requests, and are passed up as a new height.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

} // namespace ovrin
