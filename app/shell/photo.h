#pragma once

#include "core/photo_data.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ovrin {

// The open-file dialog for one file: a label for the file-type group and its
// extensions; the future gives the chosen path, or none when cancelled.
using OpenFileDialog = std::function<QFuture<std::optional<QString>>(const QString &label, const QStringList &extensions)>;
// Replaces the dialog (tests, the host's own dialog service); an empty
// function restores the standard one.
void setOpenFileDialog(OpenFileDialog dialog);

inline constexpr int photoLongestSide = 1568;

// Decodes any image the codecs know, turns it upright by its EXIF
// orientation, shrinks it to `longest` on its longer side (area averaging,
// aspect kept; smaller images keep their size) and encodes it as JPEG,
// quality 80. None when the bytes are not a decodable image.
std::optional<QByteArray> shrinkPhoto(const QByteArray &bytes, int longest = photoLongestSide);

// Lets the user choose a photo and shrinks it on a worker thread. The future
// gives none when the dialog is cancelled and fails with AiError when the file
// cannot be read or decoded.
QFuture<std::optional<PhotoData>> pickPhoto();

} // namespace ovrin
