/*
 * Builds the update card's content from the updater's state and rebuilds it on every change the
 * updater announces, except that a running download only moves its bar. Each state picks a title,
 * an optional body, bar or notes, and a row of buttons whose taps call back into the updater or
 * close the card. showUpdateDialog creates the dialog first and the modal that hosts it second, so
 * the close callback reaches the modal through a shared slot.
 */
#include "shell/updater/update_dialog.h"

#include "kit/controls/big_button.h"
#include "kit/controls/press.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "shell/updater/updater.h"

#include <QVBoxLayout>

namespace ovrin {

namespace {

// The card's width, handed to UpdateModal.
constexpr int dialogWidth = 420;
// Notes taller than this scroll inside their box.
constexpr int notesMaxHeight = 220;
constexpr int buttonsGap = 18;

} // namespace

UpdateDialog::UpdateDialog(Updater &u, std::function<bool()> before, std::function<void()> onClose, QWidget *parent)
    : DialogColumn(parent), updater(u), beforeRelaunch(std::move(before)), close(std::move(onClose))
{
    // Every change notice from the updater goes through updated, which decides whether a full
    // rebuild is needed.
    connect(&updater, &Notifier::changed, this, [this] { updated(); });
    // Builds once here so the card has content before the updater's first notice.
    rebuild();
}

void UpdateDialog::updated()
{
    // The fast path applies only when the content was built for downloading, a bar exists, and the
    // updater is still downloading. Progress notices then keep the same widgets instead of
    // recreating the card for each chunk.
    if (progress && updater.state() == UpdateState::downloading && builtFor == UpdateState::downloading) {
        progress->setValue(updater.progress());
        return;
    }
    rebuild();
}

void UpdateDialog::rebuild()
{
    // emptied only schedules the old widgets for deletion, so every pointer is cleared here. Parts
    // this state does not build then read as null through the accessors.
    QVBoxLayout *column = emptied();
    heading = line = nullptr;
    progress = nullptr;
    notesBox = nullptr;
    row = nullptr;

    const auto &l = l10n();
    const UpdateState state = updater.state();
    const QString version = updater.version().value_or(QString());
    const QString current = updater.currentVersion();
    // Records the state this content reflects, for updated's fast path.
    builtFor = state;

    auto title = [&](const QString &text) {
        heading = wrappedText(text, t(22, 800));
        column->addWidget(heading);
    };
    auto body = [&](int gap, const QString &text, const TextStyle &style = t(15, 400, palette::muted)) {
        column->addSpacing(gap);
        line = wrappedText(text, style);
        column->addWidget(line);
    };
    auto bar = [&](std::optional<double> value) {
        column->addSpacing(16);
        progress = new UpdateBar(value);
        column->addWidget(progress);
    };
    // Buttons are collected in the order they are added. ButtonRow places them left to right
    // against the right edge, so the main action added last ends up rightmost.
    std::vector<Press *> buttons;
    auto button = [&](const QString &text, bool main, std::function<void()> tap) {
        buttons.push_back(bigButton(text, main, std::move(tap)));
    };
    auto closeIt = [this] { close(); };

    // When the updater is disabled, only the notice and OK are shown, whatever its state.
    if (!updater.enabled()) {
        title(l.updaterTitle());
        body(8, l.updaterNotSelf());
        button(l.updaterOk(), true, closeIt);
    } else {
        switch (state) {
        // Idle shares the checking view.
        case UpdateState::idle:
        case UpdateState::checking:
            title(l.updaterChecking());
            // No value makes the bar sweep a stripe instead of filling.
            bar(std::nullopt);
            button(l.updaterCancel(), false, closeIt);
            break;
        case UpdateState::upToDate:
            title(l.updaterUpToDate());
            body(8, l.updaterNewest(current));
            button(l.updaterOk(), true, closeIt);
            break;
        case UpdateState::available: {
            title(l.updaterOut(version));
            body(4, l.updaterYouHave(current), t(14, 600, palette::muted));
            const QString notes = updater.notes().value_or(QString());
            if (!notes.isEmpty()) {
                column->addSpacing(14);
                notesBox = new UpdateNotes(notes, notesMaxHeight);
                column->addWidget(notesBox);
            }
            // Skip and later close the card after telling the updater. Install leaves the card
            // open so the download and its result show in it.
            button(l.updaterSkip(), false, [this] {
                updater.skip();
                close();
            });
            button(l.updaterLater(), false, [this] {
                updater.later();
                close();
            });
            button(l.updaterInstall(), true, [this] { updater.install(); });
            break;
        }
        case UpdateState::downloading:
            title(l.updaterDownloading(version));
            bar(updater.progress());
            button(l.updaterCancel(), false, [this] { updater.cancel(); });
            break;
        case UpdateState::ready:
            title(l.updaterReady(version));
            body(8, l.updaterRestartWindows());
            button(l.updaterLater(), false, closeIt);
            button(l.updaterRestart(), true, [this] { updater.relaunch(beforeRelaunch); });
            break;
        case UpdateState::failed:
            title(l.updaterFailedTitle());
            // Shows the updater's own message when there is one, else a generic one.
            body(8, updater.error().value_or(l.updaterSomethingWrong()));
            button(l.updaterClose(), false, closeIt);
            // Repeats the step that failed: with an offered version it installs again, otherwise
            // it checks again.
            button(l.updaterTryAgain(), true, [this] {
                if (updater.version())
                    updater.install();
                else
                    updater.check();
            });
            break;
        }
    }
    column->addSpacing(buttonsGap);
    row = new ButtonRow(buttons);
    column->addWidget(row);
    // The new content changes the card's height for its width, so the layout is told to ask again.
    updateGeometry();
}

void showUpdateDialog(QWidget *context, Updater &updater, std::function<bool()> beforeRelaunch)
{
    // A running or finished download is shown as it is, with no new check.
    if (updater.state() != UpdateState::downloading && updater.state() != UpdateState::ready)
        updater.check();
    // The dialog's close callback needs the modal, which can only be made after the dialog. The
    // slot is filled just after, and a close before that does nothing.
    auto modal = std::make_shared<UpdateModal *>(nullptr);
    auto *dialog = new UpdateDialog(updater, std::move(beforeRelaunch), [modal] {
        if (*modal)
            (*modal)->dismiss();
    });
    *modal = new UpdateModal(context, dialog, dialogWidth);
}

} // namespace ovrin
