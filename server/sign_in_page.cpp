#include "sign_in_page.h"

#include "journal/sync.h"
#include "l10n/l10n.h"

namespace ovrin::server {

namespace {

const char kStyle[] = "body{font-family:system-ui,sans-serif;background:#f7f5f2;color:#1f1d1a;margin:0}"
                      "main{max-width:26rem;margin:3rem auto;padding:0 1.25rem}"
                      "h1{font-size:1.5rem;margin:0 0 .5rem}h2{font-size:1.1rem;margin:2rem 0 .25rem}"
                      "label{display:block;margin:1rem 0 .25rem;font-weight:600}"
                      "input{box-sizing:border-box;width:100%;padding:.6rem;font:inherit;border:1px solid #b9b3aa;"
                      "border-radius:.4rem;background:#fff}"
                      "button{margin-top:1.25rem;padding:.6rem 1.2rem;font:inherit;font-weight:600;border:0;"
                      "border-radius:.4rem;background:#2f5d50;color:#fff;cursor:pointer}"
                      ".error{background:#fbe9e7;border:1px solid #e0a39a;padding:.6rem;border-radius:.4rem}"
                      ".note{color:#5b564f;font-size:.9rem;margin-top:1.5rem}";

QString head(const AppLocalizations &t)
{
    return QStringLiteral("<!doctype html><html lang=\"%1\"><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                          "<title>Ovrin</title><style>%2</style><body><main><h1>%3</h1>")
        .arg(t.localeName().replace(u'_', u'-'), QString::fromLatin1(kStyle), htmlEscape(t.serverSignInTitle()));
}

QString error(const QString &message)
{
    return message.isEmpty() ? QString()
                             : QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>").arg(htmlEscape(message));
}

// One form: the callback's fields hidden, then e-mail and password. No
// action: it goes back to this page's own address, also behind a proxy's path.
QString fields(const AppLocalizations &t, const SignInPage::Callback &c, const QString &prefix, const QString &email,
               const QString &passwordAttributes, const QString &button, bool create)
{
    QString html = QStringLiteral("<form method=\"post\">"
                                  "<input type=\"hidden\" name=\"port\" value=\"%1\">"
                                  "<input type=\"hidden\" name=\"name\" value=\"%2\">"
                                  "<input type=\"hidden\" name=\"state\" value=\"%3\">")
                       .arg(htmlEscape(c.port), htmlEscape(c.name), htmlEscape(c.state));
    if (create)
        html += QStringLiteral("<input type=\"hidden\" name=\"create\" value=\"1\">");
    html += QStringLiteral("<label for=\"%1email\">%2</label>"
                           "<input id=\"%1email\" type=\"email\" name=\"email\" value=\"%3\" autocomplete=\"username\" required>"
                           "<label for=\"%1password\">%4</label>"
                           "<input id=\"%1password\" type=\"password\" name=\"password\" %5 required>"
                           "<button type=\"submit\">%6</button></form>")
                .arg(prefix, htmlEscape(t.serverEmail()), htmlEscape(email), htmlEscape(t.serverPassword()),
                     passwordAttributes, htmlEscape(button));
    return html;
}

} // namespace

QString SignInPage::form(const AppLocalizations &t, const Callback &callback, const Shown &shown, const Limits &limits)
{
    QString html = head(t) + QStringLiteral("<p>%1</p>").arg(htmlEscape(t.serverSignInFor(callback.name)));
    html += error(shown.message);
    html += fields(t, callback, QString(), shown.email, QStringLiteral("autocomplete=\"current-password\""),
                   t.serverSignInButton(), false);
    html += QStringLiteral("<p class=\"note\">%1</p>")
                .arg(htmlEscape(t.serverSignInLimits(limits.perAccount, limits.perAddress, limits.pauseMinutes)));
    if (shown.registration) {
        html += QStringLiteral("<h2>%1</h2><p>%2</p>").arg(htmlEscape(t.serverCreateTitle()), htmlEscape(t.serverCreateLead()));
        html += error(shown.createMessage);
        html += fields(t, callback, QStringLiteral("new-"), QString(),
                       QStringLiteral("minlength=\"%1\" autocomplete=\"new-password\"").arg(limits.minPasswordChars),
                       t.serverCreateButton(), true);
    }
    return html + QStringLiteral("</main></body></html>");
}

QString SignInPage::badLink(const AppLocalizations &t)
{
    return head(t) + error(t.serverSignInBadLink()) + QStringLiteral("</main></body></html>");
}

} // namespace ovrin::server
