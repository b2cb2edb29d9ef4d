#pragma once

#include <QString>
#include <QVariant>
#include <stdexcept>

namespace ovrin {

class Db;

// A file or folder of an export could not be written; what() names the path
// and the system's reason. Files written before it stay.
class ExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One CSV field: none and non-finite numbers are empty, whole reals lose
// their ".0", and text holding a quote, comma or line break is quoted.
QString csvField(const QVariant &value);

// Writes "todos.csv", "food.csv", "training.csv" and "notes.csv" of the live
// rows into dir (created with its parents), CRLF line ends, UTF-8 without BOM.
void writeCsvFiles(Db &db, const QString &dir);

} // namespace ovrin
