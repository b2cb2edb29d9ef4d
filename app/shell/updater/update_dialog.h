#pragma once

#include "shell/updater/update_dialog_parts.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

class TextLabel;
class Updater;
enum class UpdateState;

// The update dialog's card: it follows the updater from the check through the
// download to the restart, rebuilt whenever the updater changes.
class UpdateDialog : public DialogColumn
{
    Q_OBJECT
public:
    // beforeRelaunch runs before the installer restarts the app (false stops
    // it); close takes the dialog away.
    UpdateDialog(Updater &updater, std::function<bool()> beforeRelaunch, std::function<void()> close,
                 QWidget *parent = nullptr);

    TextLabel *title() const { return heading; }
    TextLabel *body() const { return line; }
    UpdateBar *bar() const { return progress; }
    UpdateNotes *notes() const { return notesBox; }
    ButtonRow *buttons() const { return row; }

private:
    void rebuild() override;
    void updated();

    Updater &updater;
    std::function<bool()> beforeRelaunch;
    std::function<void()> close;
    // What the content was built for; a download's progress alone only moves the bar.
    std::optional<UpdateState> builtFor;
    TextLabel *heading = nullptr;
    TextLabel *line = nullptr;
    UpdateBar *progress = nullptr;
    UpdateNotes *notesBox = nullptr;
    ButtonRow *row = nullptr;
};

// Starts a visible check unless a download is running or ready, then opens the
// update dialog over context's window. A click outside it closes it.
void showUpdateDialog(QWidget *context, Updater &updater, std::function<bool()> beforeRelaunch = {});

} // namespace ovrin
