/*
 * Leaves any language's catalog unapplied, and joins two texts with a spaced dash between them.
 */
#include "i18n.h"

namespace ovrin {

void applyCatalog(const Language &) {}

QString rangeText(const QString &first, const QString &second)
{
    return first + QStringLiteral(" – ") + second;
}

} // namespace ovrin
