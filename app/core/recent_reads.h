#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

namespace ovrin {

// What a parse made of the last few texts it read: the pages read a week's
// days again on every build, and a long day takes a parse far longer than a
// comparison. UI thread only.
template<typename Parsed, size_t Kept = 8>
class RecentReads
{
public:
    template<typename Parse>
    const Parsed &read(const QString &text, Parse &&parse)
    {
        ++uses;
        for (Read &r : reads)
            if (r.filled && r.from == text) {
                r.used = uses;
                return r.parsed;
            }
        // The text read longest ago gives way.
        Read &slot = *std::min_element(reads.begin(), reads.end(),
                                       [](const Read &a, const Read &b) { return a.used < b.used; });
        slot = {true, uses, text, parse(text)};
        return slot.parsed;
    }

private:
    struct Read
    {
        bool filled = false;
        std::uint64_t used = 0;
        QString from;
        Parsed parsed;
    };
    std::array<Read, Kept> reads;
    std::uint64_t uses = 0;
};

} // namespace ovrin
