#pragma once

#include <QObject>
#include <functional>

namespace ovrin {

// Runs a build once the event that asked for it is done, once however often
// it was asked before then: a click that changes what a widget shows must not
// delete the widget the click is still being delivered to.
class LaterBuild
{
public:
    LaterBuild(QObject *owner, std::function<void()> build);
    void ask();

private:
    QObject *owner;
    std::function<void()> build;
    bool pending = false;
};

} // namespace ovrin
