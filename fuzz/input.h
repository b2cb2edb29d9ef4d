#pragma once

// What every driver shares: the fuzzer's bytes as text, a failed check that
// shows the input before it stops the run, and the round trip of a reader and
// its writer.

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fuzz {

// Inputs longer than this only slow the search down.
constexpr size_t kMaxInput = 4096;

// An odd first byte makes the rest UTF-16 code units, so that unpaired
// surrogates and every code point reach the readers; otherwise UTF-8.
inline QString text(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    if (data[0] & 1)
        return QString(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2));
    return QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
}

inline QString shown(QString s)
{
    return s.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
}

inline void check(bool ok, const char *what, const QString &input, const QString &detail = {})
{
    if (ok)
        return;
    std::fprintf(stderr, "\nFAILED: %s\ninput: \"%s\"\n%s\n", what, qPrintable(shown(input)), qPrintable(shown(detail)));
    std::abort();
}

// Hands an input that is not too long to `body` as text.
template <class Body>
int run(const uint8_t *data, size_t size, Body body)
{
    if (size > kMaxInput)
        return 0;
    body(text(data, size));
    return 0;
}

// What a writer writes reads back as what was read, and writing that again
// gives the same text. Returns the first reading and what was written of it.
template <class Read, class Write, class Same>
auto roundTrip(const QString &input, Read read, Write write, Same same, const char *readsBack, const char *fixedPoint)
{
    auto first = read(input);
    const QString once = write(first);
    const auto second = read(once);
    check(same(first, second), readsBack, input, once);
    const QString twice = write(second);
    check(twice == once, fixedPoint, input, once + QStringLiteral("\n--\n") + twice);
    return std::pair{std::move(first), once};
}

} // namespace fuzz
