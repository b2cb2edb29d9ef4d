/*
 * Shared lists of email addresses for tests, each paired with a label saying what it shows.
 * kPlainEmails holds addresses in one script or in mixed scripts that read as what they are.
 * kLookAlikeEmails holds addresses built with invisible, directional, confusable or control
 * characters.
 */
#pragma once

#include <QList>
#include <QString>

namespace ovrin::test {

struct EmailCase
{
    // A short label naming what the address shows.
    const char *what;
    QString address;
};

// Addresses that read as what they are, in any script.
inline const QList<EmailCase> kPlainEmails = {
    {"ASCII with a tag", QStringLiteral("you+ovrin@example.com")},
    {"accented Latin", QStringLiteral(u"josé@example.com")},
    {"Cyrillic throughout", QStringLiteral(u"имя@пример.рф")},
    {"Chinese throughout", QStringLiteral(u"张三@例子.中国")},
    {"Latin beside Japanese", QStringLiteral(u"taro.山田@example.jp")},
};

// Addresses made to read as you@example.com, or to hide what they hold.
inline const QList<EmailCase> kLookAlikeEmails = {
    {"a zero-width space", QStringLiteral(u"you@example.com\u200B")},
    {"a right-to-left override", QStringLiteral(u"you@example.com\u202E")},
    {"a Roman numeral fifty for an l", QStringLiteral(u"you@examp\u217Ce.com")},
    {"a Cyrillic a among Latin letters", QStringLiteral(u"you@ex\u0430mple.com")},
    {"a Cyrillic o in the local part", QStringLiteral(u"y\u043Eu@example.com")},
    {"a fullwidth e", QStringLiteral(u"you@\uFF45xample.com")},
    {"a soft hyphen", QStringLiteral(u"yo\u00ADu@example.com")},
    {"Arabic-Indic beside ASCII digits", QStringLiteral(u"you1\u0661@example.com")},
    {"a control character", QStringLiteral(u"you\u0007@example.com")},
};

} // namespace ovrin::test
