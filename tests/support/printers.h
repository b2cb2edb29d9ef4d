#pragma once

#include <QString>
#include <ostream>

// Failing expectations show QStrings as readable UTF-8 text in every test program.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
