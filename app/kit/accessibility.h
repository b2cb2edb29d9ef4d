#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAccessibleInterface;
class QMenu;
class QWidget;

namespace ovrin {

struct AnnouncedParts;

// The one accessibility factory of the kit, installed once at start-up and by
// the first widget that needs it. It answers for every kit widget, so the
// order widgets are made in never changes what a screen reader hears:
// - a widget marked through kit_accessibility.h takes that role and those states;
// - a toggle is a check box, checked with its value;
// - any other clickable control is a button;
// - a text label is static text named by its text;
// a control without a name is named by its tooltip.
void installKitAccessibility();

// The dynamic properties the marks of kit_accessibility.h are kept in.
namespace announced {
inline constexpr const char *role = "ovrinAccessibleRole";
inline constexpr const char *selected = "ovrinAccessibleSelected";
inline constexpr const char *checked = "ovrinAccessibleChecked";
inline constexpr const char *expanded = "ovrinAccessibleExpanded";
inline constexpr const char *one = "ovrinAccessibleOne";
inline constexpr const char *watched = "ovrinAccessibleWatched";
} // namespace announced

// The parts a widget was given through announceParts, if any.
std::shared_ptr<const AnnouncedParts> announcedParts(const QWidget *w);
// Of those, the ones from … to (not included) that a reader has been given.
std::vector<QAccessibleInterface *> madeParts(QWidget *w, int from, int to);
void keepAnnouncedParts(QWidget *w, AnnouncedParts parts);
void keepAnnouncedName(QWidget *w, std::function<QString()> name);
void keepAnnouncedMenu(QWidget *opener, QMenu *menu);

} // namespace ovrin
