#pragma once

// Plays one script of keys and mouse actions into a text field and reads back
// what it shows, so that a test can play the same script into the app's own
// field and into Qt's and compare the two.
#include "support/x_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace ovrin::test {

// The text, where the selection is anchored and where the caret is.
struct FieldState
{
    QString text;
    int anchor = 0;
    int caret = 0;
    bool operator==(const FieldState &) const = default;
};

inline void PrintTo(const FieldState &s, std::ostream *os)
{
    *os << '"' << QString(s.text).replace(u'\n', QStringLiteral("\\n")).toStdString() << "\" anchor " << s.anchor
        << " caret " << s.caret;
}

// One step of a script: a key, or a mouse action at the place of a text
// offset (`nudge` moves it that far from there).
struct Step
{
    enum class Kind { key, press, move, release, click, doubleClick, tripleClick, triplePress, middleClick };
    Kind kind = Kind::key;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods;
    int at = 0;
    QPoint nudge;
};

inline constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                       ctrlShift = Qt::ControlModifier | Qt::ShiftModifier, alt = Qt::AltModifier;

inline Step key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { return {Step::Kind::key, k, mods}; }
inline Step press(int at, Qt::KeyboardModifiers mods = {}) { return {Step::Kind::press, {}, mods, at}; }
inline Step moveTo(int at, QPoint nudge = {}) { return {Step::Kind::move, {}, {}, at, nudge}; }
inline Step release(int at, QPoint nudge = {}) { return {Step::Kind::release, {}, {}, at, nudge}; }
inline Step click(int at, Qt::KeyboardModifiers mods = {}) { return {Step::Kind::click, {}, mods, at}; }
inline Step doubleClick(int at) { return {Step::Kind::doubleClick, {}, {}, at}; }
inline Step tripleClick(int at) { return {Step::Kind::tripleClick, {}, {}, at}; }
// The third press of a triple click, held.
inline Step triplePress(int at) { return {Step::Kind::triplePress, {}, {}, at}; }
inline Step middleClick(int at) { return {Step::Kind::middleClick, {}, {}, at}; }

// A field to play into: the widget that takes its keys and the one that
// takes its mouse, where a text offset is on the latter, and what it shows.
struct PlayedField
{
    QWidget *keys = nullptr;
    QWidget *mouse = nullptr;
    std::function<QPoint(int)> pointAt;
    std::function<FieldState()> state;
};

inline void play(const PlayedField &f, const std::vector<Step> &steps)
{
    const auto at = [&](const Step &s) { return f.pointAt(s.at) + s.nudge; };
    for (const Step &s : steps) {
        switch (s.kind) {
        case Step::Kind::key: QTest::keyClick(f.keys, s.key, s.mods); break;
        case Step::Kind::press: QTest::mousePress(f.mouse, Qt::LeftButton, s.mods, at(s)); break;
        case Step::Kind::move: QTest::mouseMove(f.mouse, at(s)); break;
        case Step::Kind::release: QTest::mouseRelease(f.mouse, Qt::LeftButton, {}, at(s)); break;
        case Step::Kind::click: QTest::mouseClick(f.mouse, Qt::LeftButton, s.mods, at(s)); break;
        // The events a desktop sends for two and three quick clicks.
        case Step::Kind::doubleClick:
        case Step::Kind::tripleClick:
        case Step::Kind::triplePress: {
            const QPoint p = at(s);
            QTest::mouseClick(f.mouse, Qt::LeftButton, {}, p);
            QTest::mousePress(f.mouse, Qt::LeftButton, {}, p);
            QTest::mouseDClick(f.mouse, Qt::LeftButton, {}, p);
            QTest::mouseRelease(f.mouse, Qt::LeftButton, {}, p);
            if (s.kind != Step::Kind::doubleClick)
                QTest::mousePress(f.mouse, Qt::LeftButton, {}, p);
            if (s.kind == Step::Kind::tripleClick)
                QTest::mouseRelease(f.mouse, Qt::LeftButton, {}, p);
            break;
        }
        case Step::Kind::middleClick: QTest::mouseClick(f.mouse, Qt::MiddleButton, {}, at(s)); break;
        }
        QApplication::processEvents();
    }
}

// One row of a table that holds a field to Qt's: a script played from a
// selection (`anchor` to `caret`).
struct ScriptCase
{
    const char *name;
    int anchor;
    int caret;
    std::vector<Step> steps;
    // A deliberate difference: what the field leaves instead of Qt's.
    std::optional<FieldState> differs = {};
    // The middle button and a drag out do what the platform lets them:
    // played offscreen only (the X11 test has the primary selection's cases).
    bool offscreenOnly = false;
};

// The field and Qt's, made afresh for a case: ours first.
using MakeFields = std::function<std::pair<PlayedField, PlayedField>(int anchor, int caret)>;

// Checks more of our field once a script has run.
using AlsoCheck = std::function<void(const FieldState &)>;

// Plays each case into a fresh pair of fields and compares their text, caret
// and selection after every step, and the clipboard each one leaves. A
// deliberate difference is compared at the end: the field leaves what the
// row says and Qt's does not.
inline void compareScripts(const std::vector<ScriptCase> &cases, const MakeFields &make, const AlsoCheck &also = {})
{
    const QString clipboard = QStringLiteral("XY");
    for (const ScriptCase &c : cases) {
        if (c.offscreenOnly && onX11())
            continue;
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(clipboard);
        const auto [mine, theirs] = make(c.anchor, c.caret);
        if (c.differs) {
            play(theirs, c.steps);
            play(mine, c.steps);
            EXPECT_EQ(mine.state(), *c.differs);
            EXPECT_NE(theirs.state(), *c.differs) << "Qt's field now does the same: no longer a difference";
            continue;
        }
        ASSERT_EQ(mine.state(), theirs.state()) << "before the script";
        // Each field has the clipboard as its own steps left it.
        QString theirClipboard = clipboard, myClipboard = clipboard;
        const auto step = [](const PlayedField &f, const Step &s, QString &text) {
            QGuiApplication::clipboard()->setText(text);
            play(f, {s});
            text = QGuiApplication::clipboard()->text();
        };
        for (size_t i = 0; i < c.steps.size(); ++i) {
            step(theirs, c.steps[i], theirClipboard);
            step(mine, c.steps[i], myClipboard);
            EXPECT_EQ(mine.state(), theirs.state()) << "after step " << i + 1;
            EXPECT_EQ(myClipboard, theirClipboard) << "after step " << i + 1;
        }
        if (also)
            also(mine.state());
    }
}

// On X11: plays each case with a text in the primary selection beforehand,
// and compares the fields and the primary selection they leave.
inline void comparePrimary(const std::vector<ScriptCase> &cases, const MakeFields &make, const AlsoCheck &also = {})
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [mine, theirs] = make(c.anchor, c.caret);
        const auto run = [&](const PlayedField &f) {
            clipboard->setText(QStringLiteral("PRIMARY"), QClipboard::Selection);
            play(f, c.steps);
            return std::pair(f.state(), clipboard->text(QClipboard::Selection).toStdString());
        };
        const auto [myState, myPrimary] = run(mine);
        const auto [theirState, theirPrimary] = run(theirs);
        EXPECT_EQ(myState, theirState);
        EXPECT_EQ(myPrimary, theirPrimary) << "the primary selection";
        if (also)
            also(myState);
    }
}

} // namespace ovrin::test
