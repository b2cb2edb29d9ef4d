#pragma once

#include "assistant/chat_format.h"

namespace ovrin {

// OpenAI-compatible chat completions, as Ollama and others serve them: a
// system turn first, function tools, tool_calls answered by one "tool" turn
// each. Thinking in <think> tags is left out of the reply; the model is read
// from the settings for every request.
class OpenAIFormat : public ChatFormat
{
public:
    explicit OpenAIFormat(const Settings &settings);

    Request request(const QString &system, const Json &turns) const override;
    ModelTurn read(const std::optional<Json> &parsed) const override;
    QList<Json> resultTurns(const QList<ToolCall> &calls, const QList<ToolResult> &results) const override;

private:
    Json photoParts(const QString &text, const QList<PhotoData> &photos) const override;
};

} // namespace ovrin
