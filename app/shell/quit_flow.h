#pragma once

#include "journal/store/storage_failure.h"

#include <functional>
#include <optional>

namespace ovrin {

// How a quit ends the program. The person's quit saves first and, when that
// fails, asks whether to quit anyway; asked again while that question is open
// it leaves the choice to the open question, so there is one question at most.
// The system's request (a signal, the session's end) has nobody to answer it:
// it saves what can be saved and ends at once, also while the question is open,
// which then ends unanswered.
class QuitFlow
{
public:
    struct Hooks
    {
        std::function<std::optional<StorageFailure>()> save; // none once everything is saved
        std::function<bool(const StorageFailure &)> ask;      // true to quit without saving
        std::function<void()> saved;                          // the journal is saved and the end comes next
        std::function<void()> end;                            // ends the program's event loop
    };

    explicit QuitFlow(Hooks hooks);

    void byPerson();
    void bySystem();

    bool asking() const { return open; }

private:
    void finish();

    Hooks hooks;
    bool open = false;
    int ends = 0; // how often the end was called for
};

} // namespace ovrin
