// settings.json as found on disk, whatever it holds: reading it never crashes.

#include "input.h"

#include "core/json.h"
#include "journal/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ovrin;

namespace {

QString settingsPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/settings-fuzz-XXXXXX"));
    return dir.filePath(QStringLiteral("settings.json"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // No keychain: the secret store stays in memory.
    qputenv("QUILLET_TEST", "1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto json = parseJson(bytes)) {
        Json copy = *json;
        dumpJson(copy);
    }
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
    file.close();
    const auto settings = Settings::at(settingsPath());
    settings->notReady();
    return 0;
}
