#pragma once

#include <QString>

namespace ovrin::server {

// An e-mail as a person typed it, in the form accounts are kept and looked up
// in: trimmed, lower case, composed (NFC), so that two spellings that show
// alike are one address.
struct AccountEmail
{
    QString normal; // "" when what was typed is no e-mail address at all
    // False when the address holds a character that does not show as itself
    // or letters that pass for others (emailTrouble): it could read exactly as
    // another person's, so it neither makes an account nor signs one in.
    bool safe = false;

    static AccountEmail of(const QString &typed);
};

} // namespace ovrin::server
