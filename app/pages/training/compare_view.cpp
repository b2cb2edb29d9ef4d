/*
 * Builds the two-day training comparison and shows it as a dimmed modal over wide windows or in a
 * phone bottom sheet on compact ones. CompareView parses both days from the store, merges their
 * exercises by name and stacks a header, the day cards, a row of total cards, one card per
 * exercise name with its change chips and both days' sets side by side, then a colour legend. Its
 * helper widgets lay out by height for width, so the whole column can report its height for a
 * width, which the modal and the sheet frame use to size themselves. showCompare picks the
 * presentation and calls closed once that presentation has gone.
 */
#include "pages/training/compare_view.h"

#include "kit/control_keys.h"

#include "journal/grammar/training.h"
#include "journal/store/store.h"
#include "kit/control_keys.h"
#include "kit/controls/clickable.h"
#include "kit/fold.h"
#include "kit/kit_accessibility.h"
#include "kit/sheets/phone_sheet.h"
#include "kit/text/i18n.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "kit/vertical_scroll.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"
#include "pages/training/compare_parts.h"
#include "pages/training/compare_rules.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace ovrin {

namespace {

// The set bubbles and the legend take their colours from these names, so the two agree.
const QColor peach = palette::peach;
const QColor salmon = palette::coral;
const QColor greenBubble = palette::mint;
const QColor notDone = palette::faded;

// A white ink card around one child.
class Card : public QWidget
{
public:
    // The child is reparented into the card, and the height-for-width policy makes layouts ask the
    // card for its height.
    explicit Card(QWidget *child, double padding = 14) : inner(child), padPx(padding)
    {
        child->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override
    {
        const QSize s = inner->sizeHint();
        return QSize(int(s.width() + 2 * padPx), heightForWidth(int(s.width() + 2 * padPx)));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int iw = int(w - 2 * padPx);
        const int h = inner->hasHeightForWidth() ? inner->heightForWidth(iw) : inner->sizeHint().height();
        // The child's height at the inner width, padding on both sides, and 3 for the strip below
        // the face; e.g. padding 14 and a child 60 tall give 91.
        return int(h + 2 * padPx + 3);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The child stays inside the padding and above the 3-pixel strip.
        inner->setGeometry(int(padPx), int(padPx), int(width() - 2 * padPx), int(height() - 2 * padPx - 3));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 4-pixel bottom inset keeps the face off the same 3 pixels that heightForWidth adds.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -4);
        paintDropFace(p, r, 3, 16, palette::white);
    }

private:
    QWidget *inner;
    double padPx;
};

// Children one under another, with heights for the width.
class Stack : public ArrangedWidget
{
public:
    explicit Stack(double gap) : gapPx(gap) {}
    void add(QWidget *w, double before = -1)
    {
        w->setParent(this);
        // A negative before takes the stack's gap; the gap belongs above the child and is skipped
        // for the first.
        items.push_back({w, before < 0 ? gapPx : before});
    }
    QSize sizeHint() const override { return QSize(560, heightForWidth(560)); }

private:
    double arrange(int width, bool apply) const override
    {
        double y = 0;
        bool first = true;
        for (const auto &[w, gap] : items) {
            if (!first)
                y += gap;
            first = false;
            // Each child spans the full width; one without height for width keeps its hinted
            // height.
            const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
            if (apply)
                w->setGeometry(0, int(y), width, h);
            y += h;
        }
        return y;
    }
    double gapPx;
    std::vector<std::pair<QWidget *, double>> items;
};

// Two children side by side, equally wide, as tall as the taller, with a thin rule between.
class Split : public QWidget
{
public:
    Split(QWidget *left, QWidget *right) : a(left), b(right)
    {
        a->setParent(this);
        b->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // 17 pixels are kept between the halves for the rule; e.g. width 417 gives halves of 200.
        const int half = (w - 17) / 2;
        return std::max(a->heightForWidth(half), b->heightForWidth(half));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int half = (width() - 17) / 2;
        a->setGeometry(0, 0, half, height());
        // The right child is placed from the right edge, so an odd pixel left over goes into the
        // gap.
        b->setGeometry(width() - half, 0, half, height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(palette::line, 1));
        p.drawLine(QPointF(width() / 2.0, 2), QPointF(width() / 2.0, height() - 2));
    }

private:
    QWidget *a;
    QWidget *b;
};

QWidget *delta(const CompareChip &chip)
{
    // Neutral chips, with up empty, are violet on lavender; better is green, worse brown on
    // orange.
    QColor fg = palette::deepViolet, bg = palette::lavender;
    if (chip.up == true) {
        fg = palette::darkGreen;
        bg = palette::paleGreen;
    } else if (chip.up == false) {
        fg = palette::brown;
        bg = palette::paleOrange;
    }
    return new Pill(chip.text, t(12, 800, fg), bg, 8);
}

QWidget *setsOf(const Exercise *e, const Exercise *other, bool later)
{
    // The earlier side aligns left and the later right, so both days' sets meet at the middle
    // rule.
    const Qt::Alignment align = later ? Qt::AlignRight : Qt::AlignLeft;
    if (!e) {
        auto *label = new TextLabel(l10n().trainingCompareNotDone(), t(13, 600, notDone));
        label->setOptions({.align = align | Qt::AlignTop, .wrap = true});
        return label;
    }
    auto *flow = new Flow(4, 4, align);
    std::optional<double> lastKg;
    for (int i = 0; i < e->sets.size(); ++i) {
        const TSet &s = e->sets[i];
        // A dark weight pill comes before the first set and wherever the weight changes, so a run
        // of equal weights shares one label; sets without kg leave lastKg as it was.
        if (s.kg && s.kg != lastKg) {
            flow->add(new Pill(localDecimal(fmtNum(*s.kg)) + u" kg"_qs, t(11, 800, palette::white), palette::ink, 8));
            lastKg = s.kg;
        }
        QColor fill = peach;
        if (later) {
            // Only the later side is coloured by trend against the earlier entry at the same
            // position; the earlier side stays peach.
            const SetTrend trend = setTrend(other, i, s.reps);
            fill = trend == SetTrend::more ? greenBubble : trend == SetTrend::fewer ? salmon : palette::orange;
        }
        flow->add(new Pill(QString::number(s.reps), t(12, 800), fill, 14, 1.5, QSize(28, 28)));
    }
    const QString extent = extentSummary(*e);
    if (!extent.isEmpty())
        flow->add(new Pill(extent, t(12, 800), later ? palette::orange : peach, 14, 1.5));
    // With nothing added, no sets and no extent, the flow is deleted and the text summary takes
    // its place.
    if (flow->items().empty()) {
        delete flow;
        auto *label = new TextLabel(setsSummary(*e), captionStyle());
        label->setOptions({.align = align | Qt::AlignTop, .wrap = true});
        return label;
    }
    return flow;
}

QWidget *total(const QString &label, std::optional<qint64> earlier, std::optional<qint64> later, bool compact)
{
    auto *stack = new Stack(2);
    auto *l = new TextLabel(label.toUpper(), labelStyle());
    l->setOptions({.wrap = false});
    stack->add(l);
    auto *valueRow = new QWidget;
    auto *row = new QHBoxLayout(valueRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 4 : 6);
    // The big figure is the later day's value, or a dash when it has none.
    auto *big = new TextLabel(later ? number(*later) : u"—"_qs, t(24, 800));
    big->setOptions({.wrap = false});
    row->addWidget(big);
    // The delta appears only when both days have a value and they differ.
    if (earlier && later && *earlier != *later) {
        const qint64 d = *later - *earlier;
        row->addWidget(delta({signedText(double(d)), d > 0}), 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    valueRow->setFixedHeight(34);
    stack->add(valueRow);
    // Compact cards show only the earlier number; wide cards word it as a from line.
    const QString from = !earlier ? u"—"_qs : compact ? number(*earlier) : l10n().trainingCompareFrom(number(*earlier));
    auto *f = new TextLabel(from, captionStyle());
    f->setOptions({.wrap = false});
    stack->add(f);
    auto *card = new Card(stack, 12);
    // The wider of value row and label, plus 28 for the card's 12 of padding on each side; compact
    // cards never go below 96.
    const int needed = std::max(valueRow->sizeHint().width(), l->sizeHint().width()) + 28;
    card->setMinimumWidth(compact ? std::max(96, needed) : needed);
    return card;
}

QString dayTitle(const Session &s)
{
    // A day without a title is named by the nothing text.
    return s.title.isEmpty() ? l10n().trainingNothing() : kindName(s.title);
}

QWidget *legend()
{
    auto *flow = new Flow(12, 6, Qt::AlignHCenter);
    const std::pair<QColor, QString> entries[] = {{greenBubble, l10n().trainingCompareMoreReps()},
                                                  {salmon, l10n().trainingCompareFewerReps()},
                                                  {palette::orange, l10n().trainingCompareSame()}};
    for (const auto &[colour, text] : entries) {
        auto *item = new QWidget;
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        // An empty pill with a 10 × 10 minimum serves as the colour dot; the fixed size drops the
        // text padding.
        auto *dot = new Pill(QString(), t(8), colour, 5, 1.5, QSize(10, 10));
        dot->setFixedSize(10, 10);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto *l = new TextLabel(text, captionStyle());
        l->setOptions({.wrap = false});
        row->addWidget(l);
        // Each entry is fixed to its hinted size so the flow wraps it as one unit.
        item->setFixedSize(item->sizeHint());
        flow->add(item);
    }
    return flow;
}

// Heard as a dialog named by its title, the two days after it; named before
// it takes the focus, so that a reader goes there with it.
void announceCompare(QWidget *w, const QDate &a, const QDate &b)
{
    announceAs(w, QAccessible::Dialog);
    w->setAccessibleName(l10n().trainingCompareTitle());
    // The range names the earlier date first whatever order the dates came in.
    w->setAccessibleDescription(l10n().uiRange(weekdayDayMonthShort(std::min(a, b)), weekdayDayMonthShort(std::max(a, b))));
}

// The dimmed modal of wide windows.
class CompareModal : public QWidget
{
public:
    CompareModal(QWidget *window, Store &store, const QDate &a, const QDate &b, std::function<void()> closed)
        : QWidget(window), onClosed(std::move(closed)), opener(Clickable::focused())
    {
        view = new CompareView(store, a, b, false, [this] { close(); });
        scroll = new VerticalScroll(view, QWIDGETSIZE_MAX, this);
        announceCompare(this, a, b);
        setFocusPolicy(Qt::StrongFocus);
        // Watching the window keeps the modal covering it as it is resized.
        window->installEventFilter(this);
        setGeometry(window->rect());
        show();
        raise();
        setFocus();
    }
    // Runs when the deferred deletion from close happens: the focus returns to the opener if it
    // still exists, then onClosed is called.
    ~CompareModal() override
    {
        if (opener)
            opener->setFocus(Qt::OtherFocusReason);
        if (onClosed)
            onClosed();
    }
    void close()
    {
        hide();
        // deleteLater lets the event now being handled finish before the modal is destroyed.
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The base result is returned, so the window still gets its own resize.
        return QWidget::eventFilter(watched, e);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // E.g. a 1000 × 700 window and a view 900 tall at 592: w is 640, inner 592, h is min(948,
        // 652) = 652, and the scroll area gets the box less 24 on each side.
        const int w = std::min(640, width() - 32);
        const int inner = w - 48;
        const int h = std::min(view->heightForWidth(inner) + 48, height() - 48);
        box = QRect((width() - w) / 2, (height() - h) / 2, w, h);
        scroll->setGeometry(box.adjusted(24, 24, -24, -24));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette::withAlpha(palette::ink, 110));
        p.setPen(Qt::NoPen);
        p.setBrush(palette::ink);
        // A dark copy 5 lower is drawn first as the box's shadow.
        p.drawRoundedRect(QRectF(box).translated(0, 5), 26, 26);
        p.setBrush(palette::paper);
        p.setPen(QPen(palette::ink, 2));
        p.drawRoundedRect(QRectF(box), 26, 26);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // A press outside the box closes; presses inside do nothing here.
        if (!box.contains(e->position().toPoint()))
            close();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(e);
    }
    bool focusNextPrevChild(bool next) override
    {
        // cycleFocusWithin keeps Tab inside the modal; the base handler is used only when it
        // declines.
        return cycleFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
    }
    void showEvent(QShowEvent *) override { setFocus(Qt::OtherFocusReason); }

private:
    std::function<void()> onClosed;
    QPointer<QWidget> opener;
    CompareView *view;
    VerticalScroll *scroll;
    QRect box;
};

// The bottom sheet's card: the page's paper with a grab handle, the
// comparison scrolling inside, its edges fading the scrolled content out.
class SheetFrame : public QWidget
{
public:
    // The scroll area is capped 56 below the frame's cap: 36 above it for the handle and 20 below.
    SheetFrame(QWidget *content, int maxHeight) : cap(maxHeight)
    {
        scroll = new VerticalScroll(content, maxHeight - 56, this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (bool top : {true, false}) {
            auto *fade = new Fade(top, this);
            (top ? fadeTop : fadeBottom) = fade;
        }
    }
    QSize sizeHint() const override { return QSize(480, heightForWidth(480)); }
    bool hasHeightForWidth() const override { return true; }
    // 32 less width for the 16 margins on each side; the result never exceeds cap.
    int heightForWidth(int w) const override { return std::min(cap, scroll->heightForWidth(w - 32) + 56); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        scroll->setGeometry(16, 36, width() - 32, height() - 56);
        fadeTop->setGeometry(0, 36, width(), 14);
        // The bottom band ends 20 above the bottom, where the scroll area ends; the top band
        // starts where it begins.
        fadeBottom->setGeometry(0, height() - 34, width(), 14);
        // Raised so the bands paint over the scrolled content.
        fadeTop->raise();
        fadeBottom->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The outline runs 30 past the bottom edge, so only the top corners are seen rounded.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, 30), 26, 26);
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(palette::paper);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::line);
        // The grab handle, 40 by 5, centred 12 from the top.
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 12, 40, 5), 2.5, 2.5);
    }

private:
    // A band of the page colour fading inward; it takes no input.
    class Fade : public QWidget
    {
    public:
        Fade(bool top, QWidget *parent) : QWidget(parent), fromTop(top)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            // The gradient runs inward from a 95 % opaque edge to fully clear paper.
            QLinearGradient g(0, fromTop ? 0 : height(), 0, fromTop ? height() : 0);
            QColor edge = palette::paper;
            edge.setAlphaF(0.95f);
            QColor clear = palette::paper;
            clear.setAlphaF(0);
            g.setColorAt(0, edge);
            g.setColorAt(1, clear);
            p.fillRect(rect(), g);
        }

    private:
        bool fromTop;
    };
    VerticalScroll *scroll;
    QWidget *fadeTop = nullptr;
    QWidget *fadeBottom = nullptr;
    int cap;
};

// A close key with a cross.
class CloseKey : public Clickable
{
public:
    explicit CloseKey(std::function<void()> f) : Clickable(std::move(f))
    {
        // The cross from 11 to 21 is drawn for this fixed 32 × 32 size.
        setFixedSize(32, 32);
        setAccessibleName(l10n().trainingCompareClose());
        setToolTip(l10n().trainingCompareClose());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::ink, 2));
        p.setBrush(palette::white);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(palette::ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    }
    // Closes on a release wherever the pointer went.
    bool inside(const QPointF &) const override { return true; }
};

} // namespace

CompareView::CompareView(Store &store, const QDate &a, const QDate &b, bool compact, std::function<void()> onClose,
                         QWidget *parent)
    : QWidget(parent), first(a < b ? a : b), second(a < b ? b : a)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Everything is built once here from the store's two days.
    const Session sa = parseTraining(store.day(first).training);
    const Session sb = parseTraining(store.day(second).training);
    const std::vector<Exercise> A = byName(sa), B = byName(sb);

    auto *stack = new Stack(14);
    // column is the only direct child; heightForWidth and resizeEvent both go through it.
    column = stack;
    stack->setParent(this);

    auto *header = new QWidget;
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(new TextLabel(l10n().trainingCompareTitle().toUpper(), eyebrowStyle()), 1, Qt::AlignVCenter);
    // The close key is added only in the wide layout.
    if (!compact)
        headRow->addWidget(new CloseKey(std::move(onClose)));
    header->setFixedHeight(compact ? 20 : 32);
    stack->add(header);

    const auto dayOf = [](const QDate &d, const Session &s) {
        const auto m = s.totalMinutes();
        return DayPair::Day{dayTitle(s), dayMonthShort(d), weekdayShortName(d.dayOfWeek()).toUpper(),
                            m ? l10n().trainingMinutes(QString::number(*m)) : QString()};
    };
    stack->add(new DayPair(dayOf(first, sa), dayOf(second, sb)));

    // Totals.
    std::vector<QWidget *> totals;
    totals.push_back(total(l10n().trainingCompareSets(), setsTotal(A), setsTotal(B), compact));
    totals.push_back(total(l10n().trainingCompareReps(), repsTotal(A), repsTotal(B), compact));
    const double va = volumeTotal(A), vb = volumeTotal(B);
    // The lifted card appears only when either day has volume, rounded to whole units; the minutes
    // card likewise needs a total on either day.
    if (va > 0 || vb > 0)
        totals.push_back(total(l10n().trainingCompareLifted(), std::llround(va), std::llround(vb), compact));
    if (sa.totalMinutes() || sb.totalMinutes())
        totals.push_back(total(l10n().trainingMinutesUnit(), sa.totalMinutes(), sb.totalMinutes(), compact));
    auto *totalsRow = new QWidget;
    auto *tr = new QHBoxLayout(totalsRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(compact ? 8 : 10);
    int tallest = 0;
    for (QWidget *w : totals) {
        tr->addWidget(w, 1);
        // The row's height is the tallest card at a nominal width of 96 compact or 120 wide.
        tallest = std::max(tallest, w->heightForWidth(compact ? 96 : 120));
    }
    totalsRow->setFixedHeight(tallest);
    // Compact totals scroll sideways; the row's minimum width, each card's minimum plus 8, keeps
    // cards from squeezing below their minimums, and the style sheet lets the paper show through.
    if (compact) {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_qs);
        int sum = 0;
        for (QWidget *w : totals)
            sum += w->minimumWidth() + 8;
        totalsRow->setMinimumWidth(sum);
        scroll->setWidget(totalsRow);
        scroll->setWidgetResizable(true);
        // 12 extra pixels leave room for the horizontal scroll bar.
        scroll->setFixedHeight(tallest + 12);
        stack->add(scroll);
    } else {
        stack->add(totalsRow);
    }

    const QStringList names = rowNames(A, B);
    // With no exercise on either day, only the empty message follows, without the legend.
    if (names.isEmpty()) {
        auto *empty = new TextLabel(l10n().trainingCompareEmpty(), t(14, 600, palette::muted));
        empty->setOptions({.align = Qt::AlignHCenter | Qt::AlignTop, .wrap = true});
        stack->add(empty);
    } else {
        for (const QString &n : names) {
            const Exercise *ea = findByName(A, n);
            const Exercise *eb = findByName(B, n);
            auto *inner = new Stack(10);
            auto *top = new QWidget;
            auto *topRow = new QHBoxLayout(top);
            topRow->setContentsMargins(0, 0, 0, 0);
            topRow->setSpacing(8);
            auto *nameLabel = new TextLabel(n, t(16, 800));
            nameLabel->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
            topRow->addWidget(nameLabel, 1);
            auto *chips = new Flow(6, 4, Qt::AlignRight);
            for (const CompareChip &c : changes(ea, eb))
                chips->add(delta(c));
            // The chips keep their one-run width, so they stay on one line beside the name; the
            // row is at least 24 tall.
            chips->setMinimumWidth(chips->sizeHint().width());
            topRow->addWidget(chips, 0, Qt::AlignVCenter);
            top->setFixedHeight(std::max(24, chips->heightForWidth(chips->sizeHint().width())));
            inner->add(top);
            // The earlier side is compared with nothing; the later side gets the earlier entry for
            // its trend colours.
            inner->add(new Split(setsOf(ea, nullptr, false), setsOf(eb, ea, true)));
            stack->add(new Card(inner));
        }
        stack->add(legend());
    }
}

QSize CompareView::sizeHint() const
{
    return QSize(560, heightForWidth(560));
}

int CompareView::heightForWidth(int w) const
{
    return column->heightForWidth(w);
}

void CompareView::resizeEvent(QResizeEvent *)
{
    column->setGeometry(rect());
}

void showCompare(QWidget *context, Store &store, const QDate &a, const QDate &b, std::function<void()> closed)
{
    QWidget *window = context->window();
    if (!compact(context)) {
        // The modal is parented to the window and deletes itself when it closes.
        new CompareModal(window, store, a, b, std::move(closed));
        return;
    }
    // The sheet is capped at 85 % of the window's height.
    const int maxHeight = int(window->height() * 0.85);
    // The builder keeps only a pointer, so the store must outlive the sheet.
    Store *s = &store;
    QFuture<QVariant> done = showPhoneSheet(context, [s, a, b, maxHeight](PhoneSheet &sheet) -> QWidget * {
        announceCompare(&sheet, a, b);
        // QPointer lets the close key's callback do nothing once the sheet is gone.
        QPointer<PhoneSheet> self(&sheet);
        auto *view = new CompareView(*s, a, b, true, [self] {
            if (self)
                self->close();
        });
        return new SheetFrame(view, maxHeight);
    });
    auto *watcher = new QFutureWatcher<QVariant>(window);
    // The watcher lives on the window, deletes itself when the sheet's future finishes, then calls
    // closed.
    QObject::connect(watcher, &QFutureWatcher<QVariant>::finished, window, [watcher, closed] {
        watcher->deleteLater();
        if (closed)
            closed();
    });
    watcher->setFuture(done);
}

} // namespace ovrin
