/*
 * Tests of the assistant's AI client: the connection test each provider sends, the wording of HTTP
 * and transport errors, time limits run by a manual clock, silence once a request's owner is gone,
 * answers parsed off the UI thread, and the refusals of the loopback AI server. The AiTest fixture
 * joins a manual clock, settings in a temporary file, the loopback server and an owner object.
 * use() sets up the provider, check() and post() start a request, and settle() runs the event loop
 * until an outcome arrives. Each test sets server.script for the replies and reads server.requests
 * for what was sent.
 */
#include "support/ai_server.h"
#include "support/printers.h"

#include "assistant/ai.h"
#include "core/clock.h"
#include "journal/settings/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

class AiTest : public ::testing::Test
{
protected:
    // Time moves only when a test calls advance(); its start time shows up as the "now" field of
    // the cloud request.
    ManualClock clock{QDateTime(QDate(2026, 3, 5), QTime(9, 7))};
    QTemporaryDir dir;
    // Members start in the order they are declared, so dir must come before settings, which asks
    // it for a file path.
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    AiServer server;
    // Requests are bound to this object; OwnerGoneEndsTheRequestSilently shows that destroying an
    // owner silences its callbacks.
    QObject owner;

    // The default key and the model are padded with spaces, and ConnectionTestRequestsPerProvider
    // expects them trimmed: "Bearer sk-test" and "model":"m1".
    void use(Provider p, const QString &base, const QString &key = QStringLiteral("  sk-test  "))
    {
        settings->provider = p;
        settings->baseURL = base;
        settings->apiKey = key;
        settings->model = QStringLiteral(" m1 ");
        // The doubled slash is collapsed: the cloud request's target comes out as "/v1/chat".
        settings->serviceUrl = server.url(QStringLiteral("//"));
        settings->cloudToken = [] { return std::optional<QString>(QStringLiteral("tok")); };
    }

    // The outcome of one test request; "" when it succeeded.
    QString check()
    {
        // Two levels of optional: an empty outer one means no answer yet, and an empty inner one
        // means the test succeeded.
        std::optional<std::optional<AiError>> outcome;
        ai::testConnection(*settings, clock, &owner, [&](std::optional<AiError> e) { outcome = e; });
        settle(outcome);
        return *outcome ? (*outcome)->message() : QString();
    }

    struct Outcome
    {
        std::optional<ai::Answer> answer;
        std::optional<QString> error;
    };
    // Starts a post; call settle() on the result to wait for it.
    std::shared_ptr<Outcome> post(const QString &url)
    {
        // Both callbacks capture the shared pointer, so the Outcome lives on while the request is
        // still pending.
        auto out = std::make_shared<Outcome>();
        ai::post(
            url, {}, Json::object(), *settings, clock, &owner, [out](const ai::Answer &a) { out->answer = a; },
            [out](const AiError &e) { out->error = e.message(); });
        return out;
    }

    // Waits at most 5 seconds, in steps of up to 20 ms, until the outcome tests true.
    template<typename T>
    static void settle(const T &done)
    {
        QDeadlineTimer deadline(5000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(done);
    }
    // A post is done once either of its callbacks has filled in the outcome.
    static void settle(const std::shared_ptr<Outcome> &o)
    {
        QDeadlineTimer deadline(5000);
        while (!o->answer && !o->error && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(o->answer || o->error);
    }
};

TEST_F(AiTest, ConnectionTestRequestsPerProvider)
{
    server.script = {AiResponse{200, "{}"}};
    // Spaces around the base and a trailing double slash: the OpenAI target "/v1/chat/completions"
    // shows both are removed. The Claude target "/v1/v1/messages" shows that Claude adds its own
    // "/v1/messages" to a base that already ends in /v1.
    const QString messy = QStringLiteral("  ") + server.url(QStringLiteral("/v1//")) + QStringLiteral("  ");

    use(Provider::openai, messy);
    EXPECT_EQ(check(), "");
    use(Provider::claude, messy);
    EXPECT_EQ(check(), "");
    // With an empty base, the cloud provider posts to serviceUrl.
    use(Provider::ovrin, QString());
    EXPECT_EQ(check(), "");
    // A key made only of spaces still lets the OpenAI test go out.
    use(Provider::openai, server.url(), QStringLiteral("   "));
    EXPECT_EQ(check(), "");

    ASSERT_EQ(server.requests.size(), 4);
    const HttpRequest &openai = server.requests[0], &claude = server.requests[1], &cloud = server.requests[2];
    EXPECT_EQ(openai.method, "POST");
    EXPECT_EQ(openai.target, "/v1/chat/completions");
    EXPECT_EQ(openai.headers.value("authorization"), "Bearer sk-test");
    EXPECT_EQ(openai.headers.value("content-type"), "application/json; charset=utf-8");
    // The OpenAI test asks for 16 tokens, while the Claude one asks for 1024 with low effort.
    EXPECT_EQ(openai.body, R"({"model":"m1","max_tokens":16,"messages":[{"role":"user","content":"Reply with OK."}]})");

    EXPECT_EQ(claude.target, "/v1/v1/messages");
    EXPECT_EQ(claude.headers.value("x-api-key"), "sk-test");
    EXPECT_EQ(claude.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_EQ(claude.headers.value("anthropic-beta"), "server-side-fallback-2026-07-01");
    EXPECT_FALSE(claude.headers.contains("authorization"));
    EXPECT_EQ(claude.body, R"({"model":"m1","max_tokens":1024,"messages":[{"role":"user","content":"Reply with OK."}],)"
                           R"("output_config":{"effort":"low"}})");

    EXPECT_EQ(cloud.target, "/v1/chat");
    EXPECT_EQ(cloud.headers.value("authorization"), "Bearer tok");
    // The cloud request has no model; it sends a different prompt and the clock's time to the
    // minute.
    EXPECT_EQ(cloud.body, R"({"messages":[{"role":"user","content":"Just say hi, in a few words."}],)"
                          R"("now":"2026-03-05T09:07"})");

    // A key of spaces only sends no authorization at all.
    EXPECT_FALSE(server.requests[3].headers.contains("authorization"));
}

TEST_F(AiTest, ConnectionTestErrorsAndSetUp)
{
    // A base with no scheme is refused before any request is made.
    use(Provider::openai, QStringLiteral("localhost:8080"));
    EXPECT_EQ(check(), "The base URL localhost:8080 looks wrong; check it in Settings");
    use(Provider::claude, server.url(), QStringLiteral(" "));
    // A Claude key of blank text gives the settings' not-ready message.
    EXPECT_EQ(check(), *settings->notReady());
    // Neither failure above reached the server; both were settled locally.
    EXPECT_TRUE(server.requests.isEmpty());

    use(Provider::claude, server.url());
    server.script = {AiResponse{404, R"({"error":{"message":"nope"}})"}};
    // For Claude, a 404 names the trimmed model, whatever the body's own message says.
    EXPECT_EQ(check(), "No model m1; check it in Settings");
}

TEST_F(AiTest, HttpErrorWording)
{
    // 300 characters, longer than the 200 the generic wording keeps.
    const QString long300 = QString(300, u'x');
    struct Case
    {
        Provider provider;
        int status;
        QString body;
        QString message;
    } cases[] = {
        {Provider::ovrin, 401, R"({"error":"x"})", "Sign in to Ovrin again in Settings"},
        {Provider::claude, 401, R"({"error":"x"})", "The API key was refused; check it in Settings"},
        {Provider::ovrin, 403, "", "The API key was refused; check it in Settings"},
        {Provider::claude, 404, "", "No model m1; check it in Settings"},
        {Provider::openai, 404, "gone", "Error 404: gone"},
        {Provider::openai, 429, "", "Rate limited; try again in a moment"},
        {Provider::ovrin, 429, R"({"error":"slow down"})", "slow down"},
        {Provider::ovrin, 500, QStringLiteral(R"({"error":"%1"})").arg(long300), long300},
        {Provider::openai, 500, R"({"error":"boom"})", "Error 500: boom"},
        {Provider::openai, 502, long300, "Error 502: " + long300.left(200) + QChar(0x2026)},
        {Provider::claude, 402, R"({"error":{"message":"Top up"}})", "Top up"},
        {Provider::claude, 400, R"({"error":{"type":"x"}})", R"(Error 400: {"error":{"type":"x"}})"},
        {Provider::claude, 500, "   ", "Error 500"},
        {Provider::ovrin, 500, "", "Error 500"},
    };
    for (const Case &c : cases) {
        // httpError reads only the provider and model from settings, so the base can stay empty.
        use(c.provider, {});
        // Cases, traced: the cloud provider's own error text passes through whole, even at 300
        // characters. The generic "Error N: body" form cuts the body to 200 characters and adds an
        // ellipsis. Claude's error.message is used alone. A JSON body with no message is shown
        // raw, and a blank body leaves only "Error 500".
        EXPECT_EQ(ai::httpError(c.status, c.body, *settings).message(), c.message)
            << providerName(c.provider).toStdString() << " " << c.status;
    }
}

TEST_F(AiTest, TransportFailures)
{
    // A port nothing listens on, so the connection is refused.
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    use(Provider::openai, closed + QStringLiteral("/"));
    auto o = post(closed + QStringLiteral("/chat/completions"));
    settle(o);
    // When the request goes to the OpenAI base, the message names the whole base and asks whether
    // the server is running.
    EXPECT_EQ(o->error, "Couldn't reach " + closed + "; is the server running?");

    use(Provider::claude, closed);
    o = post(closed + QStringLiteral("/v1/messages"));
    settle(o);
    // The Claude wording names only the host.
    EXPECT_EQ(o->error, "Couldn't reach 127.0.0.1; check the connection");

    server.script = {AiResponse{.malformed = true}};
    o = post(server.url());
    settle(o);
    // A malformed reply and a dropped connection both name the host, followed by a detail.
    EXPECT_TRUE(o->error && o->error->startsWith("Couldn't reach 127.0.0.1: ")) << o->error.value_or("none").toStdString();

    server.script = {AiResponse{.close = true}};
    o = post(server.url());
    settle(o);
    EXPECT_TRUE(o->error && o->error->startsWith("Couldn't reach 127.0.0.1: ")) << o->error.value_or("none").toStdString();

    // Bytes that are not UTF-8 are an answer the caller cannot read, not a crash.
    server.script = {AiResponse{200, "{\"reply\":\"\xff\xfe\"}"}};
    o = post(server.url());
    settle(o);
    ASSERT_TRUE(o->answer);
    EXPECT_EQ(o->answer->status, 200);
    EXPECT_FALSE(o->answer->utf8);
}

TEST_F(AiTest, TimeLimitsFollowTheProvider)
{
    server.script = {AiResponse{.hang = true}};
    for (Provider p : {Provider::claude, Provider::openai, Provider::ovrin}) {
        use(p, server.url());
        const int before = static_cast<int>(server.requests.size());
        auto o = post(server.url());
        // The request must reach the server before the clock moves, or the limit could run out
        // before the request is sent.
        ASSERT_TRUE(server.waitForRequests(before + 1));
        // The client hears that its request went out through a queued signal;
        // until then the manual clock would run out the connect limit instead.
        QDeadlineTimer sent(200);
        while (!sent.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The total is one ms short of the Claude limit, so no provider has failed yet.
        clock.advance(ai::claudeLimitMs - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(o->error);
        // The total now equals claudeLimitMs: Claude times out here, and the others need more
        // time.
        clock.advance(1);
        if (p != Provider::claude) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(o->error);
            // The total reaches otherLimitMs, which this step shows to be larger than
            // claudeLimitMs.
            clock.advance(ai::otherLimitMs - ai::claudeLimitMs);
        }
        settle(o);
        EXPECT_EQ(o->error, "The AI took too long to answer; try again");
    }
}

TEST_F(AiTest, OwnerGoneEndsTheRequestSilently)
{
    server.script = {AiResponse{.hang = true}};
    use(Provider::openai, server.url());
    bool called = false;
    {
        // The owner is destroyed at the end of this block while the server still withholds its
        // reply.
        QObject gone;
        ai::post(
            server.url(), {}, Json::object(), *settings, clock, &gone, [&](const ai::Answer &) { called = true; },
            [&](const AiError &) { called = true; });
        ASSERT_TRUE(server.waitForRequests(1));
    }
    // Enough time for any provider to time out; even so, neither callback runs.
    clock.advance(ai::otherLimitMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// An answer is decoded and parsed on a worker thread and handed over parsed: with
// every worker busy, a reply that has arrived is not delivered, and nothing of
// it was read on the UI thread.
TEST_F(AiTest, AnswersAreReadOffTheUiThread)
{
    // Limits the global pool to one thread and fills that thread with a task waiting on the
    // semaphore, so any parse job queues behind it.
    struct Blocked
    {
        QThreadPool &pool = *QThreadPool::globalInstance();
        const int threads = pool.maxThreadCount();
        QSemaphore gate;
        Blocked()
        {
            pool.setMaxThreadCount(1);
            pool.start([this] { gate.acquire(); });
        }
        void release()
        {
            if (gate.available() == 0)
                gate.release();
        }
        // Opens the gate, waits for the pool to drain, then restores its thread count, so later
        // tests get the whole pool back.
        ~Blocked()
        {
            release();
            pool.waitForDone();
            pool.setMaxThreadCount(threads);
        }
    };
    use(Provider::openai, server.url());
    const struct
    {
        AiResponse response;
        const char *error; // what httpError() makes of it, nullptr for a 200
    } cases[] = {
        {AiResponse::json({{"choices", Json::array({{{"message", {{"content", "hi"}}}}})}}), nullptr},
        {AiResponse{500, R"( {"error":"boom"} )"}, "Error 500: boom"},
        {AiResponse{500, "not json"}, "Error 500: not json"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.response.body.toStdString());
        server.script = {c.response};
        const int before = static_cast<int>(server.requests.size());
        std::shared_ptr<Outcome> o;
        {
            // While busy lives, the reply has arrived but is not delivered within 500 ms, because
            // its parse is waiting for the blocked worker.
            Blocked busy;
            o = post(server.url());
            ASSERT_TRUE(server.waitForRequests(before + 1));
            QDeadlineTimer arrived(500);
            while (!arrived.hasExpired() && !o->answer)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_FALSE(o->answer);
        }
        // The destructor of busy freed the worker, so the queued parse now runs and delivers the
        // answer.
        settle(o);
        ASSERT_TRUE(o->answer);
        const ai::Answer &a = *o->answer;
        EXPECT_EQ(a.status, c.error ? 500 : 200);
        EXPECT_EQ(a.json, parseJson(c.response.body));
        // The raw bytes are kept next to the parsed JSON.
        EXPECT_EQ(a.bytes, c.response.body);
        if (c.error) {
            ASSERT_TRUE(a.detail);
            // The httpError overload that takes an Answer uses its detail and gives the same
            // wording as the status-and-body form.
            EXPECT_EQ(ai::httpError(a, *settings).message(), c.error);
        } else {
            EXPECT_FALSE(a.detail);
        }
    }
}

// The loopback providers refuse what the real ones refuse, in their own error
// shapes, so the chat tests catch a history the provider would not take.
TEST(AiServerRules, RefusesConversationsTheApisRefuse)
{
    const char *const claude = "/v1/messages";
    const char *const openai = "/v1/chat/completions";
    const struct
    {
        const char *path;
        const char *messages;
        const char *fault; // the start of the refusal, or nullptr when taken
    } cases[] = {
        {claude, R"([{"role":"user","content":"hi"}])", nullptr},
        {claude, R"([{"role":"user","content":"hi"},{"role":"assistant","content":[{"type":"tool_use","id":"t1"}]},
                     {"role":"user","content":[{"type":"tool_result","tool_use_id":"t1"},{"type":"text","text":"x"}]}])",
         nullptr},
        {claude, R"([{"role":"user","content":"hi"},{"role":"assistant","content":[]}])", nullptr},
        {claude, R"([{"role":"user","content":"hi"},{"role":"assistant","content":[]},{"role":"user","content":"x"}])",
         "messages.1: all messages must have non-empty content except for the optional final assistant message"},
        {claude, R"([{"role":"user","content":""}])", "messages.0: all messages must have non-empty content"},
        {claude, R"([{"role":"user","content":"a"},{"role":"user","content":"b"}])",
         "messages: roles must alternate between \"user\" and \"assistant\""},
        {claude, R"([{"role":"user","content":"hi"},
                     {"role":"assistant","content":[{"type":"text","text":"a"},{"type":"tool_use","id":"t1"},{"type":"tool_use","id":"t2"}]},
                     {"role":"user","content":[{"type":"tool_result","tool_use_id":"t2"}]}])",
         "messages.1: `tool_use` ids were found without `tool_result` blocks immediately after: t1."},
        // Results come first in the next turn.
        {claude, R"([{"role":"user","content":"hi"},{"role":"assistant","content":[{"type":"tool_use","id":"t1"}]},
                     {"role":"user","content":[{"type":"text","text":"x"},{"type":"tool_result","tool_use_id":"t1"}]}])",
         "messages.1: `tool_use` ids were found without `tool_result` blocks immediately after: t1."},
        {claude, R"([{"role":"user","content":"hi"},{"role":"assistant","content":"a"},
                     {"role":"user","content":[{"type":"tool_result","tool_use_id":"t9"}]}])",
         "messages.2: unexpected `tool_use_id` found in `tool_result` blocks: t9."},
        {claude, R"([])", "messages: at least one message is required"},
        {claude, R"([{"role":"user","content":"hi"},"junk"])", "messages.1.role: Input should be"},
        {openai, R"([{"role":"system","content":"s"},{"role":"user","content":"hi"},
                     {"role":"assistant","content":"","tool_calls":[{"id":"c1"}]},{"role":"tool","tool_call_id":"c1","content":"r"},
                     {"role":"assistant","content":""},{"role":"user","content":"a"},{"role":"user","content":"b"}])",
         nullptr},
        {openai, R"([{"role":"user","content":"hi"},{"role":"assistant","content":"","tool_calls":[{"id":"c1"},{"id":"c2"}]},
                     {"role":"tool","tool_call_id":"c1","content":"r"},{"role":"user","content":"x"}])",
         "An assistant message with 'tool_calls' must be followed by tool messages responding to each 'tool_call_id'. "
         "The following tool_call_ids did not have response messages: c2"},
        {openai, R"([{"role":"user","content":"hi"},{"role":"assistant","content":"","tool_calls":[{"id":"c1"}]}])",
         "An assistant message with 'tool_calls' must be followed"},
        {openai, R"([{"role":"user","content":"hi"},{"role":"assistant","content":"a"},{"role":"tool","tool_call_id":"c1","content":"r"}])",
         "Invalid parameter: messages with role 'tool' must be a response to a preceeding message with 'tool_calls'."},
        {openai, R"([{"role":"user","content":"hi"},{"role":"assistant"}])", "Invalid value for 'messages.1.content'"},
        {openai, R"([{"role":"user","content":[]}])", "Invalid 'messages.0.content': empty array."},
        // The service's own chat is not either API.
        {"/v1/chat", R"([{"role":"user","content":""},{"role":"user","content":""}])", nullptr},
    };
    for (const auto &c : cases) {
        const Json body = {{"model", "m"}, {"messages", Json::parse(c.messages)}};
        const std::optional<AiResponse> refused = wireFault({"POST", c.path, {}, dumpJson(body)});
        SCOPED_TRACE(c.messages);
        // A refusal must appear exactly when the case names a fault.
        ASSERT_EQ(refused.has_value(), c.fault != nullptr);
        if (!refused)
            continue;
        EXPECT_EQ(refused->status, 400);
        Json error = Json::parse(refused->body.toStdString());
        const std::string message = error["error"]["message"].get<std::string>();
        // Only the start of the message is compared, since some refusals go on with more text.
        EXPECT_TRUE(message.starts_with(c.fault)) << message;
        error["error"]["message"] = "";
        // This compares pointers, which works because the cases use these same constants. With its
        // message blanked, the error must match the error shape of the matching API in full.
        EXPECT_EQ(error, Json::parse(c.path == claude
                                         ? R"({"type":"error","error":{"type":"invalid_request_error","message":""}})"
                                         : R"({"error":{"message":"","type":"invalid_request_error","param":null,"code":null}})"));
    }
}

} // namespace
