#pragma once

// Drives an OutlineState without widgets: the screen's side is played by this
// harness, which builds on demand, holds the focus, runs frames when told and
// keeps a clipboard that can answer late.
#include "core/clock.h"
#include "journal/grammar/markdown.h"
#include "journal/store/store.h"
#include "planner/outline/outline_state.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace ovrin::testing {

class OutlineHarness : public OutlinePort, public FrameScheduler, public Clipboard
{
public:
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    QDate date{2026, 3, 4};
    std::vector<BuiltRow> built;
    std::vector<std::function<void()>> frames;
    std::optional<QString> clip;
    bool lateClipboard = false;
    std::vector<std::function<void(std::optional<QString>)>> reads;
    QString written;
    OutlineRow *focused = nullptr;
    bool rows = false;
    int notified = 0;
    std::optional<std::pair<int, int>> menu;
    int haptics = 0;
    std::unique_ptr<OutlineState> state;

    OutlineHarness() { start(); }
    // On a journal kept in `dataDir`, which other Stores may open too.
    explicit OutlineHarness(const QString &dataDir) : store(dataDir, QString(), {}, clock) { start(); }
    ~OutlineHarness() override { state.reset(); }
    void start()
    {
        QObject::connect(&store, &Notifier::changed, [this] { ++notified; });
        state = std::make_unique<OutlineState>(store, date, *this, *this, *this);
    }

    // Runs after each rebuild: what the screen does as rows come and go.
    std::function<void()> rebuilt;

    void rebuild() override
    {
        built = state->build();
        if (rebuilt)
            rebuilt();
    }
    bool onScreen() const override { return true; }
    void focusRow(OutlineRow &row) override
    {
        if (rows) {
            rows = false;
            state->rowsFocusChanged(false);
        }
        if (focused && focused != &row)
            state->rowFocusChanged(*focused, false);
        focused = &row;
        state->rowFocusChanged(row, true);
    }
    void focusRows() override
    {
        if (focused)
            state->rowFocusChanged(*std::exchange(focused, nullptr), false);
        rows = true;
        state->rowsFocusChanged(true);
    }
    bool showMenu(int first, int last) override
    {
        menu = std::make_pair(first, last);
        return true;
    }
    void hideMenu() override { menu.reset(); }
    void haptic() override { ++haptics; }
    void afterFrame(std::function<void()> work) override { frames.push_back(std::move(work)); }
    void read(std::function<void(std::optional<QString>)> done) override
    {
        if (lateClipboard)
            reads.push_back(std::move(done));
        else
            done(clip);
    }
    void write(const QString &text) override { written = text; }

    // One frame: the rows are built, then the work waiting for it runs.
    void frame()
    {
        rebuild();
        std::vector<std::function<void()>> work;
        work.swap(frames);
        for (auto &w : work)
            w();
    }
    void settle()
    {
        for (int i = 0; i < 20 && !frames.empty(); ++i)
            frame();
        rebuild();
    }

    QList<Item> &items() { return store.day(date).items; }
    // The day as list text, and set from list text.
    QString text() { return formatItems(items()); }
    void set(const QString &list)
    {
        items() = parseItems(list);
        settle();
    }
    int id(int index) { return items()[index].id; }
    OutlineRow &row(int index) { return *state->row(index < 0 ? OutlineRow::ghostId : id(index)); }

    // The caret into a row, as a click would put it.
    void caret(int index, std::optional<int> at = {})
    {
        state->focus(index < 0 ? OutlineRow::ghostId : id(index), at);
        settle();
    }
    void type(int index, const QString &text, std::optional<int> caretAt = {})
    {
        row(index).setValue(TextValue::caret(text, caretAt ? *caretAt : int(text.size())));
    }
    KeyResult press(int index, KeyPress::Key key, bool mod = false, bool shift = false)
    {
        const KeyResult r = state->key(row(index), KeyPress{key, mod, shift});
        settle();
        return r;
    }
    KeyResult pressRows(KeyPress::Key key, bool mod = false, bool shift = false)
    {
        const KeyResult r = state->keys().rowsKey(KeyPress{key, mod, shift});
        settle();
        return r;
    }
    // Where the caret is: (row index or -1 for the ghost row, offset); none when no row has it.
    std::optional<std::pair<int, int>> where()
    {
        if (!focused)
            return std::nullopt;
        const int at = focused->value().extent;
        if (focused->id() == OutlineRow::ghostId)
            return std::make_pair(-1, at);
        for (int i = 0; i < items().size(); ++i)
            if (items()[i].id == focused->id())
                return std::make_pair(i, at);
        return std::nullopt;
    }
};

} // namespace ovrin::testing
