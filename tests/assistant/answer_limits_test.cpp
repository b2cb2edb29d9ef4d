#include "chat_testing.h"

#include "core/answer_limits.h"
#include "support/journal_rows.h"

using namespace ovrin;
using namespace ovrin::test;

namespace {

class AnswerLimits : public ChatTest
{
protected:
    // A reply whose text is `length` bytes in all, in the provider's answer shape.
    static BulkAnswer reply(Provider p, qint64 length)
    {
        BulkAnswer a;
        switch (p) {
        case Provider::claude:
            a.prefix = R"({"content":[{"type":"text","text":")";
            a.suffix = R"("}],"stop_reason":"end_turn"})";
            break;
        case Provider::openai:
            a.prefix = R"({"choices":[{"message":{"role":"assistant","content":")";
            a.suffix = R"("}}]})";
            break;
        case Provider::ovrin:
            a.prefix = R"({"reply":")";
            a.suffix = R"("})";
            break;
        }
        a.announced = length;
        return a;
    }
};

// A provider that answers far more than any reply is cut off while the answer
// arrives; one just under the limit is still a reply.
TEST_F(AnswerLimits, HugeAnswersAreUnexpectedAndNeverHeldWhole)
{
    constexpr qint64 huge = 64 * 1024 * 1024;
    const struct
    {
        Provider provider;
        qint64 length;
        const char *error; // none: the reply is taken
    } cases[] = {
        {Provider::claude, huge, "Unexpected answer from Claude"},
        {Provider::openai, huge, "Unexpected answer from the API"},
        {Provider::ovrin, huge, "Unexpected answer from Ovrin"},
        {Provider::claude, limits::aiAnswerBytes + 1, "Unexpected answer from Claude"},
        {Provider::claude, limits::aiAnswerBytes, nullptr},
    };
    store.db().transaction([&] {
        store.db().put(QStringLiteral("items"), DbRow{{"id", QStringLiteral("a1")}, {"date", isoDate(today)},
                                                      {"sort", QStringLiteral("V")}, {"depth", 0},
                                                      {"text", QStringLiteral("buy milk")}, {"done", 0}, {"note", 0}});
    });
    const QVariantList journal = journalRows(store.db());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        use(c.provider);
        const qint64 wrapping = reply(c.provider, 0).prefix.size() + reply(c.provider, 0).suffix.size();
        server.script = {AiResponse{.bulk = reply(c.provider, c.length)}};
        const qint64 peak = peakMemory();
        const ChatMessage &m = ask(QStringLiteral("hi"));
        // The answer is never held whole, nor copied over and over while it is read.
        EXPECT_LT(peakMemory() - peak, 24 * 1024 * 1024);
        EXPECT_EQ(m.error, c.error != nullptr);
        if (c.error)
            EXPECT_EQ(m.content.left(100), c.error);
        else
            EXPECT_EQ(m.content.size(), c.length - wrapping);
        EXPECT_EQ(journalRows(store.db()), journal);
        chat.clear();
    }
}

} // namespace
