#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace ovrin {

class FieldBox;

// What the person sees while the browser sign-in waits: the page's address to
// copy (selectable), a key that opens it again, a cancel, and, when no browser
// could be opened, the reason. Once the browser has signed in, the account it
// reached is asked about instead, with a yes and a cancel. Shared by the
// settings page and the first run.
class SignInWait : public QWidget
{
public:
    SignInWait(const QUrl &page, bool browserFailed, std::function<void()> reopen, std::function<void()> cancel,
               QWidget *parent = nullptr);
    SignInWait(const QString &question, std::function<void()> confirm, std::function<void()> cancel,
               QWidget *parent = nullptr);
    // The page's address; none while the account is asked about.
    FieldBox *address() const { return box; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

private:
    // The row of the first key and Cancel, the last thing in `column`.
    void addKeys(QVBoxLayout &column, const QString &first, const QString &firstName,
                 std::function<void()> firstPressed, std::function<void()> cancel);

    FieldBox *box = nullptr;
};

} // namespace ovrin
