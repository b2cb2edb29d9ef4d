/*
 * Checks the widget-free helpers behind the chat panel: the elapsed-time label, which reply owns
 * the undo link, the footer under a reply, when sending and the new-chat button are allowed, how
 * long texts are cut for a bubble, and how key events map to actions. All of them are plain
 * functions of messages and input, so no widget is created.
 */
#include "assistant/chat_panel_model.h"

#include "core/answer_limits.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using std::chrono::milliseconds;

TEST(ChatPanelModel, TookText)
{
    // Under 10 s one decimal is kept, so 9999 ms still reads 10.0s. From 10 s, seconds are rounded
    // half up (10499 → 10s, 10500 → 11s). From 60000 ms the label shows minutes and seconds, with
    // no hour unit even at 60m.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0.0s"},      {1234, "1.2s"},   {9999, "10.0s"},     {10000, "10s"},     {10499, "10s"},
        {10500, "11s"},   {59600, "60s"},   {60000, "1m 0s"},    {125400, "2m 5s"},  {3600000, "60m 0s"},
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(tookText(milliseconds(ms)), text) << ms;
}

// A reply message, optionally holding one empty change card and an undo token.
ChatMessage reply(bool changes, bool undoable)
{
    ChatMessage m;
    if (changes)
        m.changes << Change{};
    if (undoable)
        m.undo = QStringLiteral("tok");
    return m;
}

TEST(ChatPanelModel, UndoMovesToTheNextOlderReplyWithChanges)
{
    ChatMessage user;
    user.user = true;
    user.changes << Change{};
    user.undo = QStringLiteral("tok");
    // Indices 0 and 2 are replies with cards and tokens. Indices 1 and 3 are user messages, which
    // are skipped even though they carry both.
    QList<ChatMessage> list{reply(true, true), user, reply(true, true), user, reply(false, true), reply(false, false)};
    // The newest replies have no cards (one is a cloud error with a token): never a target.
    EXPECT_EQ(undoTarget(list), 2);
    list[2].undone = true;
    // An undone reply is skipped, so the target moves back to index 0 and then to none.
    EXPECT_EQ(undoTarget(list), 0);
    list[0].undone = true;
    EXPECT_EQ(undoTarget(list), std::nullopt);
    EXPECT_EQ(undoTarget({user}), std::nullopt);
}

TEST(ChatPanelModel, Footer)
{
    ChatMessage m = reply(true, true);
    // With no time and no link asked for, there is no footer. The second field is set once the
    // reply is undone, and the third only when the link is asked for and the reply is not undone.
    EXPECT_EQ(replyFooter(m, false), std::nullopt);
    EXPECT_EQ(replyFooter(m, true), (ReplyFooter{"", false, true}));
    m.took = milliseconds(2500);
    EXPECT_EQ(replyFooter(m, false), (ReplyFooter{"2.5s", false, false}));
    // The dot after the time is added only when something follows it: the link, or the undone
    // mark, which also takes the trailing spaces.
    EXPECT_EQ(replyFooter(m, true), (ReplyFooter{QString::fromUtf8("2.5s  ·"), false, true}));
    m.undone = true;
    EXPECT_EQ(replyFooter(m, false), (ReplyFooter{QString::fromUtf8("2.5s  ·  "), true, false}));
    m.took.reset();
    EXPECT_EQ(replyFooter(m, false), (ReplyFooter{"", true, false}));
}

TEST(ChatPanelModel, SendingAndNewChat)
{
    EXPECT_TRUE(canSend("hi", 0, false));
    EXPECT_FALSE(canSend(" \n ", 0, false));
    // Blank text can be sent when the count argument is non-zero, and nothing can be sent while
    // busy.
    EXPECT_TRUE(canSend("", 1, false));
    EXPECT_FALSE(canSend("hi", 1, true));

    EXPECT_FALSE(showsNewChat({}, false));
    EXPECT_TRUE(showsNewChat({reply(false, false)}, false));
    EXPECT_FALSE(showsNewChat({reply(false, false)}, true));
}

TEST(ChatPanelModel, LongTextsAreCutForTheirBubble)
{
    // The cap is counted in UTF-16 units, so the emoji takes two of them.
    constexpr qsizetype cap = limits::bubbleChars;
    const QString smile = QStringLiteral("\U0001F642"); // two UTF-16 units
    const QString ellipsis(QChar(0x2026));
    const struct
    {
        QString content;
        QString shown;
    } cases[] = {
        {"", ""},
        {QString(cap, u'a'), QString(cap, u'a')},
        {QString(cap + 1, u'a'), QString(cap, u'a') + ellipsis},
        {QString(64 * 1024, u'a'), QString(cap, u'a') + ellipsis},
        {QString(cap - 2, u'a') + smile, QString(cap - 2, u'a') + smile},
        // A pair that the cut would split goes whole.
        {QString(cap - 1, u'a') + smile, QString(cap - 1, u'a') + ellipsis},
    };
    // cap − 1 letters plus a pair makes cap + 1 units. Cutting at cap would keep half the pair, so
    // the whole pair is dropped and the ellipsis follows the cap − 1 letters. cap − 2 letters plus
    // the pair fits exactly and stays uncut.
    for (const auto &c : cases)
        EXPECT_EQ(bubbleText(c.content), c.shown) << c.content.size();
}

TEST(ChatPanelModel, Keys)
{
    struct Case
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool composing;
        ChatKey result;
    };
    // Return or keypad Enter sends unless Shift is held, and Escape closes. During an input-method
    // composition both pass to the field, as do key releases and other keys.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, false, ChatKey::send},
        {QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, false, ChatKey::send},
        {QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, false, ChatKey::pass},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true, ChatKey::pass},
        {QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, false, ChatKey::pass},
        {QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, false, ChatKey::close},
        {QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, true, ChatKey::pass},
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, ChatKey::pass},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chatKey(c.type, c.key, c.mods, c.composing), c.result) << c.key;
}

} // namespace
} // namespace ovrin
