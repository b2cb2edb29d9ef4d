#pragma once

#include "assistant/change.h"
#include "assistant/tool_edits.h"
#include "core/photo_data.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace ovrin {

// One bubble of the conversation.
struct ChatMessage
{
    bool user = false;
    QString content;
    QList<PhotoData> photos;
    QList<Change> changes;
    DaysBefore before;          // each day as it was before the reply first changed it; local replies only
    std::optional<QString> undo; // the service's token for a cloud reply's changes
    bool error = false;         // never sent back to a provider
    bool undone = false;
    std::optional<std::chrono::milliseconds> took;

    bool undoable() const { return !undone && (!before.isEmpty() || undo.has_value()); }
};

} // namespace ovrin
