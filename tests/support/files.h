#pragma once

#include <QByteArray>
#include <QDir>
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

// Makes `folder` refuse new files while it lives: read-only, and where that
// does not stop this user (root writes anyway) a file in its place, the folder
// kept aside. Put back on destruction.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(QString path) : folder(std::move(path))
    {
        const auto kept = QFile::permissions(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile probe(QDir(folder).filePath(".probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return;
        probe.remove();
        QFile::setPermissions(folder, kept);
        aside = QDir().rename(folder, folder + ".aside");
        QFile stand(folder);
        if (aside)
            stand.open(QIODevice::WriteOnly);
    }
    ~UnwritableFolder()
    {
        if (aside) {
            QFile::remove(folder);
            QDir().rename(folder + ".aside", folder);
        } else {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

private:
    QString folder;
    bool aside = false;
};

} // namespace ovrin::test
