#pragma once

class QWidget;

namespace ovrin {

// Lets screen readers hear a custom-painted widget as a button, selected or
// not (pick cards, the default characters, text links).
void announceAsButton(QWidget *w, bool selected = false);
void announceSelected(QWidget *w, bool selected);

} // namespace ovrin
