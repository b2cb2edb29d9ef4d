#include "kit/text/field_history.h"

namespace ovrin {

bool FieldHistory::continues(const TextValue &before, const TextValue &after, qint64 now) const
{
    if (!typing || now - typedAt > pauseMs || !before.collapsed() || before.extent != runEnd)
        return false;
    // A word begins where a non-blank follows a blank: it starts a step of
    // its own, and the blanks stay with the word before them.
    const int at = before.extent;
    if (at <= 0 || at > before.text.size() || at >= after.text.size())
        return true;
    return !(before.text.at(at - 1).isSpace() && !after.text.at(at).isSpace());
}

void FieldHistory::record(const TextValue &before, const TextValue &after, bool typed)
{
    if (before.text == after.text)
        return;
    const qint64 now = clock.nowMs();
    redos.clear();
    if (typed && continues(before, after, now)) {
        typedAt = now;
        runEnd = after.extent;
        return;
    }
    undos.push_back(before);
    if (undos.size() > limit)
        undos.erase(undos.begin());
    typing = typed;
    typedAt = now;
    runEnd = typed ? after.extent : -1;
}

std::optional<TextValue> FieldHistory::undo(const TextValue &now)
{
    typing = false;
    if (undos.empty())
        return std::nullopt;
    redos.push_back(now);
    const TextValue back = undos.back();
    undos.pop_back();
    return back;
}

std::optional<TextValue> FieldHistory::redo(const TextValue &now)
{
    typing = false;
    if (redos.empty())
        return std::nullopt;
    undos.push_back(now);
    const TextValue back = redos.back();
    redos.pop_back();
    return back;
}

} // namespace ovrin
