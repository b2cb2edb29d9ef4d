#pragma once

// Message boxes that record what they were asked and answer at once, put in
// place for as long as the object lives.
#include "platform/ui/message_boxes.h"

#include <QStringList>
#include <functional>
#include <utility>

namespace ovrin::test {

class FakeMessageBoxes : public MessageBoxes
{
public:
    struct Shown
    {
        QString title;
        QString text;
        QStringList answers; // stay, then proceed; empty for an error
    };
    QList<Shown> shown;
    bool proceed = false; // the answer to every question
    // Runs once, while the next question is open and before it is answered.
    std::function<void()> whileOpen;

    FakeMessageBoxes() { setMessageBoxes(this); }
    ~FakeMessageBoxes() override { setMessageBoxes(nullptr); }

    void error(QWidget *, const QString &title, const QString &text) override { shown.append({title, text, {}}); }
    bool ask(QWidget *, const QString &title, const QString &text, const QString &stay,
             const QString &go) override
    {
        shown.append({title, text, {stay, go}});
        if (auto meanwhile = std::exchange(whileOpen, nullptr))
            meanwhile();
        return proceed;
    }
};

} // namespace ovrin::test
