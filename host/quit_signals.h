#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace ovrin::host {

// The requests to end the program that come as signals: SIGTERM (what a
// logout or shutdown sends), SIGINT and SIGHUP. Their handler only writes
// the signal's number to a socket pair; the event loop reads it and calls
// `request`, where anything may run. The handlers before are back when this
// goes. One at a time in a process.
class QuitSignals : public QObject
{
public:
    explicit QuitSignals(std::function<void(int signal)> request, QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the socket pair could not be made: the signals then keep
    // their default (the process ends at once).
    bool listening() const { return notifier != nullptr; }

private:
    void readPending();

    std::function<void(int)> request;
    QSocketNotifier *notifier = nullptr;
    int ends[2] = {-1, -1};
};

} // namespace ovrin::host
