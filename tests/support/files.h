#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ovrin::test {

// A file's bytes, or none when it cannot be read: for checking that a file was
// left byte for byte.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace ovrin::test
