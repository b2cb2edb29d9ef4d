#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace ovrin::test {

// The image as the bytes of a file in `format` (quality -1: the writer's default).
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

} // namespace ovrin::test
