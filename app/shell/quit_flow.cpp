/*
 * Runs both quit paths through the hooks: byPerson saves and may ask, while bySystem saves what it
 * can and always ends. finish counts each end, so byPerson can tell whether an end came while its
 * question was open.
 */
#include "shell/quit_flow.h"

namespace ovrin {

QuitFlow::QuitFlow(Hooks h) : hooks(std::move(h)) {}

void QuitFlow::byPerson()
{
    if (open)
        return;
    const std::optional<StorageFailure> failure = hooks.save ? hooks.save() : std::nullopt;
    if (!failure) {
        if (hooks.saved)
            hooks.saved();
        finish();
        return;
    }
    open = true;
    const int before = ends;
    const bool quit = hooks.ask && hooks.ask(*failure);
    open = false;
    // The system may have ended the program while the question was open.
    if (quit && ends == before)
        finish();
}

void QuitFlow::bySystem()
{
    const bool saved = !(hooks.save && hooks.save());
    if (saved && hooks.saved)
        hooks.saved();
    finish();
}

void QuitFlow::finish()
{
    ++ends;
    if (hooks.end)
        hooks.end();
}

} // namespace ovrin
