#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>

namespace ovrin {

// A regular expression written with ECMAScript meaning, run on
// QRegularExpression: \d is ASCII, \s is the ECMAScript white-space set,
// `.` stops at every line terminator, `$` is only the end of the text,
// \uXXXX and \u{X} name code points. Construct once and keep it (static
// locals), since translating and compiling costs far more than matching.
class Regex
{
public:
    enum Flag { none = 0, ignoreCase = 1, unicode = 2 };

    explicit Regex(const QString &pattern, int flags = none);

    bool isValid() const { return re.isValid(); }
    QString errorString() const { return re.errorString(); }
    const QRegularExpression &qt() const { return re; }
    const QString &pcrePattern() const { return translated; }

    // Leftmost match at or after `from`; text before `from` is still seen by lookbehind.
    QRegularExpressionMatch match(const QString &s, qsizetype from = 0) const;
    bool test(const QString &s) const { return match(s).hasMatch(); }
    QRegularExpressionMatchIterator globalMatch(const QString &s) const;

    QString replaceAll(const QString &s, const std::function<QString(const QRegularExpressionMatch &)> &fn) const;
    // Replaces every match by `with` taken literally ($ has no meaning).
    // Text outside the matches is kept exactly as given.
    QString replaceAll(const QString &s, const QString &with) const;
    QString replaceFirst(const QString &s, const QString &with) const;
    QStringList split(const QString &s) const;

    // The PCRE2 text of an ECMAScript pattern; exposed for tests.
    static QString translate(const QString &pattern);

private:
    // The text the engine sees: same length and offsets as `s`.
    QString subject(const QString &s) const;
    bool asciiFold = false;
    QString translated;
    QRegularExpression re;
};

} // namespace ovrin
