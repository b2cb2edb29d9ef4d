#include "server/account_email.h"

#include "journal/look/email_address.h"

namespace ovrin::server {

AccountEmail AccountEmail::of(const QString &typed)
{
    const QString e = typed.trimmed().toLower().normalized(QString::NormalizationForm_C);
    const qsizetype at = e.indexOf(u'@');
    if (e.size() < 3 || e.size() > 254 || at <= 0 || at != e.lastIndexOf(u'@') || at == e.size() - 1)
        return {};
    // What the check finds hidden is kept to look an old account up by: an
    // operator still removes one made before addresses were checked.
    for (const QChar c : e)
        if (c.isSpace())
            return {};
    return {e, emailTrouble(e) == EmailTrouble::none};
}

} // namespace ovrin::server
