#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

namespace ovrin {

struct ToolDefinition
{
    QString description;
    QString name;
    Json schema;        // the JSON Schema of the arguments, keys in the order the providers are sent
    bool write = false; // can change the journal; not sent to the model
};

// The twelve tools, in the order every request lists them.
const QList<ToolDefinition> &toolDefinitions();

} // namespace ovrin
