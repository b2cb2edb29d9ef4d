#pragma once

#include "shell/shell_slots.h"

namespace ovrin {

class Outline;
class TextLabel;

// The selected day's outline under its date, shown where the week page goes
// until that page holds it in its day card.
class OutlinePage : public Page
{
public:
    explicit OutlinePage(ShellContext &context, QWidget *parent = nullptr);
    void rebuild() override;
    Outline *outline() const { return editor; }

protected:
    void changeEvent(QEvent *e) override;

private:
    void retext();
    ShellContext &context;
    TextLabel *heading;
    Outline *editor;
};

} // namespace ovrin
