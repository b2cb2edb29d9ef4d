/*
 * Records a field's edits as steps that hold only the text each edit took out and put in, and
 * replays them for undo and redo. record() derives a step with between(), folds it into the newest
 * step when erasingOn() or continues() allows, and otherwise pushes it. undo() and redo() move
 * steps between the two stacks through apply(). follow() and moveStep() shift the saved steps past
 * changes made outside the history, with placeAfter() carrying their saved selections along, and
 * cut the history where a change lands inside a step.
 */
#include "kit/text/field_history.h"

#include "core/text.h"

namespace ovrin {

FieldHistory::Step FieldHistory::between(const TextValue &before, const TextValue &after,
                                         const std::optional<TextSplice> &known)
{
    const QStringView a(before.text), b(after.text);
    Step step;
    step.baseBefore = before.base;
    step.extentBefore = before.extent;
    step.baseAfter = after.base;
    step.extentAfter = after.extent;
    // A reported splice is used only when fits() accepts both texts; otherwise the texts are
    // compared below.
    if (known && known->fits(before.text, after.text)) {
        step.at = known->at;
        step.removed = a.mid(known->at, known->removed).toString();
        step.inserted = b.mid(known->at, known->inserted).toString();
        return step;
    }
    // Typing goes in at the caret: where a text repeats itself around it,
    // the step still stands where the characters went in.
    const int grown = int(b.size() - a.size());
    // Example: "aa" with the caret at 1 becomes "aaa"; a common prefix would place the insertion
    // at 2, but the caret places it at 1.
    if (before.collapsed() && grown > 0 && before.extent <= a.size()) {
        const int at = before.extent;
        if (a.left(at) == b.left(at) && a.mid(at) == b.mid(at + grown)) {
            step.at = at;
            step.inserted = b.mid(at, grown).toString();
            return step;
        }
    }
    // So does a deletion at a collapsed caret, where the letters repeat around it.
    const int shrunk = int(a.size() - b.size());
    // Example: Backspace on "aaa" with the caret at 2 leaves "aa" with the caret at 1; the step
    // removes "a" at 1, not at 2 as a common prefix would say.
    if (before.collapsed() && after.collapsed() && shrunk > 0 && after.extent >= 0 && after.extent <= b.size()) {
        const int at = after.extent;
        if (a.left(at) == b.left(at) && a.mid(at + shrunk) == b.mid(at)) {
            step.at = at;
            step.removed = a.mid(at, shrunk).toString();
            return step;
        }
    }
    const qsizetype start = commonStart(a, b);
    // The suffix may only use what the prefix left of the shorter text, so the two never overlap:
    // "abc" to "aXc" gives start 1 and end 1, so "b" gives way to "X" at 1.
    const qsizetype end = commonEnd(a, b, std::min(a.size(), b.size()) - start);
    step.at = int(start);
    step.removed = a.mid(start, a.size() - end - start).toString();
    step.inserted = b.mid(start, b.size() - end - start).toString();
    return step;
}

std::optional<TextValue> FieldHistory::apply(const TextValue &now, const Step &step, bool forward)
{
    const QString &out = forward ? step.removed : step.inserted;
    const QString &in = forward ? step.inserted : step.removed;
    const QStringView text(now.text);
    // The step applies only where `now` still holds what the step left at its place; otherwise the
    // caller gets nothing.
    if (step.at < 0 || step.at + out.size() > text.size() || text.mid(step.at, out.size()) != out)
        return std::nullopt;
    TextValue next;
    next.text.reserve(text.size() - out.size() + in.size());
    next.text.append(text.left(step.at));
    next.text.append(in);
    next.text.append(text.mid(step.at + out.size()));
    next.base = forward ? step.baseAfter : step.baseBefore;
    next.extent = forward ? step.extentAfter : step.extentBefore;
    return next;
}

bool FieldHistory::continues(const TextValue &before, const TextValue &after, const Step &edit, qint64 now) const
{
    // Typing joins only a typed run on top of the stack, within pauseMs of its last key, from a
    // collapsed caret still where that run's last character went.
    if (run != Kind::typed || now - typedAt > pauseMs || !before.collapsed() || before.extent != runEnd || undos.empty())
        return false;
    const Step &run = undos.back();
    // The new edit must be a pure insertion right at the end of what the run inserted.
    if (!edit.removed.isEmpty() || edit.at != run.at + run.inserted.size())
        return false;
    // A word begins where a non-blank follows a blank: it starts a step of
    // its own, and the blanks stay with the word before them.
    const int at = before.extent;
    // Without a character on both sides of the caret there is no word start to test, so the run
    // goes on.
    if (at <= 0 || at > before.text.size() || at >= after.text.size())
        return true;
    return !(before.text.at(at - 1).isSpace() && !after.text.at(at).isSpace());
}

bool FieldHistory::erasingOn(const TextValue &before, const Step &edit, Kind kind) const
{
    // Only a pure removal at a collapsed caret, of the same kind as the run on top, can join that
    // run.
    if (kind != run || undos.empty() || !before.collapsed() || !edit.inserted.isEmpty() || edit.removed.isEmpty())
        return false;
    const Step &last = undos.back();
    // Backspace takes what stands before the run's start, Delete what follows the caret that stays.
    return kind == Kind::erasedBack ? edit.at + edit.removed.size() == last.at && before.extent == last.at
                                    : edit.at == last.at && before.extent == last.at;
}

void FieldHistory::record(const TextValue &before, const TextValue &after, Kind kind,
                          const std::optional<TextSplice> &known)
{
    // A change of selection alone leaves the history as it is.
    if (before.text == after.text)
        return;
    const qint64 now = clock.nowMs();
    // Any edit drops what could be redone, even one merged into the step on top.
    redos.clear();
    Step edit = between(before, after, known);
    // Example: the run removed "e" at 5, and Backspace now removes [4,5), which ends where the run
    // starts, so "e" is prepended and the step starts at 4. Delete keeps the start and appends. No
    // pause is checked here.
    if ((kind == Kind::erasedBack || kind == Kind::erasedForward) && erasingOn(before, edit, kind)) {
        Step &last = undos.back();
        if (kind == Kind::erasedBack) {
            last.removed.prepend(edit.removed);
            last.at = edit.at;
        } else {
            last.removed.append(edit.removed);
        }
        last.baseAfter = after.base;
        last.extentAfter = after.extent;
        return;
    }
    const bool typed = kind == Kind::typed;
    if (typed && continues(before, after, edit, now)) {
        Step &run = undos.back();
        run.inserted += edit.inserted;
        run.baseAfter = after.base;
        run.extentAfter = after.extent;
        typedAt = now;
        runEnd = after.extent;
        return;
    }
    undos.push_back(std::move(edit));
    if (undos.size() > limit)
        undos.erase(undos.begin());
    run = kind;
    typedAt = now;
    // A runEnd of -1 matches no caret, so only a typed step can be continued.
    runEnd = typed ? after.extent : -1;
}

std::optional<TextValue> FieldHistory::undo(const TextValue &now)
{
    return move(undos, redos, now, false);
}

std::optional<TextValue> FieldHistory::redo(const TextValue &now)
{
    return move(redos, undos, now, true);
}

std::optional<TextValue> FieldHistory::move(std::vector<Step> &from, std::vector<Step> &to, const TextValue &now,
                                            bool forward)
{
    // Undo and redo end any run, so the next key starts a step of its own.
    run = Kind::other;
    if (from.empty())
        return std::nullopt;
    Step step = std::move(from.back());
    from.pop_back();
    const std::optional<TextValue> shown = apply(now, step, forward);
    // A text that no longer holds the step was changed past the history, so the whole history is
    // dropped.
    if (!shown) {
        clear();
        return std::nullopt;
    }
    // Going back the other way brings back the selection `now` has.
    (forward ? step.baseBefore : step.baseAfter) = now.base;
    (forward ? step.extentBefore : step.extentAfter) = now.extent;
    to.push_back(std::move(step));
    return shown;
}

// Example: with one change at 2 that removes 3 and inserts 1, place 2 stays 2, places 3 to 5
// become 3 (the end of the replacement), and place 7 becomes 5.
int placeAfter(const std::vector<TextSplice> &changes, int at, bool late)
{
    int shift = 0;
    for (const TextSplice &c : changes) {
        // A place before this change, or at its start, comes before every later change too; only a
        // late place at a pure insertion goes on past the inserted text.
        if (at < c.at || (at == c.at && !(late && c.removed == 0)))
            break;
        if (at < c.at + c.removed || (at == c.at + c.removed && c.removed > 0))
            return c.at + shift + c.inserted;
        shift += c.inserted - c.removed;
    }
    return at + shift;
}

bool FieldHistory::moveStep(Step &step, std::vector<TextSplice> &changes, bool undone)
{
    // An undo step stands in the text as what it inserted; one to redo, as what it removed.
    const int span = int((undone ? step.inserted : step.removed).size());
    const int other = int((undone ? step.removed : step.inserted).size());
    // The changes as given serve the selection of the text as it is now; the rewritten ones serve
    // the selection of the text on the step's other side.
    const std::vector<TextSplice> asMade = changes;
    // A change ending at or before the step's start shifts the step; one starting at or after its
    // end is rewritten by the step's change of length; one touching its span ends it.
    int shift = 0;
    for (TextSplice &c : changes) {
        // Text inserted where the step starts goes before it, where it ends after it.
        if (c.at + c.removed <= step.at)
            shift += c.inserted - c.removed;
        else if (c.at >= step.at + span)
            c.at += other - span;
        else
            return false;
    }
    // A caret where the step starts stays before it.
    const auto moved = [at = step.at](int &place, const std::vector<TextSplice> &through) {
        if (place >= 0)
            place = placeAfter(through, place, place <= at);
    };
    moved(undone ? step.baseAfter : step.baseBefore, asMade);
    moved(undone ? step.extentAfter : step.extentBefore, asMade);
    moved(undone ? step.baseBefore : step.baseAfter, changes);
    moved(undone ? step.extentBefore : step.extentAfter, changes);
    // The place shifts only now, after the selections were placed against the unshifted place the
    // lambda captured.
    step.at += shift;
    return true;
}

void FieldHistory::follow(const std::vector<TextSplice> &changes)
{
    if (changes.empty())
        return;
    run = Kind::other;
    // Each stack is walked from newest to oldest, and `through` is rewritten at each step into
    // changes of the text the next older step sees.
    for (auto *steps : {&undos, &redos}) {
        const bool undone = steps == &undos;
        std::vector<TextSplice> through = changes;
        for (auto it = steps->rbegin(); it != steps->rend(); ++it) {
            if (!moveStep(*it, through, undone)) {
                // it.base() lies one past the failing step, so that step and every older one are
                // erased, while the newer ones stay.
                steps->erase(steps->begin(), it.base());
                break;
            }
        }
    }
}

size_t FieldHistory::bytes() const
{
    size_t n = 0;
    // A QChar is 2 bytes, so a step that removed 3 characters and inserted 2 counts 10.
    for (const std::vector<Step> *steps : {&undos, &redos})
        for (const Step &s : *steps)
            n += size_t(s.removed.size() + s.inserted.size()) * sizeof(QChar);
    return n;
}

} // namespace ovrin
