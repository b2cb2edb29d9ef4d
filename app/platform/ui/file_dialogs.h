#pragma once

// Where the app's file dialogs open, and how they speak.

#include <QString>

class QFileDialog;

namespace ovrin {

enum class StartFolder { pictures, documents };

// The user's Pictures or Documents folder when there is one, else the home
// folder; never the program's working folder.
QString startFolder(StartFolder folder);

// Opens a dialog made by the app in `folder`, with its dates and sizes in the
// UI's language.
void prepareFileDialog(QFileDialog &dialog, StartFolder folder);

} // namespace ovrin
