#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovrin::test {

// The names that the program with process id `pid` gives the accessible
// objects it shows (a label's text, a button's name), read over the
// accessibility bus that the session bus at `sessionBus` hands out: what a
// screen reader would say is on screen. Empty, with `error` set, when the
// bus or the program cannot be reached.
QStringList shownAccessibleNames(const QString &sessionBus, qint64 pid, QString *error = nullptr);

// Where on the screen the first shown object named `name` is; none when none shows.
std::optional<QRect> shownAccessiblePlace(const QString &sessionBus, qint64 pid, const QString &name);

} // namespace ovrin::test
