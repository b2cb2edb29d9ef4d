/*
 * Builds the browser pages as HTML strings. Each public method puts together a main section from
 * localized text and request values, escaping every one of them, and pageOf wraps it in
 * SignInLook's page for the locale's tag. The form hands each Callback field back as a hidden
 * input, so the post carries them unchanged. switchLink builds the link to the other form, either
 * sign-in or create, with the same fields in its query.
 */
#include "sign_in_page.h"

#include "journal/look/sign_in_look.h"
#include "l10n/l10n.h"

#include <QUrl>

namespace ovrin::server {

namespace {

QString pageOf(const AppLocalizations &t, const QString &title, const QString &main)
{
    // Only the title is escaped here; main goes in as given, so every caller escapes what it puts
    // in main.
    return SignInLook::page(SignInLook::tag(t.localeName()), htmlEscape(title), main);
}

QString errorLine(const QString &message)
{
    // An empty message yields an empty string, so a page with no error shows no alert paragraph at
    // all.
    return message.isEmpty() ? QString()
                             : QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>").arg(htmlEscape(message));
}

QString hidden(const char *name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(QLatin1String(name), htmlEscape(value));
}

// The page's own address with the other form: relative, so it holds behind a proxy's path too.
QString switchLink(const SignInPage::Callback &c, bool create)
{
    const auto part = [](const char *key, const QString &value) {
        // Values are percent-encoded for the query: a state of "a b&c" becomes state=a%20b%26c.
        // form then HTML-escapes the whole link where it sets it as the href.
        return QLatin1String(key) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // The form token is left out of the link; only the callback fields and the fixed S256 method
    // go in.
    QStringList query{part("port", c.port), part("name", c.name), part("state", c.state),
                      part("code_challenge", c.challenge), QStringLiteral("code_challenge_method=S256")};
    if (!c.lang.isEmpty())
        query << part("lang", c.lang);
    if (create)
        query << QStringLiteral("create=1");
    return u'?' + query.join(u'&');
}

} // namespace

QString SignInPage::form(const AppLocalizations &t, const Callback &c, const Shown &shown, const Limits &limits)
{
    // The create form is shown only when the server allows registration; a create request to a
    // server without it gets the sign-in form.
    const bool create = shown.create && shown.registration;
    QString main = QStringLiteral("<h1>%1</h1><p>%2</p>")
                       .arg(htmlEscape(create ? t.serverCreateTitle() : t.serverSignInTitle()),
                            htmlEscape(create ? t.serverCreateLead() : t.serverSignInFor(c.name)));
    main += errorLine(shown.message);
    // The pause note belongs to signing in only; the create form never shows it.
    if (shown.limits && !create)
        main += QStringLiteral("<p class=\"note\">%1</p>")
                    .arg(htmlEscape(t.serverSignInLimits(limits.perAccount, limits.perAddress, limits.pauseMinutes)));
    // No action: the form goes back to this page's own address, also behind a proxy's path.
    main += QStringLiteral("<form method=\"post\">") + hidden("port", c.port) + hidden("name", c.name)
            + hidden("state", c.state) + hidden("code_challenge", c.challenge)
            + hidden("code_challenge_method", QStringLiteral("S256")) + hidden("lang", c.lang)
            + hidden("form", c.formToken);
    if (create)
        main += hidden("create", QStringLiteral("1"));
    // Only the create form sets a minimum length, taken from limits.minPasswordChars.
    const QString password = create ? QStringLiteral("minlength=\"%1\" autocomplete=\"new-password\"").arg(limits.minPasswordChars)
                                    : QStringLiteral("autocomplete=\"current-password\"");
    // A form shown again keeps the e-mail typed: the caret waits in the password.
    const bool typed = !shown.email.isEmpty();
    // %6 and %7 put autofocus on exactly one input: the e-mail field when it is empty, otherwise
    // the password field.
    main += QStringLiteral("<label for=\"email\">%1</label>"
                           "<input id=\"email\" type=\"email\" name=\"email\" value=\"%2\" autocomplete=\"username\" required%6>"
                           "<label for=\"password\">%3</label>"
                           "<input id=\"password\" type=\"password\" name=\"password\" %4 required%7>"
                           "<button type=\"submit\">%5</button></form>")
                .arg(htmlEscape(t.serverEmail()), htmlEscape(shown.email), htmlEscape(t.serverPassword()), password,
                     htmlEscape(create ? t.serverCreateButton() : t.serverSignInButton()),
                     typed ? QString() : QStringLiteral(" autofocus"), typed ? QStringLiteral(" autofocus") : QString());
    // Without registration there is no other form to switch to, so no link is shown. !create
    // points the link at the opposite form.
    if (shown.registration)
        main += QStringLiteral("<p class=\"switch\"><a href=\"%1\">%2</a></p>")
                    .arg(htmlEscape(switchLink(c, !create)),
                         htmlEscape(create ? t.serverSignInInstead() : t.serverCreateInstead()));
    return pageOf(t, create ? t.serverCreateTitle() : t.serverSignInTitle(), main);
}

QString SignInPage::badLink(const AppLocalizations &t)
{
    return pageOf(t, t.serverSignInTitle(),
                  QStringLiteral("<h1>%1</h1>").arg(htmlEscape(t.serverSignInTitle())) + errorLine(t.serverSignInBadLink()));
}

QString SignInPage::refused(const AppLocalizations &t)
{
    return pageOf(t, t.serverSignInTitle(),
                  QStringLiteral("<h1>%1</h1>").arg(htmlEscape(t.serverSignInTitle())) + errorLine(t.serverFormRefused()));
}

QString SignInPage::problem(const AppLocalizations &t, const QString &message)
{
    return pageOf(t, t.serverSignInTitle(),
                  QStringLiteral("<h1>%1</h1>").arg(htmlEscape(t.serverSignInTitle())) + errorLine(message));
}

QString SignInPage::home(const AppLocalizations &t)
{
    return pageOf(t, t.serverHomeTitle(),
                  QStringLiteral("<h1>%1</h1><p>%2</p>").arg(htmlEscape(t.serverHomeTitle()), htmlEscape(t.serverHomeHow())));
}

} // namespace ovrin::server
