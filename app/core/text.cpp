/*
 * String and number helpers. They trim text, treating U+FEFF as space too, and measure how long a
 * start or an end two strings share. They also round a double to a 64-bit integer, and write a
 * double in its shortest form, switching to exponent notation for magnitudes of 1e21 and up or
 * below 1e-6.
 */
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ovrin {

bool isTrimSpace(QChar c)
{
    // QChar::isSpace does not count U+FEFF, so it is added here.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimSpace(s[b]))
        ++b;
    while (e > b && isTrimSpace(s[e - 1]))
        --e;
    // When nothing needs trimming, the input itself is returned.
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

namespace {
// Compared a block at a time by memcmp, then character by character.
constexpr qsizetype compareBlock = 256;
} // namespace

qsizetype commonStart(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    // Whole blocks of 256 units are compared with memcmp first. For "abcx" and "abcy" no full
    // block fits, and the loop below counts 3.
    while (i + compareBlock <= n && std::memcmp(a.data() + i, b.data() + i, compareBlock * sizeof(QChar)) == 0)
        i += compareBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonEnd(QStringView a, QStringView b, qsizetype most)
{
    // `most` caps the result however much of the two ends matches.
    const qsizetype n = std::min({a.size(), b.size(), most});
    const QChar *ea = a.data() + a.size(), *eb = b.data() + b.size();
    qsizetype i = 0;
    while (i + compareBlock <= n &&
           std::memcmp(ea - i - compareBlock, eb - i - compareBlock, compareBlock * sizeof(QChar)) == 0)
        i += compareBlock;
    while (i < n && ea[-i - 1] == eb[-i - 1])
        ++i;
    return i;
}

QString lower(const QString &s)
{
    return s.toLower();
}

std::optional<qint64> roundHalfAway(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double r = std::round(v);
    // 2^63 is exactly representable; anything at or beyond it overflows.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(r);
}

QString shortestNumber(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    const double a = std::fabs(v);
    std::to_chars_result r;
    // to_chars without a precision writes the shortest text that reads back to the same value.
    if (a >= 1e21 || a < 1e-6)
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    else
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString out = QString::fromLatin1(buf, r.ptr - buf);
    // to_chars writes "1e+21"/"1e-07"; drop the exponent's leading zero.
    const qsizetype e = out.indexOf(u'e');
    if (e >= 0) {
        qsizetype d = e + 2;
        // Removes zeros after the exponent's sign but always keeps its last digit, so "1e-07"
        // becomes "1e-7".
        while (d < out.size() - 1 && out[d] == u'0')
            out.remove(d, 1);
    }
    return out;
}

} // namespace ovrin
