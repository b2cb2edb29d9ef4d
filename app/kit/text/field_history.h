#pragma once

#include "core/clock.h"
#include "kit/text/text_value.h"

#include <optional>
#include <vector>

namespace ovrin {

// A row field's own text undo. Typed characters gather into one step as
// desktop text fields gather them: a step ends where a new word begins, at a
// pause in the typing, when the caret moved away from where typing stopped,
// and at any change that was not typing (deleting, pasting, cutting, undo and
// redo). Text an input method commits counts as typed.
class FieldHistory
{
public:
    static constexpr qint64 pauseMs = 1000;
    static constexpr size_t limit = 100;

    explicit FieldHistory(const Clock &clock) : clock(clock) {}

    // The text went from `before` to `after`; `typed` when it was typing at
    // the caret (a key's text replacing the selection).
    void record(const TextValue &before, const TextValue &after, bool typed);
    // The value to show instead of `now`, or none when there is no step.
    std::optional<TextValue> undo(const TextValue &now);
    std::optional<TextValue> redo(const TextValue &now);

    void clear()
    {
        undos.clear();
        redos.clear();
        typing = false;
    }

    size_t undoSteps() const { return undos.size(); }
    size_t redoSteps() const { return redos.size(); }

private:
    bool continues(const TextValue &before, const TextValue &after, qint64 now) const;

    const Clock &clock;
    std::vector<TextValue> undos;
    std::vector<TextValue> redos;
    // The step on top of `undos` is a run of typing that may still grow.
    bool typing = false;
    qint64 typedAt = 0;
    int runEnd = -1; // the caret where the run's last character went in
};

} // namespace ovrin
