#include "file_dialogs.h"

#include "file_dialog_dates.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace ovrin {

QString startFolder(StartFolder folder)
{
    const QString wanted = QStandardPaths::writableLocation(
        folder == StartFolder::pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    // The place may be named without existing (a fresh account, a removed folder).
    if (!wanted.isEmpty() && QDir(wanted).exists())
        return wanted;
    return QDir::homePath();
}

void prepareFileDialog(QFileDialog &dialog, StartFolder folder)
{
    dialog.setDirectory(startFolder(folder));
    dialog.setProxyModel(new FileDialogDates(&dialog));
}

} // namespace ovrin
