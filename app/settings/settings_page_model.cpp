/*
 * Holds the page's work apart from drawing: goal digit cleaning, saves that catch exceptions, the
 * debounced save on a clock timer, the export into a dated folder, the two-step demo removal and
 * the language menu's labels. No failure propagates: saves log a warning and return false, and
 * exports and removals turn the exception into text.
 */
#include "settings/settings_page_model.h"

#include "core/clock.h"
#include "journal/sample/demo.h"
#include "journal/settings/settings.h"
#include "journal/store/storage_failure.h"
#include "journal/store/store.h"
#include "journal/transfer/export.h"
#include "l10n/l10n.h"

#include <QDir>
#include <exception>

namespace ovrin {

// "2,200 kcal" gives text "2200", changed true and value 2200; an empty result, or digits too many
// for an int, fails toInt and gives value 0.
GoalDigits cleanGoalDigits(const QString &typed)
{
    GoalDigits out;
    for (QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.text += c;
    out.changed = out.text != typed;
    bool ok = false;
    const int n = out.text.toInt(&ok);
    out.value = ok ? n : 0;
    return out;
}

QString goalText(int value) { return value < 1 ? QString() : QString::number(value); }

namespace {

bool saved(const std::function<void()> &save)
{
    try {
        save();
        return true;
    } catch (const std::exception &e) {
        qWarning("settings: %s", e.what());
        return false;
    }
}

} // namespace

bool saveSettings(Settings &settings)
{
    return saved([&] { settings.save(); });
}

// A change that throws still calls notify(), so listeners see the value that holds in memory.
bool saveSettings(Settings &settings, const std::function<void()> &change)
{
    if (saved(change))
        return true;
    settings.notify();
    return false;
}

// soon() restarts this timer on each change, so only the last of a burst of changes saves.
DebouncedSave::DebouncedSave(Settings &s, Clock &clock) : settings(s), timer(clock.timer([this] { saveSettings(settings); }))
{
}

DebouncedSave::~DebouncedSave() { flush(); }

void DebouncedSave::soon() { timer->start(delayMs); }

void DebouncedSave::flush()
{
    // With nothing pending the file is not touched, so leaving an unedited page writes nothing.
    if (!timer->isActive())
        return;
    timer->stop();
    saveSettings(settings);
}

bool DebouncedSave::pending() const { return timer->isActive(); }

QString exportFolderName(const QDate &today, bool csv)
{
    QString name = QStringLiteral("Ovrin ") + today.toString(Qt::ISODate);
    if (csv)
        name += QStringLiteral(" CSV");
    return name;
}

ExportResult exportJournal(Store &store, const QString &chosen, const QDate &today, bool csv)
{
    const QString target = QDir::toNativeSeparators(QDir(chosen).filePath(exportFolderName(today, csv)));
    try {
        if (csv)
            exportCsv(store, target);
        else
            exportMarkdown(store, target);
    } catch (const ExportError &e) {
        return {l10n().settingsExportFailed(e.failure.cause()), std::nullopt};
    } catch (const std::exception &e) {
        // Saving the journal before the export failed.
        return {l10n().settingsExportFailed(StorageFailure::of(e).cause()), std::nullopt};
    }
    return {l10n().settingsExportedTo(target), target};
}

std::optional<QString> DemoRemoval::tapDelete(Store &store)
{
    if (confirm) {
        try {
            Demo::remove(store);
        } catch (const std::exception &e) {
            // The row stays, so the user can try again.
            confirm = false;
            return StorageFailure::of(e).cause();
        }
    }
    // First tap: confirm goes from false to true. Second tap: the removal runs and confirm goes
    // back to false; a failed removal resets it too and returns the error.
    confirm = !confirm;
    return std::nullopt;
}

} // namespace ovrin

#include "kit/text/i18n.h"

namespace ovrin {

QString languageLabel(const QString &code)
{
    if (code == QLatin1String("auto"))
        return l10n().settingsLanguageSystem(resolveLanguage(code).endonym);
    for (const Language &l : languages())
        if (l.code == code)
            return l.endonym;
    return englishLanguage().endonym;
}

std::vector<LanguageChoice> languageChoices()
{
    std::vector<LanguageChoice> out{{QStringLiteral("auto"), languageLabel(QStringLiteral("auto"))}};
    for (const Language &l : languages())
        out.push_back({l.code, l.endonym});
    return out;
}

} // namespace ovrin
