/*
 * Builds the browser pages for signing in as single self-contained HTML documents. page() wraps
 * the caller's title and body in a fixed document that carries the style sheet and the SVG mark
 * inline, so the page fetches nothing else. tag() turns a catalog locale name into the page's lang
 * value. htmlEscape() prepares outside text before it goes into title or main.
 */
#include "journal/look/sign_in_look.h"

namespace ovrin {

namespace {

// The app's palette: paper, ink, muted, line, violet, deep violet, red.
const char kSignInStyle[] =
    "*{box-sizing:border-box}"
    "html{background:#f4f1ff}"
    "body{margin:0;color:#1e1b2e;font:16px/1.5 'Bricolage Grotesque',system-ui,-apple-system,'Segoe UI',sans-serif}"
    "main{max-width:25rem;margin:10vh auto 2rem;padding:2rem 1.75rem;background:#fff;border:1px solid #d6d0ec;"
    "border-radius:1.25rem;box-shadow:0 .5rem 2rem rgba(75,47,214,.08)}"
    ".mark{display:block;width:3.5rem;height:3.5rem;margin:0 0 1.25rem}"
    "h1{font-size:1.5rem;font-weight:700;letter-spacing:-.01em;margin:0 0 .35rem}"
    "p{margin:.5rem 0;color:#5b5670}"
    "label{display:block;margin:1.1rem 0 .3rem;font-weight:600;font-size:.95rem}"
    "input{width:100%;padding:.7rem .8rem;font:inherit;color:inherit;border:1px solid #d6d0ec;border-radius:.7rem;"
    "background:#faf8ff}"
    "input:focus{outline:2px solid #6d4aff;outline-offset:1px;border-color:#6d4aff}"
    "button{width:100%;margin-top:1.5rem;padding:.75rem 1rem;font:inherit;font-weight:600;border:0;border-radius:.7rem;"
    "background:#6d4aff;color:#fff;cursor:pointer}"
    "button:hover{background:#4b2fd6}"
    ".error{color:#c2412d;background:#fff4f1;border:1px solid #f0c6bd;padding:.6rem .8rem;border-radius:.7rem}"
    ".note{font-size:.9rem;color:#8e88a8}"
    ".switch{margin-top:1.25rem;text-align:center;font-size:.95rem}"
    "a{color:#4b2fd6;font-weight:600}";

// Ovrin's mark, drawn as the program's icon is.
const char kSignInMark[] =
    "<svg class=\"mark\" viewBox=\"0 0 100 100\" role=\"img\" aria-label=\"Ovrin\">"
    "<rect x=\"4\" y=\"4\" width=\"92\" height=\"92\" rx=\"22\" fill=\"#e3dbff\" stroke=\"#1e1b2e\" stroke-width=\"4\"/>"
    "<g transform=\"matrix(.82 0 0 .82 9 7.36)\" stroke=\"#1e1b2e\" stroke-linecap=\"round\">"
    "<ellipse cx=\"50\" cy=\"52\" rx=\"42\" ry=\"40\" fill=\"#6d4aff\" stroke-width=\"6\"/>"
    "<ellipse cx=\"33\" cy=\"46\" rx=\"12\" ry=\"14\" fill=\"#fff\" stroke-width=\"5\"/>"
    "<ellipse cx=\"67\" cy=\"46\" rx=\"12\" ry=\"14\" fill=\"#fff\" stroke-width=\"5\"/>"
    "<ellipse cx=\"33\" cy=\"49\" rx=\"6.5\" ry=\"7.5\" fill=\"#1e1b2e\" stroke=\"none\"/>"
    "<ellipse cx=\"67\" cy=\"49\" rx=\"6.5\" ry=\"7.5\" fill=\"#1e1b2e\" stroke=\"none\"/>"
    "<path d=\"M40 70C46.7 75.3 53.3 75.3 60 70\" fill=\"none\" stroke-width=\"5.5\"/></g></svg>";

} // namespace

QString SignInLook::page(const QString &lang, const QString &title, const QString &main)
{
    // The multi-argument arg() fills %1 to %5 in one pass, so a "%2" that appears inside title or
    // main stays as written and is not replaced again. The mark comes before main, so it heads
    // every page.
    return QStringLiteral("<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                          "<title>%2</title><style>%3</style></head><body><main>%4%5</main></body></html>")
        .arg(lang, title, QString::fromLatin1(kSignInStyle), QString::fromLatin1(kSignInMark), main);
}

QString SignInLook::tag(const QString &localeName)
{
    // Only underscores change and letters keep their case, so "pt_BR" becomes "pt-BR".
    QString out = localeName;
    return out.replace(u'_', u'-');
}

QString htmlEscape(const QString &text)
{
    QString out;
    // The escaped text is never shorter than the input, so the input's size is a lower bound for
    // the reserve.
    out.reserve(text.size());
    // This loop works on UTF-16 units. A surrogate half matches no case and is copied through, so
    // characters outside the BMP come out whole.
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Each replaced character makes the text longer: "a<b/" becomes "a&lt;b&#47;".
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        case '/': out += QStringLiteral("&#47;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace ovrin
