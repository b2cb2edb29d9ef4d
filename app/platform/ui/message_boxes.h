#pragma once

// The system's modal message boxes, for what must be said outside the app's
// own screens: a start-up that cannot go on (before the first frame there is
// no screen to say it on) and a question that has to be answered before the
// process may end. Tests put a fake in place, so no test ever blocks on one.

#include <QString>

class QWidget;

namespace ovrin {

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // A failure the user can only acknowledge; returns once it is.
    virtual void error(QWidget *parent, const QString &title, const QString &text) = 0;
    // A question with two answers: true for `proceed`. `stay` is the default
    // answer, and what Escape or closing the box gives.
    virtual bool ask(QWidget *parent, const QString &title, const QString &text, const QString &stay,
                     const QString &proceed) = 0;
};

// The Qt message boxes unless replaced.
MessageBoxes &messageBoxes();
// Replaces them; nullptr puts the Qt ones back. The caller keeps ownership.
void setMessageBoxes(MessageBoxes *boxes);

} // namespace ovrin
