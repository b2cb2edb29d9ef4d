// A pushed row's stored text is what every device pulls: its bytes must not
// depend on how the sender ordered or spelled the row, and a row outside the
// fixed shape is refused with the key at fault.

#include "core/json.h"
#include "server/wire_rows.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// One wire row paired with either its expected stored text or a refusal naming the key at fault.
struct Case
{
    const char *name;
    const char *wire;
    // The expected bytes of the stored row. When it is set, fault is not consulted.
    const char *stored; // nullptr: refused
    const char *fault = "";
};

const Case kCases[] = {
    {"keys in another order, flags as booleans",
     R"({"deleted":false,"note":true,"hlc":"1704099600000-0001-4fm2nt9bhh","done":false,"text":"pay the rent",)"
     R"("depth":1,"sort":"a","date":"2024-02-29","id":"r1","table":"items"})",
     R"({"table":"items","id":"r1","date":"2024-02-29","sort":"a","depth":1,"text":"pay the rent","done":0,"note":1,)"
     R"("hlc":"1704099600000-0001-4fm2nt9bhh","deleted":0})"},
    {"numbers and nulls kept as sent, text escaped",
     R"({"table":"food","id":"f\u00e9","date":"2024-01-02","meal":"lunch","sort":"b","qty":"1 \"cup\"",)"
     R"("name":"caf\u00e9\n\u2028","kcal":null,"protein":2.5,"carbs":-3,"fat":1e2,"fiber":null,)"
     R"("hlc":"1704099600000-0002-4fm2nt9bhh","deleted":1})",
     "{\"table\":\"food\",\"id\":\"f\xc3\xa9\",\"date\":\"2024-01-02\",\"meal\":\"lunch\",\"sort\":\"b\",\"qty\":\"1 "
     "\\\"cup\\\"\",\"name\":\"caf\xc3\xa9\\n\xe2\x80\xa8\",\"kcal\":null,\"protein\":2.5,\"carbs\":-3,\"fat\":100.0,"
     "\"fiber\":null,\"hlc\":\"1704099600000-0002-4fm2nt9bhh\",\"deleted\":1}"},
    {"a key outside the shape", R"({"table":"notes","id":"n","text":"x","hlc":"1704099600000-0000-4fm2nt9bhh",)"
                                R"("deleted":0,"extra":1})",
     nullptr, "extra"},
    {"a column missing", R"({"table":"notes","id":"n","hlc":"1704099600000-0000-4fm2nt9bhh","deleted":0})", nullptr,
     "text"},
    {"a flag that is neither", R"({"table":"notes","id":"n","text":"x","hlc":"1704099600000-0000-4fm2nt9bhh",)"
                               R"("deleted":2})",
     nullptr, "deleted"},
    {"a day that is not one", R"({"table":"training","id":"t","date":"2023-02-29","sort":"a","text":"run",)"
                              R"("hlc":"1704099600000-0000-4fm2nt9bhh","deleted":0})",
     nullptr, "date"},
    {"a stamp of the wrong shape", R"({"table":"settings","id":"s","value":"v","hlc":"1704099600000-0000-4FM2NT9BHH",)"
                                   R"("deleted":0})",
     nullptr, "hlc"},
    {"a week note with the version it was made from, which is not stored",
     R"({"table":"notes","id":"2024-W01","text":"x","hlc":"1704099600000-0001-4fm2nt9bhh","deleted":0,)"
     R"("base":"1704099600000-0000-4fm2nt9bhh"})",
     R"({"table":"notes","id":"2024-W01","text":"x","hlc":"1704099600000-0001-4fm2nt9bhh","deleted":0})"},
    {"a week note made from none",
     R"({"base":"","table":"notes","id":"2024-W01","text":"x","hlc":"1704099600000-0001-4fm2nt9bhh","deleted":0})",
     R"({"table":"notes","id":"2024-W01","text":"x","hlc":"1704099600000-0001-4fm2nt9bhh","deleted":0})"},
    {"a base that is no stamp", R"({"table":"notes","id":"n","text":"x","hlc":"1704099600000-0000-4fm2nt9bhh",)"
                                R"("deleted":0,"base":"yesterday"})",
     nullptr, "base"},
    {"a base on a row that is no note", R"({"table":"settings","id":"s","value":"v",)"
                                        R"("hlc":"1704099600000-0000-4fm2nt9bhh","deleted":0,"base":""})",
     nullptr, "base"},
    {"text where a number goes", R"({"table":"items","id":"i","date":"2024-01-01","sort":"a","depth":"1","text":"",)"
                                 R"("done":0,"note":0,"hlc":"1704099600000-0000-4fm2nt9bhh","deleted":0})",
     nullptr, "depth"},
};

// For each case the wire text is parsed and checked. A refused case must yield no row and the
// exact fault key. An accepted case must match the stored bytes and echo table, id, hlc, deleted
// and base from the wire.
TEST(WireRows, AStoredRowIsTheSameTextHoweverItWasSentAndAnOddOneIsRefused)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> wire = parseJson(QByteArray(c.wire));
        ASSERT_TRUE(wire);
        const server::WireRowCheck check = server::checkWireRow(*wire);
        if (!c.stored) {
            EXPECT_FALSE(check.row);
            EXPECT_EQ(check.fault, QString::fromUtf8(c.fault));
            continue;
        }
        // If the row is wrongly refused, the fault text is streamed into the failure message.
        ASSERT_TRUE(check.row) << check.fault.toStdString();
        EXPECT_EQ(check.row->data, c.stored);
        EXPECT_EQ(check.row->table, (*wire)["table"].get<std::string>());
        EXPECT_EQ(check.row->id, (*wire)["id"].get<std::string>());
        EXPECT_EQ(check.row->hlc, (*wire)["hlc"].get<std::string>());
        // Comparing with 1 means both false and 0 on the wire give deleted == false.
        EXPECT_EQ(check.row->deleted, (*wire)["deleted"] == 1);
        const auto base = wire->find("base");
        // An absent base gives nullopt, while a present base, even an empty one, gives its string.
        // So the two "week note" cases differ in row->base although their stored text is the same.
        EXPECT_EQ(check.row->base, base == wire->end() ? std::nullopt : std::optional(base->get<std::string>()));
    }
}

// A push's body read straight into rows must store the same bytes as the
// row read whole, and leave every odd body to the long way that names its fault.
TEST(WireRows, APushReadStraightIntoRowsStoresWhatTheRowReadWholeDoes)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case is sent twice in one push body. A limit of 500 keeps the row count from being
        // the reason for a refusal.
        const std::string body = std::string(R"({"rows":[)") + c.wire + "," + c.wire + "]}";
        const std::optional<std::vector<server::Row>> rows = server::readPushRows(body, 500);
        if (!c.stored) {
            // One bad row makes the whole body yield nothing.
            EXPECT_FALSE(rows);
            continue;
        }
        // The case text parses here, because the first test asserts that it does.
        const server::WireRowCheck whole = server::checkWireRow(*parseJson(QByteArray(c.wire)));
        ASSERT_TRUE(whole.row);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 2u);
        for (const server::Row &row : *rows) {
            EXPECT_EQ(row.data, c.stored);
            EXPECT_EQ(row.table, whole.row->table);
            EXPECT_EQ(row.id, whole.row->id);
            EXPECT_EQ(row.hlc, whole.row->hlc);
            EXPECT_EQ(row.deleted, whole.row->deleted);
            EXPECT_EQ(row.base, whole.row->base);
        }
    }

    // A minimal valid notes row, reused to build the bodies below.
    const std::string row = R"({"table":"notes","id":"n","text":"x","hlc":"1704099600000-0000-4fm2nt9bhh","deleted":0})";
    const struct
    {
        const char *name;
        std::string body;
        // Expected row count; SIZE_MAX marks a body the straight reader must refuse.
        std::size_t rows; // SIZE_MAX: left to the long way
    } bodies[] = {
        {"no rows", R"({"rows":[]})", 0},
        {"a key twice in a row", R"({"rows":[{"table":"notes","table":"items","id":"n","text":"x",)"
                                 R"("hlc":"1704099600000-0000-4fm2nt9bhh","deleted":0}]})",
         SIZE_MAX},
        {"rows twice", R"({"rows":[],"rows":[)" + row + "]}", SIZE_MAX},
        {"a key beside rows", R"({"more":1,"rows":[)" + row + "]}", SIZE_MAX},
        {"rows not a list", R"({"rows":{}})", SIZE_MAX},
        {"a row not an object", R"({"rows":[1]})", SIZE_MAX},
        {"a list in a row", R"({"rows":[{"table":["notes"]}]})", SIZE_MAX},
        {"not JSON", R"({"rows":[)" + row, SIZE_MAX},
        {"more after the body", R"({"rows":[]} {})", SIZE_MAX},
        {"one row more than taken", R"({"rows":[)" + row + "," + row + "," + row + "]}", SIZE_MAX},
        {"as many rows as taken", R"({"rows":[)" + row + "," + row + "]}", 2},
    };
    for (const auto &b : bodies) {
        SCOPED_TRACE(b.name);
        // With a limit of 2, two rows are read and three are refused, so the limit counts as
        // inclusive.
        const std::optional<std::vector<server::Row>> rows = server::readPushRows(b.body, 2);
        if (b.rows == SIZE_MAX) {
            EXPECT_FALSE(rows);
        } else {
            ASSERT_TRUE(rows);
            EXPECT_EQ(rows->size(), b.rows);
        }
    }
}

} // namespace
