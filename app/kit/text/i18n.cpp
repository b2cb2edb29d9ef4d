/*
 * Turns system locale tags into one of the table's languages, keeps it as the current language and
 * derives a formatting locale from it. useLanguage installs the matching catalog and makes that
 * locale ICU's default. The formatting functions read dateLocale() on every call. Each thread
 * caches its ICU formatters per locale, and all threads share one cache of date patterns guarded
 * by a mutex. Every date and time is formatted as wall-clock fields in UTC, so no device time zone
 * shifts the day shown.
 */
#include "kit/text/i18n.h"

#include "core/text.h"
#include "l10n/l10n.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace ovrin {

LocaleTag LocaleTag::parse(const QString &raw)
{
    QString s = raw.trimmed();
    // POSIX forms carry an encoding and a modifier: "en_US.UTF-8@euro".
    const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        s.truncate(cut);
    // Both '-' and '_' separate subtags and empty subtags are skipped, so "zh__TW" reads like
    // "zh-TW".
    const QStringList parts = s.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    LocaleTag tag;
    // Empty or blank input gives a tag with every field empty.
    if (parts.isEmpty())
        return tag;
    tag.language = parts[0].toLower();
    // Legacy codes are matched after lower-casing, so "IW" also becomes "he".
    static const std::map<QString, QString> legacy = {
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"}};
    if (auto it = legacy.find(tag.language); it != legacy.end())
        tag.language = it->second;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &p = parts[i];
        // A subtag counts as letters or digits only if every character is ASCII.
        const bool alpha = std::all_of(p.begin(), p.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
        const bool digits = std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        // A four-letter subtag is a script only while no region has been seen. "zh_Hant_TW" gives
        // script "Hant" and region "TW", but a script after the region is ignored. Only the first
        // region is kept, either two letters ("us" becomes "US") or three digits ("419"); other
        // subtags are skipped.
        if (p.size() == 4 && alpha && tag.script.isEmpty() && tag.region.isEmpty())
            tag.script = p.left(1).toUpper() + p.mid(1).toLower();
        else if (((p.size() == 2 && alpha) || (p.size() == 3 && digits)) && tag.region.isEmpty())
            tag.region = p.toUpper();
    }
    return tag;
}

QString LocaleTag::name() const
{
    // Joins the non-empty parts with hyphens: "zh", "Hant", "TW" gives "zh-Hant-TW".
    QString s = language;
    if (!script.isEmpty())
        s += u'-' + script;
    if (!region.isEmpty())
        s += u'-' + region;
    return s;
}

const std::vector<Language> &languages()
{
    // Code is the setting's value; the LocaleTag drives the catalog, the toolkit locale and
    // matching against system locales. Only zh-Hant carries a script.
    static const std::vector<Language> table = {
        {"en", QStringLiteral("English"), {"en", {}, {}}},
        {"de", QStringLiteral("Deutsch"), {"de", {}, {}}},
        {"es", QStringLiteral("Español"), {"es", {}, {}}},
        {"fr", QStringLiteral("Français"), {"fr", {}, {}}},
        {"it", QStringLiteral("Italiano"), {"it", {}, {}}},
        {"nl", QStringLiteral("Nederlands"), {"nl", {}, {}}},
        {"pl", QStringLiteral("Polski"), {"pl", {}, {}}},
        {"pt-BR", QStringLiteral("Português (Brasil)"), {"pt", {}, {}}},
        {"sv", QStringLiteral("Svenska"), {"sv", {}, {}}},
        {"uk", QStringLiteral("Українська"), {"uk", {}, {}}},
        {"ru", QStringLiteral("Русский"), {"ru", {}, {}}},
        {"ja", QStringLiteral("日本語"), {"ja", {}, {}}},
        {"ko", QStringLiteral("한국어"), {"ko", {}, {}}},
        {"zh-Hans", QStringLiteral("简体中文"), {"zh", {}, {}}},
        {"zh-Hant", QStringLiteral("繁體中文"), {"zh", "Hant", {}}},
    };
    return table;
}

// English is first in the table.
const Language &englishLanguage() { return languages().front(); }

namespace {

// While this is empty, systemLocales falls back to Qt's list.
SystemLocalesSource localesSource;

// Points into the static table, so it stays valid; null until the first useLanguage.
const Language *current = nullptr;
QString defaultLocale;

const Language &byCode(const QString &code)
{
    for (const Language &l : languages())
        if (l.code == code)
            return l;
    // Unknown codes fall back to English.
    return englishLanguage();
}

} // namespace

void setSystemLocalesSource(SystemLocalesSource source) { localesSource = std::move(source); }

QStringList systemLocales()
{
    if (localesSource)
        return localesSource();
    return QLocale::system().uiLanguages();
}

const Language &resolveLanguage(const QString &setting)
{
    // An exact code match wins over any system locale.
    for (const Language &l : languages())
        if (l.code == setting)
            return l;
    // System locales are tried in order; the first one that any entry serves decides, and later
    // ones are not read.
    for (const QString &raw : systemLocales()) {
        const LocaleTag tag = LocaleTag::parse(raw);
        // Both Chinese entries share language "zh", so the script decides, or the region when
        // there is no script. "zh_TW", "zh-HK" and "zh-Hant" give zh-Hant; "zh_CN" and bare "zh"
        // give zh-Hans.
        if (tag.language == u"zh") {
            const bool traditional = tag.script == u"Hant"
                || (tag.script.isEmpty() && (tag.region == u"TW" || tag.region == u"HK" || tag.region == u"MO"));
            return byCode(traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans"));
        }
        // Matching uses the language alone, so "pt-PT" resolves to the pt-BR entry and "de-AT" to
        // Deutsch.
        for (const Language &l : languages())
            if (l.locale.language == tag.language)
                return l;
    }
    return englishLanguage();
}

const Language &language() { return current ? *current : englishLanguage(); }

QString dateLocale()
{
    const Language &l = language();
    // The three entries with a region or a script map to a full ICU locale; all others use the
    // bare language code, such as "de".
    if (l.code == u"zh-Hant")
        return QStringLiteral("zh_TW");
    if (l.code == u"pt-BR")
        return QStringLiteral("pt_BR");
    if (l.code == u"zh-Hans")
        return QStringLiteral("zh_CN");
    return l.locale.language;
}

QString defaultFormattingLocale() { return defaultLocale; }

void applyCatalog(const Language &entry); // i18n_catalog.cpp

bool useLanguage(const Language &entry)
{
    // The check also needs a non-empty defaultLocale, so the first call always applies, even for
    // English, which language() already reports.
    if (entry.code == language().code && !defaultLocale.isEmpty())
        return false;
    // Looked up again by code so that current points into the static table rather than at the
    // caller's entry.
    current = &byCode(entry.code);
    applyCatalog(*current);
    defaultLocale = dateLocale();
    UErrorCode status = U_ZERO_ERROR;
    // The formatting locale also becomes ICU's default locale.
    icu::Locale::setDefault(icu::Locale(defaultLocale.toLatin1().constData()), status);
    return true;
}

// --- formatting ---

namespace {

QString fromIcu(const icu::UnicodeString &s)
{
    // UChar and QChar are both 16-bit code units, so the buffer is copied directly into a QString
    // of the same length.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::Locale formattingLocale() { return icu::Locale(dateLocale().toLatin1().constData()); }

// Pattern lookup is the slow part of date formatting; the pattern for a
// locale and skeleton never changes, so it is kept.
icu::UnicodeString bestPattern(const icu::Locale &locale, const char *skeleton)
{
    static QMutex mutex;
    // Generators are kept per locale name and patterns per locale and skeleton; both live for the
    // program's run behind one mutex, since callers may be on any thread.
    static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    static std::map<std::pair<std::string, std::string>, icu::UnicodeString> patterns;
    QMutexLocker lock(&mutex);
    const std::string name = locale.getName();
    const auto key = std::make_pair(name, std::string(skeleton));
    if (auto it = patterns.find(key); it != patterns.end())
        return it->second;
    auto &gen = generators[name];
    UErrorCode status = U_ZERO_ERROR;
    // A failed creation leaves the slot empty, so a later miss for that locale tries to create it
    // again.
    if (!gen)
        gen.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
    // Without a generator or a best pattern, the skeleton itself is used as the pattern, and it is
    // cached like any other result.
    icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(skeleton);
    if (gen && U_SUCCESS(status)) {
        icu::UnicodeString best = gen->getBestPattern(pattern, status);
        if (U_SUCCESS(status))
            pattern = best;
    }
    patterns[key] = pattern;
    return pattern;
}

// Dates and times are formatted as wall-clock fields: the value is placed in
// UTC and the formatter reads it in UTC, so no time zone can shift the day.
// Making a formatter costs far more than formatting with it, so one is kept per
// locale and skeleton; per thread, as a formatter may not be shared between threads.
QString formatWallClock(const QDate &date, const QTime &time, const char *skeleton)
{
    if (!date.isValid())
        return {};
    thread_local std::map<std::pair<QString, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // Keyed by dateLocale(), so after a language switch new formatters are made and the old ones
    // stay in the map.
    std::unique_ptr<icu::SimpleDateFormat> &format = formats[{dateLocale(), std::string(skeleton)}];
    if (!format) {
        const icu::Locale locale = formattingLocale();
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(bestPattern(locale, skeleton), locale, status);
        // On failure the slot stays empty and the result is an empty string; the next call tries
        // again.
        if (U_FAILURE(status))
            return {};
        made->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        format = std::move(made);
    }
    // Example: 14:05 on a given day is placed in UTC and read back in UTC, so it prints 14:05 on
    // that day whatever the device's zone is.
    const UDate when = double(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString out;
    format->format(when, out);
    return fromIcu(out);
}

// Noon keeps a date-only value far from midnight.
QString formatDate(const QDate &d, const char *skeleton) { return formatWallClock(d, QTime(12, 0), skeleton); }

// January 2001 begins on a Monday, so day n of that month falls on weekday n. Out-of-range values
// are clamped: 0 gives Monday and 9 gives Sunday.
QDate weekdayDate(int n) { return QDate(2001, 1, std::clamp(n, 1, 7)); }

} // namespace

QString number(qint64 n)
{
    // Always group as the locale's decimal pattern says, also for four digits.
    thread_local std::map<QString, icu::number::LocalizedNumberFormatter> formatters;
    const QString name = dateLocale();
    auto it = formatters.find(name);
    if (it == formatters.end())
        it = formatters
                 .emplace(name, icu::number::NumberFormatter::withLocale(formattingLocale())
                                    .grouping(UNUM_GROUPING_ON_ALIGNED))
                 .first;
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = it->second.formatInt(n, status);
    const icu::UnicodeString s = formatted.toString(status);
    // On any ICU failure, plain digits without grouping are returned.
    return U_SUCCESS(status) ? fromIcu(s) : QString::number(n);
}

QString dayMonthShort(const QDate &d) { return formatDate(d, "MMMd"); }
QString weekdayDayMonthShort(const QDate &d) { return formatDate(d, "MMMEd"); }
QString weekdayDayMonthNumeric(const QDate &d) { return formatDate(d, "MEd"); }
QString dayMonthYearShort(const QDate &d) { return formatDate(d, "yMMMd"); }
QString monthYear(const QDate &d) { return formatDate(d, "yMMMM"); }
// "j" asks for the locale's preferred hour cycle, 12- or 24-hour.
QString clockTime(const QDateTime &t) { return formatWallClock(t.date(), t.time(), "jm"); }
QString dateTimeShort(const QDateTime &t) { return formatWallClock(t.date(), t.time(), "yMMMdjm"); }
QString weekdayName(int n) { return formatDate(weekdayDate(n), "EEEE"); }
QString weekdayShortName(int n) { return formatDate(weekdayDate(n), "E"); }
QString weekdayLetter(int n) { return formatDate(weekdayDate(n), "EEEEE"); }
// Day 1 of month m in 2001; "LLL" is the abbreviated stand-alone month name.
QString monthShortName(int m) { return formatDate(QDate(2001, std::clamp(m, 1, 12), 1), "LLL"); }
QString dayOfMonth(const QDate &d) { return formatDate(d, "d"); }

QString grams(double x)
{
    // NaN and infinities show as "0".
    if (!std::isfinite(x))
        return QString::number(0);
    // Only values below 10 with a fraction keep one decimal: 2.5 shows as "2.5" in the locale's
    // decimal form. Negative fractions also take this branch.
    if (x < 10 && x != std::floor(x))
        return localDecimal(QString::number(x, 'f', 1));
    // 13.0 shows as "13" and 12.7 is rounded first; if roundHalfAway gives no value, 0 is shown.
    return number(roundHalfAway(x).value_or(0));
}

QString rangeText(const QString &first, const QString &second); // i18n_catalog.cpp

QString rangeLabel(const QDate &start)
{
    // Six days on, so the label covers seven days.
    const QDate end = start.addDays(6);
    if (!start.isValid())
        return {};
    if (language().code == englishLanguage().code) {
        // English keeps its plain spaces around the dash ("Dec 14 – 20").
        const QString first = dayMonthShort(start);
        // Mar 3 to Mar 9 is in one month, giving "Mar 3" and "9". Apr 28 to May 4 gives "Apr 28"
        // and "May 4". The catalog's range form joins the two parts.
        const QString second = end.month() == start.month() ? dayOfMonth(end) : dayMonthShort(end);
        return rangeText(first, second);
    }
    // Each language orders and shares the parts its own way ("14.–20. Dez.").
    thread_local std::map<QString, std::unique_ptr<icu::DateIntervalFormat>> formats;
    // One interval formatter per locale in each thread; English never reaches this point.
    std::unique_ptr<icu::DateIntervalFormat> &format = formats[dateLocale()];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::DateIntervalFormat::createInstance(icu::UnicodeString("MMMd"), formattingLocale(), status));
        // If creation fails, the slot is cleared and both ends are shown in full through the
        // catalog's range form.
        if (U_FAILURE(status) || !format) {
            format.reset();
            return rangeText(dayMonthShort(start), dayMonthShort(end));
        }
        // Read in UTC to match the noon-UTC instants below, so the dates shown are the dates
        // given.
        format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    }
    // A week across New Year reads as one without years: its end is placed in
    // the start's year (only 1 to 6 January ever moves, so the day exists).
    const QDate shownEnd(start.year(), end.month(), end.day());
    const auto at = [](const QDate &d) { return double(QDateTime(d, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()); };
    const icu::DateInterval interval(at(start), at(shownEnd));
    icu::UnicodeString out;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    format->format(&interval, out, position, status);
    if (U_FAILURE(status))
        return rangeText(dayMonthShort(start), dayMonthShort(end));
    return fromIcu(out);
}

} // namespace ovrin
