#pragma once

#include "journal/store/file_failure.h"

#include <QString>
#include <QVariant>
#include <stdexcept>

namespace ovrin {

class Db;
class Store;

// A file or folder of an export could not be written; what() names the path
// and the system's reason for the log, failure tells the person why in the
// current language. Files written before it stay.
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const FileFailure &why);

    FileFailure failure;
};

// One CSV field: none and non-finite numbers are empty, whole reals lose
// their ".0", and text holding a quote, comma or line break is quoted.
QString csvField(const QVariant &value);

// Writes "todos.csv", "food.csv", "training.csv" and "notes.csv" of the live
// rows into dir (created with its parents), CRLF line ends, UTF-8 without BOM.
void writeCsvFiles(Db &db, const QString &dir);

// Saves pending edits, then writes the four CSV files into dir.
void exportCsv(Store &store, const QString &dir);

// Saves pending edits, then writes one markdown file per week with data into
// dir/<year of its Monday>/<week>.md. Returns the number of files; with no
// week nothing is created, not even dir.
int exportMarkdown(Store &store, const QString &dir);

} // namespace ovrin
