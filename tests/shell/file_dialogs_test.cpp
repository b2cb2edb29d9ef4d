/*
 * Runs each test with HOME and XDG_CONFIG_HOME pointed into a temporary folder and restores them
 * afterwards, so the start-folder logic sees only folders the test creates. The first test shows
 * that Pictures and Documents fall back to home until they exist. It then captures the folder the
 * photo picker asks for through SeenFolders and checks that a non-native QFileDialog set up by
 * prepareFileDialog opens in Documents with FileDialogDates as its proxy. The second test checks
 * that this proxy formats dates and sizes by the default QLocale.
 */
#include "platform/ui/file_dialog_dates.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/host_services.h"
#include "shell/photo.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// A home folder of the test's own, without the desktop's folder settings.
class OwnHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // qgetenv gives a null array for an unset variable; TearDown uses that to unset
        // XDG_CONFIG_HOME rather than set it empty.
        saved = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME")};
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    }
    void TearDown() override
    {
        qputenv("HOME", saved.first);
        if (saved.second.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved.second);
        // The recording dialogs are local to a test, so the registration is dropped before they go
        // away.
        hostServices().setFileDialogs(nullptr);
        // The locale was captured when the fixture was built; it is restored because the dates
        // test changes the default.
        QLocale::setDefault(locale);
    }
    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }

    QTemporaryDir home;
    std::pair<QByteArray, QByteArray> saved;
    QLocale locale;
};

class SeenFolders : public FileDialogs
{
public:
    // Each request records the folder it was given and answers as if cancelled.
    std::optional<QString> openFile(const QString &, const QStringList &, const QString &folder) override
    {
        folders << folder;
        return std::nullopt;
    }
    QStringList openFiles(const QString &, const QStringList &, const QString &folder) override
    {
        folders << folder;
        return {};
    }
    std::optional<QString> chooseDirectory(const QString &, const QString &folder) override
    {
        folders << folder;
        return std::nullopt;
    }
    QStringList folders;
};

} // namespace

TEST_F(OwnHome, DialogsOpenInTheUsersFoldersElseAtHome)
{
    EXPECT_EQ(startFolder(StartFolder::pictures), QDir::homePath());
    EXPECT_EQ(startFolder(StartFolder::documents), QDir::homePath());
    ASSERT_TRUE(QDir(home.path()).mkpath("Pictures"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    EXPECT_EQ(startFolder(StartFolder::pictures), path("Pictures"));
    EXPECT_EQ(startFolder(StartFolder::documents), path("Documents"));

    // The program's dialog is told where to open.
    SeenFolders dialogs;
    hostServices().setFileDialogs(&dialogs);
    auto picked = pickPhoto();
    // The photo pick finishes later, so the test waits up to 5 s for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picked.isFinished(); }, 5000));
    EXPECT_EQ(dialogs.folders, QStringList{path("Pictures")});

    // A dialog of the app's own opens there too, and lists its files through the dates' translator.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    prepareFileDialog(dialog, StartFolder::documents);
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), path("Documents"));
    EXPECT_NE(dynamic_cast<FileDialogDates *>(dialog.proxyModel()), nullptr);
}

TEST_F(OwnHome, FileDatesAndSizesFollowTheUiLanguage)
{
    const QString file = path("note.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2500 bytes is about 2.44 KiB, shown with the locale's decimal sign.
    f.write(QByteArray(2500, 'x'));
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(10, 30)), QFileDevice::FileModificationTime));
    f.close();

    QFileSystemModel files;
    files.setRootPath(home.path());
    FileDialogDates dates;
    dates.setSourceModel(&files);
    const QModelIndex source = files.index(file);
    // The file model reads file details in the background, so the test waits until the
    // modification time is known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.lastModified(source).isValid(); }, 5000));
    const auto shown = [&](int column) {
        return dates.data(dates.mapFromSource(source.siblingAtColumn(column)), Qt::DisplayRole).toString();
    };
    const struct
    {
        const char *locale;
        const char *date;
        const char *size;
    } cases[] = {
        {"de", "15.12.26 10:30", "2,44 KiB"},
        {"ja", "2026/12/15 10:30", "2.44 KiB"},
    };
    for (const auto &c : cases) {
        // The proxy reads the default locale when asked for data, so changing it between cases is
        // enough.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(shown(FileDialogDates::dateColumn), QString::fromUtf8(c.date)) << c.locale;
        EXPECT_EQ(shown(FileDialogDates::sizeColumn), QString::fromUtf8(c.size)) << c.locale;
    }
    // The name column is the file list's own.
    EXPECT_EQ(shown(0), "note.txt");
}
