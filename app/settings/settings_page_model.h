#pragma once
// What the settings page does apart from drawing: the goal fields' digit
// cleaning, the debounced save every text field uses, the journal export and
// the two-step removal of the sample days.
#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ovrin {

class Clock;
class Settings;
class Store;
class Timer;

// A goal field's text after everything but decimal digits is dropped.
struct GoalDigits
{
    QString text;
    bool changed = false; // the typed text held something else
    int value = 0;        // 0 when empty or out of range
};
GoalDigits cleanGoalDigits(const QString &typed);
// A goal as the field starts with it: empty below 1.
QString goalText(int value);

// Saves the settings 500 ms after the last change; flush() (and destruction)
// writes a pending change at once, so leaving the page loses nothing.
class DebouncedSave
{
public:
    static constexpr qint64 delayMs = 500;

    DebouncedSave(Settings &settings, Clock &clock);
    ~DebouncedSave();
    DebouncedSave(const DebouncedSave &) = delete;
    DebouncedSave &operator=(const DebouncedSave &) = delete;

    void soon();
    void flush();
    bool pending() const;

private:
    Settings &settings;
    std::unique_ptr<Timer> timer;
};

// Settings.save without letting a failure escape into the event loop; the
// failure is reported on stderr and the values stay in memory.
bool saveSettings(Settings &settings);
// The same for a change that saves itself (the setters of Settings). A failed
// one still tells the listeners: the value holds for this run, and the card
// says why it is not kept.
bool saveSettings(Settings &settings, const std::function<void()> &change);

// "Ovrin 2025-03-07", with " CSV" for the CSV export.
QString exportFolderName(const QDate &today, bool csv);
struct ExportResult
{
    QString message;
    std::optional<QString> target; // set on success
};
// Exports into a new folder inside `chosen` and says how it went.
ExportResult exportJournal(Store &store, const QString &chosen, const QDate &today, bool csv);

// The sample-days row: the first tap on delete asks, the second removes.
class DemoRemoval
{
public:
    bool confirming() const { return confirm; }
    // Removes when confirming; the error text when the removal failed.
    std::optional<QString> tapDelete(Store &store);
    void keep() { confirm = false; }

private:
    bool confirm = false;
};

} // namespace ovrin

namespace ovrin {

// One item of the language menu.
struct LanguageChoice
{
    QString code;
    QString label;
};
// "auto", naming the language the system's locales choose, then the fifteen
// languages by their own names.
std::vector<LanguageChoice> languageChoices();
// The button's label for a setting; a code the table lacks shows English.
QString languageLabel(const QString &code);

} // namespace ovrin
