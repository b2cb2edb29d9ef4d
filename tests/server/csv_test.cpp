/*
 * Checks parseCsv against text in the shape an export writes, one case at a time. For each case it
 * compares every record's fields and the line that record starts on. It also checks the faultLine
 * reported for a misplaced or unclosed quote.
 */
#include "server/csv.h"

#include <gtest/gtest.h>

using namespace ovrin::server;

namespace {

TEST(Csv, ReadsWhatTheExportWrites)
{
    struct Case
    {
        const char *text;
        QList<QStringList> records;
        QList<int> lines;
    };
    const Case cases[] = {
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"a\r\n\"x, \"\"y\"\"\"\r\n", {{"a"}, {"x, \"y\""}}, {1, 2}},
        {"a,b\r\n\"one\r\ntwo\",3\r\nc,d\r\n", {{"a", "b"}, {"one\r\ntwo", "3"}, {"c", "d"}}, {1, 2, 4}},
        {"a,,\r\n", {{"a", "", ""}}, {1}},
        {"\"\",x\r\n", {{"", "x"}}, {1}},
        {"", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CsvText csv = parseCsv(QString::fromUtf8(c.text));
        EXPECT_FALSE(csv.faultLine);
        ASSERT_EQ(csv.records.size(), c.records.size());
        for (qsizetype i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(csv.records[i].fields, c.records[i]);
            EXPECT_EQ(csv.records[i].line, c.lines[i]);
        }
    }
}

TEST(Csv, NamesTheLineOfABadQuote)
{
    // An unclosed quote is reported on the line where it opened, not on the last line read.
    for (const auto &[text, line] : {std::pair{"a\r\n\"open\r\nstill", 2}, {"a\r\nb\"c\r\n", 2}, {"\"x\"y\r\n", 1}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCsv(QString::fromUtf8(text)).faultLine, line);
    }
}

} // namespace
