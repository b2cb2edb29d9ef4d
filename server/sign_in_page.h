#pragma once

#include <QString>

namespace ovrin {
class AppLocalizations;
}

namespace ovrin::server {

// The server's own pages for a person's browser: signing in, and what this
// server is. Plain HTML and CSS, no script, in the app's language. Everything
// shown that came with the request is escaped for HTML.
class SignInPage
{
public:
    // What the form carries back to the server untouched.
    struct Callback
    {
        QString port;
        QString name;      // the device's name
        QString state;
        QString challenge; // the app's PKCE code challenge (S256)
        QString lang;      // the app's language, as it sent it
        QString formToken; // ties the form to the page that served it
    };
    struct Shown
    {
        QString email;     // kept in the form after a failure
        QString message;   // above the form
        bool create = false;       // the form makes an account
        bool registration = false; // the server lets anyone make one
        bool limits = false;       // say when signing in pauses: after a failed try
    };
    struct Limits
    {
        int perAccount = 0;
        int perAddress = 0;
        int pauseMinutes = 0;
        int minPasswordChars = 0;
    };

    static QString form(const AppLocalizations &t, const Callback &callback, const Shown &shown, const Limits &limits);
    // The page for a link that lacks a good port, state or challenge.
    static QString badLink(const AppLocalizations &t);
    // The page for a form that did not come from this server's page.
    static QString refused(const AppLocalizations &t);
    // The page for a form the server would not take, saying why.
    static QString problem(const AppLocalizations &t, const QString &message);
    // The server's own address opened in a browser.
    static QString home(const AppLocalizations &t);
};

} // namespace ovrin::server
