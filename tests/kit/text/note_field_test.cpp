#include "core/clock.h"
#include "kit/text/field_editing.h"
#include "kit/text/idle_slices.h"
#include "kit/text/note_area.h"
#include "kit/text/note_field.h"
#include "support/widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#endif

using namespace ovrin;

namespace {

QString lines(int n, const QString &word = QStringLiteral("oats milk"))
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("%1 %2\n").arg(word).arg(i);
    return text;
}

struct Field
{
    explicit Field(const QString &text, int height = 300, Clock &clock = Clock::system()) : field(nullptr, clock)
    {
        field.setLook({QFont(), 24, Qt::black, Qt::gray, Qt::blue, Qt::white, Qt::red, 2, 0});
        field.setPlainText(text);
        field.setGeometry(0, 0, 400, height);
        field.show();
        field.setFocus();
    }
    // Idle layout runs in short slices, one per pass of the event loop.
    void idle()
    {
        for (int i = 0; i < 200; ++i)
            QApplication::processEvents();
    }
    bool caretShown() const { return field.rect().contains(field.cursorRect().center()); }
    // How many of the field's pixels are of this colour.
    int pixels(const QColor &c)
    {
        const QImage shot = field.grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixelColor(x, y) == c;
        return n;
    }
    NoteField field;
};

TEST(NoteField, KeysEditAndMoveAsInADesktopTextField)
{
    struct Case
    {
        const char *name;
        QString text;
        int caret;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        QString after;
        int caretAfter;
    };
    const Case cases[] = {
        {"Enter breaks the line", "ab", 1, {{Qt::Key_Return, {}}}, "a\nb", 2},
        {"Tab is text", "ab", 1, {{Qt::Key_Tab, {}}}, "a\tb", 2},
        {"Ctrl+Enter is the owner's", "ab", 1, {{Qt::Key_Return, Qt::ControlModifier}}, "ab", 1},
        {"Down keeps the column",
         "abcd\nxy\nlmnop",
         3,
         {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}},
         "abcd\nxy\nlmnop",
         11},
        {"Up from the first line goes to the start",
         "abcd\nxy",
         6,
         {{Qt::Key_Up, {}}, {Qt::Key_Up, {}}},
         "abcd\nxy",
         0},
        {"Shift+Down selects to the same column",
         "abcd\nwxyz",
         1,
         {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Delete, {}}},
         "axyz",
         1},
        {"undo takes back typing and a line break",
         "ab",
         2,
         {{Qt::Key_X, {}}, {Qt::Key_Return, {}}, {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier}},
         "ab",
         2},
    };
    for (const Case &c : cases) {
        Field f(c.text);
        f.field.setCaret(c.caret);
        for (const auto &[key, mods] : c.keys)
            QTest::keyClick(&f.field, Qt::Key(key), mods);
        EXPECT_EQ(f.field.toPlainText(), c.after) << c.name;
        EXPECT_EQ(f.field.caret(), c.caretAfter) << c.name;
    }
}

// A hint's line breaks (a sample of what to type, line by line) break its
// lines, one line height apart.
// An edit of a long note builds its text anew. In fresh memory, megabytes
// faulted in page by page held the UI thread for tens of milliseconds a
// paste; two buffers now take turns.
TEST(NoteField, EditsOfALongNoteTakeTurnsInTwoBuffers)
{
    const QString text = lines(20000);
    Field f(text);
    f.field.setCaret(int(text.size()));
    QApplication::clipboard()->setText(QStringLiteral("pasted\n"));
    std::vector<const QChar *> buffers;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&f.field, Qt::Key_V, Qt::ControlModifier);
        buffers.push_back(f.field.toPlainText().constData());
    }
    EXPECT_EQ(f.field.toPlainText(), text + QStringLiteral("pasted\n").repeated(4));
    EXPECT_EQ(buffers[2], buffers[0]);
    EXPECT_EQ(buffers[3], buffers[1]);
    EXPECT_NE(buffers[0], buffers[1]);
    // Undo still gives back each text as it was.
    QTest::keyClick(&f.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.field.toPlainText(), text + QStringLiteral("pasted\n").repeated(3));
}

#ifdef __linux__
TEST(NoteField, TheFirstKeysIntoAFocusedLongNoteWriteIntoMemoryReadiedBefore)
{
    // The first key built the megabyte's new text in fresh memory, faulted
    // in page by page, and so did the second while the text it began from
    // was still held elsewhere (the day's text in the store).
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator faults in memory of its own on every allocation";
#endif
    const QString text = QStringLiteral("oats milk ").repeated(100'000);
    const QString kept = text;
    Field f(text);
    f.field.setCaret(int(text.size()));
    for (int i = 0; i < 5000 && IdleSlices::instance().busy(); ++i)
        QApplication::processEvents();
    const auto faults = [] {
        rusage use{};
        getrusage(RUSAGE_THREAD, &use);
        return use.ru_minflt;
    };
    for (int key = 0; key < 3; ++key) {
        const long before = faults();
        QTest::keyClick(&f.field, Qt::Key_X);
        // Two megabytes of fresh memory are 512 pages.
        EXPECT_LT(faults() - before, 100) << "key " << key;
    }
    EXPECT_EQ(f.field.toPlainText(), kept + QStringLiteral("xxx"));
}
#endif

// Counts the area of a widget's paints.
struct PaintedArea : QObject
{
    qint64 area = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                area += qint64(r.width()) * r.height();
        return false;
    }
};

TEST(NoteField, AKeyThatScrollsMovesTheLinesThatStayWhateverItsOwnerChanges)
{
    // The owner, told of the edit first, moved what lies beneath the field
    // (a page behind a sheet turning busy): the window was then dirty under
    // the field, and the scroll to the caret drew every line again.
    QWidget window;
    window.resize(420, 320);
    auto *beneath = new QWidget(&window);
    beneath->setGeometry(10, 10, 100, 100);
    NoteField field(&window);
    field.setLook({QFont(), 24, Qt::black, Qt::gray, Qt::blue, Qt::white, Qt::red, 2, 0, {}, Qt::white});
    field.setGeometry(0, 0, 400, 300);
    const QString text = lines(200);
    field.setPlainText(text);
    field.onTextChanged = [beneath] { beneath->move(beneath->pos() + QPoint(1, 0)); };
    window.show();
    field.setFocus();
    field.setCaret(int(text.size()));
    QApplication::processEvents();
    const double scrolled = field.scrolled();
    ASSERT_GT(scrolled, 0);
    PaintedArea painted;
    field.installEventFilter(&painted);
    QTest::keyClick(&field, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(field.scrolled(), scrolled + 24);
    EXPECT_LT(painted.area, qint64(field.width()) * field.height() / 2);
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, window.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(NoteField, AnEditOfALongNoteWritesOnlyFromWhereItChanged)
{
    const QString text = lines(20000);
    Field f(text);
    f.field.setCaret(int(text.size()));
    const QString piece = QStringLiteral("pasted line\n").repeated(100);
    QApplication::clipboard()->setText(piece);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(&f.field, Qt::Key_V, Qt::ControlModifier);
    const qsizetype before = f.field.charsWritten();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&f.field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.field.toPlainText(), text + piece.repeated(6));
    // Each paste writes itself and the one before it, not the whole note again.
    EXPECT_LE(f.field.charsWritten() - before, 4 * 2 * piece.size());
}

TEST(NoteField, EditsOfALongNoteAnywhereLeaveTheTextAsWritten)
{
    // Each step selects [from, to) (negative: from the end) and pastes; or undoes.
    struct Step
    {
        int from, to;
        QString paste;
        bool undo = false;
    };
    const QString text = lines(20000);
    const int n = int(text.size());
    const std::vector<Step> steps{
        {-1, -1, QStringLiteral("at the end\n")},
        {-1, -1, QStringLiteral("and again\n")},
        {5000, 5000, QStringLiteral("in the middle")},
        {-1, -1, QStringLiteral("at the end once more\n")},
        {0, 0, QStringLiteral("at the top\n")},
        {100, 9000, QStringLiteral("over a long stretch")},
        {0, 0, {}, true},
        {-20, -1, QStringLiteral("over the end")},
        {7000, 7000, QStringLiteral("x")},
        {0, 0, {}, true},
        {-1, -1, QStringLiteral("after an undo\n")},
        {6000, 6000, QStringLiteral("y")},
    };
    Field f(text);
    QString expected = text;
    std::vector<QString> undone{expected};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        if (s.undo) {
            QTest::keyClick(&f.field, Qt::Key_Z, Qt::ControlModifier);
            undone.pop_back();
            expected = undone.back();
        } else {
            const int size = int(expected.size());
            const int from = s.from < 0 ? size + s.from + 1 : s.from;
            const int to = s.to < 0 ? size + s.to + 1 : s.to;
            f.field.select(from, to);
            QApplication::clipboard()->setText(s.paste);
            QTest::keyClick(&f.field, Qt::Key_V, Qt::ControlModifier);
            expected.replace(from, to - from, s.paste);
            undone.push_back(expected);
        }
        ASSERT_EQ(f.field.toPlainText(), expected) << "step " << i;
    }
    EXPECT_GT(f.field.toPlainText().size(), n);
}

TEST(NoteField, AHintKeepsItsLineBreaks)
{
    Field f{QString()};
    f.field.setPlaceholderText(QStringLiteral("Breakfast\nBanana"));
    const QImage shot = f.field.grab().toImage();
    const QColor paper = shot.pixelColor(399, 299);
    const auto inked = [&](int line) {
        for (int y = line * 24; y < (line + 1) * 24; ++y)
            for (int x = 0; x < 200; ++x)
                if (shot.pixelColor(x, y) != paper)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0));
    EXPECT_TRUE(inked(1)) << "the second line of the hint";
    EXPECT_FALSE(inked(2));
}

// The hint is an example: it describes the field and is never read as its name.
TEST(NoteField, ScreenReadersGetAnEditableTextAndItsValue)
{
    Field f(QStringLiteral("oats\nmilk"));
    f.field.setPlaceholderText(QStringLiteral("Anything about this week"));
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&f.field);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::EditableText);
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("oats\nmilk"));
    EXPECT_EQ(access->text(QAccessible::Name), QString());
    EXPECT_EQ(access->text(QAccessible::Description), QStringLiteral("Anything about this week"));
    f.field.setAccessibleName(QStringLiteral("Week note"));
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Week note"));
    EXPECT_TRUE(access->state().editable);
}

// A reader reads and moves in the text as in Qt's own fields: the caret and
// selection it sets are the field's, each character is where it is drawn,
// and what it writes is an edit of the field, taken back by the field's undo.
TEST(NoteField, ScreenReadersReadPlaceAndEditTheText)
{
    Field f(QStringLiteral("oats\nmilk"));
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&f.field);
    ASSERT_TRUE(access);
    QAccessibleTextInterface *text = access->textInterface();
    QAccessibleEditableTextInterface *edit = access->editableTextInterface();
    ASSERT_TRUE(text && edit);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("oats\nmilk"));

    text->setCursorPosition(7);
    EXPECT_EQ(f.field.caret(), 7);
    EXPECT_EQ(text->cursorPosition(), 7);
    text->setSelection(0, 5, 9);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(5, 9));
    EXPECT_EQ(text->selectionCount(), 1);

    // The second line's "l", below and right of the first line's "o".
    const QRect o = text->characterRect(0), l = text->characterRect(7);
    EXPECT_TRUE(f.field.rect().translated(f.field.mapToGlobal(QPoint(0, 0))).contains(l));
    EXPECT_GT(l.top(), o.bottom() - 1);
    EXPECT_GT(l.left(), o.left());
    EXPECT_EQ(text->offsetAtPoint(QPoint(l.left() + 1, l.center().y())), 7);

    edit->insertText(4, QStringLiteral(" and rye"));
    EXPECT_EQ(f.field.toPlainText(), QStringLiteral("oats and rye\nmilk"));
    QTest::keyClick(&f.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.field.toPlainText(), QStringLiteral("oats\nmilk"));
}

TEST(NoteField, PageKeysMoveByWhatIsShownAndTheCaretStaysInView)
{
    Field f(lines(3000));
    QTest::keyClick(&f.field, Qt::Key_PageDown);
    const int page = f.field.caret();
    EXPECT_GT(page, 0);
    QTest::keyClick(&f.field, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(f.caretShown());
    // Idle time counts the lines above anew; what is shown stays put.
    const QRect before = f.field.cursorRect();
    f.idle();
    EXPECT_EQ(f.field.cursorRect(), before);
    EXPECT_TRUE(f.caretShown());
    QTest::keyClick(&f.field, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f.field.scrolled(), 0);
}

TEST(NoteField, MeasuringAtOtherWidthsLeavesTheFieldsOwnLayout)
{
    // As a sheet asks of its note at its widest and at the note's own width, in turn.
    Field f(lines(3000));
    f.idle();
    (void)f.field.grab();
    const double own = f.field.contentHeight(400);
    const int laid = f.field.layouts();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(f.field.contentHeight(600), 0);
        EXPECT_EQ(f.field.contentHeight(400), own);
        (void)f.field.grab();
    }
    EXPECT_EQ(f.field.layouts(), laid);
    // A short text at another width is measured exactly.
    Field s(u"oats milk"_qs);
    EXPECT_EQ(s.field.contentHeight(600), 24);
}

TEST(NoteField, AGrammarColoursEveryChunkAndNothingWhileComposing)
{
    const QColor heading(0, 200, 0);
    NoteGrammar grammar;
    grammar.line = [&](const QString &line) -> std::optional<TextStyle> {
        if (!line.startsWith(u'#'))
            return std::nullopt;
        TextStyle s;
        s.color = heading;
        return s;
    };
    HighlightController controller(grammar);
    // The heading is the last line of a long text, in a chunk laid out only when shown.
    controller.setText(lines(3000) + QStringLiteral("#####"));
    NoteArea area(&controller, 3, {}, {}, nullptr);
    area.resize(400, 300);
    area.setHeightCap(300);
    area.show();
    QApplication::processEvents();
    NoteField *field = area.field();
    const auto coloured = [&] {
        const QImage shot = field->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QColor c = shot.pixelColor(x, y); c.green() > 150 && c.red() < 80 && c.blue() < 80)
                    return true;
        return false;
    };
    ASSERT_TRUE(field->toPlainText().endsWith("#####"));
    EXPECT_TRUE(coloured());
    QInputMethodEvent compose(QStringLiteral("x"), {});
    QApplication::sendEvent(field, &compose);
    EXPECT_FALSE(coloured());
    EXPECT_EQ(controller.text(), lines(3000) + QStringLiteral("#####")) << "what is composed is not text yet";
}

TEST(NoteField, ADragSelectionHeldPastAnEdgeScrollsOnUntilLetGo)
{
    ManualClock clock(1000);
    Field f(lines(200), 240, clock); // ten lines shown
    QTest::mousePress(&f.field, Qt::LeftButton, {}, QPoint(5, 36));
    const int base = f.field.value().base;
    // Held still 20 px below the field.
    QTest::mouseMove(&f.field, QPoint(5, 260));
    const double first = f.field.scrolled();
    clock.advance(1000);
    EXPECT_GT(f.field.scrolled(), first + 20 * 24) << "a line every 12 ms, this far out";
    EXPECT_TRUE(f.caretShown());
    EXPECT_EQ(f.field.value().base, base);
    const int down = f.field.caret();
    EXPECT_GT(down, base);
    // Back inside it stops; above the top it goes back up.
    QTest::mouseMove(&f.field, QPoint(5, 100));
    const double inside = f.field.scrolled();
    clock.advance(1000);
    EXPECT_EQ(f.field.scrolled(), inside);
    QTest::mouseMove(&f.field, QPoint(5, -60));
    clock.advance(300);
    EXPECT_LT(f.field.scrolled(), inside);
    EXPECT_LT(f.field.caret(), down);
    // Let go, it stays.
    QTest::mouseRelease(&f.field, Qt::LeftButton, {}, QPoint(5, -60));
    const TextValue released = f.field.value();
    const double still = f.field.scrolled();
    clock.advance(1000);
    EXPECT_EQ(f.field.scrolled(), still);
    EXPECT_EQ(f.field.value(), released);
}

// A field that grows with its text (a week's note) is scrolled by its page:
// held past the page's edge, the page goes on a line a step, at the field's pace.
TEST(NoteField, ADragSelectionHeldPastThePagesEdgeScrollsThePage)
{
    ManualClock clock(1000);
    QScrollArea page;
    page.resize(420, 240);
    auto *field = new NoteField(nullptr, clock);
    field->setLook({QFont(), 24, Qt::black, Qt::gray, Qt::blue, Qt::white, Qt::red, 2, 0});
    field->setPlainText(lines(300));
    field->setFixedSize(400, 301 * 24); // every line, the empty last one too: it never scrolls itself
    page.setWidget(field);
    page.show();
    QApplication::processEvents();
    QScrollBar *bar = page.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 36));
    // Held 60 px below the page.
    QTest::mouseMove(field, QPoint(5, page.viewport()->height() + 60));
    clock.advance(3000);
    EXPECT_EQ(bar->value(), bar->maximum()) << "Qt's own field selects all 300 lines in 3 s";
    EXPECT_EQ(field->caret(), field->toPlainText().size());
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(5, 60));
}

TEST(NoteField, TheSelectionStaysShownInTheInactiveColourWithoutTheFocus)
{
    Field f(QStringLiteral("oats and milk"));
    NoteField::Look look = f.field.look();
    look.inactiveSelection = QColor(255, 0, 255);
    f.field.setLook(look);
    f.field.select(0, 8);
    f.field.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(f.field.hasFocus());
    EXPECT_GT(f.pixels(look.selection), 0);
    EXPECT_EQ(f.pixels(look.inactiveSelection), 0);
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(f.field.hasFocus());
    EXPECT_EQ(f.pixels(look.selection), 0);
    EXPECT_GT(f.pixels(look.inactiveSelection), 0);
}

TEST(NoteField, WhatTheInputMethodComposesIsShownAsItAsks)
{
    Field f(QStringLiteral("oats "));
    f.field.activateWindow();
    QApplication::processEvents();
    f.field.setCaret(5);
    const QColor clause(0, 200, 0);
    QTextCharFormat active;
    active.setBackground(clause);
    const auto compose = [&](int caretLength) {
        QInputMethodEvent e(QStringLiteral("nihon"), {{QInputMethodEvent::TextFormat, 2, 3, active},
                                                      {QInputMethodEvent::Cursor, 5, caretLength, {}}});
        QApplication::sendEvent(&f.field, &e);
    };
    compose(1);
    EXPECT_GT(f.pixels(clause), 0) << "the active clause";
    EXPECT_GT(f.pixels(Qt::red), 0) << "the caret";
    compose(0);
    EXPECT_EQ(f.pixels(Qt::red), 0) << "the input method hides the caret";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(&f.field, &commit);
    EXPECT_EQ(f.field.toPlainText(), QStringLiteral("oats 日本"));
    EXPECT_EQ(f.pixels(clause), 0);
    EXPECT_GT(f.pixels(Qt::red), 0);
}

// The edit a drag of the selection makes when it is dropped within its own field.
TEST(FieldEditing, ASelectionDroppedWithinItsTextMovesAsOneStep)
{
    struct Text : EditedText
    {
        TextValue v;
        const TextValue &value() const override { return v; }
        void setValue(const TextValue &next) override { v = next; }
    };
    const struct
    {
        int to;
        TextValue moved;
    } cases[] = {
        {0, TextValue::caret("beta alpha gamma", 5)},
        {16, TextValue::caret("alpha gammabeta ", 16)},
        {8, TextValue::caret("alpha beta gamma", 11)}, // within itself: it stays
        {11, TextValue::caret("alpha beta gamma", 11)},
    };
    for (const auto &c : cases) {
        ManualClock clock(1000);
        FieldHistory history(clock);
        ChunkedLayout layout;
        FieldEditing editing(history, [&]() -> const ChunkedLayout & { return layout; });
        Text t;
        t.v = {"alpha beta gamma", 6, 11};
        editing.moveSelection(t, c.to);
        EXPECT_EQ(t.v, c.moved) << c.to;
        editing.undo(t);
        EXPECT_EQ(t.v.text, "alpha beta gamma") << c.to;
    }
}

} // namespace

TEST(NoteField, KeysAndClicksMoveAndEditByWholeCharactersAcrossALongLine)
{
    // One line of many chunks: an emoji is two UTF-16 units, an accented
    // letter written with a combining mark is two code points.
    struct Case
    {
        const char *what;
        QString unit;
    };
    const Case cases[] = {
        {"emoji", QString::fromUcs4(U"\U0001F600")},
        {"combining mark", QStringLiteral("e\u0301")},
        {"flag", QString::fromUcs4(U"\U0001F1EF\U0001F1F5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = 3 * ChunkedLayout::chunkChars / int(c.unit.size());
        const QString text = QStringLiteral("x") + c.unit.repeated(n);
        const auto whole = [&](int units, const QString &inserted) {
            const int after = n - units - (inserted.isEmpty() ? 1 : 0);
            return QStringLiteral("x") + c.unit.repeated(units) + inserted + c.unit.repeated(after);
        };
        // Every stop of the caret lies between two whole characters.
        Field f(text);
        f.field.setCaret(0);
        for (int i = 1; i <= n; ++i) {
            QTest::keyClick(&f.field, Qt::Key_Right);
            ASSERT_EQ(f.field.caret(), 1 + (i - 1) * c.unit.size()) << "Right " << i;
        }
        const int across = ChunkedLayout::chunkChars / ChunkedLayout::weightOf(c.unit) + 1;
        for (int rights : {across - 1, across, across + 1}) {
            Field typed(text);
            typed.field.setCaret(0);
            for (int i = 0; i < rights; ++i)
                QTest::keyClick(&typed.field, Qt::Key_Right);
            QTest::keyClicks(&typed.field, QStringLiteral("Q"));
            EXPECT_TRUE(typed.field.toPlainText().isValidUtf16());
            EXPECT_EQ(typed.field.toPlainText(), whole(rights - 1, QStringLiteral("Q"))) << rights;

            Field deleted(text);
            deleted.field.setCaret(0);
            for (int i = 0; i < rights; ++i)
                QTest::keyClick(&deleted.field, Qt::Key_Right);
            QTest::keyClick(&deleted.field, Qt::Key_Backspace);
            EXPECT_EQ(deleted.field.toPlainText(), whole(rights - 2, {})) << rights;
            QTest::keyClick(&deleted.field, Qt::Key_Delete);
            EXPECT_EQ(deleted.field.toPlainText().size(), text.size() - 2 * c.unit.size()) << rights;
            EXPECT_TRUE(deleted.field.toPlainText().isValidUtf16());
        }
        // A click anywhere on the line, and a selection's ends, fall between characters too.
        f.field.setCaret(0);
        for (int y = 0; y < f.field.height(); y += 5)
            for (int x = 0; x < f.field.width(); x += 7) {
                QTest::mouseClick(&f.field, Qt::LeftButton, {}, QPoint(x, y));
                ASSERT_TRUE(f.field.caret() == 0 || (f.field.caret() - 1) % c.unit.size() == 0) << x << "," << y;
            }
    }
}

TEST(NoteField, NoWayOfEditingLeavesHalfACharacter)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString bold = QString::fromUcs4(U"\U0001D400"); // a letter outside the 16-bit range
    {
        // The owner puts the caret between an emoji's halves.
        Field f(QStringLiteral("a") + smile + QStringLiteral("b"));
        f.field.select(2, 2);
        QTest::keyClicks(&f.field, QStringLiteral("Q"));
        EXPECT_EQ(f.field.toPlainText(), QStringLiteral("aQ") + smile + QStringLiteral("b"));
    }
    {
        // An input method replaces the unit before the caret, half an emoji.
        Field f(QStringLiteral("a") + smile + QStringLiteral("b"));
        f.field.setCaret(3);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("X"), -1, 1);
        QApplication::sendEvent(&f.field, &commit);
        EXPECT_EQ(f.field.toPlainText(), QStringLiteral("aXb"));
    }
    {
        // Backspace and Delete through emoji that open a run of Thai, where
        // Qt takes every unit for a character.
        const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString text = family.repeated(2) + QStringLiteral("\u0E01\u0E34");
        for (const int key : {Qt::Key_Backspace, Qt::Key_Delete}) {
            Field f(text);
            f.field.setCaret(key == Qt::Key_Backspace ? int(text.size()) : 0);
            while (!f.field.toPlainText().isEmpty()) {
                const QString before = f.field.toPlainText();
                QTest::keyClick(&f.field, Qt::Key(key));
                ASSERT_TRUE(f.field.toPlainText().isValidUtf16()) << key << " after " << before.size();
                ASSERT_NE(f.field.toPlainText(), before);
            }
        }
    }
    // A double click in a word longer than the part of the text looked at,
    // whose edges fall inside characters.
    const std::pair<QString, int> words[] = {
        {bold + QStringLiteral("b"), 1502},
        {QStringLiteral("\u1100\u1161\u11A8"), 1500}, // a Hangul syllable as its three letters
    };
    for (const auto &[unit, at] : words) {
        const QString text = unit.repeated(1000);
        Field f(text);
        f.field.setCaret(at);
        QTest::mouseDClick(&f.field, Qt::LeftButton, {}, f.field.cursorRect().center());
        const TextValue v = f.field.value();
        ASSERT_NE(v.base, v.extent);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        for (int end : {v.base, v.extent}) {
            characters.setPosition(end);
            EXPECT_TRUE(characters.isAtBoundary()) << end;
        }
        QTest::keyClicks(&f.field, QStringLiteral("Q"));
        EXPECT_TRUE(f.field.toPlainText().isValidUtf16());
    }
}

TEST(NoteField, WhatAnInputMethodCommitsIsUndoneAsTyping)
{
    struct Case
    {
        const char *what;
        int selectFrom, selectTo;
        std::vector<QString> composed;
    };
    const Case cases[] = {
        {"composed, then committed", 4, 4, {"にほん", "日本"}},
        {"committed alone", 4, 4, {}},
        {"composed over a selection", 0, 4, {"日本"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Field f(QStringLiteral("plan"));
        f.field.select(c.selectFrom, c.selectTo);
        for (const QString &preedit : c.composed) {
            QInputMethodEvent compose(preedit, {});
            QApplication::sendEvent(&f.field, &compose);
        }
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(&f.field, &commit);
        ASSERT_NE(f.field.toPlainText(), QStringLiteral("plan"));
        QTest::keyClick(&f.field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(f.field.toPlainText(), QStringLiteral("plan"));
        QTest::keyClick(&f.field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(f.field.toPlainText().contains(QStringLiteral("日本")));
    }
}

// Tab is text in the note; Ctrl+Tab and Ctrl+Shift+Tab leave it for the next
// and the previous control, as from the platform's multi-line fields.
TEST(NoteField, CtrlTabLeavesForTheNextAndThePreviousControl)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *field = new NoteField;
    auto *after = new QLineEdit;
    column->addWidget(before);
    column->addWidget(field);
    column->addWidget(after);
    window.show();
    ASSERT_TRUE(test::activate(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("\t"));
    QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(after->hasFocus());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("\t"));
}
