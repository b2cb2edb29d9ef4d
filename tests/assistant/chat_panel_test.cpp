/*
 * Drives the real chat panel widgets through the ChatTest fixture's scripted server, chat and
 * store, and checks them by finding child widgets by object name. The tests cover typing and key
 * clicks, starters, photo picking, the undo link, language switching and text limits. The Panel
 * fixture builds a fresh 400×800 panel for each test and counts how often its close callback runs.
 * choose() replaces the file dialog with one that answers at once, and pickAndWait() pumps the
 * event loop until pick() has settled. Separate tests cover the mascot avatar's colours and the
 * chat button's label.
 */
#include "chat_testing.h"

#include "assistant/chat_panel_model.h"
#include "assistant/ui/chat_button.h"
#include "assistant/ui/chat_panel.h"
#include "assistant/ui/ovrin_avatar.h"
#include "core/answer_limits.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "shell/photo.h"
#include "support/image_bytes.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPromise>
#include <QTest>
#include <QTextEdit>

namespace ovrin::test {
namespace {

TEST(OvrinAvatar, FillRingAndOverrides)
{
    // lavender, pink and an empty name give the same fill, while violet and white give their own.
    EXPECT_EQ(ovrinFill("lavender").rgba(), 0xFFEEE9FFu);
    EXPECT_EQ(ovrinFill("pink").rgba(), 0xFFEEE9FFu);
    EXPECT_EQ(ovrinFill("").rgba(), 0xFFEEE9FFu);
    EXPECT_EQ(ovrinFill("violet").rgba(), 0xFF6D4AFFu);
    EXPECT_EQ(ovrinFill("white").rgba(), 0xFFFFFFFFu);

    QTemporaryDir dir;
    auto settings = Settings::at(dir.filePath("settings.json"));
    settings->ovrinFace = "wink";
    settings->ovrinColor = "white";
    // The top of the circle is above the face, so it shows the ring or the fill.
    auto topPixel = [&](double ring) {
        OvrinAvatar avatar(*settings, 44, ring);
        QImage image(avatar.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        avatar.render(&image);
        return QColor(image.pixel(22, 1));
    };
    // A ring of width 2 covers that pixel in the dark ring colour; with no ring the white fill
    // shows.
    EXPECT_EQ(topPixel(2).rgb(), QColor(0x1E1B2E).rgb());
    EXPECT_EQ(topPixel(0).rgb(), QColor(Qt::white).rgb());

    // A face passed in stays fixed for this avatar, while its colour keeps following settings;
    // neither changes what settings store.
    OvrinAvatar choice(*settings, 44, 2, QStringLiteral("smile"));
    EXPECT_EQ(choice.faceName(), "smile");
    EXPECT_EQ(choice.colorName(), "white");
    settings->ovrinColor = "violet";
    EXPECT_EQ(choice.colorName(), "violet");
    EXPECT_EQ(settings->ovrinFace, "wink");
}

TEST(ChatButton, LongLabelShrinksOnOneLine)
{
    QTemporaryDir dir;
    auto settings = Settings::at(dir.filePath("settings.json"));
    int taps = 0;
    // The German label is too long to fit at 180 pixels as it stands.
    ChatButton button(*settings, [&] { ++taps; }, QStringLiteral("Frag Ovrin nach allem, was du wissen willst"));
    EXPECT_EQ(button.accessibleName(), "Chat with Ovrin");
    // A minimum width below the preferred one lets the layout squeeze the button, and the label
    // then shrinks its text instead of wrapping.
    EXPECT_LT(button.minimumSizeHint().width(), button.sizeHint().width());
    button.resize(180, button.sizeHint().height());
    button.show();
    QCoreApplication::processEvents();
    TextLabel *label = button.labelWidget();
    // The label's rectangle in button coordinates has to end inside the button.
    const QRect inButton(label->mapTo(&button, QPoint(0, 0)), label->size());
    EXPECT_LE(inButton.right(), button.width());
    EXPECT_TRUE(label->options().shrinkToFit);
    EXPECT_FALSE(label->options().wrap);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(taps, 1);
}

QByteArray pngBytes()
{
    // Any decodable image will do; size and colour only need to make valid PNG bytes.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    return test::encoded(image, "PNG");
}

class Panel : public ChatTest
{
protected:
    // How many times the panel's close callback has run.
    int closes = 0;
    std::unique_ptr<ChatPanel> panel;

    void SetUp() override
    {
        ChatTest::SetUp();
        // Each test gets its own panel over the fixture's chat and clock, shown so that visibility
        // and focus can be checked.
        panel = std::make_unique<ChatPanel>(chat, [this] { ++closes; }, true, clock);
        panel->resize(400, 800);
        panel->show();
    }
    void TearDown() override
    {
        // The panel is destroyed first; then the file-dialog hook is cleared so a later test never
        // gets this test's chooser.
        panel.reset();
        setOpenFileDialog({});
    }

    QTextEdit *field() const { return panel->field(); }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void enter(Qt::KeyboardModifiers mods = {}) { QTest::keyClick(field(), Qt::Key_Return, mods); }
    QList<QWidget *> named(const char *name) const { return panel->findChildren<QWidget *>(name); }
    // True when some label shows exactly this text and would be visible within the panel.
    bool shows(const QString &text) const
    {
        for (QLabel *label : panel->findChildren<QLabel *>())
            if (label->text() == text && label->isVisibleTo(panel.get()))
                return true;
        return false;
    }
    void choose(const QString &path)
    {
        // The fake dialog ignores its caption and filters and returns an already-finished future
        // holding the path, so pick() goes on without a real dialog.
        setOpenFileDialog([path](const QString &, const QStringList &) {
            QPromise<std::optional<QString>> p;
            p.start();
            p.addResult(std::optional<QString>(path));
            p.finish();
            return p.future();
        });
    }
    void pickAndWait(int photos, bool error)
    {
        // Both loops share one 10-second deadline. The first stops once either the photo count or
        // the error state has reached its goal.
        panel->pick();
        QDeadlineTimer deadline(10000);
        while (int(panel->attached().size()) != photos && panel->pickError().has_value() != error &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // This loop stops only when both match or the deadline passes; the callers then assert on
        // whatever state was reached.
        while ((int(panel->attached().size()) != photos || panel->pickError().has_value() != error) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST_F(Panel, EmptyStateAndStarters)
{
    // An empty chat shows four starters, the hint, no not-ready note and no new-chat button.
    EXPECT_EQ(named("starter").size(), 4);
    EXPECT_TRUE(shows("Tell me what you ate, did or have to do, or send a photo of a meal."));
    EXPECT_TRUE(named("notReady").isEmpty());
    EXPECT_FALSE(named("newChat").first()->isVisibleTo(panel.get()));

    // A starter sends its own text and empties the input.
    server.script = {AiResponse::json(claudeAnswer({"Plenty left."}))};
    // The half-typed input is there to show that clicking a starter sends the starter's own text
    // and clears the field.
    type("half typed");
    auto *starter = named("starter").first();
    QTest::mouseClick(starter, Qt::LeftButton, {}, starter->rect().center());
    ASSERT_EQ(chat.messages().size(), 1);
    EXPECT_EQ(chat.messages()[0].content, QString::fromUtf8("What’s left to eat today?"));
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    // While the reply runs only the bubble and the busy row show, and no new chat.
    EXPECT_EQ(named("busy").size(), 1);
    EXPECT_TRUE(named("starter").isEmpty());
    EXPECT_FALSE(named("newChat").first()->isVisibleTo(panel.get()));
    // settle() lets the scripted reply finish, after which the busy row goes away and new chat
    // appears.
    settle();
    EXPECT_TRUE(named("busy").isEmpty());
    EXPECT_TRUE(shows("Plenty left."));
    EXPECT_TRUE(named("newChat").first()->isVisibleTo(panel.get()));
}

TEST_F(Panel, NotReadyShowsUnderTheStarters)
{
    // Clearing the API key and notifying makes the panel add the not-ready note with the text from
    // settings.
    settings->apiKey.clear();
    settings->notify();
    const QList<QWidget *> note = named("notReady");
    ASSERT_EQ(note.size(), 1);
    EXPECT_EQ(static_cast<QLabel *>(note.first())->text(), settings->notReady());
}

TEST_F(Panel, Keys)
{
    // An answer that never arrives keeps chat busy for the rest of the test.
    server.script = {AiResponse{200, {}, 0, true}}; // never answers: the reply stays in progress
    type("one");
    // Shift+Return inserts a line break instead of sending.
    enter(Qt::ShiftModifier);
    type("two");
    EXPECT_EQ(field()->toPlainText(), "one\ntwo");
    EXPECT_TRUE(chat.messages().isEmpty());

    // Enter confirms a composition rather than sending.
    QInputMethodEvent composing(QString::fromUtf8("に"), {});
    QCoreApplication::sendEvent(field(), &composing);
    enter();
    EXPECT_TRUE(chat.messages().isEmpty());
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("に"));
    QCoreApplication::sendEvent(field(), &commit);

    // After the commit, the composed text joins the line and Return sends all of it.
    enter();
    ASSERT_EQ(chat.messages().size(), 1);
    EXPECT_EQ(chat.messages()[0].content, QString::fromUtf8("one\ntwoに"));
    EXPECT_TRUE(field()->toPlainText().isEmpty());

    // While the reply runs, Enter keeps what was typed.
    ASSERT_TRUE(chat.busy());
    // Return while the reply runs sends nothing and leaves the text in the field.
    type("next");
    enter();
    EXPECT_EQ(field()->toPlainText(), "next");
    EXPECT_EQ(chat.messages().size(), 1);

    // Escape outside a composition runs the close callback.
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(Panel, Photos)
{
    QTemporaryDir files;
    // A file with an image name but text inside, so picking it fails.
    const QString bad = files.filePath("notes.jpg");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    const QString good = files.filePath("meal.png");
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(pngBytes());
    g.close();

    choose(bad);
    // A failed pick attaches nothing and sets an error that mentions a photo.
    pickAndWait(0, true);
    ASSERT_TRUE(panel->pickError());
    EXPECT_TRUE(panel->pickError()->contains("photo", Qt::CaseInsensitive)) << panel->pickError()->toStdString();

    choose(good);
    // The good pick attaches one photo, while the earlier error stays until the next send.
    pickAndWait(1, true);
    ASSERT_EQ(panel->attached().size(), 1);
    EXPECT_EQ(named("removePhoto").size(), 1);
    // Focus returns to the field, unless the window is not active and focus cannot be checked.
    EXPECT_TRUE(field()->hasFocus() || !field()->window()->isActiveWindow());

    // Enter with an empty input sends the photo; the error goes with the send.
    server.script = {AiResponse::json(claudeAnswer({"Looks tasty."}))};
    enter();
    ASSERT_EQ(chat.messages().size(), 1);
    // Sending with no text uses a fixed sentence for the photo.
    EXPECT_EQ(chat.messages()[0].content, "What I ate is in the photo.");
    EXPECT_EQ(chat.messages()[0].photos.size(), 1);
    EXPECT_TRUE(panel->attached().isEmpty());
    EXPECT_FALSE(panel->pickError());
    settle();
}

TEST_F(Panel, UndoLinkFollowsTheNewestUndoableReply)
{
    // Each to-do reply is a tool call that adds a to-do for the given day, followed by a text
    // answer. So one ask uses two scripted responses and adds a user message and one reply.
    auto todo = [](const char *id, const char *text) {
        return AiResponse::json(
            claudeAnswer({}, Json::array({toolUse(id, "add_todo", {{"text", text}, {"date", "2026-03-05"}})})));
    };
    server.script = {todo("t1", "milk"), AiResponse::json(claudeAnswer({"Added."}))};
    ask("milk");
    server.requests.clear();
    server.script = {todo("t2", "eggs"), AiResponse::json(claudeAnswer({"Added too."}))};
    ask("eggs");
    server.script = {AiResponse::json(claudeAnswer({"Hello!"}))};
    ask("hi"); // no changes: never the target
    // Messages come in user and reply pairs, with replies at index 1 (milk), 3 (eggs) and 5 (no
    // changes).
    ASSERT_EQ(chat.messages().size(), 6);

    // There is one undo link, under the newest reply with changes, which is index 3.
    auto links = named("undo");
    ASSERT_EQ(links.size(), 1);
    QTest::mouseClick(links.first(), Qt::LeftButton, {}, links.first()->rect().center());
    EXPECT_TRUE(chat.messages()[3].undone);
    EXPECT_FALSE(chat.messages()[1].undone);
    EXPECT_TRUE(shows("Undone"));
    links = named("undo");
    ASSERT_EQ(links.size(), 1);
    // The link now sits under the older reply.
    QWidget *reply = links.first();
    // Walks up from the link to its reply widget to find which bubble the link sits under.
    while (reply && reply->objectName() != "reply")
        reply = reply->parentWidget();
    ASSERT_TRUE(reply);
    const auto texts = reply->findChildren<QLabel *>("bubbleText");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first()->text(), "Added.");
    QTest::mouseClick(links.first(), Qt::LeftButton, {}, links.first()->rect().center());
    EXPECT_TRUE(chat.messages()[1].undone);
    EXPECT_TRUE(named("undo").isEmpty());
    // With both replies undone, neither to-do is left on the day.
    EXPECT_TRUE(store.day(today).items.isEmpty());

    // A new chat empties the panel back to its starters.
    auto *newChat = named("newChat").first();
    QTest::mouseClick(newChat, Qt::LeftButton, {}, newChat->rect().center());
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_EQ(named("starter").size(), 4);
}

TEST_F(Panel, TheNameSitsOnTheMascotsMiddle)
{
    QCoreApplication::processEvents();
    OvrinAvatar *mascot = nullptr;
    TextLabel *name = nullptr;
    // The header's mascot: the topmost one.
    for (QWidget *w : panel->findChildren<QWidget *>())
        if (auto *a = dynamic_cast<OvrinAvatar *>(w);
            a && (!mascot || a->mapTo(panel.get(), QPoint(0, 0)).y() < mascot->mapTo(panel.get(), QPoint(0, 0)).y()))
            mascot = a;
    for (TextLabel *l : panel->findChildren<TextLabel *>())
        if (l->text() == QStringLiteral("Ovrin"))
            name = l;
    ASSERT_TRUE(mascot && name);
    // Vertical centre of the header mascot in panel coordinates.
    const double middle = mascot->mapTo(panel.get(), QPoint(0, 0)).y() + mascot->height() / 2.0;
    // The line of text (even leading about its glyphs) centred on the mascot.
    const QSizeF text = measureText(name->text(), name->style(), 0, name->options());
    const QRect box = name->contentsRect();
    const double top = name->mapTo(panel.get(), QPoint(0, 0)).y() + box.top();
    const Qt::Alignment a = name->options().align;
    // Where the measured text sits inside the label's contents box depends on its vertical
    // alignment: centred, at the bottom, or at the top.
    const double shift = a & Qt::AlignVCenter ? (box.height() - text.height()) / 2
                         : a & Qt::AlignBottom ? box.height() - text.height()
                                               : 0;
    // The text line's centre must lie within one pixel of the mascot's centre.
    EXPECT_NEAR(top + shift + text.height() / 2, middle, 1.0);
}

TEST_F(Panel, FollowsTheLanguage)
{
    // Switches to German and tells the panel, then reads the German starter text.
    useLanguage(resolveLanguage("de"));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(panel.get(), &change);
    QCoreApplication::processEvents();
    const QString starter = l10n().chatStarterLeftToEat();
    // English is restored before the checks with no second LanguageChange, so the panel still
    // shows what it built under German.
    useLanguage(englishLanguage());
    EXPECT_NE(starter, QString::fromUtf8("What’s left to eat today?"));
    ASSERT_EQ(named("starter").size(), 4);
    EXPECT_EQ(named("starter").first()->accessibleName(), starter);
    EXPECT_EQ(field()->placeholderText(), lookupAppLocalizations(Locale{"de", {}, {}}).chatMessageHint());
}

TEST_F(Panel, ModelTextIsPlain)
{
    // Markup from the model must show as literal text, never be rendered.
    server.script = {AiResponse::json(claudeAnswer({"<b>bold</b> <img src=x>"}))};
    ask("hi");
    for (QLabel *label : panel->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shows("<b>bold</b> <img src=x>"));
}

// A long message shows its beginning and "…" in its bubble, the user's and
// the reply's alike, so laying it out never holds up the panel.
TEST_F(Panel, LongTextsShowTheirBeginning)
{
    const QString typed = QString(64 * 1024, u'w');
    const QString answered = QString(64 * 1024, u'r');
    server.script = {AiResponse::json(claudeAnswer({answered}))};
    ask(typed);
    QStringList shown;
    for (QLabel *label : panel->findChildren<QLabel *>("bubbleText"))
        shown << label->text();
    ASSERT_EQ(shown.size(), 2);
    // The user's bubble holds bubbleChars characters plus one ellipsis character.
    EXPECT_EQ(shown[0].size(), limits::bubbleChars + 1);
    EXPECT_TRUE(shown == QStringList({bubbleText(typed), bubbleText(answered)}));
    // The conversation keeps the whole text.
    EXPECT_TRUE(chat.messages().last().content == answered);
}

} // namespace
} // namespace ovrin::test
