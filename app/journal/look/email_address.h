#pragma once

#include <QString>

namespace ovrin {

// Why an e-mail address cannot name an account: it holds a character that
// does not show as itself (control, format, direction, separator, unassigned),
// or a part of it (the local part, a domain label) mixes scripts or takes
// letters that pass for others (UTS #39, checked by ICU's spoof checker).
// Such an address can read exactly as someone else's.
enum class EmailTrouble { none, hidden, lookAlike };
EmailTrouble emailTrouble(const QString &address);

// The address as it can be shown where a person trusts what it says: in a
// part that is in trouble every character outside printable ASCII is written
// as [U+XXXX], and so is a control or format character anywhere; any other
// address comes back unchanged.
QString shownEmail(const QString &address);

} // namespace ovrin
