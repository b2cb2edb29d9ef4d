/*
 * The training page for one day: it builds the header, the exercise cards or an empty note, and
 * the week strip from the day's text in the Store, and writes edits back to it. Typing in the
 * quick sheet goes through onQuick into `typedText`, which is also kept per day in `kept` so a
 * draft survives other days and restarts. save writes the text, records it in `landing` and clears
 * the kept draft once the Store reports the week saved. Builds are requested through rebuild and
 * done in buildPage, which reuses cards by key and makes a long day's cards in batches as
 * CardsHost paints the room they will take. Picking a day from the strip pins the strip's place on
 * screen across the new build, using `pinTop`, `pinOffset` and the bottom spacer.
 */
#include "pages/training/training_view.h"

#include "core/text.h"
#include "journal/rows/model.h"
#include "journal/store/store.h"
#include "kit/controls/holder.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/press.h"
#include "kit/fold.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/date_sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/sheets/note_sheet.h"
#include "kit/text/highlight.h"
#include "kit/text/i18n.h"
#include "kit/text/note_area.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"
#include "pages/training/celebration.h"
#include "pages/training/compare_view.h"
#include "pages/training/exercise_card.h"
#include "pages/training/page_column.h"
#include "pages/training/training_copy.h"
#include "pages/training/training_header.h"
#include "pages/training/training_rules.h"
#include "pages/training/training_strip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <exception>

namespace ovrin {

namespace {

// Shared by every TrainingView in the process: each new view opens its sheet on the tab last
// chosen, and setTab updates it.
QuickTab lastTab = QuickTab::text;
// Days already celebrated in this process; tick inserts the date and shows the celebration only
// when the insert is new, so a day is cheered at most once.
std::set<QDate> cheeredDays;

// Handed to BodyAndSide together with the strip's width when the body and the week strip are laid
// out.
constexpr double rowAt = 744;
constexpr double stripWidth = 300;

} // namespace

// Holds one child that each build replaces.
class TrainingView::Slot : public Holder
{
public:
    // The callback given to Holder asks the layout to measure again, and the height-for-width
    // policy makes parent layouts call heightForWidth below.
    Slot() : Holder([this] { updateGeometry(); })
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Replaces the child and hides the slot when it is given null, so an empty slot takes no room.
    void set(QWidget *w)
    {
        replace(w);
        setVisible(w != nullptr);
        updateGeometry();
    }
    QWidget *get() const { return current(); }
    // Sizes follow the current child; an empty slot asks for nothing and is zero high at any
    // width.
    QSize sizeHint() const override { return current() ? current()->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return current() ? heightAt(current(), w) : 0; }
};

// The exercise cards, which live here for as long as their exercise does so
// that an open field keeps its focus across builds. In compact windows they
// share one white card, divided by rules.
class TrainingView::CardsHost : public ArrangedWidget
{
public:
    // `onShort` is called from paintEvent whenever the unmade cards' room is painted; the view
    // folds repeated calls into one queued moreCards.
    explicit CardsHost(std::function<void()> shortOfCards) : onShort(std::move(shortOfCards)) {}
    // `rest` exercises are not made yet: they take room at about the made
    // cards' height, and ask for their cards once that room is painted.
    void set(std::vector<ExerciseCard *> list, bool c, double top, qsizetype rest)
    {
        // Lays the cards out at once at the current width (apply = true) so they stand in place
        // before the next paint.
        cards = std::move(list);
        compactPanel = c;
        topGap = top;
        later = rest;
        setVisible(!cards.empty());
        updateGeometry();
        arrange(width(), true);
        update();
    }
    // Keeps the compact flag and top gap of the last set; only the card list and the count still
    // to make change.
    void grow(std::vector<ExerciseCard *> list, qsizetype rest) { set(std::move(list), compactPanel, topGap, rest); }
    const std::vector<ExerciseCard *> &list() const { return cards; }
    // Whether the room of the cards not made yet shows.
    bool restShown() const
    {
        // True only while exercises remain unmade and some of the area below the last made card is
        // visible; moreCards checks this so a queued grow does nothing once that area has scrolled
        // away.
        return later > 0 && !cards.empty() &&
               visibleRegion().intersects(QRect(0, madeBottom(), width(), height() - madeBottom()));
    }
    QSize sizeHint() const override { return QSize(520, heightForWidth(520)); }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // Checked before the compact-only painting returns, so wide layouts also ask for more
        // cards when the estimated room is painted.
        if (later > 0 && !cards.empty() && e->rect().bottom() >= madeBottom())
            onShort();
        if (!compactPanel || cards.empty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The white panel starts below `topGap`, inset by one pixel, and stops 5 pixels above the
        // bottom, matching the 5 added to the height in arrange.
        const QRectF r = QRectF(rect()).adjusted(1, topGap + 1, -1, -5);
        paintDropFace(p, r, 4, 22, palette::white);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::line);
        // Each rule is 2 pixels high and sits 14 above the card after it, inside the 28-pixel gap
        // that arrange leaves between cards.
        for (size_t i = 1; i < cards.size(); ++i)
            p.drawRect(QRectF(r.left(), cards[i]->y() - 14, r.width(), 2));
    }

private:
    // Bottom edge of the last made card; the unmade room lies below it.
    int madeBottom() const { return cards.empty() ? 0 : cards.back()->geometry().bottom(); }
    // Returns the height the cards need at `width`; with `apply` false it only measures, with true
    // it also sets each card's geometry.
    double arrange(int width, bool apply) const override
    {
        double y = topGap;
        const double first = y;
        if (compactPanel) {
            // Compact cards sit 16 pixels inside the panel on every side.
            const double pad = 16;
            y += pad;
            for (size_t i = 0; i < cards.size(); ++i) {
                if (i > 0)
                    y += 28; // the rule and room on either side
                const int h = cards[i]->heightForWidth(int(width - 2 * pad));
                if (apply)
                    cards[i]->setGeometry(int(pad), int(y), int(width - 2 * pad), h);
                y += h;
            }
            // Each unmade card is counted at the made cards' average height plus one rule. With no
            // top gap and two made cards of 100, y is 244, (244 - 0 - 16) / 2 = 114, and three
            // unmade cards add 3 × 142 = 426.
            if (later > 0 && !cards.empty())
                y += double(later) * ((y - first - pad) / double(cards.size()) + 28);
            // The height is capped at half of QWIDGETSIZE_MAX so even a very long estimate stays a
            // height a widget can take.
            return std::min(y + pad + 5, double(QWIDGETSIZE_MAX / 2));
        }
        for (ExerciseCard *c : cards) {
            const int h = c->heightForWidth(width);
            if (apply)
                c->setGeometry(0, int(y), width, h);
            y += h;
        }
        // Wide cards touch each other, so unmade ones count at the plain average: three made cards
        // totalling 600 and five unmade add 1000.
        if (later > 0 && !cards.empty())
            y += double(later) * ((y - first) / double(cards.size()));
        return std::min(y, double(QWIDGETSIZE_MAX / 2));
    }
    std::function<void()> onShort;
    std::vector<ExerciseCard *> cards;
    bool compactPanel = false;
    double topGap = 0;
    qsizetype later = 0;
};

// Drafts are kept in the settings under "training", with the Store's clock handed along.
TrainingView::TrainingView(ShellContext &c, QWidget *parent)
    : Page(parent), context(c), tab(lastTab), kept(c.settings, QStringLiteral("training"), c.store.clock())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The quick controller starts on the day's saved text; its change notices drive onQuick.
    quick = new HighlightController(trainingGrammar(), context.store.day(context.nav.date()).training, this);
    connect(quick, &Notifier::changed, this, [this] { onQuick(); });

    auto *column = new Column;
    headerSlot = new Slot;
    noteSlot = new Slot;
    // The callback runs while CardsHost paints; `growing` lets only one moreCards be queued, and
    // the zero-time timer makes the cards after the paint returns rather than inside it.
    cardsHost = new CardsHost([this] {
        if (growing)
            return;
        growing = true;
        QTimer::singleShot(0, this, [this] {
            growing = false;
            moreCards();
        });
    });
    stripSlot = new Slot;
    spacerBox = new QWidget;
    auto *bodyColumn = new Column;
    bodyColumn->add(noteSlot);
    bodyColumn->add(cardsHost);
    column->add(headerSlot);
    column->gap(0);
    // Header on top, then the note and cards beside the week strip, then the spacer that gives a
    // pinned day room to scroll.
    column->add(new BodyAndSide(bodyColumn, stripSlot, rowAt, stripWidth, 24, 10));
    column->add(spacerBox);
    holder = column;
    // The overlay calls this factory to make its content: a text note on the quick controller,
    // wrapped in a QuickBox that also holds the copy list.
    quickOverlay = new QuickOverlay(
        holder,
        [this]() -> QuickBox * {
            TextNote::Parts parts;
            parts.controller = quick;
            parts.pending = pending();
            // The QPointer makes the save check answer false once this view is gone.
            parts.canSave = [self = QPointer<TrainingView>(this)] { return self && self->pending(); };
            parts.onChanged = [](const QString &) {};
            parts.onSave = [this] { save(); };
            parts.onDiscard = [this] { discard(); };
            parts.saveLabel = l10n().trainingUpdateCards();
            parts.hint = l10n().trainingTextHint();
            parts.help = l10n().trainingTextHelp();
            const QDate day = context.nav.date();
            parts.title = day == context.nav.clock().today() ? l10n().trainingTodayEyebrow()
                                                              : l10n().trainingDayEyebrow(weekdayName(day.dayOfWeek()));
            auto *note = new TextNote(parts);
            // Focus and keys of the sheet's field come to eventFilter, which keeps the draft,
            // saves or discards.
            note->area()->field()->installEventFilter(this);
            // Held in `box` so showPending and buildPage can update its dirty state later.
            box = new QuickBox(tab, pending(), [this](QuickTab t) { setTab(t); }, note, [this] { return copyBox(); });
            return box;
        },
        [this] { closeSheet(); }, true, this);
    build();
}

TrainingView::~TrainingView()
{
    // The draft is stored before the sheet goes, so text typed up to closing is not lost.
    keepDraft();
    quickOverlay->dismiss();
}

// Stores what the shown day should reopen with: the typed draft, or, when nothing is typed, the
// text of a save still landing, so the stored copy holds it until the Store confirms. Storing
// nullopt clears the day's entry.
void TrainingView::keepDraft()
{
    std::optional<QString> keep = typedText;
    if (const auto saved = landing.constFind(shownDate); !keep && saved != landing.cend())
        keep = *saved;
    kept.put(shownDate, keep);
}

void TrainingView::landed(const QDate &date, const QString &saved)
{
    // `landing` holds only the latest save per date; an older confirmation finds another text
    // there and is ignored.
    const auto at = landing.constFind(date);
    if (at == landing.cend() || *at != saved)
        return; // a later save of the day is on its way
    landing.erase(at);
    // Elsewhere the file holds what the day was left with: a draft typed since stays.
    if (date == shownDate ? !typedText : kept.get(date) == saved)
        kept.put(date, std::nullopt);
}

bool TrainingView::cheered(const QDate &date)
{
    return cheeredDays.count(date) > 0;
}

// The Day object in the Store for the date now navigated to.
Day &TrainingView::day()
{
    return context.store.day(context.nav.date());
}

// True only when a draft exists and differs from the saved text.
bool TrainingView::pending() const
{
    return typedText && *typedText != context.store.day(context.nav.date()).training;
}

std::vector<ExerciseCard *> TrainingView::cards() const
{
    return cardsHost->list();
}

// Unchanged text writes nothing; a change marks the date's week as changed in the Store.
void TrainingView::write(const QString &text)
{
    Day &d = day();
    if (d.training == text)
        return;
    d.training = text;
    context.store.changed(WeekId::of(context.nav.date()));
}

void TrainingView::go(int days)
{
    context.nav.setDate(context.nav.date().addDays(days));
}

// The helpers return the whole text with the one value rewritten; write then stores it.
void TrainingView::setMinutes(std::optional<qint64> minutes)
{
    write(setSessionMinutes(day().training, minutes));
}

void TrainingView::setRest(bool rest)
{
    write(ovrin::setRest(day().training, rest));
}

// The exercise is looked up again in the current text; if no line holds it any more, nothing is
// written.
void TrainingView::setSets(const Exercise &exercise, const std::optional<QList<TSet>> &sets, std::optional<int> done,
                           const std::optional<ExerciseExtent> &extent)
{
    // The card may have been built from an older text; write only to the
    // lines that still hold its exercise.
    const QString text = day().training;
    const std::optional<Exercise> now = locateExercise(text, exercise);
    if (!now)
        return;
    write(replaceExercise(text, *now, sets, done, extent));
}

void TrainingView::tick(const Exercise &exercise, int done)
{
    // Whether the day was finished before the tick comes from the Store's read session when there
    // is one, else from parsing the text.
    const std::shared_ptr<const Session> before = context.store.session(day());
    const bool finishedBefore = before ? dayFinished(*before) : dayFinished(parseTraining(day().training));
    setSets(exercise, exercise.sets, done);
    // The celebration only follows a tick that turns an unfinished day into a finished one.
    if (finishedBefore || !dayFinished(parseTraining(day().training)))
        return;
    const QDate date = context.nav.date();
    if (cheeredDays.insert(date).second)
        SunriseCat::show(this, compact(this));
}

// Does nothing without a draft. The draft is cleared before the rebuild so the page no longer
// counts it as pending.
void TrainingView::save()
{
    if (!typedText)
        return;
    const QString text = trim(*typedText);
    typedText.reset();
    const QDate date = context.nav.date();
    Day &d = day();
    d.training = text;
    context.store.changed(WeekId::of(date));
    // The date and text are recorded so landed can match the Store's confirmation to this save.
    landing.insert(date, text);
    context.store.whenSaved(WeekId::of(date), this, [this, date, text] { landed(date, text); });
    // With `typedText` now empty, keepDraft stores the saved text from `landing` until the
    // confirmation clears it.
    keepDraft();
    rebuild();
}

// keepDraft then stores the text of a save still landing or clears the day's entry, and the
// controller is put back on the saved text.
void TrainingView::discard()
{
    typedText.reset();
    keepDraft();
    quick->setText(day().training);
    rebuild();
}

void TrainingView::onQuick()
{
    // Changes during input-method composition are ignored until the text is committed.
    if (composing(*quick))
        return;
    std::optional<QString> s = quick->text();
    // Text typed back to what is saved counts as no draft at all.
    if (*s == day().training)
        s.reset();
    // An unchanged draft stores nothing and updates nothing.
    if (s == typedText)
        return;
    const bool wasPending = typedText.has_value();
    typedText = s;
    // The draft is handed to `kept` on every change that reaches here.
    kept.typed(shownDate, typedText);
    // The page behind shows only whether something waits (the quick key's
    // dot, the cards' locks): a key that leaves that as it was builds nothing,
    // and one that changes it changes those alone, as a rebuild over a long
    // day would hold that key.
    if (typedText.has_value() != wasPending)
        showPending();
}

void TrainingView::showPending()
{
    // Brings the pending marks up to date without a rebuild.
    const bool pend = pending();
    shownLocked = pend; // cards made later, as they scroll into view, lock alike
    if (quickKey)
        quickKey->setDirty(pend);
    for (ExerciseCard *card : cardsHost->list())
        card->setLocked(pend);
    if (empty) {
        std::function<void(bool)> onRest;
        // The rest toggle is offered only when nothing waits and the day's session has been read.
        if (!pend && !shownReading)
            onRest = [this](bool rest) { setRest(rest); };
        empty->setOnRest(std::move(onRest));
    }
    if (box) {
        box->setDirty(pend);
        box->note()->setPending(pend);
    }
}

// Watches the quick sheet's text field.
bool TrainingView::eventFilter(QObject *watched, QEvent *e)
{
    // Every way out of the sheet's field passes here (closing the sheet,
    // another page, the window hiding, a quit, which takes the focus first).
    if (e->type() == QEvent::FocusOut)
        keepDraft();
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // While composing, keys go to the input method untouched.
        if (composing(*quick))
            return false;
        const bool enter = k->key() == Qt::Key_Return;
        // Ctrl+Return or Meta+Return saves and is consumed; a plain Return passes on to the field.
        if (enter && (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            save();
            return true;
        }
        // Escape discards only when a draft exists; otherwise it passes on.
        if (k->key() == Qt::Key_Escape && typedText) {
            discard();
            return true;
        }
    }
    return Page::eventFilter(watched, e);
}

void TrainingView::openSheet()
{
    // Centred in wide windows, not in compact ones.
    quickOverlay->setCentred(!compact(this));
    quickOverlay->open();
    // Focus goes to the field on the next event-loop turn, after open returns, and only if the box
    // and its note still exist.
    if (tab == QuickTab::text && box)
        QTimer::singleShot(0, box, [b = box] {
            if (b && b->note())
                b->note()->area()->field()->setFocus();
        });
}

void TrainingView::closeSheet()
{
    keepDraft();
    quickOverlay->dismiss();
}

// Records the tab both for this view and, through `lastTab`, for views opened later.
void TrainingView::setTab(QuickTab t)
{
    tab = t;
    lastTab = t;
    if (box)
        box->setTab(t);
    if (t == QuickTab::text && box)
        QTimer::singleShot(0, box, [b = box] {
            if (b && b->note())
                b->note()->area()->field()->setFocus();
        });
}

// Builds the copy list from the dates returned by trainingSessions; each choice shows the
// session's kind and its exercise names joined by " · ".
QWidget *TrainingView::copyBox()
{
    std::vector<CopyChoice> choices;
    try {
        for (const QDate &date : trainingSessions(context.store, context.nav.date())) {
            const Session s = readCopiedSession(context.store.day(date).training);
            QStringList names;
            for (const Exercise &e : s.exercises)
                names << e.name;
            QPointer<TrainingView> self(this);
            // Each choice copies through a QPointer, giving an empty string once this view is
            // gone.
            choices.push_back({date, kindName(s.title), names.join(u" · "_qs),
                               [self, date] { return self ? self->copyFrom(date) : QString(); }, {}});
        }
    } catch (const std::exception &e) {
        // Choices read before the failure stay in the list.
        qWarning("training copy list: %s", e.what());
    }
    return new CopyBox(std::move(choices), l10n().trainingCopyHelp(), l10n().trainingCopyEmpty());
}

QString TrainingView::copyFrom(const QDate &date)
{
    return copyTraining(context.store, date, context.nav.date());
}

// With Ctrl or Meta on another day, the two days open in a comparison and the page stays;
// otherwise the day is shown, through pickDay.
void TrainingView::clickDay(const QDate &date, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && date != context.nav.date()) {
        showCompare(this, context.store, context.nav.date(), date, {});
        return;
    }
    pickDay(date);
}

void TrainingView::toggleCompare()
{
    // Compare mode flips and the strip is rebuilt to show it.
    pick.toggle();
    rebuild();
}

void TrainingView::pickToCompare(const QDate &date)
{
    // `tap` gives a pair once the second day is picked; the rebuild before it shows the first pick
    // marked.
    const auto pair = pick.tap(date);
    rebuild();
    if (!pair)
        return;
    QPointer<TrainingView> self(this);
    // When the comparison closes, compare mode ends and the strip is rebuilt, if the view still
    // exists.
    showCompare(this, context.store, pair->first, pair->second, [self] {
        if (!self)
            return;
        self->pick.end();
        self->rebuild();
    });
}

// Before moving to the picked day, records the strip's top on screen and the scroll value, and
// sets the spacer to a viewport's height so the new page is tall enough to scroll the strip back.
// Without a strip or a scroll area it only navigates.
void TrainingView::pickDay(const QDate &date)
{
    QScrollArea *scroll = nullptr;
    for (QWidget *w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!weekStrip || !scroll) {
        context.nav.setDate(date);
        return;
    }
    pinning = true;
    pinTop = weekStrip->mapToGlobal(QPoint(0, 0)).y();
    pinOffset = scroll->verticalScrollBar()->value();
    spacer = scroll->viewport()->height();
    context.nav.setDate(date);
}

// Run after the new day is built: scrolls so the strip stands where it stood. With the strip at
// 400 on screen and scroll 300 before, and at 700 after, the scroll becomes 600.
void TrainingView::finishPin()
{
    pinning = false;
    QScrollArea *scroll = nullptr;
    for (QWidget *w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll || !weekStrip || !pinTop)
        return;
    QScrollBar *bar = scroll->verticalScrollBar();
    const int newTop = weekStrip->mapToGlobal(QPoint(0, 0)).y();
    bar->setValue(std::clamp(pinOffset + newTop - *pinTop, bar->minimum(), bar->maximum()));
    pinTop.reset();
    // The spacer then shrinks by the room still below the view: spacer 800 with maximum 1000 and
    // value 600 becomes 400, never below zero.
    spacer = std::max(0.0, spacer - (bar->maximum() - bar->value()));
    spacerBox->setFixedHeight(int(spacer));
    spacerBox->updateGeometry();
}

// Callers rebuild through here, handing the request to `later` rather than building at once.
void TrainingView::rebuild()
{
    later.ask();
}

bool TrainingView::event(QEvent *e)
{
    // A layout request from a child makes this page ask its parent to measure it again.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return Page::event(e);
}

void TrainingView::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        rebuild();
    Page::changeEvent(e);
}

QSize TrainingView::sizeHint() const
{
    // Wide hint of 860 pixels, with the height that width needs.
    return QSize(860, heightForWidth(860));
}

int TrainingView::heightForWidth(int width) const
{
    return heightAt(holder, width);
}

void TrainingView::resizeEvent(QResizeEvent *)
{
    // The overlay covers the whole page; the page is rebuilt only when the window crosses between
    // compact and wide.
    quickOverlay->setGeometry(rect());
    if (compact(this) != builtCompact)
        rebuild();
}

void TrainingView::build()
{
    // Runs buildPage and logs any exception it throws.
    try {
        buildPage();
    } catch (const std::exception &e) {
        // A journal that cannot be read leaves the page as it was.
        qWarning("training: %s", e.what());
    }
}

// Builds the header for the given layout; it also sets `timeKey` and `quickKey`, which showPending
// uses.
QWidget *TrainingView::header(const Session &session, bool isCompact, bool reading)
{
    Nav &nav = context.nav;
    const QDate date = nav.date();
    const QDate today = nav.clock().today();
    const QString eyebrow =
        (date == today ? l10n().trainingTodayEyebrow() : l10n().trainingDayEyebrow(weekdayName(date.dayOfWeek())))
            .toUpper();
    // Order of the title: a day still being read, then an empty day, then the session's kind.
    const QString title = reading                  ? l10n().dayReading()
                          : session.title.isEmpty() ? l10n().trainingNothingYet()
                                                    : dayHeading(kindName(session.title));
    const SetCount count = setCount(session);
    const bool pend = pending();

    std::vector<QWidget *> pills;
    // Pills appear only for a day with exercises; the sets pill only when it has sets to count.
    if (!session.exercises.isEmpty()) {
        if (count.total > 0)
            pills.push_back(setsPill(count.done, count.total));
        timeKey = new TimePill(session.totalMinutes(), session.minutes.has_value(),
                               [this](std::optional<qint64> m) { setMinutes(m); });
        pills.push_back(timeKey);
    } else {
        timeKey = nullptr;
    }

    auto *titleColumn = new Column;
    auto *eyebrowLabel = new TextLabel(eyebrow, eyebrowStyle());
    eyebrowLabel->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    titleColumn->add(eyebrowLabel);
    titleColumn->gap(2);

    // The quick button shows a dot when a draft waits.
    quickKey = new QuickButton([this] { openSheet(); }, pend);
    if (!isCompact) {
        auto *titleLabel = new TextLabel(title, h1Style());
        announceAsHeading(titleLabel);
        // A long title (a kind's name, or the fallback in a wide script) takes a
        // second line rather than running past the header; no more, so that
        // what stands below and beside it stays in reach.
        titleLabel->setOptions({.maxLines = 2, .wrap = true, .ellipsis = true});
        titleColumn->add(titleLabel);
        std::vector<QWidget *> rows;
        if (!pills.empty()) {
            auto *wrap = new Wrap(8, 8);
            for (QWidget *w : pills)
                wrap->addWidget(w);
            rows.push_back(wrap);
        }
        // Previous day, today, next day.
        auto *pager = new Pager(
            u"day"_qs, [this] { go(-1); }, [&nav] { nav.today(); }, [this] { go(1); });
        auto *sticker = new DateSticker(date, -5, palette::orange);
        sticker->setClock(&nav.clock());
        auto *head = new PageHeader(sticker, titleColumn, rows, {quickKey, pager});

        auto *backRow = new QWidget;
        auto *chevron = new StrokeIcon(icons::chevronLeft, 18, 2.5, palette::ink);
        auto *backLabel = new TextLabel(rangeLabel(mondayOf(date)), t(14, 800));
        backLabel->setOptions({.wrap = false});
        auto *backContent = new QWidget;
        auto *bl = new QHBoxLayout(backContent);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(4);
        bl->addWidget(chevron);
        bl->addWidget(backLabel);
        // The back button opens the week screen at this date; the label names the week starting on
        // its Monday.
        auto *back = new Press(backContent, [&nav, date] { nav.go(Screen::week, date); });
        back->setAccessibleName(l10n().foodBackToWeek());
        back->setBoxHeight(theme::smallButtonHeight);
        back->setRadius(theme::smallButtonRadius);
        back->setPadding(QMarginsF(10, 0, 14, 0));
        auto *br = new QHBoxLayout(backRow);
        br->setContentsMargins(0, 0, 0, 0);
        br->addWidget(back);
        br->addStretch(1);
        // The row is fixed at the button's height.
        backRow->setFixedHeight(back->sizeHint().height());

        auto *column = new Column;
        column->add(backRow);
        column->gap(14);
        column->add(head);
        return column;
    }

    // Compact windows use a smaller title, at most two lines.
    auto *titleLabel = new TextLabel(title, t(28, 800).withHeight(1.05).withSpacing(-1));
    titleLabel->setOptions({.maxLines = 2, .ellipsis = true});
    auto *titleRow = new QWidget;
    auto *tr = new QHBoxLayout(titleRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(8);
    auto *texts = new Column;
    texts->add(eyebrowLabel);
    texts->gap(2);
    texts->add(titleLabel);
    delete titleColumn;
    tr->addWidget(texts, 1);
    if (!sideStrip(this))
        tr->addWidget(quickKey, 0, Qt::AlignTop);
    else
        delete quickKey;
    // The title block is measured at 200 pixels so its minimum height holds both lines in narrow
    // windows.
    texts->setMinimumHeight(texts->heightForWidth(200));

    auto *right = new Column;
    right->add(titleRow);
    if (!pills.empty()) {
        right->gap(10);
        // Narrow windows let the pills wrap rather than cut them off.
        auto *pillRow = new Wrap(8, 8);
        for (QWidget *w : pills)
            pillRow->addWidget(w);
        right->add(pillRow);
    }

    auto *row = new QWidget;
    auto *hl = new QHBoxLayout(row);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(16);
    QWidget *tile = trainingDateTile(context, date);
    hl->addWidget(tile, 0, Qt::AlignTop);
    hl->addWidget(right, 1);
    // The row is at least as tall as the date tile and as the title and pills at 240 pixels.
    row->setMinimumHeight(std::max(tile->sizeHint().height(), right->heightForWidth(240)));
    return besideStatus(this, row);
}

void TrainingView::buildPage()
{
    Nav &nav = context.nav;
    // A new day swaps the draft; a rebuild of the same day keeps the draft and the cards made so
    // far.
    const bool newDay = nav.date() != shownDate;
    if (newDay) {
        // The day left keeps its draft for when it is shown again.
        keepDraft();
        shownDate = nav.date();
        // The new day reopens with its kept draft, if any.
        typedText = kept.get(shownDate);
        if (typedText && *typedText == day().training) {
            typedText.reset(); // saved meanwhile, or typed back
            keepDraft();
        }
        if (typedText)
            quick->setText(*typedText);
        // The spacer stays only while a picked day is being pinned.
        if (!pinning)
            spacer = 0;
    }
    Day &d = day();
    // With no draft and no composition, the controller is brought back to the saved text.
    if (!typedText && !composing(*quick) && quick->text() != d.training)
        quick->setText(d.training);

    // A long day is read aside: until it is in, the page says so and offers
    // nothing to change; the Store's notice then builds it again.
    const std::shared_ptr<const Session> read = context.store.session(d);
    const bool reading = !read;
    shownReading = reading;
    const Session session = read ? *read : Session{};
    const bool isCompact = compact(this);
    builtCompact = isCompact;
    const bool pend = pending();

    headerSlot->set(header(session, isCompact, reading));

    // Cards, kept by day, position and name; a long day makes those in view
    // (and those already seen) and the rest as they come into view.
    const qsizetype seen = newDay ? 0 : qsizetype(cardsHost->list().size());
    const qsizetype made = std::min<qsizetype>(session.exercises.size(), std::max<qsizetype>(cardBatch, seen));
    shownExercises = session.exercises;
    shownLocked = pend;
    // This map, not the draft store of the same name, collects the cards used by this build, by
    // key.
    std::map<QString, QPointer<ExerciseCard>> kept;
    std::vector<ExerciseCard *> list;
    for (qsizetype i = 0; i < made; ++i)
        list.push_back(cardFor(int(i), pend, isCompact, kept));
    // Cards this build did not use are hidden and deleted later.
    for (auto &[key, card] : cardByKey)
        if (card && !kept.count(key)) {
            card->hide();
            card->deleteLater();
        }
    cardByKey = std::move(kept);

    // An empty day shows a note: still being read, a rest day, or nothing logged.
    if (session.exercises.isEmpty()) {
        const QString text = reading        ? l10n().dayReading()
                             : session.rest ? l10n().trainingRestNote()
                                            : l10n().trainingNothingLogged();
        std::function<void(bool)> onRest;
        if (!pend && !reading)
            onRest = [this](bool rest) { setRest(rest); };
        empty = new EmptyNote(text, session.rest, onRest);
    } else {
        empty = nullptr;
        noteSlot->set(nullptr);
    }
    const double gap = isCompact ? 16 : 24;
    // Wide cards keep room above for their stamp, which stands in for the gap.
    cardsHost->set(list, isCompact, session.exercises.isEmpty() ? 0 : (isCompact ? gap : gap - 16),
                   session.exercises.size() - made);
    if (session.exercises.isEmpty()) {
        auto *spaced = new Column;
        spaced->gap(gap);
        spaced->add(empty);
        noteSlot->set(spaced);
    }

    WeekStrip::Parts parts;
    parts.date = nav.date();
    if (!session.exercises.isEmpty())
        parts.note = progressNote(context.store, nav.date(), session);
    parts.compact = isCompact;
    parts.comparing = pick.comparing();
    parts.first = pick.first();
    // Compact strips pick for comparison in compare mode, else show the day; wide strips read the
    // keyboard modifiers, so Ctrl-click compares.
    parts.onCell = [this, isCompact](const QDate &date) {
        if (isCompact && pick.comparing())
            pickToCompare(date);
        else if (isCompact)
            pickDay(date);
        else
            clickDay(date, QApplication::keyboardModifiers());
    };
    parts.onToggleCompare = [this] { toggleCompare(); };
    weekStrip = new WeekStrip(context.store, parts);
    auto *stripColumn = new Column;
    stripColumn->gap(gap);
    stripColumn->add(weekStrip);
    stripSlot->set(stripColumn);

    // The spacer is hidden when zero so it takes no room.
    spacerBox->setFixedHeight(int(spacer));
    spacerBox->setVisible(spacer > 0);

    if (box) {
        box->setDirty(pend);
        box->note()->setPending(pend);
    }
    holder->updateGeometry();
    updateGeometry();
    // A pending pin is finished on the next event-loop turn, after this build is laid out.
    if (pinTop)
        QTimer::singleShot(0, this, [this] { finishPin(); });
}

// Gives the card for exercise `i`, reusing the one with the same key, and records it in `kept`.
ExerciseCard *TrainingView::cardFor(int i, bool locked, bool isCompact,
                                    std::map<QString, QPointer<ExerciseCard>> &kept)
{
    const Exercise &e = shownExercises[i];
    // The key joins the day's ISO date, the position and the name, e.g. position 2 named Squat
    // ends in "-2-Squat"; the same exercise moved to another position gets a new card.
    const QString key = isoDate(context.nav.date()) + u"-"_qs + QString::number(i) + u"-"_qs + e.name;
    // The callbacks hold a copy of the exercise, so setSets can find its lines again in a later
    // text.
    const ExerciseCard::OnTick onTick = [this, e](int done) { tick(e, done); };
    const ExerciseCard::OnSets onSets = [this, e](const std::optional<QList<TSet>> &sets,
                                                  const std::optional<ExerciseExtent> &extent) {
        setSets(e, sets, std::nullopt, extent);
    };
    ExerciseCard *card = nullptr;
    // A reused card takes the new exercise, callbacks, lock and layout in place, so its open field
    // keeps focus.
    if (auto it = cardByKey.find(key); it != cardByKey.end() && it->second) {
        card = it->second;
        card->setExercise(e, onTick, onSets, locked, isCompact);
    } else {
        card = new ExerciseCard(e, onTick, onSets, locked, isCompact, cardsHost);
        card->show();
    }
    kept[key] = card;
    return card;
}

void TrainingView::moreCards()
{
    // A build is due for another day: it makes that day's cards.
    if (context.nav.date() != shownDate || !cardsHost->restShown())
        return;
    std::vector<ExerciseCard *> list = cardsHost->list();
    // Makes one more batch, but never past the number of exercises shown.
    const qsizetype upTo = std::min<qsizetype>(shownExercises.size(), qsizetype(list.size()) + cardBatch);
    for (qsizetype i = qsizetype(list.size()); i < upTo; ++i)
        list.push_back(cardFor(int(i), shownLocked, builtCompact, cardByKey));
    cardsHost->grow(std::move(list), shownExercises.size() - upTo);
}

} // namespace ovrin
