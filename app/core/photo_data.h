#pragma once

#include <QByteArray>
#include <QString>

namespace ovrin {

// A picked photo, ready to send.
struct PhotoData
{
    QByteArray bytes;
    QString mediaType;
    bool operator==(const PhotoData &) const = default;
};

} // namespace ovrin
