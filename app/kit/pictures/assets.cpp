#include "kit/pictures/assets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifndef OVRIN_SOURCE_ASSETS
#define OVRIN_SOURCE_ASSETS ""
#endif

namespace ovrin {

QString assetFile(const QString &name)
{
    // The asset folder is a link to the source tree's assets/, so names may
    // or may not repeat the "assets/" prefix inside it.
    QString inner = name;
    if (inner.startsWith(QLatin1String("assets/")))
        inner = inner.mid(7);
    const QString app = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        app + "/data/quillet_assets/" + name,
        app + "/data/quillet_assets/" + inner,
        app + "/../data/quillet_assets/" + inner,
        QStringLiteral(OVRIN_SOURCE_ASSETS "/") + inner,
    };
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return {};
}

QByteArray readAsset(const QString &name)
{
    const QString path = assetFile(name);
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace ovrin
