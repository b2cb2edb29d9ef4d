#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>

// How much of an answer from outside the app is taken in, and for how long.
// Each is far above what a working server sends, so only a broken or hostile
// one meets it; meeting one ends the answer as a failure, never as success.
namespace ovrin::limits {

// An AI provider's answer: real replies are a few kilobytes.
inline constexpr qint64 aiAnswerBytes = 2 * 1024 * 1024;

// Any answer of the sync service: a pull page of 500 rows is far below this.
inline constexpr qint64 syncAnswerBytes = 16 * 1024 * 1024;
// Reading a sync answer, from its head to its last byte.
inline constexpr qint64 syncAnswerMs = 60'000;

// Pull pages of one sync run, 500 rows each: two million rows, where twenty
// years of a busy journal are a few hundred thousand. A run that meets it ends
// as failed; the next one goes on from the stored cursor.
inline constexpr int syncPullPages = 4000;

// One message on the live sync socket: the service only ever says "sync".
inline constexpr qint64 liveMessageBytes = 64 * 1024;

// An answer of the avatar service: a drawn avatar is a small PNG.
inline constexpr qint64 avatarAnswerBytes = 20 * 1024 * 1024;

// The update feed's manifest: a real one is a few kilobytes.
inline constexpr qint64 feedAnswerBytes = 1024 * 1024;
// Reading the manifest, from its head to its last byte.
inline constexpr qint64 feedAnswerMs = 30'000;

// The update feed's "size": an installer above this is refused before downloading.
inline constexpr qint64 installerBytes = 1024LL * 1024 * 1024;

// An analytics answer: nothing of it is used, so it is taken up to this and
// thrown away, and an endpoint that sends more is cut off.
inline constexpr qint64 analyticsAnswerBytes = 64 * 1024;
// An analytics request, from sending it to the last byte of its answer.
inline constexpr qint64 analyticsMs = 30'000;

// A week file of the legacy journal at the first-run import: a real week is a
// few kilobytes. A larger file is skipped and logged; the import holds the text
// of the file it reads, a few times over, but never all its rows at once.
inline constexpr qint64 weekFileBytes = 4 * 1024 * 1024;

// "drafts.json", the quick sheets' unsaved texts: even a few drafts of the
// longest day texts fit. A larger file is left alone and not read (logged
// once), and drafts that would make it larger stay in memory.
inline constexpr qint64 draftsFileBytes = 8 * 1024 * 1024;

// What one chat bubble shows of a message, in UTF-16 units; the rest is cut
// behind "…". A real reply is a sentence or two.
inline constexpr qsizetype bubbleChars = 2000;

// What the network layer holds unread of one answer before it stops reading
// from the socket, so a fast sender cannot fill memory ahead of the app.
inline constexpr qint64 readBufferBytes = 256 * 1024;

} // namespace ovrin::limits

namespace ovrin {

// An answer taken as it arrives, up to `cap` bytes. Past the cap what came is
// dropped and nothing more is taken, so a huge answer is let go long before
// it is whole.
class CappedAnswer
{
public:
    explicit CappedAnswer(qint64 cap) : cap(cap) {}

    // Takes what `from` holds; false once the answer is past the cap.
    bool take(QIODevice &from)
    {
        if (!oversized && bytes.size() + from.bytesAvailable() > cap) {
            oversized = true;
            bytes = QByteArray();
        }
        if (!oversized)
            bytes += from.readAll();
        return !oversized;
    }

    QByteArray bytes;
    bool oversized = false;

private:
    qint64 cap;
};

} // namespace ovrin
