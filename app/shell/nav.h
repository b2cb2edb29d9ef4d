#pragma once

#include "core/notifier.h"
#include "kit/layer.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class Clock;

// The pages of the main window; the order is the index the page switch uses.
// The names are also the values of PENDREL_PAGE and the screen names analytics records.
enum class Screen { week, month, year, trends, training, food, settings };

inline constexpr Screen allScreens[] = {Screen::week,     Screen::month, Screen::year,    Screen::trends,
                                        Screen::training, Screen::food,  Screen::settings};

QString screenName(Screen screen);
std::optional<Screen> screenNamed(const QString &name); // exact, case matters
QString layerName(Layer layer);
std::optional<Layer> layerNamed(const QString &name); // exact, case matters

// What the main window shows: the page, the selected day, the journal layer
// and whether the app runs as the tray pop-over. Every change notifies.
class Nav : public Notifier
{
public:
    struct Start
    {
        std::optional<Screen> screen;
        std::optional<QDate> date;
        std::optional<Layer> layer;
    };
    // Records a screen view; trackScreen unless replaced (tests).
    using Track = std::function<void(const QString &screenName)>;

    explicit Nav(Clock &clock, const Start &start = {}, Track track = {}, QObject *parent = nullptr);

    // Start-up state from PENDREL_PAGE, PENDREL_DATE, PENDREL_LAYER and PENDREL_POPOVER.
    static std::unique_ptr<Nav> fromEnvironment(Clock &clock, Track track = {});

    Screen screen() const { return currentScreen; }
    const QDate &date() const { return currentDate; }
    Layer layer() const { return currentLayer; }
    bool popover() const { return popoverOn; }

    // Shows the screen (a view is recorded only when it differs), optionally
    // moves the date and switches the layer; always notifies.
    void go(Screen screen, std::optional<QDate> date = {}, std::optional<Layer> layer = {});
    void setDate(const QDate &date);
    void today();
    // Notifies only when the flag changes.
    void setPopover(bool on);

    Clock &clock() const { return time; }

private:
    Clock &time;
    Track track;
    Screen currentScreen = Screen::week;
    QDate currentDate;
    Layer currentLayer = Layer::todos;
    bool popoverOn = false;
};

// PENDREL_DATE's reading: an ISO 8601 date, optionally with a time of day; the
// calendar date it names, or none when the text does not parse.
std::optional<QDate> parseStartDate(const QString &text);

} // namespace ovrin
