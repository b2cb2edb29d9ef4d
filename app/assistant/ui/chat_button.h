#pragma once

#include "kit/controls/press.h"

#include <QString>
#include <functional>

namespace ovrin {

class Settings;
class TextLabel;

// The sidebar's pill that opens the chat: the mascot and the label, which
// shrinks rather than wraps when the sidebar is narrow.
class ChatButton : public Press
{
public:
    ChatButton(Settings &settings, std::function<void()> onTap, const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const;
    // Where the label comes from after a language change; without it the
    // label stays as given.
    void setLabelSource(std::function<QString()> source);
    TextLabel *labelWidget() const;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *e) override;

private:
    class Row;
    Row *row;
    std::function<QString()> source;
};

} // namespace ovrin
