#pragma once

#include <QString>

namespace ovrin {

// The look the browser pages of signing in share, the server's and the app's
// own: Ovrin's paper, ink and violet, its face and its mark. No script, no
// outside file: everything a page needs is in it.
class SignInLook
{
public:
    // A whole page: `lang` a BCP 47 tag, `title` and `main` HTML already
    // escaped where they hold anything that came from outside.
    static QString page(const QString &lang, const QString &title, const QString &main);
    // A catalog's locale name ("zh_Hant") as the tag a page declares ("zh-Hant").
    static QString tag(const QString &localeName);
};

// Escapes &, <, >, ", ' and / for HTML text.
QString htmlEscape(const QString &text);

} // namespace ovrin
