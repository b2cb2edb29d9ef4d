/*
 * The card shows one training exercise: its name, a summary line, its sets as tappable bubbles,
 * and a row of round keys. A bubble tap goes through rule.tap. That may report a tick through
 * onTick, or open edit mode. Edit mode puts number fields in the bubbles' place, made lazily as
 * SetBubbles reports their slots coming into view. Every change leaves through emitSets to onSets,
 * at most once until setExercise hands in the next exercise. refresh rebuilds the keys and the
 * stamp from ex, isEditing, confirmDelete and isLocked, then lets arrange measure and place
 * everything. Editing ends on the done key, on a field's focus going elsewhere in the window, on a
 * press outside the card, or on locking.
 */
#include "pages/training/exercise_card.h"

#include "core/clock.h"
#include "core/haptics.h"
#include "kit/control_keys.h"
#include "kit/motion/motion.h"
#include "kit/palette.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"
#include "pages/training/exercise_parts.h"
#include "pages/training/set_bubble.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace ovrin {

namespace {

// The inset of the content and the face on each side, used only outside compact mode.
constexpr double pad = 18;
constexpr double stampRoom = 16; // above the card, where the stamp lands
const QColor confirmRed = palette::tomato;
// SVG-style path data for the icons drawn by the add key, the delete and confirm keys, and the
// slope field.
const QString plusIcon = u"M12 5v14M5 12h14"_qs;
const QString binIcon = u"M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"_qs;
const QString checkIcon = u"m5 12 5 5 9-10"_qs;
const QString slopeIcon = u"M3 19h18V6Z"_qs;

// The animation driver's clock times both the taps and the delete confirmation, so both follow
// that clock and not wall time.
Clock &clock()
{
    return AnimationDriver::instance().clock();
}

// A widget sized with setFixedSize may hint smaller than its minimum, as the done key's holder
// does; the minimum wins.
QSize preferred(const QWidget *w)
{
    return w->sizeHint().expandedTo(w->minimumSize());
}

// Lays items left to right in runs no wider than width, each run centred on
// its tallest item; returns the height used.
double flow(const std::vector<QWidget *> &items, double x0, double y0, double width, double spacing, double runSpacing,
            bool apply)
{
    // x is the next item's offset within its run, relative to x0, and runH is the run's tallest
    // item so far. Example: width 100, spacing 8 and three items 40 wide. They sit at x 0 and 48;
    // the third would end at 136, so it starts a second run.
    double y = y0, x = 0, runH = 0;
    std::vector<std::pair<QWidget *, double>> run;
    const auto place = [&] {
        if (apply)
            for (auto &[w, left] : run) {
                const QSize s = preferred(w);
                w->setGeometry(int(std::round(x0 + left)), int(std::round(y + (runH - s.height()) / 2)), s.width(),
                               s.height());
            }
        y += runH;
        run.clear();
    };
    for (QWidget *w : items) {
        const QSize s = preferred(w);
        // The non-empty check keeps an item wider than width alone on its own run, rather than
        // leaving an empty run before it.
        if (!run.empty() && x + s.width() > width) {
            place();
            y += runSpacing;
            x = 0;
            runH = 0;
        }
        run.push_back({w, x});
        x += s.width() + spacing;
        runH = std::max(runH, double(s.height()));
    }
    if (!run.empty())
        place();
    // The height counts runSpacing between runs but none after the last. With apply false the
    // items are only measured.
    return y - y0;
}

// A locked card's keys at 35 %, over the card's white face.
void fadeKeys(QWidget *keys, bool faded)
{
    // An existing Veil among the keys is reused, so repeated calls never stack veils.
    Veil *veil = nullptr;
    for (QObject *child : keys->children())
        if ((veil = dynamic_cast<Veil *>(child)))
            break;
    // Unfading keys that were never faded needs no veil at all.
    if (!veil && !faded)
        return;
    if (!veil)
        veil = new Veil(keys, palette::white, 0);
    veil->setStrength(faded ? 0.65 : 0);
    // Raising keeps the veil above the keys, which were added to the row before it.
    veil->raise();
}

} // namespace

ExerciseCard::ExerciseCard(const Exercise &exercise, OnTick tick, OnSets sets, bool locked, bool compactWindow,
                           QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent), ex(exercise), onTick(std::move(tick)), onSets(std::move(sets)),
      isLocked(locked), compact(compactWindow)
{
    // Only the card's fields take the focus. So when focus leaves, focusLeft sees a field as the
    // widget that lost it.
    setFocusPolicy(Qt::NoFocus);
    name = new TextLabel(QString(), t(22, 800), this);
    name->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    subtitle = new TextLabel(QString(), t(14, 600, palette::muted), this);
    subtitle->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    effects = new EffectsLayer(this);
    // Bubble taps come back as tap(i); the bubbles draw their effects into the shared effects
    // layer.
    setBubbles = new SetBubbles([this](int i) { tap(i); }, effects, this);
    // The connection is kept so the destructor can cut it before the fields go.
    focusWatch = connect(qApp, &QApplication::focusChanged, this,
                         [this](QWidget *old, QWidget *now) { focusLeft(old, now); });
    // The first refresh builds the keys and the layout; until then there is no actionBox.
    refresh();
}

ExerciseCard::~ExerciseCard()
{
    // The fields lose their focus while they are torn down; the card must not hear it.
    disconnect(focusWatch);
    // Edit mode installs this filter on the whole application, so it is removed whatever mode the
    // card ends in.
    qApp->removeEventFilter(this);
    for (auto &[key, f] : fields) {
        f.edit->onFocus = nullptr;
        f.edit->onKey = nullptr;
    }
}

void ExerciseCard::setExercise(const Exercise &exercise, OnTick tick, OnSets sets, bool locked, bool compactWindow)
{
    ex = exercise;
    // Clearing subtitleFor makes the next refresh rebuild the summary for the new exercise.
    subtitleFor.reset();
    onTick = std::move(tick);
    onSets = std::move(sets);
    // A new exercise re-arms emitSets: one report per exercise handed in.
    emitted = false;
    compact = compactWindow;
    // Locking mid-edit leaves edit mode without a commit; the new exercise is taken as it stands.
    if (locked && isEditing) {
        isEditing = false;
        confirmDelete = false;
    }
    isLocked = locked;
    // Fields already made take the new values before refresh lays them out.
    if (isEditing)
        sync();
    refresh();
}

void ExerciseCard::setLocked(bool locked)
{
    if (locked == isLocked)
        return;
    isLocked = locked;
    // Mid-edit, the card is rebuilt in view mode; refresh fades the new keys itself, since
    // isLocked is already set.
    if (locked && isEditing) {
        isEditing = false;
        confirmDelete = false;
        refresh();
        return;
    }
    // Only the keys fade: the rest, a long name's layout above all, stays as drawn.
    if (!actionBox)
        return;
    // Otherwise the existing keys are faded and made deaf to the mouse in place, without a
    // rebuild.
    fadeKeys(actionBox, locked);
    actionBox->setAttribute(Qt::WA_TransparentForMouseEvents, locked);
}

// Fields are made lazily, so a key with no field yet yields nullptr.
NumberEdit *ExerciseCard::field(const QString &key) const
{
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : it->second.edit;
}

bool ExerciseCard::finished() const
{
    // An exercise with no sets never counts as finished, and edit mode hides the finished state.
    // Example: total 3, done 3, not editing gives true.
    return ex.total() >= 1 && ex.done() >= ex.total() && !isEditing;
}

FieldText ExerciseCard::fieldText() const
{
    // The function captures this, so it is valid only while the card lives. Keys without a made
    // field give nullopt.
    return [this](const QString &key) -> std::optional<QString> {
        const auto it = fields.find(key);
        if (it == fields.end())
            return std::nullopt;
        return it->second.edit->text();
    };
}

void ExerciseCard::tap(int i)
{
    if (isLocked)
        return;
    // The rule decides from the exercise, the set tapped, the time and the wave whether to tick,
    // finish or open editing.
    const TapOutcome out = rule.tap(ex, i, clock().nowMs(), wave);
    if (out.finished && Haptics::enabled())
        Haptics::tap();
    // A copy keeps the callback alive even if it replaces onTick, for instance through
    // setExercise.
    const OnTick report = onTick;
    // When an edit opens, a tick equal to the current done count is dropped. Example: done 2 and
    // tick 2 with an edit opening sends nothing; with no edit it is still sent.
    if (out.tick && report && (*out.tick != ex.done() || !out.edit))
        report(*out.tick);
    if (out.edit)
        startEdit(out.edit);
    else
        refresh();
}

void ExerciseCard::startEdit(std::optional<int> focusSet)
{
    if (isLocked)
        return;
    // The filter is installed once, on entering edit mode; later calls only move the focus.
    if (!isEditing)
        qApp->installEventFilter(this);
    isEditing = true;
    sync();
    // Set n's reps field is "r<n>", for example "r0" for the first set. refresh focuses it once
    // the fields exist.
    if (focusSet)
        focusAfterSync = u"r"_qs + QString::number(*focusSet);
    refresh();
}

void ExerciseCard::stopEdit()
{
    // The commit comes first because the refresh that follows, with editing off, deletes every
    // field.
    commit();
    isEditing = false;
    confirmDelete = false;
    refresh();
}

void ExerciseCard::add()
{
    // A new set copies the last set's reps and kg, or takes 10 reps and no weight when there are
    // none.
    std::optional<TSet> last;
    if (!ex.sets.isEmpty())
        last = ex.sets.constLast();
    // In edit mode the typed values are collected first, so the new set does not discard them.
    QList<TSet> sets = isEditing ? collectSets(ex, fieldText()) : ex.sets;
    sets << TSet{last ? last->reps : 10, last ? last->kg : std::nullopt};
    const auto extent = isEditing ? collectExtent(ex, fieldText()) : std::nullopt;
    // The new set's index is the size after the append, minus one. Example: three sets give "r3".
    if (isEditing)
        focusAfterSync = u"r"_qs + QString::number(sets.size() - 1);
    // Going through emitSets, an add counts as that exercise's one report.
    emitSets(sets, extent);
}

void ExerciseCard::askDelete()
{
    // The first press only arms the confirmation. The key turns into a red check until the
    // confirmMs timer disarms it.
    confirmDelete = true;
    confirmTimer = clock().timer([this] {
        confirmDelete = false;
        refresh();
    });
    confirmTimer->start(confirmMs);
    refresh();
}

void ExerciseCard::commit(std::optional<int> drop)
{
    // drop is the index of a set to leave out, passed by a reps field's delete key.
    const QList<TSet> sets = collectSets(ex, fieldText(), drop);
    const auto extent = collectExtent(ex, fieldText());
    // The extent is sent only when it differs from the exercise's own; an unchanged one goes out
    // as nullopt.
    const bool extentChanged = extent && !sameExtent(*extent, ex.extent());
    // When nothing changed nothing is sent, and emitted stays unset for a later change.
    if (sets != ex.sets || extentChanged)
        emitSets(sets, extentChanged ? extent : std::nullopt);
}

// Both arguments nullopt is the delete request from the confirm key. sets is otherwise the full
// list of sets.
void ExerciseCard::emitSets(const std::optional<QList<TSet>> &sets, const std::optional<ExerciseExtent> &extent)
{
    // One report per parse: a blur and the done key in a row write once.
    if (emitted)
        return;
    emitted = true;
    // A copy again keeps the callback alive while it runs, even if it replaces onSets.
    if (const OnSets report = onSets)
        report(sets, extent);
}

QWidget *ExerciseCard::fieldHolder(const QString &key)
{
    // fields[key] makes the entry on first use with no holder, so a second call returns the same
    // holder.
    Field &f = fields[key];
    if (f.holder)
        return f.holder;
    const bool reps = key.startsWith(u'r');
    // Any key starting with 'k' takes decimals: "k<i>", "km" and "kmh", besides "slope". Reps and
    // "min" do not.
    const bool decimals = key.startsWith(u'k') || key == u"slope"_qs;
    f.edit = new NumberEdit(decimals, reps ? 3 : 5);
    f.edit->onKey = [this, key](QKeyEvent *e) { return onKey(key, e); };
    f.edit->onFocus = [this, key](bool on) { onFocus(key, on); };
    f.edit->onTab = [this, key](bool next) {
        // The neighbour may not be made yet: a long exercise makes its fields
        // as they come into view.
        const auto to = neighbourField(ex, key, next);
        NumberEdit *f = to ? ensureField(*to) : nullptr;
        if (f)
            focusInView(f, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return f != nullptr;
    };
    if (reps) {
        const int i = key.mid(1).toInt();
        // The reps field's delete key commits with this set dropped.
        f.holder = new RepsField(f.edit, [this, i] { commit(i); }, this);
        // The first child's tooltip is cleared; the round buttons get the delete-set tooltip
        // instead.
        f.holder->findChild<QWidget *>()->setToolTip(QString());
        for (auto *b : f.holder->findChildren<RoundButton *>())
            b->setToolTip(l10n().trainingDeleteSet());
    } else if (key == u"km"_qs) {
        f.holder = new WeightField(f.edit, u"km"_qs, QString(), this);
    } else if (key == u"kmh"_qs) {
        f.holder = new WeightField(f.edit, u"km/h"_qs, QString(), this);
    } else if (key == u"slope"_qs) {
        f.holder = new WeightField(f.edit, u"%"_qs, slopeIcon, this);
    } else if (key == u"min"_qs) {
        f.holder = new WeightField(f.edit, l10n().trainingMinutesUnit(), QString(), this);
    } else {
        // The remaining keys are a set's weight, "k<i>".
        f.holder = new WeightField(f.edit, u"kg"_qs, QString(), this);
    }
    return f.holder;
}

void ExerciseCard::sync()
{
    // The fields made so far follow the exercise; the others are made as they
    // come into view, from the exercise as it then stands.
    for (auto it = fields.begin(); it != fields.end();) {
        const std::optional<QString> text = fieldTextOf(ex, it->first);
        Field &f = it->second;
        // The exercise no longer has this value, for example after a set was removed, so its field
        // goes.
        if (!text) {
            forget(f);
            it = fields.erase(it);
            continue;
        }
        // Only changed text is rewritten, so an untouched field keeps its cursor and selection.
        if (f.shown != *text) {
            f.shown = *text;
            f.edit->setText(*text);
            if (f.edit->hasFocus())
                f.edit->selectAll();
            else
                f.edit->deselect();
        }
        ++it;
    }
}

void ExerciseCard::forget(Field &f)
{
    // The callbacks are cleared first, so the focus-out caused by hiding never reaches the card.
    f.edit->onFocus = nullptr;
    f.edit->onKey = nullptr;
    f.edit->onTab = nullptr;
    f.holder->hide();
    // deleteLater lets any event still being delivered to the field finish first.
    f.holder->deleteLater();
    // The field leaves the tab order map along with the card.
    made.erase(f.order);
}

qint64 ExerciseCard::orderOf(const QString &key) const
{
    // Per set its weight then its reps, then the extents: the order Enter walks.
    const qsizetype extent = extentFields().indexOf(key);
    if (extent >= 0)
        return 2 * qint64(ex.sets.size()) + extent;
    return 2 * qint64(key.mid(1).toInt()) + (key.startsWith(u'r') ? 1 : 0);
}

QRect ExerciseCard::fieldBox(const QString &key) const
{
    const qsizetype extent = extentFields().indexOf(key);
    const QRectF slot = extent >= 0
                            ? setBubbles->slotRect(SetBubbles::Slot::extent, int(extent))
                            : setBubbles->slotRect(key.startsWith(u'r') ? SetBubbles::Slot::reps : SetBubbles::Slot::kg,
                                                   key.mid(1).toInt());
    // Slot rectangles are in the bubbles' coordinates; adding the bubbles' position gives card
    // coordinates.
    return slot.toRect().translated(setBubbles->pos());
}

NumberEdit *ExerciseCard::ensureField(const QString &key)
{
    if (NumberEdit *f = field(key))
        return f;
    // Fields are made only in edit mode, and only for values the exercise has.
    const std::optional<QString> text = isEditing ? fieldTextOf(ex, key) : std::nullopt;
    if (!text)
        return nullptr;
    QWidget *holder = fieldHolder(key);
    Field &f = fields[key];
    f.shown = *text;
    f.edit->setText(*text);
    f.edit->deselect();
    f.order = orderOf(key);
    // Tab walks the fields in their order, whichever was made first.
    const auto after = made.upper_bound(f.order);
    // The new field is linked after its made predecessor. Failing that, it goes right before its
    // successor in the focus chain. Example: fields 0 and 3 made, new 1: the chain becomes 0, 1,
    // 3.
    if (after != made.begin())
        QWidget::setTabOrder(std::prev(after)->second, f.edit);
    else if (after != made.end())
        QWidget::setTabOrder(after->second->previousInFocusChain(), f.edit);
    if (after != made.end())
        QWidget::setTabOrder(f.edit, after->second);
    made.emplace(f.order, f.edit);
    // arrange places only fields already in the map, so a new field is placed here.
    holder->setGeometry(fieldBox(key));
    holder->show();
    return f.edit;
}

void ExerciseCard::makeFieldsIn(const QRect &area)
{
    if (!isEditing)
        return;
    setBubbles->forEachSlotIn(QRectF(area), [this](SetBubbles::Slot slot, int i, const QRectF &) {
        // Extent slots map to the extent keys by index; the others to "k<i>" or "r<i>".
        if (slot == SetBubbles::Slot::extent)
            ensureField(extentFields()[i]);
        else
            ensureField((slot == SetBubbles::Slot::kg ? u"k"_qs : u"r"_qs) + QString::number(i));
    });
}

bool ExerciseCard::onKey(const QString &key, QKeyEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    // Enter moves on in the walking order. From the last field it clears the focus, which commits
    // through onFocus.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (const auto next = neighbourField(ex, key, true)) {
            if (NumberEdit *f = ensureField(*next))
                focusInView(f, Qt::TabFocusReason);
        } else if (NumberEdit *f = field(key)) {
            f->clearFocus();
        }
        // Returning true consumes the key.
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        if (NumberEdit *f = field(key)) {
            // Escape puts back the last value shown before the focus goes, so the commit sees the
            // unedited value.
            f->setText(fields[key].shown);
            f->clearFocus();
        }
        return true;
    }
    return false;
}

void ExerciseCard::onFocus(const QString &key, bool focused)
{
    NumberEdit *f = field(key);
    if (!f)
        return;
    if (focused)
        QTimer::singleShot(0, f, [f] { f->selectAll(); });
    else
        commit();
    // Every holder repaints, both the one that gained the focus and the one that lost it.
    for (auto &[k, fld] : fields)
        fld.holder->update();
}

void ExerciseCard::focusLeft(QWidget *old, QWidget *now)
{
    // Only a field leaving counts: a key of the card that had the focus
    // (from Tab) may go with a rebuild, which hands the focus on from inside
    // that rebuild.
    if (!isEditing || !dynamic_cast<NumberEdit *>(old) || !isAncestorOf(old) || (now && isAncestorOf(now)))
        return;
    // The window lost its activation (another app, hidden, or being torn down
    // as the app quits): the field keeps its place in it, and the field's own
    // focus-out has committed. Rebuilding now would build into a dying window.
    if (!now && QApplication::activeWindow() != window())
        return;
    // The focus went to another widget in the same active window, outside the card: edit mode ends
    // just as on the done key.
    commit();
    isEditing = false;
    confirmDelete = false;
    refresh();
}

bool ExerciseCard::eventFilter(QObject *watched, QEvent *e)
{
    // A press anywhere outside the card ends editing, even on something
    // that would not take the focus from the field.
    if (e->type() == QEvent::MouseButtonPress && isEditing && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const QPointF at = static_cast<QMouseEvent *>(e)->globalPosition();
        // The press point is mapped into the card's own coordinates and checked against its rect.
        const bool inside = rect().contains(mapFromGlobal(at.toPoint()));
        // Presses in other windows, popups included, do not end editing.
        if (w->window() == window() && !inside) {
            commit();
            isEditing = false;
            confirmDelete = false;
            // The filter goes at once rather than waiting for the queued refresh.
            qApp->removeEventFilter(this);
            if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
                f->clearFocus();
            // The rebuild waits until the press has been delivered.
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        }
    }
    // The press is never consumed; it still reaches its widget.
    return QWidget::eventFilter(watched, e);
}

void ExerciseCard::focusField(const QString &key)
{
    // Deferred to the next event-loop turn, after refresh has arranged the fields' room.
    QTimer::singleShot(0, this, [this, key] {
        if (NumberEdit *f = ensureField(key))
            focusInView(f, Qt::OtherFocusReason);
    });
}

void ExerciseCard::refresh()
{
    // The filter lives only while editing; startEdit installs it.
    if (!isEditing)
        qApp->removeEventFilter(this);
    const bool big = !compact;
    name->setStyle(compact ? t(18, 800, isEditing ? palette::deepViolet : palette::ink) : t(22, 800));
    name->setText(ex.name);
    subtitle->setStyle(compact ? t(13, 600, palette::muted) : t(14, 600, palette::muted));
    // The summary walks every set: worked out once per exercise, not per tap.
    if (!subtitleFor || *subtitleFor != compact) {
        subtitle->setText(compact ? compactSubtitleOf(ex) : subtitleOf(ex));
        subtitleFor = compact;
    }
    subtitle->setVisible(!subtitle->text().isEmpty());

    // Outside edit mode the sets are painted bubbles. In it their room holds
    // the fields, made as they come into view and kept across refreshes so
    // that they keep their focus; leaving it lets them go.
    const int size = compact ? 34 : 48;
    // Timed exercises get their timed look only outside edit mode.
    setBubbles->setExercise(ex, ex.timed() && !isEditing, wave, size);
    setBubbles->setSpacing(compact ? 6 : 8, 8);
    // The room is nullopt outside edit mode, else whether an extent row is needed. It is rebuilt
    // only when that changes, so ordinary refreshes keep it.
    const std::optional<bool> slotsWanted = isEditing ? std::optional(hasExtent(ex)) : std::nullopt;
    if (slotsWanted != slotsShown) {
        slotsShown = slotsWanted;
        std::optional<SetBubbles::Slots> room;
        if (isEditing) {
            room = SetBubbles::Slots{WeightField::sizeFor(u"kg"_qs, false), RepsField::sizeFor(), {}, {}};
            if (hasExtent(ex))
                room->extents = {WeightField::sizeFor(u"km"_qs, false), WeightField::sizeFor(u"km/h"_qs, false),
                                  WeightField::sizeFor(u"%"_qs, true),
                                  WeightField::sizeFor(l10n().trainingMinutesUnit(), false)};
            // The room callback may outlive the card; the QPointer turns it into a no-op then.
            QPointer<ExerciseCard> self(this);
            room->shown = [self](const QRect &area) {
                if (self)
                    self->makeFieldsIn(area);
            };
        }
        setBubbles->setSlots(std::move(room));
    }
    // In edit mode the room shows when there is a set or an extent to edit; otherwise when there
    // is any bubble.
    setBubbles->setVisible(isEditing ? !ex.sets.isEmpty() || hasExtent(ex) : setBubbles->count() > 0);
    if (!isEditing) {
        for (auto &[key, f] : fields)
            forget(f);
        fields.clear();
    }

    // Actions.
    if (actionBox) {
        // The key row is rebuilt on every refresh; the old one is hidden at once and deleted
        // later.
        actionBox->hide();
        actionBox->deleteLater();
    }
    actionBox = new QWidget(this);
    auto *row = new QHBoxLayout(actionBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The key pointers are cleared so none points into the old row.
    addKey = pencilKey = deleteKey = doneKey = nullptr;
    // The add key shows in edit mode, or while the exercise has nothing yet. There a press enters
    // edit mode and adds a set in one go.
    if (isEditing || (ex.sets.isEmpty() && !ex.timed())) {
        auto *b = new RoundButton(
            [this] {
                if (!isEditing)
                    startEdit(std::nullopt);
                add();
            },
            big ? 48 : 36, 0, l10n().trainingAddSet(), std::nullopt);
        b->setIcon(plusIcon, big ? 20 : 16, palette::muted);
        row->addWidget(b);
        addKey = b;
    }
    if (isEditing) {
        if (confirmDelete)
            deleteKey = new IconKey(checkIcon, confirmRed, palette::white, l10n().trainingConfirmDelete(),
                                    [this] { emitSets(std::nullopt, std::nullopt); });
        else
            deleteKey = new IconKey(binIcon, palette::white, palette::ink, l10n().trainingDeleteExercise(),
                                    [this] { askDelete(); });
        row->addWidget(deleteKey);
        auto *done = new QWidget;
        // The holder is the label's width plus 28, and 40 tall; DoneKey covers it.
        done->setFixedSize(int(measureText(l10n().trainingEditDone(), t(14, 800), 0, {.wrap = false}).width()) + 28, 40);
        done->setCursor(Qt::PointingHandCursor);
        class DoneKey : public Clickable
        {
        public:
            DoneKey(std::function<void()> f, QWidget *p) : Clickable(std::move(f), p) { setGeometry(p->rect()); }

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -4);
                paintDropFace(p, r, 3, 12, palette::yellow);
                paintText(p, r, l10n().trainingEditDone(), t(14, 800), {.align = Qt::AlignCenter, .wrap = false});
            }
            // Ends editing on a release wherever the pointer went.
            bool inside(const QPointF &) const override { return true; }
        };
        doneKey = new DoneKey([this] { stopEdit(); }, done);
        row->addWidget(done);
    } else if (!ex.sets.isEmpty() || ex.timed()) {
        // The pencil opens edit mode with the first set's reps field focused.
        auto *pencil = new PencilButton([this] { startEdit(0); }, big ? 40 : 28);
        pencil->setToolTip(l10n().trainingEditNumbers());
        row->addWidget(pencil);
        pencilKey = pencil;
    }
    // The row is new each time, so a locked card's fade is laid on again here.
    if (isLocked) {
        fadeKeys(actionBox, true);
        actionBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    actionBox->adjustSize();
    actionBox->show();

    // The stamp: dropped in on a completing tap, else standing at rest.
    if (finished() && !compact) {
        // A stamp already standing is kept. It is replaced only for a completing tap not yet
        // stamped. stampFor is -1 for a stamp at rest.
        if (!stampWidget || (wave.stamped && stampFor != wave.finishTick)) {
            delete stampWidget;
            stampWidget = new DoneStamp(wave.stamped, wave.stampDelayMs(ex.total()), this);
            stampFor = wave.stamped ? wave.finishTick : -1;
            stampWidget->show();
        }
    } else if (stampWidget) {
        delete stampWidget;
    }

    // The field focus asked for by startEdit or add is queued now that the fields' room exists.
    if (focusAfterSync && isEditing) {
        focusField(*focusAfterSync);
        focusAfterSync.reset();
    }
    updateGeometry();
    // The layout is applied at the current width; placeStamp then needs the final rect.
    arrange(width(), true);
    placeStamp();
    update();
    // The fields in view and a view's height around them are made at once;
    // the others when they are painted.
    if (QRect band = setBubbles->visibleRegion().boundingRect(); isEditing && !band.isEmpty())
        makeFieldsIn(band.adjusted(0, -band.height(), 0, band.height()));
}

// Returns the height needed at width, and places the children only when apply is set. Wide cards
// put the numbers under the full-width name, with the keys trailing the last number. Narrow ones
// put the keys beside the name.
double ExerciseCard::arrange(int width, bool apply) const
{
    const double top = compact ? 0 : stampRoom;
    const double inset = compact ? 0 : pad;
    // The content width, never below zero.
    const double inner = std::max(0.0, width - 2 * inset);
    double y = top + inset;
    const double nameH = name->style().lineHeight();
    const double subH = subtitle->isVisibleTo(this) ? subtitle->style().lineHeight() : 0;
    const QSize act = actionBox ? preferred(actionBox) : QSize();
    const bool wide = !compact && width >= wideAt;
    // The bubbles, or the fields' room in edit mode.
    const bool numbers = setBubbles->isVisibleTo(this);
    const auto place = [&](double across, QSize trailing) {
        const int w = int(std::max(1.0, across));
        // With trailing room the bubbles' height includes the keys after the last run.
        const int h = setBubbles->heightFor(w, trailing);
        if (apply) {
            setBubbles->setTrailing(trailing);
            setBubbles->setGeometry(int(inset), int(y), w, h);
            if (actionBox && !trailing.isEmpty())
                actionBox->setGeometry(QRect(setBubbles->trailingFor(w, trailing).topLeft() + setBubbles->pos(), act));
            // The fields follow their slots whenever the bubbles move.
            for (const auto &[key, f] : fields)
                f.holder->setGeometry(fieldBox(key));
        }
        y += h;
    };
    if (wide) {
        if (apply) {
            name->setGeometry(int(inset), int(y), int(inner), int(std::ceil(nameH)));
            subtitle->setGeometry(int(inset), int(y + nameH), int(inner), int(std::ceil(subH)));
        }
        y += nameH + subH + 14;
        // Example: width 700 gives inner 664 and across min(664, 546) = 546.
        const double across = std::min(inner, width - 154.0);
        // The keys follow the last number in its run.
        if (numbers)
            place(across, act);
        else if (actionBox)
            y += flow({actionBox}, inset, y, across, 8, 8, apply);
    } else {
        // The name column leaves the keys' width plus an 8 px gap.
        const double column = std::max(0.0, inner - act.width() - 8);
        // The header is as tall as the text or the keys, whichever is taller, and each is centred
        // in it.
        const double headH = std::max(nameH + subH, double(act.height()));
        if (apply) {
            const double cy = y + (headH - nameH - subH) / 2;
            name->setGeometry(int(inset), int(cy), int(column), int(std::ceil(nameH)));
            subtitle->setGeometry(int(inset), int(cy + nameH), int(column), int(std::ceil(subH)));
            if (actionBox)
                actionBox->setGeometry(int(inset + inner - act.width()), int(y + (headH - act.height()) / 2),
                                       act.width(), act.height());
        }
        y += headH;
        if (numbers) {
            // The gap under the header: 18 or 8 in compact mode, depending on editing, else 12.
            y += compact ? (isEditing ? 18 : 8) : 12;
            place(inner, QSize());
        }
    }
    // The bottom inset matches the top one.
    return y + inset;
}

void ExerciseCard::placeStamp()
{
    if (!stampWidget)
        return;
    const QRectF card = QRectF(rect()).adjusted(0, stampRoom, 0, 0);
    // The stamp is centred 36 px in from the card's right edge and 2 px below its top, so it sits
    // over the card's top edge.
    const QPointF centre(card.right() - 20 - 16, card.top() - 14 + 16);
    stampWidget->move(int(centre.x() - DoneStamp::side / 2.0), int(centre.y() - DoneStamp::side / 2.0));
    stampWidget->raise();
}

QSize ExerciseCard::sizeHint() const
{
    // The preferred width is 520, with the height that width needs.
    return QSize(520, heightForWidth(520));
}

void ExerciseCard::resizeEvent(QResizeEvent *e)
{
    ArrangedWidget::resizeEvent(e);
    // The stamp is placed from the card's rect, so it is placed again on every resize.
    placeStamp();
}

void ExerciseCard::paintEvent(QPaintEvent *)
{
    if (compact)
        return; // the page's shared card is painted around all cards
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face keeps clear of stampRoom above and 5 px below; its outline turns violet in edit
    // mode.
    const QRectF card = QRectF(rect()).adjusted(1, stampRoom + 1, -1, -5);
    paintDropFace(p, card, 4, 22, palette::white, isEditing ? palette::violet : palette::ink);
}

} // namespace ovrin
