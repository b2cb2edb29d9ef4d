#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovrin::server {

// One record of a CSV text and the line it starts on (1 for the first).
struct CsvRecord
{
    int line = 0;
    QStringList fields;
};

struct CsvText
{
    QList<CsvRecord> records;
    std::optional<int> faultLine; // the line of a field that is not well quoted; records then stop before it
};

// RFC 4180 as the export writes it: fields split by commas, records by CR LF
// (a lone LF or CR counts too), a field in double quotes may hold commas,
// line breaks and doubled quotes. A blank last line adds no record.
CsvText parseCsv(const QString &text);

} // namespace ovrin::server
