#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace ovrin::test {

// A file's bytes, or none when it cannot be read: for checking that a file was
// left byte for byte.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the same noise over `bytes` bytes of `path` from `at`, as a damaged
// disk might: false when the file cannot be opened.
inline bool scribble(const QString &path, qint64 at = 4096, int bytes = 8192)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at))
        return false;
    QByteArray noise(bytes, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    return f.write(noise) == noise.size();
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

#ifdef Q_OS_LINUX
// While it lives, no file of this process grows past `bytes`: a write runs
// short as it would on a full disk, without one.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : oldSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old{};
    void (*oldSignal)(int);
};
#endif

} // namespace ovrin::test
