#pragma once

#include "planner/outline/outline_ports.h"

namespace ovrin {

// The outline's clipboard: the system clipboard's plain text, answered at once.
class OutlineClipboard : public Clipboard
{
public:
    void read(std::function<void(std::optional<QString>)> done) override;
    void write(const QString &text) override;
};

} // namespace ovrin
