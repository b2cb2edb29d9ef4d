#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

namespace ovrin {

class FieldBox;

// What the person sees while the browser sign-in waits: the page's address to
// copy (selectable), a key that opens it again, a cancel, and, when no browser
// could be opened, the reason. Shared by the settings page and the first run.
class SignInWait : public QWidget
{
public:
    SignInWait(const QUrl &page, bool browserFailed, std::function<void()> reopen, std::function<void()> cancel,
               QWidget *parent = nullptr);
    FieldBox *address() const { return box; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

private:
    FieldBox *box;
};

} // namespace ovrin
