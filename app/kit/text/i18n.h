#pragma once

// Language choice and the formatting of numbers and dates. UI-free: models and
// pages without a screen may use it.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ovrin {

// A locale as language, optional script and optional region ("zh", "Hant", "TW").
struct LocaleTag
{
    QString language;
    QString script;
    QString region;

    // Reads a raw system tag such as "de-AT", "zh_Hant_TW" or "en_US.UTF-8";
    // legacy language codes are canonicalised ("iw" -> "he").
    static LocaleTag parse(const QString &raw);
    // BCP 47 form: "zh-Hant", "pt".
    QString name() const;
    bool operator==(const LocaleTag &) const = default;
};

// One entry of the language table.
struct Language
{
    QString code;    // the value of the language setting
    QString endonym; // what the settings page lists
    LocaleTag locale;
};

// The fifteen languages in table order; English first.
const std::vector<Language> &languages();
const Language &englishLanguage();

// The system's preferred locales as raw tags, most preferred first. The source
// can be replaced (tests, the shell's locale-change handling); an empty
// function restores the system's own list.
using SystemLocalesSource = std::function<QStringList()>;
void setSystemLocalesSource(SystemLocalesSource source);
QStringList systemLocales();

// The setting's language when it names one exactly, else the first of the
// system's preferred locales that the table serves, else English.
const Language &resolveLanguage(const QString &setting);

// Makes the entry the current language, catalog and formatting locale.
// False when it was already current and nothing changed.
bool useLanguage(const Language &entry);

// The current language; English until the first useLanguage.
const Language &language();

// The locale every number and date is formatted in: "zh_TW", "pt_BR",
// "zh_CN" or the entry's language code.
QString dateLocale();
// The default formatting locale; empty until the first useLanguage.
QString defaultFormattingLocale();

// Formatting in dateLocale().
QString number(qint64 n);
QString dayMonthShort(const QDate &d);
QString weekdayDayMonthShort(const QDate &d);
QString weekdayDayMonthNumeric(const QDate &d); // "Wed, 3/4"
QString dayMonthYearShort(const QDate &d);
QString monthYear(const QDate &d);
QString clockTime(const QDateTime &t);
QString dateTimeShort(const QDateTime &t); // "12 Jun 2025, 14:05"
QString weekdayName(int n);      // 1 = Monday … 7 = Sunday
QString weekdayShortName(int n); // 1 = Monday … 7 = Sunday
QString weekdayLetter(int n);    // 1 = Monday … 7 = Sunday
QString monthShortName(int m);   // 1 = January … 12 = December
// The day of the month alone ("9", "9日").
QString dayOfMonth(const QDate &d);

// The seven days from start: "Mar 3 – 9", "Apr 28 – May 4".
QString rangeLabel(const QDate &start);
// A share in the current catalog's form: "95%", "95 %".
QString percent(int share);

// A gram amount: one decimal below 10 when not whole ("2.5", "2,5"), else
// whole in the form of number() ("13", "1,250").
QString grams(double x);

} // namespace ovrin
