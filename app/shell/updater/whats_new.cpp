/*
 * Builds the release-notes card that opens in a modal. The card has a title, then either a "no
 * notes" line or a scrolling list, then an OK button. Each list entry is a version heading with
 * its notes below it. rebuild asks releaseNotes for the notes, passing the updater's notes folder,
 * the running version and the interface language code. While building, it records each heading
 * label and which entry carries the "You have this" pill, so versionLines and markedIndex can
 * report them. showWhatsNew creates the card first and the modal after it, so the close callback
 * reaches the modal through a shared slot.
 */
#include "shell/updater/whats_new.h"

#include "kit/controls/big_button.h"
#include "kit/controls/press.h"
#include "kit/palette.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "shell/updater/update_dialog_parts.h"
#include "shell/updater/updater.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// mostWidth and sideMargin are handed to UpdateModal in showWhatsNew, and listMaxHeight is the cap
// given to the notes list's ScrollColumn.
constexpr int mostWidth = 472;
constexpr int sideMargin = 16;
constexpr int listMaxHeight = 420;
const QColor pillFill = palette::paleMint;
const QColor pillInk = palette::darkGreen;

// "You have this": a fully rounded mark beside the running version.
class Pill : public QWidget
{
public:
    // With wrapping off, the label's size hint is a single line, which the pill's fixed size
    // policy then holds.
    explicit Pill(const QString &text) : label(new TextLabel(text, t(12, 800, pillInk), this))
    {
        label->setOptions({.wrap = false});
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The 16 × 4 padding matches the 8 px and 2 px insets in resizeEvent, so a 40 × 16 label gives
    // a 56 × 20 pill.
    QSize sizeHint() const override { return label->sizeHint() + QSize(16, 4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pillFill);
        // A radius of half the height turns both ends into full semicircles, so a pill 20 high
        // gets a radius of 10.
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    void resizeEvent(QResizeEvent *) override { label->setGeometry(rect().adjusted(8, 2, -8, -2)); }

private:
    TextLabel *label;
};

// A column that scrolls once it is taller than its cap.
class ScrollColumn : public QWidget
{
public:
    // setWidget below moves the column inside the scroll area, and the area sits inside this
    // widget.
    ScrollColumn(QWidget *column, int cap) : inner(column), most(cap)
    {
        area = new QScrollArea(this);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A resizable widget is stretched to the viewport's width, so the text wraps to fit
        // instead of needing the horizontal bar, which is switched off.
        area->setWidgetResizable(true);
        area->viewport()->setAutoFillBackground(false);
        area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        area->setWidget(inner);
        inner->setAutoFillBackground(false);
    }
    bool hasHeightForWidth() const override { return true; }
    // The height follows the column's layout at this width, capped at most. For example, a list
    // needing 600 px at some width reports 420, and the rest scrolls. This needs inner to have a
    // layout, as the list built in rebuild does.
    int heightForWidth(int width) const override
    {
        return std::min(most, inner->layout()->totalHeightForWidth(width));
    }
    // 320 is only a nominal width, used to give the hint a height.
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void resizeEvent(QResizeEvent *) override { area->setGeometry(rect()); }

private:
    QWidget *inner;
    QScrollArea *area;
    int most;
};

} // namespace

WhatsNew::WhatsNew(const Updater &u, std::function<void()> onClose, QWidget *parent)
    : DialogColumn(parent), updater(u), close(std::move(onClose))
{
    rebuild();
}

// The texts come back in the order of shown, newest first, and the list is empty when there are no
// notes.
QStringList WhatsNew::versionLines() const
{
    QStringList lines;
    for (const TextLabel *h : headings)
        lines << h->text();
    return lines;
}

void WhatsNew::rebuild()
{
    // The recorded headings and the mark are reset before rebuilding, so a second rebuild does not
    // keep labels from the first one.
    QVBoxLayout *column = emptied();
    headings.clear();
    marked = -1;

    const auto &l = l10n();
    // The notes are fetched again on every rebuild, so they use the language that is current at
    // that moment.
    shown = releaseNotes(updater.notesDir(), updater.currentVersion(), language().code);

    column->addWidget(wrappedText(l.updaterWhatsNew(), t(22, 800)));
    column->addSpacing(14);
    if (shown.empty()) {
        column->addWidget(wrappedText(l.updaterNoNotes(), t(15, 400, palette::muted)));
    } else {
        auto *list = new QWidget;
        auto *entries = new QVBoxLayout(list);
        entries->setContentsMargins(0, 0, 0, 0);
        entries->setSpacing(0);
        for (size_t i = 0; i < shown.size(); ++i) {
            const ReleaseNote &note = shown[i];
            // Each entry after the first gets a 16 px gap above it.
            if (i > 0)
                entries->addSpacing(16);
            auto *head = new QHBoxLayout;
            head->setContentsMargins(0, 0, 0, 0);
            head->setSpacing(0);
            auto *version = new TextLabel(l.updaterVersion(note.version), t(16, 800));
            version->setOptions({.wrap = false});
            // A fixed width keeps the heading at its text size, so the pill sits right after it
            // and the stretch added later takes the rest of the row.
            version->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            headings.push_back(version);
            head->addWidget(version, 0, Qt::AlignVCenter);
            // Only the first entry can be marked, and only when its version equals the running
            // one; otherwise marked stays -1.
            if (i == 0 && note.version == updater.currentVersion()) {
                head->addSpacing(8);
                head->addWidget(new Pill(l.updaterYouHaveThis()), 0, Qt::AlignVCenter);
                marked = 0;
            }
            head->addStretch(1);
            entries->addLayout(head);
            entries->addSpacing(8);
            entries->addWidget(new UpdateNotes(note.notes));
        }
        column->addWidget(new ScrollColumn(list, listMaxHeight));
    }
    column->addSpacing(18);
    // ok is kept for okButton(), and tapping it runs the close callback given to the constructor.
    ok = bigButton(l.updaterOk(), true, [this] { close(); });
    column->addWidget(ok, 0, Qt::AlignRight);
    // The size hint depends on the new contents, so the enclosing layout is told to ask for it
    // again.
    updateGeometry();
}

void showWhatsNew(QWidget *context, const Updater &updater)
{
    // The card must exist before UpdateModal can take it, so the callback cannot capture the modal
    // directly. It captures a shared slot that is filled in afterwards, and a close before that
    // point finds null and does nothing.
    auto modal = std::make_shared<UpdateModal *>(nullptr);
    auto *card = new WhatsNew(updater, [modal] {
        if (*modal)
            (*modal)->dismiss();
    });
    *modal = new UpdateModal(context, card, mostWidth, sideMargin);
}

} // namespace ovrin
