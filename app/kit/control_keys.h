#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <Qt>
#include <typeindex>
#include <vector>

class QKeyEvent;

namespace ovrin {

// For what lies over the window outside the page that opened it (a sheet, the
// large editor): a key with Control that nothing inside took goes on from
// `from` as if pressed there, up through its parents to the window's
// shortcuts. Whether one of them took it; false for other keys and no `from`.
bool passControlKey(QKeyEvent *e, QWidget *from);

// How Tab walks the controls inside a holder.
struct TabWalk
{
    // By place on screen, line by line, rather than by the order the
    // controls were made in.
    bool byPlace = false;
    // Round at the ends, as on what lies on top and holds the keyboard (a
    // dialog, a sheet), so that Tab never walks into the page behind;
    // otherwise Tab at an end goes on to the window's next control.
    bool wrap = true;
};

// Moves the focus to the next (or previous) control inside `holder` that
// takes it by Tab. False, leaving the move to Qt, while `holder` is hidden
// or at an end of a walk that does not wrap.
bool cycleFocusWithin(QWidget *holder, bool next, TabWalk walk = {});

// The same over `stops`, the controls inside `holder` in an order the caller
// knows (a frame whose parts read in an order of their own).
bool cycleFocusAmong(QWidget *holder, const std::vector<QWidget *> &stops, bool next, TabWalk walk = {});

// The controls inside `holder` that Tab stops at, in the walk's order.
std::vector<QWidget *> tabStopsWithin(QWidget *holder, bool byPlace);

// Puts the Tab stops inside `holder` one after the other in Qt's focus chain,
// in the order its layouts show them (nested layouts in place, then children
// placed by hand, in the order they were made): controls made later (a list
// opened, fields of another choice) then take their place in reading order
// rather than after everything made before them. The first stop keeps its
// place in the window's chain. Call again when the holder's controls change.
void chainTabsInLayoutOrder(QWidget *holder);

// Gives `w` the focus and scrolls every view that holds it to show it.
void focusInView(QWidget *w, Qt::FocusReason reason);

// For a build that makes anew what holds the focus: when the focus is inside
// `old`, gives it to the control of `fresh` that stands in its place (the same
// kind of control with the same name, else the one at the same place in the
// Tab order; past one that is now disabled, the next one that is not), so
// that the keyboard neither loses it nor sees it jump on to whatever follows
// when `old` goes. Call it once `fresh` is in place, before `old` is hidden.
// Whether the focus moved.
bool carryFocus(QWidget *old, QWidget *fresh);

// What had the focus when something was laid over it (a sheet, a page over
// the window), to give it back when that goes. A control the page beneath
// built anew meanwhile (a save rebuilt it) is found again as its twin: the
// shown control of the same kind and name in the same window, the nearest
// to where it stood.
class FocusReturn
{
public:
    explicit FocusReturn(QWidget *from);
    // The control that takes the focus back; none when neither it nor a twin is shown.
    QWidget *target() const;
    // Gives it the focus and scrolls it into view; whether there was one.
    bool restore() const;

private:
    QPointer<QWidget> widget;
    QPointer<QWidget> top;
    std::type_index type;
    QString name;
    QPoint at; // in the window
};

} // namespace ovrin
