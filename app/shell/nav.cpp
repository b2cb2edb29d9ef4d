#include "shell/nav.h"

#include "core/clock.h"
#include "journal/sync/analytics.h"

#include <QDateTime>
#include <algorithm>
#include <QTimeZone>

namespace ovrin {

namespace {

// Indexed by int(screen), so the order has to follow Screen's values.
const char *const screenNames[] = {"week", "month", "year", "trends", "training", "food", "settings"};
// layerNamed turns an index back into Layer(i), so the order has to follow Layer's values.
const char *const layerNames[] = {"todos", "training", "food"};

} // namespace

QString screenName(Screen screen)
{
    return QString::fromLatin1(screenNames[int(screen)]);
}

std::optional<Screen> screenNamed(const QString &name)
{
    // Exact comparison with the first matching name: "month" gives Screen::month, and "Month"
    // gives none.
    for (Screen s : allScreens)
        if (name == QLatin1String(screenNames[int(s)]))
            return s;
    return std::nullopt;
}

QString layerName(Layer layer)
{
    return QString::fromLatin1(layerNames[int(layer)]);
}

std::optional<Layer> layerNamed(const QString &name)
{
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(layerNames[i]))
            return Layer(i);
    return std::nullopt;
}

std::optional<QDate> parseStartDate(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A compact date (20240305) reads like its extended form.
    const auto digits = [&](qsizetype n) {
        // The size test comes first, so the character reads stay within the text.
        return text.size() >= n && std::all_of(text.begin(), text.begin() + n, [](QChar c) { return c.isDigit(); });
    };
    // "20240305" becomes "2024-03-05". "20240305 09:30" becomes "2024-03-05 09:30", and the step
    // below changes its space to "T".
    if (digits(8) && (text.size() == 8 || text[8] == QLatin1Char('T') || text[8] == QLatin1Char(' ')))
        text = text.left(4) + QLatin1Char('-') + text.mid(4, 2) + QLatin1Char('-') + text.mid(6);
    // Exactly ten characters is read as a date alone; an impossible day such as 2024-02-30 gives
    // none.
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return d.isValid() ? std::optional(d) : std::nullopt;
    }
    // A space may stand for the "T" between date and time.
    if (text.size() > 10 && text[10] == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // A time with a zone names the day of its UTC reading; a plain time is local.
    if (t.timeSpec() != Qt::LocalTime)
        t = t.toUTC();
    // Example: "2024-03-05T23:30-02:00" reads as 01:30 UTC on March 6, so the day is March 6.
    return t.date();
}

// An empty track is replaced by trackScreen.
Nav::Nav(Clock &clock, const Start &start, Track track, QObject *parent)
    : Notifier(parent), time(clock), track(track ? std::move(track) : Track(trackScreen)),
      currentScreen(start.screen.value_or(Screen::week)), currentDate(start.date.value_or(clock.today())),
      currentLayer(start.layer.value_or(Layer::todos))
{
}

std::unique_ptr<Nav> Nav::fromEnvironment(Clock &clock, Track track)
{
    // Tells an unset variable apart from one set to empty text. Empty text still goes to the
    // parsers, and each of them gives none for it.
    const auto env = [](const char *name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qEnvironmentVariable(name);
    };
    Start start;
    if (auto page = env("PENDREL_PAGE"))
        start.screen = screenNamed(*page);
    if (auto date = env("PENDREL_DATE"))
        start.date = parseStartDate(*date);
    if (auto layer = env("PENDREL_LAYER"))
        start.layer = layerNamed(*layer);
    auto nav = std::make_unique<Nav>(clock, start, std::move(track));
    // Only the exact value "1" turns the pop-over on. An unset variable compares unequal.
    nav->popoverOn = env("PENDREL_POPOVER") == QStringLiteral("1");
    return nav;
}

void Nav::go(Screen screen, std::optional<QDate> date, std::optional<Layer> layer)
{
    // The view is recorded before any state changes.
    if (screen != currentScreen)
        track(screenName(screen));
    currentScreen = screen;
    // An absent or invalid date keeps the current day.
    if (date && date->isValid())
        currentDate = *date;
    if (layer)
        currentLayer = *layer;
    // Notifies even when nothing changed.
    notify();
}

void Nav::setDate(const QDate &date)
{
    // The screen stays the same, so no view is recorded.
    go(currentScreen, date);
}

void Nav::today()
{
    setDate(time.today());
}

void Nav::setPopover(bool on)
{
    // A repeated value neither changes anything nor notifies.
    if (on == popoverOn)
        return;
    popoverOn = on;
    notify();
}

} // namespace ovrin
