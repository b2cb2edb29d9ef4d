#include "core/json.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {
QByteArray nested(int depth, const QByteArray &inner = "1")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}
} // namespace

TEST(Json, NestingBeyondTheLimitIsUnreadable)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        bool readable;
    } cases[] = {
        {"at the limit", nested(kMaxJsonDepth), true},
        {"one past it", nested(kMaxJsonDepth + 1), false},
        {"objects count too", QByteArray(kMaxJsonDepth, '[') + "{\"a\":1}" + QByteArray(kMaxJsonDepth, ']'), false},
        {"a hand-edited file thousands deep", nested(200000), false},
        {"brackets inside text do not nest", "[\"" + QByteArray(500, '[') + "\"]", true},
        {"an escaped quote keeps the text open", "[\"\\\"" + QByteArray(500, '{') + "\"]", true},
        {"siblings do not add up", "[" + (nested(40) + ",").repeated(10) + "1]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJson(c.text).has_value(), c.readable);
    }
}
