#include "core/clock.h"
#include "kit/controls/press.h"
#include "kit/motion/motion.h"
#include "kit/palette.h"
#include "kit/pictures/sticker.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/highlight.h"
#include "kit/text/idle_slices.h"
#include "kit/text/note_area.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

struct Piece
{
    QString text;
    QString line; // empty: plain
    bool operator==(const Piece &) const = default;
};

std::vector<Piece> piecesOf(const QString &text, size_t *reads = nullptr)
{
    // Each line read gives its words a style of their own, which tells the line.
    std::vector<QString> lines;
    NoteGrammar grammar;
    grammar.line = [&](const QString &line) {
        lines.push_back(line);
        TextStyle s = noteHeading();
        s.size = double(lines.size());
        return std::optional(s);
    };
    std::vector<Piece> out;
    for (const HighlightPiece &p : highlightPieces(text, grammar))
        out.push_back({p.text, p.style ? lines.at(size_t(p.style->size) - 1) : QString()});
    if (reads)
        *reads = lines.size();
    return out;
}

TEST(Highlight, PiecesCoverTheTextAndStyleWordsByTheirTrimmedLineReadOnce)
{
    const struct
    {
        QString text;
        std::vector<Piece> pieces;
        size_t reads; // lines read: each non-blank line once
    } cases[] = {
        {"  Oats 50g \nx",
         {{"  ", ""}, {"Oats", "Oats 50g"}, {" ", ""}, {"50g", "Oats 50g"}, {" ", ""}, {"\n", ""}, {"x", "x"}},
         2},
        {"", {}, 0},
        {"a\n", {{"a", "a"}, {"\n", ""}}, 1},
        {"   \n\tb", {{"   ", ""}, {"\n", ""}, {"\t", ""}, {"b", "b"}}, 1},
    };
    for (const auto &c : cases) {
        size_t reads = 0;
        const auto pieces = piecesOf(c.text, &reads);
        EXPECT_EQ(pieces, c.pieces) << c.text.toStdString();
        EXPECT_EQ(reads, c.reads) << c.text.toStdString();
        QString joined;
        for (const Piece &p : pieces)
            joined += p.text;
        EXPECT_EQ(joined, c.text);
    }
}

TEST(Highlight, AWordWithoutStyleKeepsTheFieldsOwn)
{
    NoteGrammar grammar;
    grammar.line = [](const QString &) { return std::nullopt; };
    grammar.word = [](const QString &word) { return word == "10" ? std::optional(noteNumber()) : std::nullopt; };
    const auto pieces = highlightPieces("kcal 10", grammar);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_FALSE(pieces[0].style);
    EXPECT_EQ(pieces[2].style, noteNumber());
}

TEST(LargeNoteKeys, SaveCloseAndNothingWhileComposing)
{
    using enum LargeNoteKey;
    const auto ctrl = Qt::ControlModifier, meta = Qt::MetaModifier;
    const struct
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool composing;
        bool canSave;
        LargeNoteKey want;
    } cases[] = {
        {QEvent::KeyPress, Qt::Key_Return, ctrl, false, true, save},
        {QEvent::KeyPress, Qt::Key_Return, meta, false, true, save},
        {QEvent::KeyPress, Qt::Key_Return, ctrl, false, false, swallow},
        {QEvent::KeyPress, Qt::Key_Return, {}, false, true, pass},
        {QEvent::KeyPress, Qt::Key_Enter, ctrl | Qt::KeypadModifier, false, true, pass},
        {QEvent::KeyPress, Qt::Key_Escape, {}, false, false, close},
        {QEvent::KeyPress, Qt::Key_Escape, {}, true, false, pass},
        {QEvent::KeyPress, Qt::Key_Return, ctrl, true, true, pass},
        {QEvent::KeyRelease, Qt::Key_Escape, {}, false, false, pass},
    };
    for (const auto &c : cases)
        EXPECT_EQ(largeNoteKey(c.type, c.key, c.mods, c.composing, c.canSave), c.want) << c.key;
}

class NoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AnimationDriver::instance().setClock(&clock);
        window.resize(800, 700);
        window.show();
    }
    void TearDown() override
    {
        AnimationDriver::instance().setClock(nullptr);
        setReducedMotion(false);
    }

    // A note of `lines` numbered lines in a sheet of its own, shown.
    struct Sheet
    {
        TextNote *note;
        QuickBox *box;
        QPointer<NoteSheet> sheet;
    };
    Sheet longNoteSheet(int lines, bool centred)
    {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("oats and milk, line %1\n").arg(i);
        controller.setText(text);
        TextNote::Parts parts;
        parts.controller = &controller;
        parts.canSave = [] { return true; };
        auto *n = new TextNote(parts);
        auto *box = new QuickBox(QuickTab::text, false, [](QuickTab) {}, n, [] { return new QWidget; });
        QPointer<NoteSheet> sheet = new NoteSheet(&window, box, centred, {});
        sheet->show();
        return {n, box, sheet};
    }

    TextNote *note(bool canSave)
    {
        TextNote::Parts parts;
        parts.controller = &controller;
        parts.canSave = [canSave] { return canSave; };
        parts.onSave = [this] { ++saves; };
        parts.onDiscard = [this] { ++discards; };
        parts.saveLabel = "Save";
        auto *n = new TextNote(parts, &window);
        n->setGeometry(0, 0, 500, 300);
        n->show();
        return n;
    }

    LargeNote *openLarge(TextNote *n)
    {
        LargeNote *large = n->enlarge();
        QApplication::processEvents();
        return large;
    }

    ManualClock clock{1000};
    QWidget window;
    HighlightController controller{{}, QStringLiteral("oats")};
    int saves = 0;
    int discards = 0;
};

TEST_F(NoteTest, CtrlEnterSavesOnlyWhenThereIsSomethingToSave)
{
    {
        QPointer<LargeNote> large = openLarge(note(false));
        QTest::keyClick(large->area()->field(), Qt::Key_Return, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(controller.text(), "oats"); // no line break
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(large && large->isVisible());
        large->close();
    }
    QPointer<LargeNote> large = openLarge(note(true));
    QTest::keyClick(large->area()->field(), Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(large);
    EXPECT_EQ(controller.text(), "oats");
}

TEST_F(NoteTest, EscapeClosesTheLargeEditorAndKeepsTheDraft)
{
    QPointer<LargeNote> large = openLarge(note(true));
    QTest::keyClicks(large->area()->field(), " 50g");
    EXPECT_EQ(controller.text(), "oats 50g");
    QTest::keyClick(large->area()->field(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(large);
    EXPECT_EQ(controller.text(), "oats 50g");
    EXPECT_EQ(saves + discards, 0);
}

TEST_F(NoteTest, KeysWhileComposingNeitherSaveNorClose)
{
    QPointer<LargeNote> large = openLarge(note(true));
    QInputMethodEvent compose(QStringLiteral("にほ"), {});
    QCoreApplication::sendEvent(large->area()->field(), &compose);
    ASSERT_TRUE(composing(controller));
    QTest::keyClick(large->area()->field(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(large->area()->field(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(large);
    EXPECT_EQ(saves, 0);
}

TEST_F(NoteTest, DiscardingInTheLargeEditorKeepsItOpenAndHidesItsKeys)
{
    TextNote::Parts parts;
    parts.controller = &controller;
    parts.canSave = [this] { return controller.text() != "oats"; };
    parts.onDiscard = [this] {
        ++discards;
        controller.setText("oats");
    };
    auto *n = new TextNote(parts, &window);
    n->show();
    QPointer<LargeNote> large = openLarge(n);
    QTest::keyClicks(large->area()->field(), " 50g");
    QWidget *discard = nullptr;
    for (QWidget *w : large->findChildren<QWidget *>())
        if (w->toolTip() == l10n().noteDiscard() && w->isVisible())
            discard = w;
    ASSERT_NE(discard, nullptr);
    // The key that is tapped goes away inside its own tap.
    QTest::mouseClick(discard, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(discards, 1);
    EXPECT_TRUE(large);
    EXPECT_EQ(large->area()->field()->toPlainText(), "oats");
    bool keysLeft = false;
    for (QWidget *w : large->findChildren<QWidget *>())
        keysLeft |= w->toolTip() == l10n().noteDiscard() && w->isVisible();
    EXPECT_FALSE(keysLeft);
}

TEST_F(NoteTest, OnlyACompactWindowMarksTheNoteEnlarged)
{
    for (const auto &[width, enlarged] : {std::pair{599, true}, std::pair{800, false}}) {
        window.resize(width, 700);
        QPointer<LargeNote> large = openLarge(note(true));
        EXPECT_EQ(noteEnlarged(), enlarged) << width;
        large->close();
        EXPECT_FALSE(noteEnlarged());
    }
}

TEST_F(NoteTest, BothFieldsShareTheText)
{
    TextNote *small = note(true);
    QPointer<LargeNote> large = openLarge(small);
    QTest::keyClicks(large->area()->field(), "!");
    EXPECT_EQ(small->area()->field()->toPlainText(), controller.text());
}

// A page that keeps where it was painted.
class PaintedPage : public QWidget
{
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        painted += e->region().translated(mapTo(window(), QPoint()));
        QPainter(this).fillRect(e->rect(), palette::white);
    }
};

TEST_F(NoteTest, ThePageBehindTheLargeEditorIsPaintedAgainOnlyWhereItShows)
{
    // The first key in the large editor starts a draft, and the page behind
    // turns busy: it was painted again under the whole card, and the
    // backdrop over it, where the card hides both.
    // The caret blinks on a timer of its own: a blink that comes after the last
    // paint would set what the window shows apart from a fresh paint of it.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(24 * 3600 * 1000);
    const auto restoreFlash = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    window.resize(1280, 860);
    auto *page = new PaintedPage;
    page->setParent(&window);
    page->setGeometry(window.rect());
    // A part of the page that moves, as a busy page's rows do: Qt marks
    // where it was and is, past any opaque widget over it.
    auto *row = new PaintedPage;
    row->setParent(page);
    row->setGeometry(0, 0, 1280, 400);
    page->show();
    QPointer<LargeNote> large = openLarge(note(true));
    ASSERT_TRUE(large && large->isVisible());
    const auto *card = large->findChild<Sticker *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(card);
    const QRect cardRect = card->cardRect().toAlignedRect().translated(card->mapTo(&window, QPoint()));
    // Where the card's fill is whole, a radius in from its edges.
    const int r = int(std::ceil(card->radius()));
    const QRect hidden = cardRect.adjusted(r, r, -r, -r);
    ASSERT_FALSE(hidden.isEmpty());

    for (const auto &change : std::initializer_list<std::pair<const char *, std::function<void()>>>{
             {"the page updated", [&] { page->update(); }},
             {"a row moved", [&] { row->move(0, row->y() == 0 ? 300 : 0); }},
             {"a row hidden and shown", [&] {
                  row->hide();
                  row->show();
              }}}) {
        page->painted = row->painted = QRegion();
        change.second();
        QApplication::processEvents();
        const QRegion painted = page->painted | row->painted;
        EXPECT_FALSE(painted.isEmpty()) << change.first << ": the page shows round the card";
        EXPECT_FALSE(painted.intersects(hidden)) << change.first;
        // What shows is what a full paint of the window shows.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
                  window.grab().toImage().convertToFormat(QImage::Format_RGB32))
            << change.first;
    }

    // Closed, the page is painted whole again.
    page->painted = row->painted = QRegion();
    large->close();
    QApplication::processEvents();
    EXPECT_TRUE((page->painted | row->painted).contains(hidden));
}

TEST_F(NoteTest, APasteIsPlainTextAtTheFieldsLineHeight)
{
    controller.setText({});
    NoteField *field = note(true)->area()->field();
    field->setFocus();
    QTest::keyClicks(field, "oats");
    QTest::keyClick(field, Qt::Key_Return);
    auto *rich = new QMimeData;
    rich->setHtml(R"(<p style="line-height:100%;font-size:30pt"><b>eggs</b></p><p style="line-height:100%">toast</p>)");
    rich->setText("eggs\ntoast");
    QApplication::clipboard()->setMimeData(rich);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(controller.text(), "oats\neggs\ntoast");
    // Each line stands one line height below the one before.
    std::vector<int> tops;
    for (const char *word : {"oats", "eggs", "toast"}) {
        field->setCaret(int(controller.text().indexOf(word)));
        tops.push_back(field->cursorRect().top());
    }
    EXPECT_EQ(tops[1] - tops[0], 24);
    EXPECT_EQ(tops[2] - tops[1], 24);
}

TEST_F(NoteTest, TwoQuickEscapesCloseTheSheetOnce)
{
    int closed = 0;
    QuickOverlay overlay(
        new QWidget, [&] { return new QuickBox(QuickTab::text, false, {}, note(true), {}); }, [&] { ++closed; }, true,
        &window);
    overlay.open();
    QApplication::processEvents();
    clock.advance(1000);
    NoteSheet *sheet = overlay.noteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->value(), 1);
    QTest::keyClick(sheet, Qt::Key_Escape);
    clock.advance(50);
    QTest::keyClick(sheet, Qt::Key_Escape);
    clock.advance(400);
    EXPECT_EQ(closed, 1);
}

TEST_F(NoteTest, WithReducedMotionTheSheetClosesAtOnce)
{
    setReducedMotion(true);
    QuickOverlay overlay(new QWidget, [&] { return new QuickBox(QuickTab::text, false, {}, note(true), {}); }, {},
                         false, &window);
    overlay.open();
    QApplication::processEvents();
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_DOUBLE_EQ(overlay.noteSheet()->value(), 1);
    overlay.noteSheet()->close();
    EXPECT_FALSE(overlay.isShowing());
}

TEST_F(NoteTest, TheSheetFollowsItsBoxAndKeepsCaretKeysAndMessageInView)
{
    // The window of the report, scaled: the sheet must never be cut off.
    window.resize(1280, 860);
    QuickBox *box = nullptr;
    TextNote *n = nullptr;
    QuickOverlay overlay(
        new QWidget,
        [&] {
            n = note(true);
            box = new QuickBox(QuickTab::text, false, {}, n, [] {
                std::vector<CopyChoice> days;
                for (int i = 0; i < 20; ++i)
                    days.push_back({QDate(2026, 3, 20 - i), "1 200 kcal", "oats · milk · coffee",
                                    [] { return QStringLiteral("Copied the food from Friday."); },
                                    {{"Breakfast", [] { return QStringLiteral("Copied Breakfast."); }},
                                     {"Lunch", [] { return QStringLiteral("Copied Lunch."); }}}});
                return new CopyBox(days, "help", "empty");
            });
            return box;
        },
        {}, true, &window);
    overlay.open();
    QApplication::processEvents();
    clock.advance(1000);
    NoteSheet *sheet = overlay.noteSheet();
    ASSERT_TRUE(sheet && box);
    const QRect shown = sheet->rect().adjusted(0, 0, 0, 0);
    const auto inView = [&](QWidget *w, const QRect &r) {
        const QRect at(w->mapTo(sheet, r.topLeft()), r.size());
        return sheet->holder()->geometry().contains(at) && shown.contains(at);
    };
    const auto settle = [&] {
        clock.advance(400);
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    };

    // A draft shows its keys; line after line the field grows, then scrolls
    // within itself once the window is full.
    NoteField *field = n->area()->field();
    field->setFocus();
    field->setCaret(int(field->toPlainText().size()));
    n->setPending(true);
    for (int line = 0; line < 40; ++line) {
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("egg %1").arg(line));
        settle();
        EXPECT_EQ(sheet->holder()->height(), std::min(box->heightForWidth(box->width()), 860 - 64)) << line;
        // The caret's rect reaches a pixel past its line.
        const QRect caret = field->cursorRect().adjusted(0, 1, 0, -1);
        ASSERT_TRUE(inView(field, caret)) << "caret hidden at line " << line;
        ASSERT_TRUE(field->rect().contains(caret)) << "caret hidden at line " << line;
    }
    QWidget *keys = nullptr;
    for (QWidget *w : n->findChildren<QWidget *>())
        if (w->accessibleName() == "Save")
            keys = w;
    ASSERT_TRUE(keys);
    EXPECT_TRUE(inView(keys, keys->rect())) << "the save key stays in view";

    // The copy tab: its list scrolls on its own, and a copy's message shows
    // without scrolling the sheet.
    box->setTab(QuickTab::copy);
    settle();
    auto *copy = static_cast<CopyBox *>(box->copyView());
    QTest::mouseClick(copy->rows().front(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    TextLabel *message = nullptr;
    for (TextLabel *l : copy->findChildren<TextLabel *>())
        if (l->text() == QStringLiteral("Copied the food from Friday."))
            message = l;
    ASSERT_TRUE(message);
    EXPECT_TRUE(inView(message, message->rect()));
    auto *scroll = dynamic_cast<QScrollArea *>(sheet->holder());
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "nothing left to scroll to";
}

TEST(Spring, OvershootsOnceAndSettles)
{
    const Spring s;
    EXPECT_DOUBLE_EQ(s.at(0), 0);
    double peak = 0;
    for (int ms = 0; ms <= 1000; ms += 5)
        peak = std::max(peak, s.at(ms / 1000.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);
    EXPECT_TRUE(s.settled(1.0));
    EXPECT_FALSE(s.settled(0.1));
}

TEST_F(NoteTest, QuickBoxKeepsTheNoteAndRemakesTheCopyList)
{
    int made = 0;
    std::vector<QuickTab> asked;
    TextNote *n = note(true);
    QuickBox box(QuickTab::text, true, [&](QuickTab t) { asked.push_back(t); }, n, [&] {
        ++made;
        CopyChoice c{QDate(2026, 3, 2), "1 200 kcal", "", [] { return QStringLiteral("Copied Monday"); }, {}};
        return new CopyBox({c}, "help", "empty");
    });
    box.resize(480, 500);
    box.show();
    // The active tab's label does nothing.
    QTest::mouseClick(box.mode(QuickTab::text), Qt::LeftButton);
    EXPECT_TRUE(asked.empty());
    QTest::mouseClick(box.mode(QuickTab::copy), Qt::LeftButton);
    ASSERT_EQ(asked, std::vector<QuickTab>{QuickTab::copy});
    box.setTab(QuickTab::copy);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(n->isVisible());
    auto *copy = static_cast<CopyBox *>(box.copyView());
    QTest::mouseClick(copy->rows().front(), Qt::LeftButton);
    EXPECT_EQ(copy->message(), QStringLiteral("Copied Monday"));
    box.setTab(QuickTab::text);
    box.setTab(QuickTab::copy);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(static_cast<CopyBox *>(box.copyView())->message());
    EXPECT_EQ(box.note(), n);
}

TEST_F(NoteTest, ALongNoteIsLaidOutOnlyWhereItIsShownAndEdited)
{
    // Laying a long text out whole froze the window when its sheet opened
    // and on every key. 3,000 lines of about 24 characters are 36 chunks.
    for (bool centred : {true, false}) {
        SCOPED_TRACE(centred);
        auto [n, box, sheet] = longNoteSheet(3000, centred);
        QApplication::processEvents();
        window.grab(); // a frame
        NoteArea *area = n->area();
        EXPECT_LE(box->height(), window.height());
        EXPECT_GT(area->height(), 300); // still fills the room it has
        // What is shown at the end, where the caret is, at the widths the
        // sheet settles through, and what a slice of idle time may have
        // laid out while the events ran: a few of the 36 chunks.
        EXPECT_LE(area->layouts(), 12);
        NoteField *field = area->field();
        field->setFocus();
        for (int key = 0; key < 5; ++key) {
            const int before = area->layouts();
            QTest::keyClick(field, Qt::Key_X);
            window.grab();
            EXPECT_LE(area->layouts() - before, 2) << "key " << key;
        }
        EXPECT_TRUE(controller.text().endsWith("line 2999\nxxxxx"));
        delete sheet;
    }
}

// A page that counts how much of it is painted.
class CountedPage : public QWidget
{
public:
    qint64 painted = 0;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        for (const QRect &r : e->region())
            painted += qint64(r.width()) * r.height();
        QPainter p(this);
        p.fillRect(e->rect(), palette::white);
    }
};

TEST_F(NoteTest, ADraftsKeysGrowingInPaintThePageBehindOnlyAtTheCardsEdges)
{
    // Each frame of the keys growing in moves and grows the card; the page
    // behind was painted again under all of it, a stall at the first key.
    window.resize(1280, 860);
    auto *page = new CountedPage;
    TextNote *n = nullptr;
    QuickBox *box = nullptr;
    QuickOverlay overlay(
        page,
        [&] {
            n = note(true);
            return box = new QuickBox(QuickTab::text, false, {}, n, {});
        },
        {}, true, &window);
    overlay.setGeometry(window.rect());
    overlay.show();
    overlay.open();
    QApplication::processEvents();
    clock.advance(1000);
    QApplication::processEvents();
    NoteSheet *sheet = overlay.noteSheet();
    ASSERT_TRUE(sheet && n);
    const QImage still = window.grab().toImage();

    page->painted = 0;
    qint64 cards = 0;
    n->setPending(true);
    for (int frame = 0; frame < 16; ++frame) {
        clock.advance(16);
        QApplication::processEvents();
        cards += qint64(sheet->holder()->width()) * sheet->holder()->height();
    }
    ASSERT_GT(n->height(), 0);
    // A frame is laid out whole in its own turn, and the cover reaches into
    // the face's sides between its round corners: about a tenth of the
    // card's area, along its edges (the page under all of it before).
    EXPECT_LT(page->painted, cards / 9);

    // What shows is what a full paint of the card over the page shows.
    QWidget *cover = window.findChild<QWidget *>(QStringLiteral("sheetCardCover"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(cover && cover->isVisible());
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    // Under the cover the card leaves its face to it, filled once a frame.
    QImage card(box->size(), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    box->render(&card, {}, {}, QWidget::RenderFlags());
    const QRegion covered = cover->mask().translated(cover->pos() - box->mapTo(&window, QPoint()));
    ASSERT_FALSE(covered.isEmpty());
    // A pixel in from the cover's edges, as the card leaves it.
    const QRegion inset = covered & covered.translated(1, 0) & covered.translated(-1, 0) &
                          covered.translated(0, 1) & covered.translated(0, -1);
    int painted = 0;
    for (const QRect &r : inset)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                painted += card.pixel(x, y) != 0u;
    EXPECT_EQ(painted, 0);
    cover->hide();
    box->setBareFace({});
    const QImage bare = window.grab().toImage();
    EXPECT_NE(still, bare); // the keys came
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), bare.convertToFormat(QImage::Format_RGB32));
}

TEST_F(NoteTest, ADraftsKeysAreMadeWithTheNoteAndOnlyShownByTheFirstKey)
{
    TextNote *n = note(true);
    const auto keys = [n] {
        std::vector<QWidget *> shown;
        for (QWidget *w : n->findChildren<QWidget *>())
            if (w->isVisibleTo(n) && dynamic_cast<Press *>(w) && !n->area()->isAncestorOf(w))
                shown.push_back(w);
        return shown;
    };
    EXPECT_TRUE(keys().empty()) << "no key to reach while nothing waits";
    const qsizetype made = n->findChildren<QWidget *>().size();
    n->setPending(true);
    EXPECT_EQ(n->findChildren<QWidget *>().size(), made);
    EXPECT_FALSE(keys().empty());
    n->setPending(false);
    n->setPending(true);
    EXPECT_EQ(n->findChildren<QWidget *>().size(), made);
}

// Counts the paints of what it watches.
struct CardPaints : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(NoteTest, EachFrameOfADraftsKeysGrowingInPaintsTheCardOnce)
{
    // The keys, the note, the card and the sheet were laid out one a turn
    // of the loop after the other, each with a frame of its own between.
    window.resize(1280, 860);
    TextNote *n = nullptr;
    QuickBox *box = nullptr;
    QuickOverlay overlay(
        new QWidget,
        [&] {
            n = note(true);
            return box = new QuickBox(QuickTab::text, false, {}, n, {});
        },
        {}, true, &window);
    overlay.setGeometry(window.rect());
    overlay.show();
    overlay.open();
    QApplication::processEvents();
    clock.advance(1000);
    QApplication::processEvents();
    ASSERT_TRUE(box && n);
    const int before = box->height();
    CardPaints count;
    box->installEventFilter(&count);
    n->setPending(true);
    int grown = 0; // frames in which the card grew
    for (int frame = 0, was = before; frame < 20; ++frame) {
        clock.advance(16);
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
        grown += std::exchange(was, box->height()) != box->height();
    }
    EXPECT_GT(box->height(), before + 30);
    EXPECT_LE(count.paints, grown + 1);
}

TEST_F(NoteTest, ADraftsKeysGrowInFromAPictureOfTheCardTakenOnce)
{
    // The card moves on every frame of the keys growing in: its face, its
    // note and its help line were painted again for each.
    window.resize(1280, 860);
    TextNote *n = nullptr;
    QuickBox *box = nullptr;
    QuickOverlay overlay(
        new CountedPage,
        [&] {
            n = note(true);
            return box = new QuickBox(QuickTab::text, false, {}, n, {});
        },
        {}, true, &window);
    overlay.setGeometry(window.rect());
    overlay.show();
    overlay.open();
    QApplication::processEvents();
    clock.advance(1000);
    QApplication::processEvents();
    ASSERT_TRUE(box && n);
    n->area()->field()->setFocus();
    QApplication::processEvents();
    clock.advance(1000);
    QApplication::processEvents();
    const QImage still = window.grab().toImage();
    NoteSheet *sheet = overlay.noteSheet();
    CardPaints count;
    box->installEventFilter(&count);
    n->setPending(true);
    for (int frame = 0; frame < 5; ++frame) {
        clock.advance(16);
        QApplication::processEvents();
    }
    const int rows = n->keysRow()->height();
    ASSERT_GT(rows, 12);
    ASSERT_LT(rows, n->keysRow()->sizeHint().height());
    EXPECT_LE(count.paints, 2) << "once for the picture, once for the face behind the keys";
    EXPECT_TRUE(n->area()->field()->hasFocus());
    const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage moving = shown();
    // A key with nothing to type ends the pictures: the card as it is, live.
    QTest::keyClick(n->area()->field(), Qt::Key_Shift);
    QApplication::processEvents();
    EXPECT_GT(count.paints, 2);
    const QImage live = shown();
    ASSERT_EQ(moving.size(), live.size());
    EXPECT_NE(moving, still.convertToFormat(QImage::Format_RGB32));
    // Within the card the picture is the card; at its turned sides and round
    // corners, which the picture moves upright as the card grows, an edge's
    // pixel on a row may stand a fraction of a pixel off.
    const QRect card = sheet->holder()->geometry();
    int inside = 0, sides = 0;
    for (int y = 0; y < live.height(); ++y)
        for (int x = 0; x < live.width(); ++x) {
            const QRgb a = moving.pixel(x, y), b = live.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))}) <= 24)
                continue;
            (x > card.left() + 32 && x < card.right() - 32 ? inside : sides) += 1;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_LE(sides, 3 * card.height());
}

// Runs the idle slices asked for until none waits.
void settleIdle()
{
    for (int i = 0; i < 200 && IdleSlices::instance().busy(); ++i)
        QTest::qWait(2);
}

TEST_F(NoteTest, ACardAsTallAsTheRoomDrawsItsFaceOnceWhileItsKeysGrowIn)
{
    // The card stands still and its note gives up lines to the keys: each
    // frame paints the card behind what changed, and filled the whole turned
    // face again for it. The note gave up its lines a frame late, so the
    // card stood taller than the room, its foot cut off, changing size.
    window.resize(1280, 860);
    Sheet s = longNoteSheet(3000, true);
    for (int turn = 0; turn < 20; ++turn) {
        clock.advance(100);
        QApplication::processEvents();
    }
    ASSERT_TRUE(s.sheet);
    settleIdle();
    const int height = s.box->height();
    const int drawn = s.box->faceDraws();
    EXPECT_GE(drawn, 1);
    s.note->setPending(true);
    for (int frame = 0; frame < 16; ++frame) {
        clock.advance(16);
        QApplication::processEvents();
        EXPECT_EQ(s.box->height(), height) << "cut off by the room at frame " << frame;
    }
    EXPECT_EQ(s.note->keysRow()->height(), s.note->keysRow()->sizeHint().height());
    EXPECT_EQ(s.box->faceDraws(), drawn);
    s.box->setDirty(true); // the drop turns yellow: that face was drawn while the card waited
    QApplication::processEvents();
    EXPECT_EQ(s.box->faceDraws(), drawn);
    delete s.sheet;
}


// A draft's first key turns the card's drop yellow and grows it by its keys:
// the faces for both were drawn in that key and at the end of the growth.
// They are drawn while the sheet waits for the key, and look the same.
TEST_F(NoteTest, ACardDrawsTheFacesOfADraftWhileItWaitsForTheFirstKey)
{
    window.resize(1280, 860);
    Sheet s = longNoteSheet(4, true);
    for (int turn = 0; turn < 20; ++turn) {
        clock.advance(100);
        QApplication::processEvents();
    }
    ASSERT_TRUE(s.sheet);
    settleIdle();
    const int drawn = s.box->faceDraws();
    const int height = s.box->height();
    s.box->setDirty(true);
    s.note->setPending(true);
    for (int frame = 0; frame < 30; ++frame) {
        clock.advance(16);
        QApplication::processEvents();
    }
    ASSERT_GT(s.box->height(), height);
    EXPECT_EQ(s.box->faceDraws(), drawn) << "the yellow drop and the grown card, drawn in the key's time";
    // A face drawn anew looks the same.
    const QImage ahead = s.box->grab().toImage();
    const QSize size = s.box->size();
    s.box->resize(size + QSize(0, 1));
    s.box->grab();
    s.box->resize(size);
    EXPECT_EQ(s.box->grab().toImage(), ahead);
    EXPECT_GT(s.box->faceDraws(), drawn);
    delete s.sheet;
}

// Counts the area painted and the moves and resizes of what it watches.
struct Repaints : QObject
{
    qint64 painted = 0;
    int moved = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                painted += qint64(r.width()) * r.height();
        moved += e->type() == QEvent::Move || e->type() == QEvent::Resize;
        return false;
    }
};

TEST_F(NoteTest, ACardAsTallAsTheRoomPaintsOnlyWhatItsKeysChange)
{
    // The keys grew the card past the room and the field's cap took it back
    // in the same frame: the card was moved, laid out and painted whole twice
    // a frame, and the field, scrolled to keep its caret, drew all its lines.
    window.resize(1280, 860);
    Sheet s = longNoteSheet(3000, true);
    NoteField *field = s.note->area()->field();
    field->setFocus();
    field->setCaret(int(controller.text().size()));
    for (int turn = 0; turn < 20; ++turn) {
        clock.advance(100);
        QApplication::processEvents();
    }
    ASSERT_TRUE(s.sheet);
    ASSERT_GT(field->scrolled(), 0);
    Repaints card, text;
    for (QWidget *w : {static_cast<QWidget *>(s.box), static_cast<QWidget *>(s.note)})
        w->installEventFilter(&card);
    field->installEventFilter(&text);
    const qint64 fieldArea = qint64(field->width()) * field->height();
    s.note->setPending(true);
    int frames = 0;
    for (; s.note->keysRow()->height() < s.note->keysRow()->sizeHint().height() && frames < 30; ++frames) {
        clock.advance(16);
        QApplication::processEvents();
    }
    ASSERT_EQ(s.note->keysRow()->height(), s.note->keysRow()->sizeHint().height());
    EXPECT_EQ(card.moved, 0);
    // The lines that stay are moved; only those the keys uncover are drawn.
    EXPECT_LT(text.painted, fieldArea / 2);
    // Each frame, the card behind the field's foot and the keys.
    EXPECT_LT(card.painted, frames * qint64(s.box->width()) * s.box->height() / 8);

    // Turning the drop yellow paints the card's edges, not all it holds.
    card.painted = 0;
    s.box->setDirty(true);
    QApplication::processEvents();
    EXPECT_LT(card.painted, qint64(s.box->width()) * s.box->height() / 8);

    // What shows is what a full paint shows.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, window.grab().toImage().convertToFormat(QImage::Format_RGB32));
    delete s.sheet;
}

// Keys of a kind a page dims: a round drop, a label, a line.
class DimmedKeys : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(palette::yellow);
        p.setPen(QPen(palette::ink, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -20, -3), 12, 12);
        p.setPen(palette::violet);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Save"));
    }
};

TEST(Veil, DimsAsAnOpacityOverThePlainColourBehindWould)
{
    // An opacity effect drew the keys again into a picture for every paint
    // of any part of them; the veil paints over them what that looks like.
    const QColor behind = palette::paper;
    const auto shot = [&](bool effect) {
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette look = page.palette();
        look.setColor(QPalette::Window, behind);
        page.setPalette(look);
        page.resize(160, 60);
        auto *keys = new DimmedKeys;
        keys->setParent(&page);
        keys->setGeometry(10, 8, 140, 44);
        auto *inner = new DimmedKeys;
        inner->setParent(keys);
        inner->setGeometry(90, 10, 40, 24);
        if (effect) {
            auto *fade = new QGraphicsOpacityEffect(keys);
            fade->setOpacity(0.35);
            keys->setGraphicsEffect(fade);
        } else {
            new Veil(keys, behind, 0.65);
        }
        return page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage dimmed = shot(false), wanted = shot(true);
    ASSERT_EQ(dimmed.size(), wanted.size());
    int most = 0;
    for (int y = 0; y < wanted.height(); ++y)
        for (int x = 0; x < wanted.width(); ++x) {
            const QRgb a = dimmed.pixel(x, y), b = wanted.pixel(x, y);
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(most, 2); // the two round their blends apart
}

TEST(Veil, FollowsItsWidgetAndStaysOverWhatItIsGivenLater)
{
    QWidget keys;
    keys.resize(100, 30);
    keys.show();
    auto *veil = new Veil(&keys, palette::white, 0);
    EXPECT_FALSE(veil->isVisibleTo(&keys)) << "nothing to paint";
    veil->setStrength(0.65);
    EXPECT_TRUE(veil->isVisibleTo(&keys));
    EXPECT_TRUE(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
    keys.resize(140, 40);
    EXPECT_EQ(veil->geometry(), keys.rect());
    new QWidget(&keys);
    QApplication::processEvents();
    EXPECT_EQ(keys.children().last(), veil);
}

TEST(Thinking, DotsRiseOneAfterAnother)
{
    EXPECT_DOUBLE_EQ(Thinking::lift(0, 0), 0);
    EXPECT_NEAR(Thinking::lift(0.5, 0), 8, 1e-9);
    EXPECT_NEAR(Thinking::lift(0.65, 1), 8, 1e-9);
    EXPECT_GE(Thinking::lift(0.05, 2), 0); // the modulo never goes negative
}

} // namespace
