// The exchange with the service, where the tools run on the server, and undo
// of a reply, locally from its snapshots or through the service.

#include "chat.h"

#include "core/text.h"
#include "journal/model.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "l10n/l10n.h"

#include <QDebug>

namespace ovrin {

namespace {

constexpr int kCloudMessages = 20;
constexpr int kCloudPhotos = 4;
constexpr int kCloudTextMax = 4000;

QString changeTexts(const QList<Change> &changes)
{
    QStringList texts;
    for (const Change &c : changes)
        texts << c.text();
    return texts.join(QStringLiteral("; "));
}

} // namespace

QString Chat::cloudText(const ChatMessage &m)
{
    QString text = m.content.left(kCloudTextMax);
    if (!m.user && !m.changes.isEmpty())
        text += QStringLiteral("\n\n(") + (m.undone ? QStringLiteral("Saved, then undone by the user") : QStringLiteral("Saved"))
                + QStringLiteral(": ") + changeTexts(m.changes) + QStringLiteral(".)");
    return text;
}

void Chat::cloud(const QList<PhotoData> &photos)
{
    const QDateTime now = clock.now();
    const auto [date, screen] = viewing ? viewing() : std::pair<QDate, Screen>{now.date(), Screen::week};
    QList<Json> sent;
    for (const ChatMessage &m : bubbles)
        if (!m.error && !m.content.isEmpty())
            sent.append(Json{{"role", m.user ? "user" : "assistant"}, {"content", cloudText(m).toStdString()}});
    Json messages = Json::array();
    for (qsizetype i = std::max<qsizetype>(0, sent.size() - kCloudMessages); i < sent.size(); ++i)
        messages.push_back(sent[i]);
    Json body = {{"messages", messages}};
    if (!photos.isEmpty()) {
        Json list = Json::array();
        for (const PhotoData &p : photos.mid(0, kCloudPhotos))
            list.push_back({{"media_type", p.mediaType.toStdString()}, {"data", p.bytes.toBase64().toStdString()}});
        body["photos"] = list;
    }
    body["now"] = (isoDate(now.date()) + now.toString(QStringLiteral("'T'HH:mm"))).toStdString();
    if (const std::optional<QString> zone = localTimeZone())
        body["timeZone"] = zone->toStdString();
    body["viewing"] = {{"page", screenName(screen).toStdString()}, {"date", isoDate(date).toStdString()}};
    ai::post(
        ai::server(prefs) + QStringLiteral("/v1/chat"), ai::bearer(prefs), body, prefs, clock, this,
        [this](const ai::Answer &a) { cloudAnswered(a); },
        [this](const AiError &e) {
            reply({.content = e.message(), .error = true});
            finish();
        });
}

void Chat::cloudAnswered(const ai::Answer &answer)
{
    try {
        // Read as JSON whatever the status: an error answer can still carry an undo token.
        const std::optional<Json> &parsed = answer.json;
        if (!parsed) {
            reply({.content = l10n().agentUnexpectedOvrin(), .error = true});
            return finish();
        }
        const Json body = parsed->is_object() ? *parsed : Json::object();
        std::optional<QString> token;
        if (body.contains("undo") && body["undo"].is_string())
            token = jsonString(body["undo"]);
        QList<Change> cards;
        if (body.contains("cards") && body["cards"].is_array())
            for (const Json &card : body["cards"])
                if (const std::optional<Change> c = Change::fromJson(card))
                    cards.append(*c);
        if (answer.status == 200) {
            const Json r = body.value("reply", Json());
            QString text = r.is_null() ? QString() : r.is_string() ? jsonString(r) : QString::fromStdString(r.dump());
            text = trim(text);
            if (text.isEmpty() && !cards.isEmpty())
                text = l10n().agentDone();
            reply({.content = text, .changes = cards, .undo = token});
        } else {
            reply({.content = ai::httpError(answer, prefs).message(), .undo = token, .error = true});
        }
        if (token && onRemoteChange)
            onRemoteChange();
        finish();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Cloud chat failed unexpectedly:" << QString::fromUtf8(e.what());
        reply({.content = l10n().updaterSomethingWrong(), .error = true});
        finish();
    }
}

void Chat::undo(int index)
{
    if (index < 0 || index >= bubbles.size() || !bubbles[index].undoable() || undoing.contains(index))
        return;
    const ChatMessage &m = bubbles[index];
    if (!m.undo) {
        try {
            ToolEdits::restore(store, m.before);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Undo failed:" << QString::fromUtf8(e.what());
            return undoFailed(l10n().updaterSomethingWrong());
        }
        return undone(index, generation);
    }
    undoing.insert(index);
    const quint64 gen = generation;
    ai::post(
        ai::server(prefs) + QStringLiteral("/v1/chat/undo"), ai::bearer(prefs), Json{{"undo", m.undo->toStdString()}},
        prefs, clock, this,
        [this, index, gen](const ai::Answer &a) {
            if (gen == generation)
                undoing.remove(index);
            if (a.status != 200)
                return undoFailed(a.utf8 ? ai::httpError(a, prefs).message()
                                         : l10n().agentUnexpectedOvrin());
            if (onRemoteChange)
                onRemoteChange();
            undone(index, gen);
        },
        [this, index, gen](const AiError &e) {
            if (gen == generation)
                undoing.remove(index);
            undoFailed(e.message());
        });
}

void Chat::undone(int index, quint64 gen)
{
    // A new chat started while the service undid it: the bubble is gone.
    if (gen != generation)
        return;
    ChatMessage &m = bubbles[index];
    m.undone = true;
    note(QStringLiteral("(The user undid the changes of your last reply: ") + changeTexts(m.changes)
         + QStringLiteral(".)"));
    notify();
}

void Chat::undoFailed(const QString &reason)
{
    bubbles.append({.content = l10n().agentCouldntUndo(reason), .error = true});
    notify();
}

void Chat::note(const QString &text)
{
    if (running) {
        pendingNotes.append(text);
        return;
    }
    if (history.isEmpty())
        return;
    history.append(Json{{"role", "user"}, {"content", text.toStdString()}});
    history.append(Json{{"role", "assistant"}, {"content", "OK."}});
}

} // namespace ovrin
