/*
 * Tests the JSON helpers: parseJson refuses text nested deeper than kMaxJsonDepth while counting
 * only brackets outside strings, and on Linux writeFileAtomic leaves the old file, and no partial
 * one, when a write cannot finish.
 */
#include "core/json.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {
QByteArray nested(int depth, const QByteArray &inner = "1")
{
    // nested(3) gives "[[[1]]]", so depth counts the opening brackets.
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}
} // namespace

TEST(Json, NestingBeyondTheLimitIsUnreadable)
{
    // An object counts as a level like an array. Brackets inside a string, even after an escaped
    // quote, do not count. Depth is the deepest path, not a sum, so ten siblings each 40 deep stay
    // readable.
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

#ifdef Q_OS_LINUX
// A file that cannot be written out whole (a full disk; here, a limit on the
// size of files) is a failure, and the file it was to replace stays as it was.
TEST(Json, AWriteThatCannotFinishLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    ASSERT_TRUE(writeFileAtomic(path, "{\"kept\": true}"));

    QString error;
    bool wrote = false;
    {
        // The limit lasts only for this block, so it is lifted before the file is read back.
        test::FileSizeLimit limit(4);
        wrote = writeFileAtomic(path, QByteArray(100, 'x'), &error);
    }

    EXPECT_FALSE(wrote);
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{\"kept\": true}");
    // Only the target file may remain in the directory, with no temporary file left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"}) << "no half-written file is left";
}
#endif
