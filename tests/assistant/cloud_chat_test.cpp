/*
 * Tests the chat against the Ovrin service and the local undo path, sending messages with ask and
 * chat.undo to a fake server whose script gives one response per request, in order. The Cloud
 * fixture makes the service the provider and builds answers in its JSON form of reply, cards and
 * undo token. The tests then read back what was posted through server.requests and server.body,
 * and check the bubbles in chat.messages(). LocalUndo keeps the default fixture and answers with
 * claudeAnswer and toolUse, so changes land in the local store and undo restores days from the
 * reply's before snapshots. syncs is a counter the tests compare and reset.
 */
#include "chat_testing.h"

using namespace ovrin;
using namespace ovrin::test;

namespace {

class Cloud : public ChatTest
{
protected:
    // Every Cloud test uses the Ovrin service as provider, so requests go to the /v1/chat and
    // /v1/chat/undo targets checked below.
    void SetUp() override { use(Provider::ovrin); }

    // A well-formed food card; RequestAndAnswer expects it to become the single change, titled
    // Lunch.
    static Json foodCard() { return Json::parse(R"({"kind":"food","verb":"added","title":"Lunch","lines":["soup"]})"); }
    // Builds a JSON answer of reply and cards and adds undo only when a token is given. reply
    // takes any JSON, so tests can send null or a number to see how the client renders it.
    static AiResponse answer(const Json &reply, const Json &cards = Json::array(), const char *undo = nullptr)
    {
        Json j = {{"reply", reply}, {"cards", cards}};
        if (undo)
            j["undo"] = undo;
        return AiResponse::json(j);
    }
};

TEST_F(Cloud, RequestAndAnswer)
{
    // Fixes the clock at 08:05 on the fixture's today, so the body's now field can be compared
    // exactly with 2026-03-05T08:05.
    clock.set(QDateTime(today, QTime(8, 5)));
    // The second card has an unknown kind, so only the food card should become a change; u1 makes
    // the reply undoable.
    server.script = {answer("", Json::array({foodCard(), Json::parse(R"({"kind":"bogus","verb":"x"})")}), "u1")};
    // Six photos are attached, but only four reach the body, as checked below.
    QList<PhotoData> six;
    for (char c : {'1', '2', '3', '4', '5', '6'})
        six << photo(c);
    const ChatMessage &reply = ask("lunch", six);

    // An empty reply that still carries a card is shown as Done., unlike the null reply without
    // cards later on.
    EXPECT_EQ(reply.content, "Done.");
    ASSERT_EQ(reply.changes.size(), 1);
    EXPECT_EQ(reply.changes[0].title, "Lunch");
    EXPECT_EQ(reply.undo, "u1");
    EXPECT_TRUE(reply.undoable());
    EXPECT_TRUE(reply.took);
    // A reply that took effect leads to one sync.
    EXPECT_EQ(syncs, 1);

    const HttpRequest &r = server.requests.at(0);
    EXPECT_EQ(r.target, "/v1/chat");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer tok");
    Json body = server.body(0);
    // Collects the top-level keys as iterated, so the comparison pins both which fields are sent
    // and their order.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    const auto zone = localTimeZone();
    std::vector<std::string> expected = {"messages", "photos", "now", "timeZone", "viewing"};
    // timeZone is sent only when localTimeZone yields a zone; otherwise it is dropped from the
    // expected list at index 3.
    if (!zone)
        expected.erase(expected.begin() + 3);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(body["messages"], Json::parse(R"([{"role":"user","content":"lunch"}])"));
    // Four of the six photos are sent, and the fourth is compared for its media type and encoded
    // data.
    ASSERT_EQ(body["photos"].size(), 4u);
    EXPECT_EQ(body["photos"][3], Json::parse(R"({"media_type":"image/jpeg","data":"NDQ0"})"));
    EXPECT_EQ(body["now"], "2026-03-05T08:05");
    // viewing reports the page and date on screen, here the food page for today.
    EXPECT_EQ(body["viewing"], Json::parse(R"({"page":"food","date":"2026-03-05"})"));

    // No token, no sync; an empty reply without cards stays empty.
    server.script = {answer(nullptr)};
    EXPECT_EQ(ask("hi").content, "");
    server.script = {answer(42)};
    // A non-string reply is shown as its JSON text, so 42 becomes "42".
    EXPECT_EQ(ask("n").content, "42");
    // Still 1 from the first answer, because neither later answer carried cards or an undo token.
    EXPECT_EQ(syncs, 1);
    // Without photos the key is left out of the body rather than sent empty.
    EXPECT_FALSE(server.body(1).contains("photos"));
}

TEST_F(Cloud, ErrorAnswers)
{
    // Each case pairs a raw service response with the error text shown and with whether the error
    // bubble can still be undone.
    const struct
    {
        AiResponse response;
        const char *message;
        bool undoable;
    } cases[] = {
        {AiResponse{502, "<html><body>Bad gateway</body></html>"}, "Unexpected answer from Ovrin", false},
        {AiResponse{200, ""}, "Unexpected answer from Ovrin", false},
        {AiResponse{200, "{\"reply\":\"\xff\"}"}, "Unexpected answer from Ovrin", false},
        {AiResponse{500, R"({"error":"boom","undo":"u2","cards":[{"kind":"food","verb":"added"}]})"}, "boom", true},
        {AiResponse{401, R"({"error":"x"})"}, "Sign in to Ovrin again in Settings", false},
        {AiResponse{503, "[1]"}, "Error 503: [1]", false},
    };
    // An HTML gateway page, an empty 200 body and invalid UTF-8 all give the generic message. A
    // 500 with undo and cards shows its error text and stays undoable and syncs, yet its cards are
    // dropped from changes. A 401 asks the user to sign in, and a body that is JSON but not an
    // error object shows the status and the body.
    for (const auto &c : cases) {
        // Reset for each case, so the count reflects only this answer.
        syncs = 0;
        server.script = {c.response};
        const ChatMessage &m = ask("x");
        EXPECT_TRUE(m.error);
        EXPECT_EQ(m.content, c.message);
        EXPECT_TRUE(m.changes.isEmpty());
        EXPECT_EQ(m.undoable(), c.undoable) << c.message;
        EXPECT_EQ(syncs, c.undoable ? 1 : 0) << c.message;
    }
    // Points the client at a port with no listener; the message names the host taken from
    // serviceUrl.
    settings->serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    EXPECT_EQ(ask("x").content, "Couldn't reach 127.0.0.1; check the connection");
    // A build without an address: not the OpenAI base URL's complaint.
    settings->serviceUrl.clear();
    EXPECT_EQ(ask("x").content, "This build of Ovrin has no service address, so it can't reach the Ovrin service.");
}

TEST_F(Cloud, HistorySentIsCutAndAnnotated)
{
    // 5000 characters, more than the 4000 that the history keeps.
    const QString longReply(5000, u'r');
    server.script = {answer(longReply.toStdString(), Json::array({foodCard()}), "u1")};
    ask("first");
    // The note that history adds after an assistant turn that saved changes, built from the first
    // change's text.
    const QString summary = "\n\n(Saved: " + chat.messages()[1].changes[0].text() + ".)";
    // The first request fails with boom, so fails becomes an error bubble; ok answers m0.
    server.script = {AiResponse{500, R"({"error":"boom"})"}, answer("ok")};
    ask("fails");
    // Two bubbles from first, two from fails and 22 from these eleven turns make the 26 asserted
    // next.
    for (int i = 0; i < 11; ++i)
        ask(QStringLiteral("m%1").arg(i));
    ASSERT_EQ(chat.messages().size(), 26);

    const int last = static_cast<int>(server.requests.size()) - 1;
    // Only the latest 20 history messages are sent, ending with the current user message m10, and
    // the error text boom is never among them.
    const Json sent = server.body(last)["messages"];
    ASSERT_EQ(sent.size(), 20u);
    EXPECT_EQ(sent.back(), Json::parse(R"({"role":"user","content":"m10"})"));
    for (const Json &m : sent)
        EXPECT_NE(m["content"], "boom");

    // Request 2 is m0's, after first (0) and fails (1). Its history has the reply cut to 4000
    // characters plus the saved note, then fails as a user turn without its error reply, then m0.
    const Json early = server.body(2)["messages"];
    EXPECT_EQ(early[1]["content"], (longReply.left(4000) + summary).toStdString());
    EXPECT_EQ(early[2], Json::parse(R"({"role":"user","content":"fails"})"));
    EXPECT_EQ(early[3], Json::parse(R"({"role":"user","content":"m0"})"));

    // An undone reply goes back with its undo noted.
    server.script = {AiResponse{200, ""}, answer("ok")};
    chat.undo(1);
    // Undo through the service is asynchronous, so events are pumped until bubble 1 is undone or
    // five seconds pass.
    QDeadlineTimer deadline(5000);
    while (!chat.messages()[1].undone && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ask("after");
    // Clearing empties the conversation; no request is sent after the script is refilled.
    chat.clear();
    server.script = {answer("ok")};
    EXPECT_TRUE(chat.messages().isEmpty());
}

TEST_F(Cloud, UndoThroughTheService)
{
    server.script = {answer("Saved.", Json::array({foodCard()}), "u1")};
    ask("soup");
    syncs = 0;
    // Taps undo twice, then pumps events until there are expectedBubbles messages or bubble 1 is
    // undone, for at most five seconds.
    const auto undoAndWait = [&](int expectedBubbles) {
        chat.undo(1);
        chat.undo(1); // a second tap while the first runs sends nothing more
        QDeadlineTimer deadline(5000);
        while (chat.messages().size() < expectedBubbles && !chat.messages()[1].undone && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };

    // A failed undo adds an error bubble, leaves the reply undoable and does not sync.
    server.script = {AiResponse{500, R"({"error":"busy"})"}};
    undoAndWait(3);
    EXPECT_EQ(chat.messages().size(), 3);
    EXPECT_EQ(chat.messages()[2].content, "Couldn't undo: busy");
    EXPECT_TRUE(chat.messages()[2].error);
    EXPECT_FALSE(chat.messages()[2].took);
    EXPECT_TRUE(chat.messages()[1].undoable());
    EXPECT_EQ(syncs, 0);

    // A 200 with a non-JSON body still completes the undo: the reply turns undone, can no longer
    // be undone, and one sync follows.
    server.script = {AiResponse{200, "whatever"}};
    undoAndWait(4);
    EXPECT_TRUE(chat.messages()[1].undone);
    EXPECT_FALSE(chat.messages()[1].undoable());
    EXPECT_EQ(syncs, 1);
    // Three requests in all (the chat, the failed undo and this undo), so the second taps sent
    // nothing.
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests[2].target, "/v1/chat/undo");
    EXPECT_EQ(server.requests[2].headers.value("authorization"), "Bearer tok");
    // The undo request carries only the token from the reply.
    EXPECT_EQ(server.requests[2].body, R"({"undo":"u1"})");

    // Sent back later as undone.
    server.script = {answer("ok")};
    ask("next");
    // Request 3 is for next; history entry 1 is the Saved. reply, with its note rewritten to say
    // that the user undid it.
    const std::string content = server.body(3)["messages"][1]["content"];
    EXPECT_TRUE(content.starts_with("Saved.\n\n(Saved, then undone by the user: added Lunch")) << content;
}

using LocalUndo = ChatTest;

TEST_F(LocalUndo, RestoresEveryChangedDayAndTellsTheModel)
{
    // The changes span two weeks, so undo must restore days in more than one week.
    const QDate lastWeek = today.addDays(-7);
    store.day(today).food = "Breakfast\negg";
    store.day(today).items = {Item(QStringLiteral("call mum"), {})};
    store.day(lastWeek).training = "Run 5km";
    // Both weeks are marked and saved, so the starting state is in the database before the reply
    // edits it.
    store.changed(WeekId::of(today));
    store.changed(WeekId::of(lastWeek));
    store.save();
    const QList<Item> itemsBefore = store.day(today).items;

    // The first answer calls three tools at once (food and a to-do today, training last week); the
    // second answer ends the tool loop with text.
    server.script = {
        AiResponse::json(claudeAnswer(
            {}, Json::array({toolUse("a", "log_food", {{"meal", "lunch"}, {"items", {{{"name", "soup"}}}}}),
                             toolUse("b", "add_todo", {{"text", "buy milk"}}),
                             toolUse("c", "log_training",
                                     {{"date", isoDate(lastWeek).toStdString()},
                                      {"exercises", {{{"name", "Squat"}, {"sets", {{{"reps", 5}}}}}}}})}))),
        AiResponse::json(claudeAnswer({"Got it"}))};
    const ChatMessage &reply = ask("lots");
    ASSERT_EQ(reply.changes.size(), 3);
    // One snapshot per changed day: today and last week.
    EXPECT_EQ(reply.before.size(), 2);
    EXPECT_NE(store.day(today).food, "Breakfast\negg");
    EXPECT_EQ(store.day(today).items.size(), 2);

    chat.undo(1);
    EXPECT_TRUE(chat.messages()[1].undone);
    EXPECT_EQ(store.day(today).food, "Breakfast\negg");
    ASSERT_EQ(store.day(today).items.size(), 1);
    // The restored row keeps its id and uid, so it is the same item and not a copy.
    EXPECT_EQ(store.day(today).items[0].id, itemsBefore[0].id);
    EXPECT_EQ(store.day(today).items[0].uid, itemsBefore[0].uid);
    EXPECT_EQ(store.day(today).items[0].text, "call mum");
    EXPECT_EQ(store.day(lastWeek).training, "Run 5km");
    chat.undo(1); // undone is final
    EXPECT_EQ(chat.messages().size(), 2);

    // Both weeks reach the database: a second store reads the restored days.
    store.save();
    Store reread(dir.path(), QString(), {}, clock);
    EXPECT_EQ(reread.day(today).food, "Breakfast\negg");
    ASSERT_EQ(reread.day(today).items.size(), 1);
    // The uid also survives the trip through the database.
    EXPECT_EQ(reread.day(today).items[0].uid, itemsBefore[0].uid);
    EXPECT_EQ(reread.day(lastWeek).training, "Run 5km");

    server.script = {AiResponse::json(claudeAnswer({"ok"}))};
    ask("thanks");
    QStringList texts;
    for (const Change &c : chat.messages()[1].changes)
        texts << c.text();
    // History of the third request: lots, the tool calls, their results, Got it, then the undo
    // note listing each change text and a fixed OK. from the assistant, then thanks, seven in all.
    const Json sent = turns(2);
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[4], Json({{"role", "user"},
                             {"content", ("(The user undid the changes of your last reply: " + texts.join("; ") + ".)")
                                             .toStdString()}}));
    EXPECT_EQ(sent[5], Json::parse(R"({"role":"assistant","content":"OK."})"));
}

TEST_F(LocalUndo, WhileAReplyRunsTheNoteWaits)
{
    server.script = {
        AiResponse::json(claudeAnswer({}, Json::array({toolUse("a", "add_todo", {{"text", "buy milk"}})}))),
        AiResponse::json(claudeAnswer({"Added"}))};
    ask("milk");
    ASSERT_EQ(store.day(today).items.size(), 1);

    // The next reply is mid-loop (a tool call awaiting its next request) when the undo comes.
    server.script = {};
    // Replaces the script with a function per request: request 2 starts a get_day tool call, and
    // request 3 answers Here after 40 ms, so the chat is still busy when the undo comes.
    server.answer = [](const HttpRequest &, int index) {
        if (index == 2)
            return AiResponse::json(claudeAnswer({}, Json::array({toolUse("g", "get_day", Json::object())})));
        if (index == 3)
            return AiResponse{.body = dumpJson(claudeAnswer({"Here"})), .delayMs = 40};
        return AiResponse::json(claudeAnswer({"ok"}));
    };
    chat.send("what's today");
    // A fourth request means the follow-up for get_day is in flight.
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(chat.busy());
    // Local undo takes effect at once even while a reply runs; only the note to the model waits.
    chat.undo(1);
    EXPECT_TRUE(store.day(today).items.isEmpty());
    settle();
    EXPECT_EQ(chat.messages().last().content, "Here");

    ask("next");
    // History of request 4: the milk exchange at 0 to 3, what's today at 4, its tool call and
    // result at 5 and 6, Here at 7, the undo note and OK. at 8 and 9, and next at 10.
    const Json sent = turns(4);
    ASSERT_EQ(sent.size(), 11u);
    EXPECT_EQ(sent[4], Json::parse(R"({"role":"user","content":"what's today"})"));
    EXPECT_EQ(sent[6]["content"][0]["type"], "tool_result");
    EXPECT_TRUE(sent[8]["content"].get<std::string>().starts_with("(The user undid the changes of your last reply: "));
    EXPECT_EQ(sent[9]["content"], "OK.");
}

TEST_F(LocalUndo, EmptyHistoryGetsNoNote)
{
    server.script = {
        AiResponse::json(claudeAnswer({}, Json::array({toolUse("a", "add_todo", {{"text", "buy milk"}})}))),
        AiResponse{500, ""}};
    // The tool call succeeds but the follow-up fails with an empty 500, giving Error 500, and the
    // added to-do can still be undone.
    const ChatMessage &failed = ask("milk");
    EXPECT_EQ(failed.content, "Error 500");
    chat.undo(1);
    EXPECT_TRUE(chat.messages()[1].undone);
    EXPECT_TRUE(store.day(today).items.isEmpty());
    server.script = {AiResponse::json(claudeAnswer({"ok"}))};
    ask("again");
    // The history sent holds only the new message: no earlier turns and no undo note.
    EXPECT_EQ(turns(2), Json::parse(R"([{"role":"user","content":"again"}])"));
}

} // namespace
