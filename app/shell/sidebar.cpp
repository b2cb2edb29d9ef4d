/*
 * Builds the fixed-width column beside the pages. From top to bottom it holds one NavItem per page
 * table entry, a streak card, a sync notice card when sync exists, the chat button and a quiet
 * settings entry. rebuild marks the entry for the Nav's screen, fetches the streak and re-sets
 * every text. A language change, the updater's notifier and the sync notice's notifier each
 * refresh only their own part. The streak card's tilted Sticker is a sibling of its StreakCard
 * slot, and the slot keeps the sticker placed over itself.
 */
#include "shell/sidebar.h"

#include "shell/sync_notice.h"
#include "shell/sync_notice_card.h"

#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/cmd.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "shell/placeholders.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// A page entry: the screen it opens, the AppLocalizations getter for its label, and its icon
// markup.
struct Entry
{
    Screen screen;
    QString (AppLocalizations::*label)() const;
    const char *icon;
};

// The order here sets the column order and the digit of each caption. rebuild and retext index
// entries by the same positions, so entries[i] always pairs with pageEntryTable[i].
const Entry pageEntryTable[] = {
    {Screen::week, &AppLocalizations::appNavWeek,
     R"(<rect x="3" y="5" width="18" height="16" rx="4"/><path d="M3 10h18M8 3v4M16 3v4"/>)"},
    {Screen::month, &AppLocalizations::appNavMonth,
     R"(<rect x="3" y="5" width="18" height="16" rx="4"/><path d="M8 12h.01M12 12h.01M16 12h.01M8 16h.01M12 16h.01"/>)"},
    {Screen::year, &AppLocalizations::appNavYear,
     R"(<path d="M12 21c-4-3-7-6-7-10a7 7 0 0 1 14 0c0 4-3 7-7 10ZM12 11v10"/>)"},
    {Screen::trends, &AppLocalizations::appNavTrends, R"(<path d="M3 17l6-6 4 4 8-8M15 7h6v6"/>)"},
};

// Kept out of the table because the settings entry is added below the chat button, not in the page
// loop.
const char *const settingsIcon = R"(<path d="M21 4h-7M10 4H3M21 12h-9M8 12H3M21 20h-5M12 20H3M14 2v4M8 10v4M16 18v4"/>)";

constexpr double iconSize = 20;
constexpr double padX = 14;
constexpr double padY = 12;
// The strip left under each entry's rounded box. sizeHint adds it, and paintEvent keeps it out of
// the box, so it is the gap between entries.
constexpr double below = 6;

// Quiet entries draw their label one point smaller, 15 against 16.
TextStyle labelStyleOf(bool quiet, const QColor &c)
{
    return t(quiet ? 15 : 16, 600, c);
}

TextStyle captionStyleOf(bool selected)
{
    return t(11, 600, selected ? palette::greyViolet : palette::faded);
}

// The streak card's slot in the column. The tilted sticker is drawn by the
// sidebar over the slot, reaching past it by its bleed, so that turning the
// card does not narrow it: the card takes the column's full width.
class StreakCard : public Clickable
{
public:
    // The sticker lets mouse events through to the slot beneath, so a tap on the card reaches this
    // Clickable.
    StreakCard(std::function<void()> onTap, Sticker *card) : Clickable(std::move(onTap)), sticker(card)
    {
        setKeepsOtherButtons(true);
        setObjectName(QStringLiteral("streakCard"));
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Height for width, so the column asks heightForWidth as the sticker's text wraps.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        sticker->setAttribute(Qt::WA_TransparentForMouseEvents);
        sticker->installEventFilter(this);
        // The tilted card paints its content from a hidden widget, whose
        // layout changes reach nobody unless watched here.
        if (sticker->child())
            sticker->child()->installEventFilter(this);
    }
    QSize sizeHint() const override
    {
        const QMarginsF b = sticker->bleed();
        // Until the slot has a width, the height is taken at 204, the column's inner width (240
        // less two 18-pixel margins).
        return QSize(sticker->sizeHint().width() - int(b.left() + b.right()), heightForWidth(width() > 0 ? width() : 204));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QMarginsF b = sticker->bleed();
        // The sticker is wider than the slot by its bleed, so its height is asked at that outer
        // width and the vertical bleed is taken off again. Example: w 204 with 6 of bleed on each
        // side asks at 216; a sticker height of 150 with 6 top and bottom gives a 138-pixel slot.
        const int outer = int(w + b.left() + b.right());
        const int h = sticker->hasHeightForWidth() ? sticker->heightForWidth(outer) : sticker->sizeHint().height();
        return h - int(b.top() + b.bottom());
    }

protected:
    // The sticker is a sibling, not a child, so it must be moved by hand whenever the slot moves
    // or resizes.
    void moveEvent(QMoveEvent *) override { place(); }
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override
    {
        // Being added to the column makes the Sidebar the slot's parent. The sticker joins it
        // there, so it can paint past the slot's edges.
        if (e->type() == QEvent::ParentChange && parentWidget()) {
            sticker->setParent(parentWidget());
            sticker->show();
        }
        return Clickable::event(e);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The card's text changed: the slot follows the card's new height.
        if (e->type() == QEvent::LayoutRequest && (watched == sticker || watched == sticker->child())) {
            // updateGeometry lets the layout see the new height, and activate lays the column out
            // at once, so geometry() is current before place() reads it.
            updateGeometry();
            if (parentWidget() && parentWidget()->layout())
                parentWidget()->layout()->activate();
            place();
        }
        return Clickable::eventFilter(watched, e);
    }

private:
    void place()
    {
        if (!parentWidget())
            return;
        // The slot may have moved to another parent since the last placement.
        if (sticker->parentWidget() != parentWidget()) {
            sticker->setParent(parentWidget());
            sticker->show();
        }
        const QMarginsF b = sticker->bleed();
        // The sticker covers the slot plus its bleed on every side and is raised above the
        // column's other widgets.
        sticker->setGeometry(QRectF(geometry()).marginsAdded(b).toRect());
        sticker->raise();
    }

    // Parented to the slot's parent rather than to the slot, so it is deleted along with the
    // Sidebar's other children.
    Sticker *sticker;
};

} // namespace

NavItem::NavItem(QString label, QString iconMarkup, QString shortcut, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), text(std::move(label)), icon(std::move(iconMarkup)),
      caption(std::move(shortcut))
{
    // Hover events must reach the entry for the hover fill in paintEvent to follow the pointer.
    setAttribute(Qt::WA_Hover);
    setKeepsOtherButtons(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    announceAsButton(this, false);
}

void NavItem::setLabel(const QString &label)
{
    // The accessible name is kept equal to the painted label.
    text = label;
    setAccessibleName(text);
    update();
}

void NavItem::setSelected(bool on)
{
    // rebuild calls this on every notify; the guard announces and repaints only on a real change.
    if (isSelected != on) {
        isSelected = on;
        announceSelected(this, on);
        update();
    }
}

void NavItem::setQuiet(bool on)
{
    isQuiet = on;
    update();
}

void NavItem::setDot(bool on)
{
    if (hasDot != on) {
        hasDot = on;
        update();
    }
}

// White on the ink fill of the selected entry; otherwise quiet entries are muted and the rest ink.
QColor NavItem::foreground() const
{
    if (isSelected)
        return palette::white;
    return isQuiet ? palette::muted : palette::ink;
}

QSize NavItem::sizeHint() const
{
    // The row is as tall as the larger of the 20-pixel icon and a label line. Width is 240 − 36 =
    // 204, the column less its side margins. Height is 2·12 + row + 6, rounded up.
    const double row = std::max(iconSize, labelStyleOf(isQuiet, palette::ink).lineHeight());
    return QSize(Sidebar::width - 36, int(std::ceil(padY * 2 + row + below)));
}

void NavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height() - below);
    // An invalid QColor means no fill: unselected entries get a background only while hovered.
    QColor fill = isSelected ? palette::ink : hovered() ? palette::hoverViolet : QColor();
    if (fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 14, 14);
    }
    const QColor fg = foreground();
    const QRectF inner = box.adjusted(padX, padY, -padX, -padY);
    const double mid = inner.center().y();

    const QPixmap pic = svgPixmap(strokeIconSvg(icon, 2.4, fg), {iconSize, iconSize}, devicePixelRatioF());
    p.drawPixmap(QPointF(inner.left(), mid - iconSize / 2), pic);

    const TextStyle capStyle = captionStyleOf(isSelected);
    const QSizeF capSize = measureText(caption, capStyle, 0, {Qt::AlignLeft, 0, false});
    // The caption sits against the inner right edge, centred on the row's middle.
    const QRectF capRect(inner.right() - capSize.width(), mid - capSize.height() / 2, capSize.width(), capSize.height());
    paintText(p, capRect, caption, capStyle, {Qt::AlignRight | Qt::AlignVCenter, 0, false});

    // The label runs from 12 past the icon to 8 short of the caption. A dot takes 16 more (an
    // 8-pixel gap and the 8-pixel dot). room clamps to 0 when nothing is left.
    const double labelLeft = inner.left() + iconSize + 12;
    double labelRight = capRect.left() - 8;
    if (hasDot)
        labelRight -= 8 + 8;
    const TextStyle style = labelStyleOf(isQuiet, fg);
    TextOptions opts{Qt::AlignLeft | Qt::AlignVCenter, 1, false, false, true};
    const double room = std::max(0.0, labelRight - labelLeft);
    const QRectF labelRect(labelLeft, inner.top(), room, inner.height());
    paintText(p, labelRect, text, style, opts);
    if (hasDot) {
        // The dot follows the label's drawn width, capped at room. It sits 8 after a short label,
        // or at the end of a cut-off one.
        const double shown = std::min(room, measureText(text, style, 0, {Qt::AlignLeft, 0, false}).width());
        p.setPen(Qt::NoPen);
        p.setBrush(palette::orange);
        p.drawEllipse(QRectF(labelLeft + shown + 8, mid - 4, 8, 8));
    }
}

Sidebar::Sidebar(ShellContext &c, const ShellSlots &parts, std::function<void()> toggleChat, QWidget *parent)
    : QWidget(parent), context(c), streak(parts.streak), updatePending(parts.updater.pending)
{
    setFixedWidth(width);
    Clickable::markKeyGroup(this);
    auto *column = new QVBoxLayout(this);
    // The 18-pixel side margins are the 36 that NavItem::sizeHint takes off the column's width.
    column->setContentsMargins(18, 48, 18, 28);
    column->setSpacing(0);

    // Captions read cmd with 1 to 4, the digits that shortcutFor maps to these four screens.
    int position = 1;
    for (const Entry &e : pageEntryTable) {
        const Screen screen = e.screen;
        auto *item = new NavItem((l10n().*e.label)(), QString::fromUtf8(e.icon), cmd + QString::number(position++),
                                 [this, screen] { context.nav.go(screen); });
        entries.push_back(item);
        column->addWidget(item);
    }

    // The last entry already carries its 6-pixel strip, so the card ends up 26 below that entry's
    // box.
    column->addSpacing(26 - below);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new Flame(32));
    current = new TextLabel({}, t(30, 800, palette::brown));
    current->setOptions({Qt::AlignLeft | Qt::AlignVCenter, 1, false, false, true});
    row->addWidget(current, 1);
    bodyColumn->addLayout(row);
    // Only the current streak shrinks to fit; the best line wraps like plain text.
    best = new TextLabel({}, t(14, 400, palette::darkBrown));
    best->setOptions({Qt::AlignLeft | Qt::AlignTop, 0, true});
    bodyColumn->addWidget(best);
    // body is the sticker's content, and the sticker is never added to the column: StreakCard
    // holds the space and places it.
    sticker = new Sticker(body);
    sticker->setFill(palette::paleOrange);
    sticker->setDropColor(palette::tan);
    sticker->setBorder(palette::ink);
    sticker->setRadius(20);
    sticker->setDrop(4);
    sticker->setOutlineWidth(0);
    sticker->setTilt(-1.5);
    sticker->setPadding({18, 18, 18, 18});
    sticker->setExact(false);
    // A tap on the card opens the year screen on its training layer.
    card = new StreakCard([this] { context.nav.go(Screen::year, std::nullopt, Layer::training); }, sticker);
    column->addWidget(card);
    column->addSpacing(8);

    // What holds sync up is said here, beside every page, rather than only in
    // the settings: the person goes on writing meanwhile and must know it stays here.
    if (context.sync.sync) {
        Settings *settings = &context.settings;
        // keepsKey is asked through the settings pointer each time the notice needs it, not read
        // once here.
        notice = new SyncNotice(*context.sync.sync, context.store.db(), this,
                                [settings] { return settings->keepsKey(); });
        syncNotice = new SyncNoticeCard(*notice, [this] { context.nav.go(Screen::settings); });
        column->addSpacing(10);
        column->addWidget(syncNotice);
        connect(notice, &Notifier::changed, this, [this] { syncNotice->refresh(); });
    }

    // The stretch pushes the chat button and the settings entry to the foot of the column.
    column->addStretch(1);

    auto *chatRow = new QHBoxLayout;
    chatRow->setContentsMargins(4, 0, 4, 16);
    const QString label = l10n().appAskOvrin();
    // Without a maker, a placeholder gets the same toggle, 48-pixel height and label.
    chatButton = parts.chatButton ? parts.chatButton(context, toggleChat, 48, label)
                                  : makeChatButtonPlaceholder(toggleChat, 48, label);
    chatButton->setToolTip(QStringLiteral("Ctrl+J"));
    // It widens to fill its row but keeps the vertical policy its maker chose.
    chatButton->setSizePolicy(QSizePolicy::Expanding, chatButton->sizePolicy().verticalPolicy());
    chatRow->addWidget(chatButton, 1);
    column->addLayout(chatRow);

    settingsItem = new NavItem(l10n().appNavSettings(), QString::fromUtf8(settingsIcon), cmd + QStringLiteral(","),
                               [this] { context.nav.go(Screen::settings); });
    settingsItem->setQuiet(true);
    column->addWidget(settingsItem);

    // Without an updater notifier, the dot changes only when rebuild runs.
    if (parts.updater.notifier)
        connect(parts.updater.notifier, &Notifier::changed, this, [this] { refreshDot(); });
    // Every widget exists now, so the first selection, streak and texts can be set.
    rebuild();
}

void Sidebar::rebuild()
{
    const Screen shown = context.nav.screen();
    // The training and food screens light up the Week entry.
    const Screen asPage = shown == Screen::training || shown == Screen::food ? Screen::week : shown;
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->setSelected(pageEntryTable[i].screen == asPage);
    settingsItem->setSelected(shown == Screen::settings);
    // With no streak function, the card shows zero for both counts.
    shownStreak = streak ? streak(context.store) : StreakCount{};
    retext();
    refreshDot();
}

void Sidebar::refreshDot()
{
    // With no pending hook, there is never a dot.
    settingsItem->setDot(updatePending && updatePending());
}

void Sidebar::retext()
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->setLabel((l10n().*pageEntryTable[i].label)());
    settingsItem->setLabel(l10n().appNavSettings());
    current->setText(l10n().appStreakDays(shownStreak.current));
    best->setText(l10n().appStreakBest(shownStreak.best));
    // Its texts are painted from a hidden widget: the card names itself by them.
    card->setAccessibleName(current->text() + QStringLiteral(", ") + best->text());
    // Repaints the card so that its new texts show.
    sticker->update();
    // Null when the app has no sync, so there is no card to refresh.
    if (syncNotice)
        syncNotice->refresh();
}

QString Sidebar::streakText() const
{
    return current->text();
}

QString Sidebar::bestText() const
{
    return best->text();
}

void Sidebar::changeEvent(QEvent *e)
{
    // Only the texts change with the language; selection, streak counts and dot stay as rebuild
    // left them.
    if (e->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(e);
}

} // namespace ovrin
