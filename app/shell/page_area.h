#pragma once

#include "shell/shell_slots.h"

#include <QPointer>
#include <QWidget>
#include <map>

class QScrollArea;

namespace ovrin {

// The pages' scroll view. One page is made at a time, for the screen shown;
// each screen keeps its own scroll offset across switches.
class PageArea : public QWidget
{
public:
    PageArea(ShellContext &context, const ShellSlots::PageMakerMap &pages, QWidget *parent = nullptr);

    // Shows the page of nav's screen (made anew when the screen changed) or
    // rebuilds the page shown.
    void refresh();

    Screen screen() const { return shown; }
    Page *page() const { return current; }
    QScrollArea *scrollArea() const { return scroll; }
    int scrollOffset() const;

private:
    void show(Screen screen);
    void restore();
    void focusPage();

    ShellContext &context;
    const ShellSlots::PageMakerMap &makers;
    QScrollArea *scroll;
    QPointer<Page> current;
    Screen shown = Screen::week;
    std::map<Screen, int> offsets;
    int pending = 0;
};

} // namespace ovrin
