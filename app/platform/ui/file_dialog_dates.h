#pragma once

// Kept to this header: the Ovrin program's own dialogs use it too, and the
// program links none of the app.

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace ovrin {

// Qt's own file dialog writes modification dates and sizes in the system's
// locale, whatever language the rest of the window speaks. Put between the
// dialog and its file list, this writes them in the default locale, which
// follows the UI language.
class FileDialogDates : public QIdentityProxyModel
{
public:
    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == dateColumn)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (index.column() == sizeColumn && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace ovrin
