/*
 * Tests that JournalLock resolves a journal folder to one canonical path and lets only one holder
 * take the lock file inside it at a time. canonicalFolder turns any spelling of the folder, a
 * symlink or a path through "..", into the name each JournalLock is built from. take() then
 * answers taken or heldElsewhere, and destroying the holder frees the lock. The last two cases
 * write or copy a lock file by hand to check that a lock no live holder of this journal owns is
 * taken over.
 */
#include "journal/store/journal_lock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

TEST(JournalLock, TheFolderHasOneNameWhateverReachesIt)
{
    QTemporaryDir tmp;
    // The "data" folder does not exist yet, so this call must create it before it can give a real
    // name.
    const QString real = JournalLock::canonicalFolder(tmp.filePath("data"));
    EXPECT_TRUE(QDir(real).exists()) << "made when missing, so that it has a real name";
    ASSERT_TRUE(QFile::link(real, tmp.filePath("link")));
    EXPECT_EQ(JournalLock::canonicalFolder(tmp.filePath("link")), real);
    EXPECT_EQ(JournalLock::canonicalFolder(tmp.filePath("data/../link/")), real);
}

TEST(JournalLock, OneHolderPerJournalUntilItLetsGo)
{
    QTemporaryDir tmp;
    const QString real = JournalLock::canonicalFolder(tmp.filePath("data"));
    ASSERT_TRUE(QFile::link(real, tmp.filePath("link")));
    auto first = std::make_unique<JournalLock>(real);
    ASSERT_EQ(first->take(), JournalLock::Result::taken);
    EXPECT_TRUE(QFile::exists(QDir(real).filePath("ovrin.db.lock")));

    // Built from the link's path, so the clash below shows the lock follows the canonical folder,
    // not the path given.
    JournalLock second(JournalLock::canonicalFolder(tmp.filePath("link")));
    EXPECT_EQ(second.take(), JournalLock::Result::heldElsewhere);
    // Destroying the first holder must free the lock, since the same second object then succeeds.
    first.reset();
    EXPECT_EQ(second.take(), JournalLock::Result::taken);
}

// kill -9 leaves the lock file behind; the next start must not be kept out.
TEST(JournalLock, ALockLeftByAProgramThatIsGoneIsTakenOver)
{
    QTemporaryDir tmp;
    const QString real = JournalLock::canonicalFolder(tmp.filePath("data"));
    const QString path = QDir(real).filePath("ovrin.db.lock");
    QByteArray held;
    {
        JournalLock live(real);
        ASSERT_EQ(live.take(), JournalLock::Result::taken);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        held = f.readAll();
    }
    // Running "true" to completion yields the id of a process that has certainly exited.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Keeps the live lock's bytes from the first newline on and puts the dead id in front, so only
    // the process id differs from a lock this program took.
    f.write(QByteArray::number(pid) + held.mid(held.indexOf('\n')));
    f.close();

    JournalLock next(real);
    EXPECT_EQ(next.take(), JournalLock::Result::taken);
}

// The process a lock file names may be a live Ovrin on another journal (the
// id was handed on after the writer died): only who holds this journal counts.
TEST(JournalLock, ALockNamingALiveProgramOnAnotherJournalIsTakenOver)
{
    QTemporaryDir tmp;
    const QString mine = JournalLock::canonicalFolder(tmp.filePath("mine"));
    const QString other = JournalLock::canonicalFolder(tmp.filePath("other"));
    JournalLock live(other);
    ASSERT_EQ(live.take(), JournalLock::Result::taken);
    // The copy names this very process, which is alive and holds "other"; the take must still
    // succeed and leave that other lock held.
    ASSERT_TRUE(QFile::copy(QDir(other).filePath("ovrin.db.lock"), QDir(mine).filePath("ovrin.db.lock")));

    JournalLock next(mine);
    EXPECT_EQ(next.take(), JournalLock::Result::taken);
    EXPECT_TRUE(live.held());
}
