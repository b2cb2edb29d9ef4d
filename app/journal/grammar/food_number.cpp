#include "journal/grammar/food_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ovrin::food {

namespace {

// The whole view must be the number; anything but ASCII fails.
template <typename T>
std::optional<T> fromChars(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::string buf(size_t(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f)
            return std::nullopt;
        buf[size_t(i)] = char(c);
    }
    T value{};
    const char *end = buf.data() + buf.size();
    const auto r = std::from_chars(buf.data(), end, value);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> decimalValue(QStringView digits)
{
    const auto v = fromChars<double>(digits);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

double digitsValue(QStringView digits)
{
    std::string buf(size_t(digits.size()), '\0');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        if (c > 0x7f)
            return std::nan("");
        buf[size_t(i)] = char(c);
    }
    double value = 0;
    const char *end = buf.data() + buf.size();
    const auto r = std::from_chars(buf.data(), end, value);
    if (r.ptr != end)
        return std::nan("");
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range is overflow when the whole part is not zero, else underflow.
        for (char ch : buf) {
            if (ch == '.')
                break;
            if (ch >= '1' && ch <= '9')
                return std::numeric_limits<double>::infinity();
        }
        return 0;
    }
    if (r.ec != std::errc())
        return std::nan("");
    return value;
}

std::optional<int> intValue(QStringView digits)
{
    return fromChars<int>(digits);
}

QString gramsText(double v)
{
    if (v >= 10 || (std::isfinite(v) && v == std::floor(v))) {
        const double r = std::round(v); // halves away from zero
        if (std::fabs(r) < 9.0e15)
            return QString::number(static_cast<qint64>(r));
        std::string big(400, '\0');
        const auto w = std::to_chars(big.data(), big.data() + big.size(), r, std::chars_format::fixed, 0);
        return QString::fromLatin1(big.data(), w.ptr - big.data());
    }
    if (std::isfinite(v)) {
        // A tie in the second decimal is exact only at odd quarters; there
        // round away from zero, where fixed formatting would round to even.
        const double quarters = std::fabs(v) * 4;
        if (quarters == std::floor(quarters) && std::fmod(quarters, 2) == 1) {
            const auto q = static_cast<qint64>(quarters);
            const qint64 tenths = (5 * q + 1) / 2;
            return QLatin1String(v < 0 ? "-" : "") + QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
        }
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    // A value that rounds to a whole number ("2.98" -> "3.0", "9.96" -> "10.0")
    // reads back whole and would then be written bare: write it bare now, so
    // that a second save writes the same text.
    if (r.ptr - buf >= 2 && r.ptr[-2] == '.' && r.ptr[-1] == '0')
        return gramsText(std::round(v));
    return QString::fromLatin1(buf, r.ptr - buf);
}

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
           u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString wellFormed(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    QString out;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (out.isNull())
            out = text;
        out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out.isNull() ? text : out;
}

} // namespace ovrin::food
