#include "support/server_process.h"

#include "support/wait_for.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>

namespace ovrin::test {

namespace {

constexpr int kStartMs = 30'000;
constexpr int kStopMs = 15'000;
constexpr int kCommandMs = 60'000;
constexpr int kRequestMs = 30'000;
constexpr int kPortAttempts = 5;
constexpr int kMaxPages = 100'000;

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString randomState()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QString htmlDecode(QString text)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        bool ok = false;
        char32_t code = 0;
        if (name.startsWith(QStringLiteral("#x")) || name.startsWith(QStringLiteral("#X")))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt(&ok, 10);
        else if (name == QStringLiteral("amp"))
            code = '&', ok = true;
        else if (name == QStringLiteral("lt"))
            code = '<', ok = true;
        else if (name == QStringLiteral("gt"))
            code = '>', ok = true;
        else if (name == QStringLiteral("quot"))
            code = '"', ok = true;
        else if (name == QStringLiteral("apos"))
            code = '\'', ok = true;
        out += ok ? QString::fromUcs4(&code, 1) : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QMap<QString, QString> attributesOf(const QString &tag)
{
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([a-zA-Z_:][-a-zA-Z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re"));
    QMap<QString, QString> out;
    // Past the tag's name.
    const qsizetype start = tag.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (start < 0)
        return out;
    for (auto it = attribute.globalMatch(tag, start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.hasCaptured(2) ? m.captured(2) : m.hasCaptured(3) ? m.captured(3) : m.captured(4);
        out.insert(m.captured(1).toLower(), htmlDecode(value));
    }
    return out;
}

// The first form of a page: where it goes, how, and its named inputs with their values.
struct Form
{
    QString action;
    QString method;
    QList<std::pair<QString, QString>> fields;
    QStringList names;
};

std::optional<Form> formOf(const QString &html)
{
    static const QRegularExpression formTag(QStringLiteral("<form\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression formEnd(QStringLiteral("</form\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression control(QStringLiteral("<(input|button|select|textarea)\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch open = formTag.match(html);
    if (!open.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch close = formEnd.match(html, open.capturedEnd());
    const QString inside = html.mid(open.capturedEnd(), close.hasMatch() ? close.capturedStart() - open.capturedEnd() : -1);
    Form form;
    const QMap<QString, QString> formAttributes = attributesOf(open.captured(0));
    form.action = formAttributes.value(QStringLiteral("action"));
    form.method = formAttributes.value(QStringLiteral("method"), QStringLiteral("get")).toLower();
    for (auto it = control.globalMatch(inside); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QMap<QString, QString> a = attributesOf(m.captured(0));
        const QString name = a.value(QStringLiteral("name"));
        if (name.isEmpty())
            continue;
        form.names << name;
        const QString kind = m.captured(1).toLower();
        const QString type = a.value(QStringLiteral("type"), QStringLiteral("text")).toLower();
        // What a browser sends without a click: no buttons, no unticked boxes.
        if (kind == QStringLiteral("button") || type == QStringLiteral("submit") || type == QStringLiteral("button")
            || ((type == QStringLiteral("checkbox") || type == QStringLiteral("radio")) && !a.contains(QStringLiteral("checked"))))
            continue;
        form.fields.append({name, a.value(QStringLiteral("value"))});
    }
    return form;
}

QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString excerpt(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    return text.simplified().left(300);
}

} // namespace

ServerAnswer fetch(QNetworkAccessManager &http, const QByteArray &method, const QUrl &target, const Headers &headers,
                   const QByteArray &body)
{
    QNetworkRequest r(target);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setTransferTimeout(kRequestMs);
    for (const auto &[name, value] : headers)
        r.setRawHeader(name, value);
    QNetworkReply *reply = body.isEmpty() && method != "POST" ? http.sendCustomRequest(r, method)
                                                              : http.sendCustomRequest(r, method, body);
    ServerAnswer a;
    bool done = false;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        a.status = status.isValid() ? status.toInt() : 0;
        a.body = reply->readAll();
        a.location = reply->rawHeader("location");
        done = true;
    });
    if (!waitFor([&] { return done; }, kRequestMs + 5000))
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    return a;
}

Json ServerAnswer::json() const
{
    if (body.isEmpty())
        return Json();
    return parseJson(body).value_or(Json());
}

ServerProcess::ServerProcess(QString database) : store(std::move(database)), data(QDir::tempPath() + QStringLiteral("/ovrin-server-XXXXXX"))
{
    // A device in a test never follows a redirect; neither does this client.
    http.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ServerProcess::~ServerProcess()
{
    if (running())
        stop();
}

QString ServerProcess::binary()
{
#ifdef OVRIN_SERVER_BINARY
    return QStringLiteral(OVRIN_SERVER_BINARY);
#else
    return {};
#endif
}

QStringList ServerProcess::storeArguments() const
{
    return {QStringLiteral("--data"), data.path()};
}

void ServerProcess::prepare(QProcess &child) const
{
    // The database's address holds its password: given through the
    // environment, it stays out of every process list.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("OVRIN_SERVER_DATABASE"));
    if (!store.isEmpty())
        env.insert(QStringLiteral("OVRIN_SERVER_DATABASE"), store);
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        // A test program that crashes or is killed takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

QString ServerProcess::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(listenPort);
}

QString ServerProcess::sqliteFile() const
{
    return data.filePath(QStringLiteral("ovrin-server.db"));
}

QByteArray ServerProcess::log() const
{
    QFile f(data.filePath(QStringLiteral("server.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ServerProcess::running() const
{
    return process && process->state() != QProcess::NotRunning;
}

qint64 ServerProcess::pid() const
{
    return process ? process->processId() : 0;
}

bool ServerProcess::start(const QStringList &extraArguments)
{
    failure.clear();
    if (binary().isEmpty() || !QFileInfo(binary()).isExecutable()) {
        failure = QStringLiteral("this build has no ovrin-server program (%1)").arg(binary());
        return false;
    }
    if (!data.isValid()) {
        failure = QStringLiteral("no temporary data folder: %1").arg(data.errorString());
        return false;
    }
    if (running())
        return true;
    // A restart keeps its port, so that the devices find it again.
    const bool again = listenPort != 0;
    for (int attempt = 0; attempt < (again ? 1 : kPortAttempts); ++attempt) {
        if (!again)
            listenPort = freePort();
        process = std::make_unique<QProcess>();
        process->setStandardOutputFile(data.filePath(QStringLiteral("server.log")), QIODevice::Append);
        process->setStandardErrorFile(data.filePath(QStringLiteral("server.log")), QIODevice::Append);
        prepare(*process);
        process->start(binary(), storeArguments() + QStringList{QStringLiteral("--port"), QString::number(listenPort)}
                                     + extraArguments);
        if (!process->waitForStarted(kStartMs)) {
            failure = QStringLiteral("cannot run %1: %2").arg(binary(), process->errorString());
            return false;
        }
        if (waitUntilListening(kStartMs))
            return true;
        if (running()) {
            kill();
            failure = QStringLiteral("ovrin-server did not answer on port %1 within %2 s:\n%3")
                          .arg(listenPort)
                          .arg(kStartMs / 1000)
                          .arg(QString::fromUtf8(log().right(2000)));
            return false;
        }
    }
    failure = QStringLiteral("ovrin-server ended at start (exit code %1):\n%2")
                  .arg(process ? process->exitCode() : -1)
                  .arg(QString::fromUtf8(log().right(2000)));
    return false;
}

bool ServerProcess::waitUntilListening(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!running())
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, listenPort);
        if (probe.waitForConnected(200)) {
            probe.abort();
            // Something listens; it must be this server speaking HTTP.
            const ServerAnswer me = call("GET", QStringLiteral("/v1/me"), QString());
            if (me.status == 401)
                return true;
        }
        // A program starting up: nothing to wait on but the next try.
        QThread::msleep(20);
    }
    return false;
}

int ServerProcess::stop()
{
    if (!running())
        return process ? process->exitCode() : 0;
    process->terminate();
    if (process->waitForFinished(kStopMs))
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    process->kill();
    process->waitForFinished();
    return -1;
}

void ServerProcess::kill()
{
    if (!running())
        return;
    process->kill();
    process->waitForFinished();
}

int ServerProcess::runCommand(const QStringList &arguments, const QByteArray &input, QByteArray *output)
{
    if (binary().isEmpty())
        return -1;
    QProcess command;
    prepare(command);
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(binary(), storeArguments() + arguments);
    if (!command.waitForStarted(kCommandMs))
        return -1;
    command.write(input);
    command.closeWriteChannel();
    const bool ended = command.waitForFinished(kCommandMs);
    if (output)
        *output = command.readAll();
    if (!ended) {
        command.kill();
        command.waitForFinished();
        return -1;
    }
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

bool ServerProcess::addUser(const QString &email, const QString &password)
{
    QByteArray output;
    const int code = runCommand({QStringLiteral("add-user"), email}, password.toUtf8() + '\n', &output);
    if (code != 0)
        failure = QStringLiteral("add-user %1 ended with %2: %3").arg(email).arg(code).arg(QString::fromUtf8(output));
    return code == 0;
}

QUrl ServerProcess::at(const QString &pathAndQuery) const
{
    return QUrl(url() + pathAndQuery);
}

ServerAnswer ServerProcess::call(const QByteArray &method, const QString &path, const QString &token,
                                 const std::optional<Json> &body)
{
    Headers headers;
    if (!token.isEmpty())
        headers.append({QByteArray("authorization"), "Bearer " + token.toUtf8()});
    if (body)
        headers.append({QByteArray("content-type"), QByteArray("application/json; charset=utf-8")});
    return request(method, at(path), headers, body ? dumpJson(*body) : QByteArray());
}

SignInWalk ServerProcess::walkFrom(const QUrl &signInUrl, const QString &email, const QString &password,
                                   ServerAnswer *callbackPage)
{
    SignInWalk walk;
    walk.page = request("GET", signInUrl, {});
    if (walk.page.status != 200) {
        walk.failure = QStringLiteral("the sign-in page answered %1: %2").arg(walk.page.status).arg(excerpt(walk.page.body));
        return walk;
    }
    std::optional<Form> form = formOf(QString::fromUtf8(walk.page.body));
    if (!form) {
        walk.failure = QStringLiteral("the sign-in page holds no form: %1").arg(excerpt(walk.page.body));
        return walk;
    }
    if (!form->names.contains(QStringLiteral("email")) || !form->names.contains(QStringLiteral("password"))) {
        walk.failure = QStringLiteral("the form has no \"email\" and \"password\" inputs: %1").arg(form->names.join(u','));
        return walk;
    }
    for (auto &[name, value] : form->fields) {
        if (name == QStringLiteral("email"))
            value = email;
        else if (name == QStringLiteral("password"))
            value = password;
    }
    const QUrl action = signInUrl.resolved(QUrl(form->action));
    if (form->method == QStringLiteral("post")) {
        walk.posted = request("POST", action, {{"content-type", "application/x-www-form-urlencoded"}}, formBody(form->fields));
    } else {
        QUrl target = action;
        target.setQuery(QString::fromLatin1(formBody(form->fields)));
        walk.posted = request("GET", target, {});
    }
    if ((walk.posted.status != 302 && walk.posted.status != 303) || walk.posted.location.isEmpty()) {
        walk.failure = QStringLiteral("the form's answer is %1, not a redirect: %2")
                           .arg(walk.posted.status)
                           .arg(excerpt(walk.posted.body));
        return walk;
    }
    walk.callback = action.resolved(QUrl::fromEncoded(walk.posted.location));
    if (callbackPage)
        *callbackPage = request("GET", walk.callback, {});
    return walk;
}

SignInWalk ServerProcess::walkSignIn(const QString &email, const QString &password, const QString &deviceName,
                                     quint16 appPort, const QString &state)
{
    const QByteArray query = "port=" + QByteArray::number(appPort) + "&name=" + QUrl::toPercentEncoding(deviceName)
                             + "&state=" + QUrl::toPercentEncoding(state);
    return walkFrom(at(QStringLiteral("/auth/app?") + QString::fromLatin1(query)), email, password);
}

QString ServerProcess::signIn(const QString &email, const QString &password, const QString &deviceName)
{
    // Nobody listens there: the walk stops at the redirect, as a browser's would at a closed app.
    const quint16 appPort = freePort();
    const QString state = randomState();
    const SignInWalk walk = walkSignIn(email, password, deviceName, appPort, state);
    if (!walk.failure.isEmpty()) {
        ADD_FAILURE() << "signing " << email.toStdString() << " in: " << walk.failure.toStdString();
        return {};
    }
    const QUrlQuery query(walk.callback);
    const bool home = walk.callback.scheme() == QStringLiteral("http") && walk.callback.host() == QStringLiteral("127.0.0.1")
                      && walk.callback.port() == appPort && walk.callback.path() == QStringLiteral("/callback");
    if (!home || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
        ADD_FAILURE() << "the sign-in page sent the browser to " << walk.callback.toString().toStdString();
        return {};
    }
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        ADD_FAILURE() << "the sign-in redirect carries no token";
    return token;
}

std::optional<QList<Json>> ServerProcess::rows(const QString &token)
{
    QList<Json> out;
    QString cursor = QStringLiteral("0");
    for (int page = 0; page < kMaxPages; ++page) {
        const ServerAnswer a = call("GET",
                                    QStringLiteral("/v1/sync?since=%1&limit=500")
                                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(cursor))),
                                    token);
        const Json body = a.json();
        if (a.status != 200 || !body.is_object() || !body.contains("rows") || !body["rows"].is_array())
            return std::nullopt;
        for (const Json &row : body["rows"])
            out.append(row);
        const Json &next = body.value("cursor", Json());
        cursor = next.is_string() ? QString::fromStdString(next.get<std::string>()) : QString::fromStdString(next.dump());
        if (!body.value("more", false) || body["rows"].empty())
            return out;
    }
    return std::nullopt;
}

} // namespace ovrin::test
