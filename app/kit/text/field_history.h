#pragma once

#include "core/clock.h"
#include "kit/text/text_value.h"

#include <optional>
#include <vector>

namespace ovrin {

// Where the place `at` of a text stands once `changes` (in order and apart) are made:
// text inserted at it goes after it, unless `late`; a place within replaced text goes
// to the end of what replaced it.
int placeAfter(const std::vector<TextSplice> &changes, int at, bool late = false);

// A row field's own text undo. Typed characters gather into one step as
// desktop text fields gather them: a step ends where a new word begins, at a
// pause in the typing, when the caret moved away from where typing stopped,
// and at any change that was not typing (deleting, pasting, cutting, undo and
// redo). Single characters deleted one after another (Backspace held, or
// Delete) gather into one step too, as Qt's fields gather them, whatever the
// pause. Text an input method commits counts as typed. A step keeps only what
// its edit took out and put in, so that the history of a long text costs what
// was changed, not a copy of the text per step.
class FieldHistory
{
public:
    static constexpr qint64 pauseMs = 1000;
    static constexpr size_t limit = 100;

    // What made a change: typing at the caret (a key's text replacing the
    // selection), a character deleted before or after a collapsed caret, or
    // anything else.
    enum class Kind { other, typed, erasedBack, erasedForward };

    explicit FieldHistory(const Clock &clock) : clock(clock) {}

    // The text went from `before` to `after`.
    // `known`: what the edit changed, when the editing knows it (else the
    // two texts are compared).
    void record(const TextValue &before, const TextValue &after, Kind kind,
                const std::optional<TextSplice> &known = std::nullopt);
    void record(const TextValue &before, const TextValue &after, bool typed)
    {
        record(before, after, typed ? Kind::typed : Kind::other);
    }
    // The value to show instead of `now`, or none when there is no step. A
    // text changed past the history (not through record()) ends it.
    std::optional<TextValue> undo(const TextValue &now);
    std::optional<TextValue> redo(const TextValue &now);

    // The text changed outside the history, by `changes` of the text as it was (in
    // order and apart; their `removed` and `inserted` counts): each step moves with
    // the text around it, so that undo and redo take back only what they put in.
    // A step a change fell within ends the history from there on back.
    void follow(const std::vector<TextSplice> &changes);

    void clear()
    {
        undos.clear();
        redos.clear();
        run = Kind::other;
    }

    size_t undoSteps() const { return undos.size(); }
    size_t redoSteps() const { return redos.size(); }
    // The bytes of text the steps hold.
    size_t bytes() const;

private:
    // One edit: at `at`, `removed` gave way to `inserted`; the selection
    // before and after it.
    struct Step
    {
        int at = 0;
        QString removed;
        QString inserted;
        int baseBefore = -1, extentBefore = -1;
        int baseAfter = -1, extentAfter = -1;
    };
    static Step between(const TextValue &before, const TextValue &after, const std::optional<TextSplice> &known);
    // `now` with the step taken back (or made again, `forward`), none when
    // `now` does not hold what the step left.
    static std::optional<TextValue> apply(const TextValue &now, const Step &step, bool forward);
    bool continues(const TextValue &before, const TextValue &after, const Step &edit, qint64 now) const;
    bool erasingOn(const TextValue &before, const Step &edit, Kind kind) const;
    // Moves `step` past `changes` made on the text that holds its `span` characters at
    // its place, and turns `changes` into changes of the text where it stood `other`
    // long instead (before it, or after it for a step to redo). False when one falls
    // within it.
    static bool moveStep(Step &step, std::vector<TextSplice> &changes, bool undone);
    // Takes the newest step of `from` back (or makes it again, `forward`) onto `to`.
    std::optional<TextValue> move(std::vector<Step> &from, std::vector<Step> &to, const TextValue &now, bool forward);

    const Clock &clock;
    std::vector<Step> undos;
    std::vector<Step> redos;
    // What the step on top of `undos` is a run of, which may still grow.
    Kind run = Kind::other;
    qint64 typedAt = 0;
    int runEnd = -1; // the caret where the run's last character went in
};

} // namespace ovrin
