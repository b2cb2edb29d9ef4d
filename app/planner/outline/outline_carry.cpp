/*
 * Builds the offer to carry a past day's items into this one, and the dialog that asks how to
 * carry them. carryCount and carryPreview reduce a CarryOver to a count and a short line of text.
 * CarryBox shows these beside a carry button in a rounded panel and writes its texts again
 * whenever the offer or the language changes. askCarry builds a modal with move, copy and cancel
 * choices, and passes move (true) or copy (false) to its callback at most once.
 */
#include "planner/outline/outline_carry.h"

#include "kit/controls/press.h"
#include "kit/palette.h"
#include "kit/pictures/sticker.h"
#include "kit/sheets/update_modal.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace ovrin {

namespace {

const QColor panelFill = palette::whiteViolet;
const QColor panelBorder = palette::dashViolet;
constexpr double panelRadius = 18;
constexpr int dialogWidth = 300;

// Wraps inside the card rather than asking the card for its one-line width.
TextLabel *wrapping(TextLabel *label)
{
    label->setOptions({.wrap = true});
    // An Ignored horizontal policy keeps the label's one-line width out of the layout's sums, and
    // height-for-width lets the layout ask how tall the wrapped text is at the width it gives.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

Press *choice(const QString &label, const QString &hint, const QColor &fill, const QColor &hintColor,
              std::function<void()> onTap)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = wrapping(new TextLabel(label, t(15, 800)));
    auto *below = wrapping(new TextLabel(hint, t(13, 400, hintColor)));
    column->addWidget(top);
    column->addWidget(below);
    // Label and hint sit at the left of a choice as wide as the card.
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *press = new Press(body, std::move(onTap));
    press->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    press->setFill(fill);
    press->setDropColor(palette::ink);
    press->setRadius(14);
    press->setDepth(3);
    press->setLift(1);
    press->setPadding({18, 10, 18, 10});
    press->setAccessibleName(label);
    return press;
}

} // namespace

// Only copies that are not notes are counted: five copies of which two are notes give 3, and that
// number goes into the box's heading.
int carryCount(const CarryOver &offer)
{
    int n = 0;
    for (const Item &c : offer.copies)
        if (!c.note)
            ++n;
    return n;
}

QString carryPreview(const CarryOver &offer)
{
    QStringList texts;
    // The preview takes the first three copies' texts, notes included: five copies "a" to "e" give
    // "a · b · c …", and an empty offer gives an empty string.
    for (qsizetype i = 0; i < offer.copies.size() && i < 3; ++i)
        texts.append(offer.copies[i].text);
    QString out = texts.join(QStringLiteral(" · "));
    if (offer.copies.size() > 3)
        out += QStringLiteral(" …");
    return out;
}

CarryBox::CarryBox(std::function<void()> onCarry, QWidget *parent) : QWidget(parent)
{
    // No background is filled, so the corners outside the rounded panel show whatever lies beneath
    // the box.
    setAttribute(Qt::WA_NoSystemBackground);
    auto *row = new QHBoxLayout(this);
    // The bottom margin adds spaceBelow, which paintEvent takes off the panel again, so the layout
    // reserves an unpainted strip under the panel.
    row->setContentsMargins(16, 14, 16, 14 + spaceBelow);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    heading = new TextLabel({}, t(16, 800));
    line = new TextLabel({}, t(14, 400, palette::muted));
    // The preview stays on one line and ends with an ellipsis, and its Ignored width keeps a long
    // preview from widening the box.
    line->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(heading);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    buttonLabel = new TextLabel({}, t(14, 800));
    buttonLabel->setOptions({.align = Qt::AlignCenter, .wrap = false});
    carry = new Press(buttonLabel, std::move(onCarry));
    carry->setFill(palette::yellow);
    carry->setDropColor(palette::ink);
    carry->setRadius(12);
    carry->setDepth(3);
    carry->setLift(1);
    carry->setBoxHeight(38);
    carry->setPadding({14, 0, 14, 0});
    row->addWidget(carry, 0, Qt::AlignVCenter);
    // The texts are set once here from the default offer, before setOffer is called.
    retext();
}

void CarryBox::setOffer(const CarryOver &offer)
{
    shown = offer;
    retext();
}

void CarryBox::retext()
{
    heading->setText(l10n().outlineCarryTitle(carryCount(shown), weekdayDayMonthShort(shown.from)));
    line->setText(carryPreview(shown));
    buttonLabel->setText(l10n().outlineCarryOver());
    carry->setAccessibleName(buttonLabel->text());
}

void CarryBox::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // On a language change every text is fetched again, including the button label and the
    // accessible name.
    if (e->type() == QEvent::LanguageChange)
        retext();
}

int CarryBox::heightForWidth(int width) const
{
    // Takes the layout's height for the given width when the layout supports that; otherwise it
    // falls back to the layout's preferred height.
    return layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
}

QSize CarryBox::sizeHint() const
{
    return layout()->sizeHint();
}

void CarryBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so the 2-pixel border stays inside the widget; the corner radius shrinks by the
    // same 1 so the curve matches the inset.
    const QRectF panel = QRectF(rect()).adjusted(1, 1, -1, -1 - spaceBelow);
    QPainterPath path;
    path.addRoundedRect(panel, panelRadius - 1, panelRadius - 1);
    p.fillPath(path, panelFill);
    p.setPen(QPen(panelBorder, 2));
    p.drawPath(path);
}

UpdateModal *askCarry(QWidget *context, const QDate &from, std::function<void(bool)> answer)
{
    const QString day = weekdayDayMonthShort(from);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The choices' callbacks are made before the modal exists, so they share this pointer, which
    // is filled in later; being a QPointer, it reads null once the modal is deleted.
    auto modal = std::make_shared<QPointer<UpdateModal>>();
    // The answer is given once the dialog is on its way out, never twice.
    auto choose = [modal, answer](bool move) {
        // A second tap, or a tap while the dialog is already closing, returns here, so answer runs
        // at most once.
        if (!*modal || (*modal)->closing())
            return;
        (*modal)->dismiss();
        answer(move);
    };
    auto *title = wrapping(new TextLabel(l10n().outlineCarryAsk(), t(20, 800)));
    column->addWidget(title);
    column->addSpacing(12);
    column->addWidget(choice(l10n().outlineCarryMove(), l10n().outlineCarryMoveHint(day), palette::yellow,
                             palette::inkSoft, [choose] { choose(true); }));
    column->addSpacing(10);
    column->addWidget(choice(l10n().outlineCarryCopy(), l10n().outlineCarryCopyHint(day), palette::white,
                             palette::muted, [choose] { choose(false); }));
    column->addSpacing(10);
    auto *cancelLabel = new TextLabel(l10n().outlineCarryCancel(), t(15, 800, palette::muted));
    cancelLabel->setOptions({.align = Qt::AlignCenter, .wrap = false});
    // Cancel only dismisses the dialog, so answer is not called at all.
    auto *cancel = new Press(cancelLabel, [modal] {
        if (*modal)
            (*modal)->dismiss();
    });
    cancel->setFill(palette::white);
    cancel->setDropColor(palette::ink);
    cancel->setRadius(14);
    cancel->setDepth(3);
    cancel->setLift(1);
    cancel->setBoxHeight(46);
    cancel->setPadding({18, 0, 18, 0});
    cancel->setAccessibleName(cancelLabel->text());
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(cancel);

    *modal = new UpdateModal(context, body, dialogWidth);
    Sticker *card = (*modal)->card();
    card->setFill(palette::white);
    card->setBorder(palette::ink);
    card->setDropColor(palette::ink);
    card->setOutlineWidth(2);
    card->setRadius(20);
    card->setDrop(6);
    card->setTilt(0);
    card->setPadding({18, 16, 18, 16});
    return *modal;
}

} // namespace ovrin
