/*
 * Shows the menu-bar pop-over for today: a header, today's title, a ring of done against total, a
 * scrolling list of today's rows, and training and food cards. rebuild() makes a summary from the
 * Store and Settings on every change, replaces the row widgets, brings focus back to the same row,
 * and lays everything out. Rows are made in batches of rowBatch by moreRowsIfSeen() as the scroll
 * nears the last one made. Heights count every row, made or not, so the scroll range is right
 * before the rows exist. Size changes go to the fit callback after the event, Escape dismisses the
 * view, and a left click on its own area opens the week screen.
 */
#include "shell/tray/menubar_view.h"

#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/pictures/ink_box.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "shell/tray/menubar_view_parts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace ovrin {

namespace {

constexpr double inset = 16; // outline 2 and padding 14
constexpr double gap = 10;
constexpr double headerGap = 12;
constexpr double cardGap = 8;
constexpr double listOutline = 2;
constexpr double listDrop = 3;
constexpr double listPadX = 10;
constexpr double listPadY = 8;
// A row at depth 2 starts at 2 × 22 + 2 = 46 px.
constexpr double indentPerDepth = 22;
constexpr double markSide = 20;
constexpr double markGap = 8;

TextStyle rowStyle(const TodayRow &row)
{
    // Top-level rows are 600, nested ones 400; notes use the soft ink, and a checked row is faded
    // whatever else it is.
    TextStyle s = t(14, row.depth == 0 ? 600 : 400, row.note ? palette::inkSoft : palette::ink);
    return row.checked ? s.withColor(palette::faded) : s;
}

double rowTop(int i)
{
    // The first row sits 2 px below the list's padding; every later row sits 4 px below the one
    // before.
    return i == 0 ? 2 : 4;
}

double rowLine()
{
    // At least 22 px, so the 20 px check box fits even when the font's line is shorter.
    return std::max(markSide + 2, t(14).lineHeight());
}

// The height of the first `n` rows, as their lines stand them.
int rowsTall(qsizetype n)
{
    if (n < 1)
        return 0;
    // Each row is rounded up on its own, as RowLine::lineHeight does. With a 22 px line, the first
    // row is 26 px and each later one 28, so 3 rows make 82.
    return int(std::ceil(rowTop(0) + rowLine() + 2) + double(n - 1) * std::ceil(rowTop(1) + rowLine() + 2));
}

// One of today's rows: the check box or a note's dot, then the text.
class RowLine : public QWidget
{
public:
    // Note rows get no check box, so they cannot be toggled and are left out of the Tab order.
    RowLine(const TodayRow &r, int index, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), row(r), top(rowTop(index))
    {
        // rebuild() finds a row's replacement by this id-based name to give its focus back.
        setObjectName(QStringLiteral("row-%1").arg(row.id));
        if (!row.note)
            check = new TodayCheck(row.checked, row.text, std::move(onTap), this);
    }

    TodayCheck *check = nullptr;

    int lineHeight() const { return int(std::ceil(top + rowLine() + 2)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Centres the 20 px box on the line, 1 px higher: top + (22 − 20) / 2 − 1.
        if (check)
            check->move(int(left()), int(top + (rowLine() - markSide) / 2 - 1));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double y = top;
        if (row.note) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette::muted);
            p.drawEllipse(QPointF(left() + markSide / 2, y + rowLine() / 2), 3.5, 3.5);
        }
        const double x = left() + markSide + markGap;
        // Text starts after the mark and its gap, with 2 px spare on the right. The width never
        // goes below zero.
        const QRectF textRect(x, y, std::max(0.0, width() - x - 2), rowLine());
        const TextStyle style = rowStyle(row);
        paintText(p, textRect, row.text, style, oneLine());
        if (row.checked) {
            // The strike-through is capped at the box's width, so it never runs past text that was
            // cut short.
            const double w = std::min(measureText(row.text, style, 0, oneLine()).width(), textRect.width());
            p.setPen(QPen(palette::faded, 2));
            const double mid = textRect.center().y();
            p.drawLine(QPointF(x, mid), QPointF(x + w, mid));
        }
    }

private:
    double left() const { return row.depth * indentPerDepth + 2; }

    TodayRow row;
    double top;
};

// The list's white ink box, drawn behind the scroll area.
class ListBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        InkBox box;
        box.radius = 16;
        box.drop = listDrop;
        box.padded = true;
        // The box is painted shorter by the drop, so its shadow stays inside the widget.
        box.paint(p, QRectF(0, 0, width(), height() - listDrop));
    }
};

} // namespace

MenubarView::MenubarView(Store &s, Settings &se, Callbacks cb, Clock &c, QWidget *parent)
    : QWidget(parent), store(s), settings(se), callbacks(std::move(cb)), clock(c)
{
    setObjectName(QStringLiteral("menubarView"));
    setFocusPolicy(Qt::StrongFocus);
    // See-through, so the rounded paper box's corners show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);

    headerLine = new TextLabel({}, t(12, 600, palette::muted), this);
    headerLine->setOptions(oneLine());
    todayLine = new TextLabel({}, t(26, 800).withHeight(1.0), this);
    todayLine->setOptions(oneLine());
    ringView = new TodayRing(this);

    auto *box = new ListBox(this);
    box->setObjectName(QStringLiteral("todayList"));
    scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Not resized by the scroll area: layoutContent() makes `rows` as tall as every row together.
    scroll->setWidgetResizable(false);
    rows = new QWidget;
    scroll->setWidget(rows);
    // The list box's white shows through.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, palette::transparent);
    clear.setColor(QPalette::Base, palette::transparent);
    for (QWidget *w : {static_cast<QWidget *>(scroll), scroll->viewport(), rows}) {
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }

    training = new TodayCardView([this] { if (callbacks.showMain) callbacks.showMain(Screen::training); }, this);
    training->setObjectName(QStringLiteral("trainingCard"));
    food = new TodayCardView([this] { if (callbacks.showMain) callbacks.showMain(Screen::food); }, this);
    food->setObjectName(QStringLiteral("foodCard"));

    // A scroll may bring the last made row near enough to make the next batch.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { moreRowsIfSeen(); });
    // Any change in the store or the settings rebuilds the whole view.
    connect(&store, &Notifier::changed, this, [this] { rebuild(); });
    connect(&settings, &Notifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void MenubarView::rebuild()
{
    const QDate today = clock.today();
    // Without a streak callback the streak is 0.
    const int streak = callbacks.streak ? callbacks.streak(store) : 0;
    shown = summarizeToday(store, settings, today, streak);

    headerLine->setText(shown.header);
    todayLine->setText(l10n().menubarToday());
    ringView->setCounts(shown.done, shown.total);

    // A ticked row's box keeps the focus in the row made anew; the view holds
    // it meanwhile, so that the old box going hands it to nothing else.
    QString focusedRow;
    // Records the name of the direct child of `rows` that holds the focus. The focus then moves to
    // the view, so the old box going passes it to nothing else.
    if (QWidget *focus = QApplication::focusWidget(); focus && rows->isAncestorOf(focus)) {
        for (QWidget *w = focus; w && w != rows; w = w->parentWidget())
            if (w->parentWidget() == rows)
                focusedRow = w->objectName();
        setFocus(Qt::OtherFocusReason);
    }
    // A row's own box may be the caller: let it go once its event is done.
    for (QWidget *old : rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (shown.rows.isEmpty()) {
        auto *nothing = new TextLabel(l10n().menubarNothingToday(), t(14, 400, palette::muted), rows);
        nothing->setObjectName(QStringLiteral("nothingToday"));
        nothing->setAttribute(Qt::WA_TransparentForMouseEvents);
        nothing->show();
        made = 0;
    } else {
        // As many as before, so that a scrolled list keeps what it showed.
        const int count = int(std::min<qsizetype>(shown.rows.size(), std::max(made, rowBatch)));
        // `count` was taken from `made` before it is cleared: a list that had made more than one
        // batch makes that many again, up to the rows there are now.
        made = 0;
        makeRows(0, count);
    }
    training->setCard(shown.training);
    food->setCard(shown.food);
    // The new check box of the same row takes the focus back. If the row is gone or is now a note,
    // the view keeps it.
    if (!focusedRow.isEmpty())
        if (auto *line = dynamic_cast<RowLine *>(rows->findChild<QWidget *>(focusedRow, Qt::FindDirectChildrenOnly));
            line && line->check)
            line->check->setFocus(Qt::OtherFocusReason);
    updateGeometry();
    layoutContent();
    update();
    // After the layout, a first batch that does not fill the list has more made at once.
    moreRowsIfSeen();
}

void MenubarView::makeRows(int from, int to)
{
    for (int i = from; i < to; ++i) {
        const TodayRow row = shown.rows[i];
        // Toggles by the row's id and today's date at the time of the tap, not by its place in the
        // list.
        auto *line = new RowLine(row, i, [this, id = row.id] { toggleTodayRow(store, clock.today(), id); }, rows);
        line->show();
    }
    // The max keeps `made` from going down when a range that was made before is made again.
    made = std::max(made, to);
    // Rows made after the cards would come after them for Tab: the keys go
    // in reading order, today's check boxes before the two cards.
    QWidget *last = this;
    // Direct children come in the order they were made, so the Tab chain runs view, each check box
    // in list order, then training, then food.
    for (QWidget *child : rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *line = dynamic_cast<RowLine *>(child); line && line->check) {
            QWidget::setTabOrder(last, line->check);
            last = line->check;
        }
    QWidget::setTabOrder(last, training);
    QWidget::setTabOrder(training, food);
}

void MenubarView::moreRowsIfSeen()
{
    // `moreAsked` keeps a second batch from being queued before the first one runs.
    if (moreAsked || made >= shown.rows.size())
        return;
    // The next batch is made once the rows made so far end within a list's
    // height below what shows, after the scroll that asked for it.
    const int madeBottom = int(listPadY) + rowsTall(made);
    const QScrollBar *bar = scroll->verticalScrollBar();
    // More are made once the scroll value plus two viewport heights reaches the bottom of the made
    // rows. With a 200 px viewport at 0 and made rows ending at 390, 400 ≥ 390, so a batch is
    // queued.
    if (bar->value() + 2 * scroll->viewport()->height() < madeBottom)
        return;
    moreAsked = true;
    // Deferred, so rows are not made inside the scroll signal. The check after it lets one scroll
    // make several batches.
    QTimer::singleShot(0, this, [this] {
        moreAsked = false;
        const int from = made;
        makeRows(from, int(std::min<qsizetype>(shown.rows.size(), from + rowBatch)));
        layoutContent();
        moreRowsIfSeen();
    });
}

int MenubarView::rowsHeight() const
{
    // The empty-day label's height: its line with 4 px above and below.
    if (shown.rows.isEmpty())
        return int(std::ceil(4 + t(14).lineHeight() + 4));
    // Every row's, made or not.
    return rowsTall(shown.rows.size());
}

int MenubarView::listHeight() const
{
    // Rows plus padding and outline, capped at listMaxHeight; past that the list scrolls.
    const int wanted = int(rowsHeight() + 2 * listPadY + 2 * listOutline);
    return std::min(wanted, listMaxHeight);
}

int MenubarView::heightForWidth(int w) const
{
    // The header is the taller of the text column (a 12-size line, 2 px and the 26 px title) and
    // the ring with its drop.
    const double header = std::max(t(12).lineHeight() + 2 + 26.0, TodayRing::diameter + TodayRing::drop);
    const double cards = training->contentHeight(int((w - 2 * inset - cardGap) / 2));
    return int(std::ceil(inset + header + gap + listHeight() + listDrop + gap + cards + inset));
}

QSize MenubarView::sizeHint() const
{
    // Uses the member `width`, not QWidget::width().
    return QSize(width, heightForWidth(width));
}

void MenubarView::layoutContent()
{
    const double w = QWidget::width();
    const double innerW = w - 2 * inset;
    const double ringH = TodayRing::diameter + TodayRing::drop;
    const double colH = t(12, 600).lineHeight() + 2 + 26.0;
    const double header = std::max(colH, ringH);
    // The text column leaves room for the gap and the ring.
    const double colW = innerW - headerGap - TodayRing::diameter;
    const double colTop = inset + (header - colH) / 2;
    headerLine->setGeometry(int(inset), int(colTop), int(colW), int(std::ceil(t(12, 600).lineHeight())));
    todayLine->setGeometry(int(inset), int(colTop + t(12, 600).lineHeight() + 2), int(colW), 26 + 6);
    ringView->setGeometry(int(inset + innerW - TodayRing::diameter), int(inset + (header - ringH) / 2),
                          int(TodayRing::diameter), int(ringH));

    const double listTop = inset + header + gap;
    const int listH = listHeight();
    auto *box = scroll->parentWidget();
    // The box includes the drop below the list.
    box->setGeometry(int(inset), int(listTop), int(innerW), int(listH + listDrop));
    const int viewportW = int(innerW - 2 * listOutline);
    scroll->setGeometry(int(listOutline), int(listOutline), viewportW, int(listH - 2 * listOutline));
    // The scroll bar's width is taken off only when all rows and their padding are taller than the
    // viewport.
    const int bar = rowsHeight() + 2 * listPadY > listH - 2 * listOutline ? scroll->verticalScrollBar()->sizeHint().width() : 0;
    const int contentW = viewportW - bar;
    // As tall as every row, made or not, so the scroll range already reaches the rows not yet
    // made.
    rows->resize(contentW, int(rowsHeight() + 2 * listPadY));
    int y = int(listPadY);
    // The rows stack from listPadY in the order they were made. A child that is not a RowLine is
    // the empty-day label, 2 px in and 4 px down, as rowsHeight() counts it.
    for (QWidget *child : rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (auto *line = dynamic_cast<RowLine *>(child)) {
            line->setGeometry(int(listPadX), y, int(contentW - 2 * listPadX), line->lineHeight());
            y += line->lineHeight();
        } else {
            child->setGeometry(int(listPadX + 2), y + 4, int(contentW - 2 * listPadX - 4),
                               int(std::ceil(t(14).lineHeight())));
        }
    }

    const double cardsTop = listTop + listH + listDrop + gap;
    const double cardW = (innerW - cardGap) / 2;
    const int cardH = training->contentHeight(int(cardW));
    training->setGeometry(int(inset), int(cardsTop), int(cardW), cardH);
    // The food card's width is rounded up, so the two cards together cover the inner width despite
    // the truncation.
    food->setGeometry(int(inset + cardW + cardGap), int(cardsTop), int(std::ceil(cardW)), cardH);
}

void MenubarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    InkBox box;
    box.fill = palette::paper;
    box.radius = 22;
    box.padded = true;
    box.paint(p, QRectF(rect()));
}

void MenubarView::resizeEvent(QResizeEvent *)
{
    layoutContent();
    const QSize now = size();
    // Reported only when the size has changed.
    if (reported == now)
        return;
    reported = now;
    // After the event that laid it out, never during layout.
    QTimer::singleShot(0, this, [this, now] {
        // Deferred to after the event, so the fit callback never runs during the layout.
        if (callbacks.fit)
            callbacks.fit(QSizeF(now));
    });
}

void MenubarView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Takes the keys on show, so Escape reaches keyPressEvent.
    setFocus();
}

bool MenubarView::event(QEvent *e)
{
    // Shown while its window was not yet active (the start in pop-over mode):
    // take the keys once it is.
    if (e->type() == QEvent::WindowActivate && isVisible())
        setFocus();
    return QWidget::event(e);
}

void MenubarView::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        if (callbacks.dismiss)
            callbacks.dismiss(false);
        return;
    }
    // Other keys go on to the parent.
    e->ignore();
}

void MenubarView::mousePressEvent(QMouseEvent *e)
{
    // Accepting the press makes the matching release come to this view.
    e->accept();
}

void MenubarView::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    // Only a left-button release inside the view opens the week screen.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && callbacks.showMain)
        callbacks.showMain(Screen::week);
}

} // namespace ovrin
