#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace ovrin {

// What a screen reader hears of a custom-painted widget beyond what the kit
// gives by type (a clickable control is a button, a text label static text):
// a role of its own, and the states its look shows. Each call installs the
// kit's accessibility and tells a listening reader of the change.
void announceAs(QWidget *w, QAccessible::Role role);

// Whether a screen reader listens (the platform's bridge is on), or a test
// stands in for one: events are made only then, as each costs a little on
// every key.
bool readerListens();
// Tells a listening reader of `e`, and the stand-in when there is one.
void sendToReader(QAccessibleEvent &e);
// For tests on a platform without a bridge, where Qt passes no event on: a
// stand-in for the reader, which hears each event the kit sends (none: no stand-in).
void setReaderStandIn(std::function<void(QAccessibleEvent *)> hear);
void announceAsButton(QWidget *w);
// A button that is one of a set, selected or not (pick cards, choices).
void announceAsButton(QWidget *w, bool selected);
void announceAsHeading(QWidget *w);
void announceSelected(QWidget *w, bool selected);
void announceChecked(QWidget *w, bool checked);
void announceExpanded(QWidget *w, bool expanded);
// The widget is read as one element: its name says it all, its parts are hidden.
void announceAsOne(QWidget *w);
// An error or an answer that has just come (shown by now), which a reader
// is to hear where the keyboard is, without going there. Qt 6.4 has no
// announcement: `w` becomes a notification, the role readers speak as it
// shows (GTK gives its alerts that role too), and a listening reader is told
// that it shows and that it is an alert.
void announceAlert(QWidget *w);
// A list opened from `opener` in a pop-up window of its own, which Qt keeps
// out of the window's tree: while it shows, a reader finds it inside the
// opener, each item named by its text, the current one checked (marked by
// the call below). Give it before the list shows.
void announceMenu(QWidget *opener, QMenu *menu);
void announceChecked(QAction *item, bool checked);
// A name worked out only when a reader asks, for a widget whose texts are
// costly to make before they are painted.
void announceNamedBy(QWidget *w, std::function<QString()> name);

// A widget that paints several parts a screen reader hears one by one (the
// segments of a switch, the days of a grid): the whole takes `role`, each
// part `partRole`, its name, its place and whether it is selected; a part's
// press action runs `press`. Give them before the widget is named or shown:
// what a reader first finds of a widget is kept.
struct AnnouncedParts
{
    QAccessible::Role role = QAccessible::List;
    QAccessible::Role partRole = QAccessible::ListItem;
    std::function<int()> count;
    std::function<QString(int)> name;
    std::function<QRect(int)> rect;     // in the widget's coordinates
    std::function<bool(int)> selected;  // none: the parts are not selectable
    std::function<bool(int)> checked;   // none: the parts are not checkable
    std::function<void(int)> press;     // none: the parts take no action
    std::function<int()> focused;       // the part the keyboard stands on, -1 none; none: no such part
};
void announceParts(QWidget *w, AnnouncedParts parts);
// Tells a listening reader that the parts' names or selection changed.
void announcePartsChanged(QWidget *w);
// Tells a listening reader that the states of parts from … to (not included)
// changed; of a widget of thousands of parts, only those a reader has met.
void announcePartStates(QWidget *w, int from, int to);
// Tells a listening reader that the keyboard now stands on part `index` of `w`.
void announcePartFocus(QWidget *w, int index);

} // namespace ovrin
