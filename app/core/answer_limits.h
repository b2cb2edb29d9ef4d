#pragma once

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

// An answer of the avatar service: a drawn avatar is a small PNG.
inline constexpr qint64 avatarAnswerBytes = 20 * 1024 * 1024;

// The update feed's "size": an installer above this is refused before downloading.
inline constexpr qint64 installerBytes = 1024LL * 1024 * 1024;

// What one chat bubble shows of a message, in UTF-16 units; the rest is cut
// behind "…". A real reply is a sentence or two.
inline constexpr qsizetype bubbleChars = 2000;

// What the network layer holds unread of one answer before it stops reading
// from the socket, so a fast sender cannot fill memory ahead of the app.
inline constexpr qint64 readBufferBytes = 256 * 1024;

} // namespace ovrin::limits
