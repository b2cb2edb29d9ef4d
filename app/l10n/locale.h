#pragma once

#include <QString>

namespace ovrin {

// A locale as the catalog lookup sees it: a language code with an optional
// script ("Hant") and an optional country ("BR").
struct Locale
{
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    // The language code with a deprecated code replaced by its current one.
    QString currentLanguageCode() const;

    // The identifier: the codes present joined by underscores ("zh_Hant_TW").
    QString toString() const;

    bool operator==(const Locale &) const = default;
};

} // namespace ovrin
