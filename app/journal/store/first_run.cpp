#include "first_run.h"

#include "core/clock.h"
#include "journal/db/db.h"

#include <QDateTime>
#include <QtDebug>

namespace ovrin {

void firstRunImport(Db &db, const QString &journalDir, const std::function<void(const QString &)> &importMarkdown,
                    const Clock &clock)
{
    try {
        if (db.meta(QStringLiteral("imported")))
            return;
        if (db.empty())
            importMarkdown(journalDir);
        db.setMeta(QStringLiteral("imported"),
                   clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    } catch (const std::exception &e) {
        // Start-up goes on with what the database holds; without the record the
        // next start tries the import again.
        qWarning().noquote() << "journal import failed:" << e.what();
    }
}

} // namespace ovrin
