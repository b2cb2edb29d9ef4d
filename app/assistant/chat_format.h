#pragma once

#include "assistant/ai.h"
#include "assistant/journal_tools.h"
#include "core/json.h"
#include "core/photo_data.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovrin {

class Settings;

// One tool call the model asked for.
struct ToolCall
{
    QString name;
    Json args; // as the model sent them
    Json id;
};

// One answer of the model, read.
struct ModelTurn
{
    std::optional<QString> failure; // when set, the reply ends with this error and nothing else counts
    QStringList texts;              // text for the reply
    std::optional<Json> turn;       // the assistant's turn, to keep in the history
    QList<ToolCall> calls;          // to run before the next request; none ends the reply
};

// A provider's own format for the loop that runs the tools on the device:
// the request, the answer, and how photos and tool results travel. The
// chat's provider history holds turns in this format.
class ChatFormat
{
public:
    struct Request
    {
        QString url;
        ai::Headers headers;
        Json body;
    };

    virtual ~ChatFormat();

    // The next request over the history's turns.
    virtual Request request(const QString &system, const Json &turns) const = 0;
    // Reads an answer with status 200; `parsed` is its JSON, if any.
    virtual ModelTurn read(const std::optional<Json> &parsed) const = 0;
    // The turns that carry the results of the calls back, in order.
    virtual QList<Json> resultTurns(const QList<ToolCall> &calls, const QList<ToolResult> &results) const = 0;

    // The user's turn: the text alone, or with the photos as content parts.
    Json userTurn(const QString &text, const QList<PhotoData> &photos) const;
    // Whether a bubble without text still makes a turn when the history is rebuilt.
    bool keepsEmptyTurns() const { return keepEmpty; }

protected:
    ChatFormat(const Settings &settings, bool keepEmptyTurns);

    // The content parts of a turn with photos: the text and the images.
    virtual Json photoParts(const QString &text, const QList<PhotoData> &photos) const = 0;
    // A tool's name as it came: text as it is, anything else as JSON.
    static QString asText(const Json &value);

    const Settings &settings;

private:
    bool keepEmpty;
};

} // namespace ovrin
