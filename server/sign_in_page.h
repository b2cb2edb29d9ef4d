#pragma once

#include <QString>

namespace ovrin {
class AppLocalizations;
}

namespace ovrin::server {

// The server's own sign-in page: plain HTML and CSS, no script, in the
// browser's language. Everything it shows that came with the request is
// escaped for HTML.
class SignInPage
{
public:
    // What the form carries back to the server untouched.
    struct Callback
    {
        QString port;
        QString name;  // the device's name
        QString state;
    };
    struct Shown
    {
        QString email;         // kept in the sign-in form after a failure
        QString message;       // above the sign-in form
        QString createMessage; // above the form that makes an account
        bool registration = false;
    };
    struct Limits
    {
        int perAccount = 0;
        int perAddress = 0;
        int pauseMinutes = 0;
        int minPasswordChars = 0;
    };

    static QString form(const AppLocalizations &t, const Callback &callback, const Shown &shown, const Limits &limits);
    // The page for a link that lacks a good port or state.
    static QString badLink(const AppLocalizations &t);
};

} // namespace ovrin::server
