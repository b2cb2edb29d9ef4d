#pragma once

// Plays one script of keys and mouse actions into a text field and reads back
// what it shows, so that a test can play the same script into the app's own
// field and into Qt's and compare the two.
#include <QApplication>
#include <QClipboard>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <ostream>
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

} // namespace ovrin::test
