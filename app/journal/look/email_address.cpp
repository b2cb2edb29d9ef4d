#include "journal/look/email_address.h"

#include <QStringList>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>

#include <memory>

namespace ovrin {

namespace {

bool hidden(char32_t c)
{
    switch (u_charType(UChar32(c))) {
    case U_UNASSIGNED:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR: // the direction marks and overrides, the zero-width ones
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

// One checker for the process, set up once; checking with it is safe from any thread.
const USpoofChecker *checker()
{
    struct Closer
    {
        void operator()(USpoofChecker *c) const { uspoof_close(c); }
    };
    static const std::unique_ptr<USpoofChecker, Closer> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, Closer> c(uspoof_open(&status));
        // The identifier characters UTS #39 recommends, and what an address
        // may hold beside them in plain ASCII ('+', '_', '-', '\'' and so on).
        USet *allowed = uset_openEmpty();
        uset_addAll(allowed, uspoof_getRecommendedSet(&status));
        uset_addAll(allowed, uspoof_getInclusionSet(&status));
        uset_addRange(allowed, 0x21, 0x7e);
        uspoof_setAllowedChars(c.get(), allowed, &status);
        uset_close(allowed);
        // Latin beside one other script at most, never Cyrillic or Greek.
        uspoof_setRestrictionLevel(c.get(), USPOOF_MODERATELY_RESTRICTIVE);
        uspoof_setChecks(c.get(),
                         USPOOF_RESTRICTION_LEVEL | USPOOF_CHAR_LIMIT | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS
                             | USPOOF_HIDDEN_OVERLAY,
                         &status);
        return U_SUCCESS(status) ? std::move(c) : nullptr;
    }();
    return made.get();
}

// The parts checked one by one: the local part whole, the domain label by
// label, as a browser checks a host name.
QStringList partsOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    QStringList parts{address.left(std::max<qsizetype>(at, 0))};
    if (at >= 0)
        parts += address.mid(at + 1).split(u'.');
    return parts;
}

bool passesFor(const QString &part)
{
    if (part.isEmpty())
        return false; // the address's form, not its letters: the caller's to judge
    const USpoofChecker *c = checker();
    if (!c)
        return true; // no data to check with: refuse rather than trust
    UErrorCode status = U_ZERO_ERROR;
    const int32_t failed =
        uspoof_check2(c, reinterpret_cast<const UChar *>(part.utf16()), int32_t(part.size()), nullptr, &status);
    return U_FAILURE(status) || failed != 0;
}

bool hides(const QString &part)
{
    for (const char32_t c : part.toUcs4())
        if (hidden(c))
            return true;
    return false;
}

QString escaped(char32_t c)
{
    return QStringLiteral("[U+%1]").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

EmailTrouble emailTrouble(const QString &address)
{
    if (hides(address))
        return EmailTrouble::hidden;
    for (const QString &part : partsOf(address))
        if (passesFor(part))
            return EmailTrouble::lookAlike;
    return EmailTrouble::none;
}

QString shownEmail(const QString &address)
{
    if (emailTrouble(address) == EmailTrouble::none)
        return address;
    // The same split as the check, with the separators kept in place.
    QString out;
    const qsizetype at = address.lastIndexOf(u'@');
    qsizetype start = 0;
    while (start <= address.size()) {
        qsizetype end = at >= 0 && start <= at ? at : address.indexOf(u'.', start);
        if (end < 0)
            end = address.size();
        const QString part = address.mid(start, end - start);
        const bool troubled = hides(part) || passesFor(part);
        for (const char32_t c : part.toUcs4())
            out += (troubled && (c < 0x21 || c > 0x7e)) || hidden(c) ? escaped(c) : QString::fromUcs4(&c, 1);
        if (end < address.size())
            out += address[end];
        start = end + 1;
    }
    return out;
}

} // namespace ovrin
