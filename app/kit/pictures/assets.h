#pragma once

#include <QByteArray>
#include <QString>

namespace ovrin {

// The file of an asset named as the app names it ("assets/mascot/ovrin.png"):
// beside the program under data/quillet_assets, else in the source tree.
// Empty when no such file exists.
QString assetFile(const QString &name);

// The asset's bytes; empty when it cannot be read.
QByteArray readAsset(const QString &name);

} // namespace ovrin
