#pragma once

#include "core/json.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <memory>
#include <optional>

namespace ovrin::test {

// Debian's chromium, headless, on a profile of its own, driven through its
// DevTools protocol on 127.0.0.1 as a person would use it: a page opened,
// fields typed into, a button pressed. It reaches nothing but this machine:
// every other address goes to a closed port, every host name to nowhere.
// One tab at a time; it stops with the object, and dies with the test program.
class HeadlessBrowser
{
public:
    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // The browser's program, empty when it is not installed.
    static QString binary();

    // Starts it and waits until its DevTools answer; false with error() saying why.
    bool start();
    void stop();
    QString error() const { return failure; }

    // Opens `url` in a new tab in place of the last one; false with error() set.
    bool open(const QUrl &url);
    // The value of a JavaScript expression in the tab (promises awaited),
    // none with error() set when it threw or the tab did not answer.
    std::optional<Json> evaluate(const QString &expression);
    // Waits until `expression` is true in the tab; false with error() set.
    bool waitUntil(const QString &expression, int timeoutMs = 15000);
    // Focuses the element `selector` names and types `text` into it, as keys
    // would insert it.
    bool typeInto(const QString &selector, const QString &text);
    // The tab's address and its visible text.
    QString location();
    QString text();
    // The profile folder, where the browser keeps its history.
    QString profilePath() const { return profile.path(); }

private:
    std::optional<Json> call(const QString &method, const Json &params);
    void closeTab();

    QTemporaryDir profile;
    std::unique_ptr<QProcess> process;
    QNetworkAccessManager http;
    std::unique_ptr<QWebSocket> tab;
    QString tabId;
    quint16 port = 0;
    int lastId = 0;
    QString failure;
};

} // namespace ovrin::test
