/*
 * Translates an ECMAScript-style pattern into PCRE2 text and runs it through QRegularExpression.
 * translate() rewrites the pattern once, in the constructor, which also records whether caseless
 * matching must keep non-ASCII characters from folding onto ASCII letters. Every matching call
 * first passes its text through subject(), which replaces code units the engine should not see
 * with U+FFFD, one unit for one. Because of that, match offsets found in the substituted copy can
 * cut the caller's own string directly, so the replace and split helpers return pieces of the
 * original text and never of the copy.
 */
#include "regex.h"

#include <QDebug>

namespace ovrin {

namespace {

// ECMAScript WhiteSpace and LineTerminator code points.
const QString kSpaceSet = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads a \u escape at p (pointing at 'u'); returns the PCRE form and moves p past it.
bool unicodeEscape(const QString &s, qsizetype &p, QString &out)
{
    // Braced form: everything up to the next '}' goes into \x{...}, so "u{1F600}" becomes
    // "\x{1F600}" and p lands after the brace. Without a closing brace the escape is rejected.
    if (p + 1 < s.size() && s[p + 1] == u'{') {
        const qsizetype close = s.indexOf(u'}', p + 2);
        if (close < 0)
            return false;
        out = QStringLiteral("\\x{") + s.mid(p + 2, close - p - 2) + u'}';
        p = close + 1;
        return true;
    }
    bool ok = true;
    // Otherwise exactly four hex digits must follow: "u00e9" becomes "\x{00e9}", and p moves five
    // units, past the 'u' and the digits.
    for (int k = 1; ok && k <= 4; ++k)
        ok = p + k < s.size() && isHex(s[p + k]);
    if (ok) {
        out = QStringLiteral("\\x{") + s.mid(p + 1, 4) + u'}';
        p += 5;
        return true;
    }
    // On failure p is left where it was, so the caller can fall back.
    return false;
}

// Characters the engine would fold onto ASCII letters, which ECMAScript's
// caseless matching without the unicode flag never does (K and s).
bool foldsOntoAscii(char16_t c)
{
    return c == 0x212A || c == 0x017F;
}

} // namespace

QString Regex::translate(const QString &s)
{
    QString out;
    // Most rewrites are longer than their source, so twice the length is reserved up front.
    out.reserve(s.size() * 2);
    // Several escapes must be spelled differently inside [...]. There they become bare ranges that
    // join the surrounding set; outside a class they get brackets of their own.
    bool inClass = false;
    qsizetype p = 0;
    while (p < s.size()) {
        const QChar c = s[p];
        // Escapes are handled before the class check, so an escaped ']' never ends a class. A lone
        // trailing backslash skips this branch and is copied as it is.
        if (c == u'\\' && p + 1 < s.size()) {
            const QChar n = s[p + 1];
            switch (n.unicode()) {
            case 'd':
                // Inside a class "0-9" joins the surrounding set: "[\da-f]" becomes "[0-9a-f]".
                out += inClass ? QStringLiteral("0-9") : QStringLiteral("[0-9]");
                p += 2;
                continue;
            case 'D':
                out += inClass ? QStringLiteral("\\D") : QStringLiteral("[^0-9]");
                p += 2;
                continue;
            case 's':
                out += inClass ? kSpaceSet : u'[' + kSpaceSet + u']';
                p += 2;
                continue;
            case 'S':
                out += inClass ? QStringLiteral("\\S") : QStringLiteral("[^") + kSpaceSet + u']';
                p += 2;
                continue;
            // In ECMAScript, \b inside a class is the backspace character, not a word boundary.
            case 'b':
                out += inClass ? QStringLiteral("\\x{08}") : QStringLiteral("\\b");
                p += 2;
                continue;
            case '0':
                // \0 not followed by a digit is the NUL character. Followed by a digit, it is
                // copied unchanged below.
                if (p + 2 >= s.size() || !s[p + 2].isDigit()) {
                    out += QStringLiteral("\\x{0}");
                    p += 2;
                    continue;
                }
                break;
            case 'u': {
                QString esc;
                // q starts at the 'u', where unicodeEscape expects it; p moves only when the
                // escape is accepted.
                qsizetype q = p + 1;
                if (unicodeEscape(s, q, esc)) {
                    out += esc;
                    p = q;
                    continue;
                }
                out += u'u';
                p += 2;
                continue;
            }
            // An escaped '/' is an ordinary slash.
            case '/':
                out += u'/';
                p += 2;
                continue;
            default:
                break;
            }
            // Any other escape, such as \w or \., is copied with its backslash.
            out += c;
            out += n;
            p += 2;
            continue;
        }
        // Inside a class, characters are copied as they are until an unescaped ']' closes it.
        if (inClass) {
            if (c == u']')
                inClass = false;
            out += c;
            ++p;
            continue;
        }
        if (c == u'[') {
            // "[^]" matches any character, newlines included, and "[]" matches nothing, so each is
            // given a PCRE form that behaves the same way.
            if (s.mid(p, 3) == QStringLiteral("[^]")) {
                out += QStringLiteral("[\\s\\S]");
                p += 3;
                continue;
            }
            if (s.mid(p, 2) == QStringLiteral("[]")) {
                out += QStringLiteral("(?!)");
                p += 2;
                continue;
            }
            inClass = true;
            out += c;
            ++p;
            // A leading ']' is a literal in PCRE but closes an empty class in ECMAScript;
            // both cases were handled above, so copy a '^' and go on.
            if (p < s.size() && s[p] == u'^') {
                out += u'^';
                ++p;
            }
            continue;
        }
        if (c == u'.') {
            // Every character except the four line terminators.
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
            ++p;
            continue;
        }
        if (c == u'$') {
            // \z keeps "a$" from matching "a\n". PCRE's own $ also accepts a newline at the very
            // end.
            out += QStringLiteral("\\z");
            ++p;
            continue;
        }
        out += c;
        ++p;
    }
    return out;
}

Regex::Regex(const QString &pattern, int flags)
    : translated(translate(pattern))
{
    QRegularExpression::PatternOptions o = QRegularExpression::NoPatternOption;
    if (flags & ignoreCase)
        o |= QRegularExpression::CaseInsensitiveOption;
    // The guard applies only to caseless patterns without the unicode flag; subject() acts on it.
    asciiFold = (flags & ignoreCase) && !(flags & unicode);
    re.setPattern(translated);
    re.setPatternOptions(o);
    // An invalid pattern is only logged. The object is still built, and isValid() reports the
    // failure.
    if (!re.isValid())
        qWarning().noquote() << "regex:" << re.errorString() << "in" << pattern;
    // Compiles the pattern now rather than on the first match.
    re.optimize();
}

QString Regex::subject(const QString &s) const
{
    // The engine refuses to match anything in text holding an unpaired surrogate;
    // each such code unit (and any fold-onto-ASCII character) becomes U+FFFD, one
    // unit for one, so every offset stays valid for the original text.
    const qsizetype n = s.size();
    const QChar *d = s.constData();
    // The first pass only finds the first code unit that needs a change, and a valid surrogate
    // pair is skipped as a whole. When none is found, the text is returned as it is and no new
    // string is built.
    qsizetype first = -1;
    for (qsizetype i = 0; i < n && first < 0; ++i) {
        const char16_t c = d[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode()))
                ++i;
            else
                first = i;
        } else if (QChar::isLowSurrogate(c) || (asciiFold && foldsOntoAscii(c))) {
            first = i;
        }
    }
    if (first < 0)
        return s;
    QString out = s;
    QChar *o = out.data();
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = o[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(o[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c) || (asciiFold && foldsOntoAscii(c)))
            o[i] = QChar(0xFFFD);
    }
    return out;
}

QRegularExpressionMatch Regex::match(const QString &s, qsizetype from) const
{
    return re.match(subject(s), from);
}

QRegularExpressionMatchIterator Regex::globalMatch(const QString &s) const
{
    return re.globalMatch(subject(s));
}

QString Regex::replaceAll(const QString &s, const std::function<QString(const QRegularExpressionMatch &)> &fn) const
{
    QString out;
    qsizetype last = 0;
    bool any = false;
    // Matching runs on the substituted text, but the kept pieces are cut from s at the same
    // offsets, so characters outside the matches keep their original code units.
    auto it = re.globalMatch(subject(s));
    while (it.hasNext()) {
        any = true;
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += fn(m);
        last = m.capturedEnd();
    }
    // With no match at all, the input is returned untouched.
    if (!any)
        return s;
    out += QStringView(s).mid(last);
    return out;
}

QString Regex::replaceAll(const QString &s, const QString &with) const
{
    return replaceAll(s, [&](const QRegularExpressionMatch &) { return with; });
}

QString Regex::replaceFirst(const QString &s, const QString &with) const
{
    const auto m = re.match(subject(s));
    if (!m.hasMatch())
        return s;
    // `with` is inserted literally. Pattern "b" on "abcb" with "X" gives "aXcb", since only the
    // first match is replaced.
    return s.left(m.capturedStart()) + with + s.mid(m.capturedEnd());
}

QStringList Regex::split(const QString &s) const
{
    QStringList out;
    qsizetype last = 0;
    // Returns the pieces between matches, plus the tail. "a,b," split on "," gives "a", "b" and an
    // empty string; text with no match gives one element, the whole text.
    auto it = re.globalMatch(subject(s));
    while (it.hasNext()) {
        const auto m = it.next();
        out << s.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
    }
    out << s.mid(last);
    return out;
}

} // namespace ovrin
