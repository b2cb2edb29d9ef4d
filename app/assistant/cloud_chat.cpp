/*
 * Talks to the service's chat. send flattens the visible bubbles into role and content messages,
 * keeps the last kMessages of them and the first kPhotos photos, adds the current time, the time
 * zone and the shown page, and posts the result. answered turns any answer into one ChatMessage
 * through the callback, with cards and an undo token when the body has them. undo posts a token
 * back and reports either a failure text or nothing.
 */
#include "assistant/cloud_chat.h"

#include "core/text.h"
#include "journal/rows/model.h"
#include "journal/settings/settings.h"
#include "l10n/l10n.h"

#include <QDebug>

namespace ovrin {

CloudChat::CloudChat(const Settings &settings, Clock &clock)
    : settings(settings), clock(clock)
{
}

QString CloudChat::text(const ChatMessage &m)
{
    // The content is capped at kTextMax before the note of saved changes is added, so the model
    // still sees what earlier replies saved or had undone.
    QString text = m.content.left(kTextMax);
    if (!m.user && !m.changes.isEmpty())
        text += QStringLiteral("\n\n(") + (m.undone ? QStringLiteral("Saved, then undone by the user") : QStringLiteral("Saved"))
                + QStringLiteral(": ") + changeTexts(m.changes) + QStringLiteral(".)");
    return text;
}

void CloudChat::send(const QList<ChatMessage> &bubbles, const QList<PhotoData> &photos, const QDate &date,
                     Screen screen, QObject *owner, Replied replied)
{
    const QDateTime now = clock.now();
    QList<Json> sent;
    // Error and empty bubbles are left out before counting, so the last kMessages are all real
    // turns, including the user's new message that Chat::send appended first.
    for (const ChatMessage &m : bubbles)
        if (!m.error && !m.content.isEmpty())
            sent.append(Json{{"role", m.user ? "user" : "assistant"}, {"content", text(m).toStdString()}});
    Json messages = Json::array();
    for (qsizetype i = std::max<qsizetype>(0, sent.size() - kMessages); i < sent.size(); ++i)
        messages.push_back(sent[i]);
    Json body = {{"messages", messages}};
    if (!photos.isEmpty()) {
        Json list = Json::array();
        for (const PhotoData &p : photos.mid(0, kPhotos))
            list.push_back({{"media_type", p.mediaType.toStdString()}, {"data", p.bytes.toBase64().toStdString()}});
        body["photos"] = list;
    }
    // now is the local ISO date plus 'T' and hours:minutes, with no seconds or offset; the zone
    // goes separately when known.
    body["now"] = (isoDate(now.date()) + now.toString(QStringLiteral("'T'HH:mm"))).toStdString();
    if (const std::optional<QString> zone = localTimeZone())
        body["timeZone"] = zone->toStdString();
    body["viewing"] = {{"page", screenName(screen).toStdString()}, {"date", isoDate(date).toStdString()}};
    ai::post(
        ai::server(settings) + QStringLiteral("/v1/chat"), ai::bearer(settings), body, settings, clock, owner,
        [this, replied](const ai::Answer &a) { answered(a, replied); },
        [replied](const AiError &e) { replied({.content = e.message(), .error = true}); });
}

void CloudChat::answered(const ai::Answer &answer, const Replied &replied) const
{
    try {
        // Read as JSON whatever the status: an error answer can still carry an undo token.
        const std::optional<Json> &parsed = answer.json;
        if (!parsed)
            return replied({.content = l10n().agentUnexpectedOvrin(), .error = true});
        static const Json none = Json::object();
        // A JSON value that isn't an object reads as an empty object, so the lookups below find
        // nothing instead of throwing.
        const Json &body = parsed->is_object() ? *parsed : none;
        std::optional<QString> token;
        if (body.contains("undo") && body["undo"].is_string())
            token = jsonString(body["undo"]);
        QList<Change> cards;
        if (body.contains("cards") && body["cards"].is_array())
            for (const Json &card : body["cards"])
                if (const std::optional<Change> c = Change::fromJson(card))
                    cards.append(*c);
        // On 200 the reply may be text, another JSON value dumped as text, or absent; any other
        // status becomes an error bubble that still carries the undo token.
        if (answer.status == 200) {
            const Json r = body.value("reply", Json());
            QString text = r.is_null() ? QString() : r.is_string() ? jsonString(r) : QString::fromStdString(r.dump());
            text = trim(text);
            if (text.isEmpty() && !cards.isEmpty())
                text = l10n().agentDone();
            replied({.content = text, .changes = cards, .undo = token});
        } else {
            replied({.content = ai::httpError(answer, settings).message(), .undo = token, .error = true});
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Cloud chat failed unexpectedly:" << QString::fromUtf8(e.what());
        replied({.content = l10n().updaterSomethingWrong(), .error = true});
    }
}

void CloudChat::undo(const QString &token, QObject *owner, std::function<void(std::optional<QString>)> done)
{
    ai::post(
        ai::server(settings) + QStringLiteral("/v1/chat/undo"), ai::bearer(settings),
        Json{{"undo", token.toStdString()}}, settings, clock, owner,
        [this, done](const ai::Answer &a) {
            // A non-200 answer gives the HTTP error message when a.utf8 is set and the
            // unexpected-answer text otherwise; transport errors pass on their own message.
            if (a.status != 200)
                return done(a.utf8 ? ai::httpError(a, settings).message() : l10n().agentUnexpectedOvrin());
            done(std::nullopt);
        },
        [done](const AiError &e) { done(e.message()); });
}

} // namespace ovrin
