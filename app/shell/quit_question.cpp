/*
 * Asks the unsaved-quit question through the platform's message boxes, naming the failure's cause,
 * and returns the box's answer as it is.
 */
#include "shell/quit_question.h"

#include "journal/store/storage_failure.h"
#include "l10n/l10n.h"
#include "platform/ui/message_boxes.h"

namespace ovrin {

bool askQuitUnsaved(QWidget *parent, const StorageFailure &failure)
{
    const AppLocalizations &text = l10n();
    return messageBoxes().ask(parent, text.appQuitUnsavedTitle(), text.appQuitUnsavedText(failure.cause()),
                              text.appQuitUnsavedStay(), text.appQuitUnsavedQuit());
}

} // namespace ovrin
