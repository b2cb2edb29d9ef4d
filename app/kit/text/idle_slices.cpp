/*
 * Forwards each request, wait check and busy query to the UI's shared SliceTurns queue, so
 * text-field slices take turns with that queue's other work.
 */
#include "kit/text/idle_slices.h"

#include "core/slice_turns.h"

namespace ovrin {

IdleSlices &IdleSlices::instance()
{
    static IdleSlices slices;
    return slices;
}

void IdleSlices::request(QObject *owner, std::function<void()> slice)
{
    SliceTurns::ui().ask(owner, std::move(slice));
}

bool IdleSlices::waiting(const QObject *owner) const
{
    return SliceTurns::ui().waiting(owner);
}

bool IdleSlices::busy() const
{
    return SliceTurns::ui().busy();
}

} // namespace ovrin
