/*
 * Drives a headless chromium through its DevTools protocol. `start` launches it on the temporary
 * profile with every address but loopback cut off, then waits for the port it writes to
 * DevToolsActivePort. `open` asks that port's HTTP endpoint for a new tab and connects a WebSocket
 * to it. `call` sends numbered protocol messages over the socket and waits for the answer with the
 * same number; `evaluate`, `waitUntil`, `typeInto`, `location` and `text` are built on it. So
 * `start` must succeed before `open`, and `open` before any of these. Each failing step fills
 * `failure`, which `error()` returns.
 */
#include "support/headless_browser.h"

#include "support/server_process.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ovrin::test {

namespace {

// Bounds both the process start and the wait for the port file; kAnswerMs bounds the tab
// connection and each protocol answer.
constexpr int kStartMs = 30'000;
constexpr int kAnswerMs = 15'000;

// Encodes text as a JSON string so it can be spliced into JavaScript as a literal: #name becomes
// "#name" with its quotes, and any quote or backslash inside is escaped.
QString quoted(const QString &text)
{
    return QString::fromUtf8(dumpJson(toJson(text)));
}

} // namespace

HeadlessBrowser::HeadlessBrowser() = default;

HeadlessBrowser::~HeadlessBrowser()
{
    stop();
}

QString HeadlessBrowser::binary()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

bool HeadlessBrowser::start()
{
    // A failure left from an earlier call would otherwise be reported again.
    failure.clear();
    if (binary().isEmpty()) {
        failure = QStringLiteral("chromium is not installed");
        return false;
    }
    // The temporary folder could not be made; its error string says why.
    if (!profile.isValid()) {
        failure = QStringLiteral("no temporary profile folder: %1").arg(profile.errorString());
        return false;
    }
    QStringList arguments{
        QStringLiteral("--headless=new"),
        QStringLiteral("--user-data-dir=") + profile.path(),
        QStringLiteral("--remote-debugging-address=127.0.0.1"),
        // Chromium picks the port and writes it to DevToolsActivePort in the profile.
        QStringLiteral("--remote-debugging-port=0"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--no-pings"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--use-mock-keychain"),
        // Loopback goes direct; anything else would go to a port nobody holds,
        // and no host name resolves.
        QStringLiteral("--proxy-server=http://127.0.0.1:9"),
        QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
    };
    // Chromium's sandbox refuses root; the tests run as root in CI.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    // The browser needs a page to start on; the tabs the tests use are made later by `open`.
    arguments << QStringLiteral("about:blank");

    process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME points at the profile so the browser's per-user files land in the temporary folder;
    // without DISPLAY and the session bus it cannot reach the desktop.
    env.insert(QStringLiteral("HOME"), profile.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process->setProcessEnvironment(env);
    // Both streams go to one log, whose tail is shown when DevTools do not start.
    process->setStandardOutputFile(profile.filePath(QStringLiteral("browser.log")));
    process->setStandardErrorFile(profile.filePath(QStringLiteral("browser.log")));
    // The kernel sends SIGKILL to the browser when the test program dies, so no browser outlives a
    // crashed test.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(binary(), arguments);
    if (!process->waitForStarted(kStartMs)) {
        failure = QStringLiteral("cannot run chromium: %1").arg(process->errorString());
        return false;
    }
    const QString portFile = profile.filePath(QStringLiteral("DevToolsActivePort"));
    // Returns true to end the wait either when the process has exited or when the file's first
    // line parses to a nonzero port. A file that is missing or not yet written keeps the wait
    // going, because toUInt gives 0.
    const bool listening = waitFor(
        [&] {
            QFile f(portFile);
            if (process->state() == QProcess::NotRunning || !f.open(QIODevice::ReadOnly))
                return process->state() == QProcess::NotRunning;
            port = quint16(f.readLine().trimmed().toUInt());
            return port != 0;
        },
        kStartMs);
    // An exited process also ends the wait with true, so the port is checked too; only the last
    // 2000 bytes of the log are shown.
    if (!listening || port == 0) {
        QFile log(profile.filePath(QStringLiteral("browser.log")));
        log.open(QIODevice::ReadOnly);
        failure = QStringLiteral("chromium's DevTools did not start:\n%1").arg(QString::fromUtf8(log.readAll().right(2000)));
        stop();
        return false;
    }
    return true;
}

void HeadlessBrowser::stop()
{
    // The tab's socket goes first, before its process is ended.
    tab.reset();
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // The browser gets 5 s to quit when asked, then is killed and waited for again.
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

void HeadlessBrowser::closeTab()
{
    if (!tab)
        return;
    tab->close();
    tab.reset();
    // With the socket closed, the HTTP endpoint is asked to close the tab by its id; its answer is
    // not checked.
    fetch(http, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/json/close/%2").arg(port).arg(tabId)));
}

bool HeadlessBrowser::open(const QUrl &url)
{
    failure.clear();
    closeTab();
    // The target address travels percent-encoded in the query of /json/new. The answer is a JSON
    // object holding the tab's id and the address of its debugger socket.
    const ServerAnswer made = fetch(
        http, "PUT",
        QUrl(QStringLiteral("http://127.0.0.1:%1/json/new?").arg(port)
             + QString::fromLatin1(QUrl::toPercentEncoding(url.toString(QUrl::FullyEncoded)))));
    const Json page = made.json();
    if (made.status != 200 || !page.is_object() || !page.contains("webSocketDebuggerUrl")) {
        failure = QStringLiteral("chromium opened no tab (HTTP %1): %2").arg(made.status).arg(QString::fromUtf8(made.body));
        return false;
    }
    tabId = jsonString(page["id"]);
    tab = std::make_unique<QWebSocket>();
    bool connected = false;
    QObject::connect(tab.get(), &QWebSocket::connected, [&connected] { connected = true; });
    tab->open(QUrl(jsonString(page["webSocketDebuggerUrl"])));
    // The wait ends on a connection or on a socket that fell back to unconnected with an error; a
    // timeout leaves `connected` false, which the second test catches.
    if (!waitFor([&] { return connected || (tab->state() == QAbstractSocket::UnconnectedState && tab->error() != QAbstractSocket::UnknownSocketError); }, kAnswerMs)
        || !connected) {
        failure = QStringLiteral("no DevTools connection to the tab: %1").arg(tab->errorString());
        tab.reset();
        return false;
    }
    return true;
}

std::optional<Json> HeadlessBrowser::call(const QString &method, const Json &params)
{
    if (!tab) {
        failure = QStringLiteral("no tab is open");
        return std::nullopt;
    }
    // Ids rise with each call, so an answer with this id belongs to this call. Events and late
    // answers to earlier calls are ignored.
    const int id = ++lastId;
    std::optional<Json> answer;
    const QMetaObject::Connection reading =
        QObject::connect(tab.get(), &QWebSocket::textMessageReceived, [&](const QString &message) {
            std::optional<Json> m = parseJson(message.toUtf8());
            if (m && m->is_object() && m->value("id", 0) == id)
                answer = std::move(m);
        });
    tab->sendTextMessage(QString::fromUtf8(dumpJson(Json{{"id", id}, {"method", method.toStdString()}, {"params", params}})));
    // Stops early once the socket is no longer valid.
    waitFor([&] { return answer.has_value() || !tab->isValid(); }, kAnswerMs);
    // The handler captures this call's locals, so it must not outlive the call.
    QObject::disconnect(reading);
    if (!answer) {
        failure = QStringLiteral("chromium did not answer %1").arg(method);
        return std::nullopt;
    }
    if (answer->contains("error")) {
        failure = QStringLiteral("%1 failed: %2").arg(method, QString::fromUtf8(dumpJson((*answer)["error"])));
        return std::nullopt;
    }
    return (*answer)["result"];
}

std::optional<Json> HeadlessBrowser::evaluate(const QString &expression)
{
    // returnByValue makes the answer carry the value itself, and awaitPromise makes it wait until
    // a promise settles.
    const std::optional<Json> result = call(
        QStringLiteral("Runtime.evaluate"),
        Json{{"expression", expression.toStdString()}, {"returnByValue", true}, {"awaitPromise", true}});
    if (!result)
        return std::nullopt;
    if (result->contains("exceptionDetails")) {
        failure = QStringLiteral("the page threw: %1").arg(QString::fromUtf8(dumpJson((*result)["exceptionDetails"])));
        return std::nullopt;
    }
    const Json &value = (*result)["result"];
    // An expression yielding undefined has no "value" and gives a null Json.
    return value.contains("value") ? value["value"] : Json();
}

bool HeadlessBrowser::waitUntil(const QString &expression, int timeoutMs)
{
    std::optional<Json> last;
    // A page that is loading answers with an error until its context exists; that is no failure yet.
    const bool met = waitFor(
        [&] {
            last = evaluate(expression);
            if (last && last->is_boolean() && last->get<bool>())
                return true;
            // Waits 50 ms between evaluations, and between errors while the page loads.
            pumpFor(50);
            return false;
        },
        timeoutMs);
    if (!met)
        failure = QStringLiteral("never true in the tab at %1: %2 (%3)").arg(location(), expression, failure);
    return met;
}

bool HeadlessBrowser::typeInto(const QString &selector, const QString &text)
{
    // The script returns true only when the element exists and really took the focus.
    const std::optional<Json> focused = evaluate(
        QStringLiteral("(() => { const e = document.querySelector(%1); if (!e) return false; e.focus(); return document.activeElement === e; })()")
            .arg(quoted(selector)));
    if (!focused || !focused->is_boolean() || !focused->get<bool>()) {
        // A thrown script has already set `failure`; only a missing or unfocusable element needs a
        // message here.
        if (failure.isEmpty())
            failure = QStringLiteral("no field %1 to type into").arg(selector);
        return false;
    }
    // Inserts the text into the focused element in one step, without single key events.
    return call(QStringLiteral("Input.insertText"), Json{{"text", text.toStdString()}}).has_value();
}

QString HeadlessBrowser::location()
{
    const std::optional<Json> href = evaluate(QStringLiteral("location.href"));
    // Empty when evaluation failed or gave no string.
    return href && href->is_string() ? jsonString(*href) : QString();
}

QString HeadlessBrowser::text()
{
    const std::optional<Json> body = evaluate(QStringLiteral("document.body ? document.body.innerText : ''"));
    return body && body->is_string() ? jsonString(*body) : QString();
}

} // namespace ovrin::test
