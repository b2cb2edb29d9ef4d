#pragma once

#include "assistant/chat_format.h"

namespace ovrin {

// The Anthropic Messages API: tools with input schemas, content blocks,
// tool_use answered by tool_result blocks in one user turn, and turns that
// alternate between the user and the assistant. The model is the one chosen
// when the reply began.
class ClaudeFormat : public ChatFormat
{
public:
    ClaudeFormat(const Settings &settings, QString model);

    Request request(const QString &system, const Json &turns) const override;
    ModelTurn read(const std::optional<Json> &parsed) const override;
    QList<Json> resultTurns(const QList<ToolCall> &calls, const QList<ToolResult> &results) const override;

private:
    Json photoParts(const QString &text, const QList<PhotoData> &photos) const override;
    QString model;
};

} // namespace ovrin
