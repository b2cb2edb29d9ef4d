/*
 * Builds a throwaway directory of fifteen locale catalogs plus an arguments file, runs the
 * generator program named by OVRIN_L10N_GEN on it, and reads back the exit code, standard error
 * and the header and source it writes. generate() takes each test from input files to a Generated
 * result, and the tests only compare strings in that result. One test checks the typed methods
 * produced for a valid set. The other feeds one disagreement at a time and expects exit code 1, a
 * message naming the problem and no header.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

// Each catalog file written is named after one of these; a locale without an override gets the
// shared base text.
const char *const locales[] = {"de", "en", "es", "fr", "it", "ja", "ko", "nl",
                               "pl", "pt", "ru", "sv", "uk", "zh", "zh_Hant"};

void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from write(), so a failed open is recorded while
    // generate() goes on and the generator then meets a missing or empty file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

struct Generated
{
    int exitCode = -1;
    QString errors;
    QString header;
    QString source;
};

// Runs the generator over fifteen catalogs that all hold `base`, with the
// changes in `overrides` (locale -> whole file), and the argument lists `args`.
Generated generate(const QByteArray &base, const std::map<QString, QByteArray> &overrides, const QByteArray &args)
{
    // QTemporaryDir removes the tree when it goes out of scope, so both output files are read
    // before generate() returns.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("catalogs");
    QDir(dir.path()).mkpath("out");
    for (const char *l : locales) {
        const auto o = overrides.find(QString::fromLatin1(l));
        write(dir.filePath(QStringLiteral("catalogs/%1.json").arg(l)), o == overrides.end() ? base : o->second);
    }
    write(dir.filePath("arguments.json"), args);

    QProcess p;
    // Three positional arguments: the catalog folder, the argument-type file and the output
    // folder.
    p.start(QStringLiteral(OVRIN_L10N_GEN),
            {dir.filePath("catalogs"), dir.filePath("arguments.json"), dir.filePath("out")});
    // Waits at most 30 seconds; on a timeout the failure is recorded but the exit code and outputs
    // are still read.
    EXPECT_TRUE(p.waitForFinished(30000));
    Generated r;
    r.exitCode = p.exitCode();
    r.errors = QString::fromUtf8(p.readAllStandardError());
    // An output file that cannot be opened leaves its field empty, which is what the failure cases
    // check for the header.
    QFile h(dir.filePath("out/app_localizations.h"));
    if (h.open(QIODevice::ReadOnly))
        r.header = QString::fromUtf8(h.readAll());
    QFile s(dir.filePath("out/app_localizations.cpp"));
    if (s.open(QIODevice::ReadOnly))
        r.source = QString::fromUtf8(s.readAll());
    return r;
}

// Four keys cover plain text, a plural on argument 0, a select followed by a second argument, and
// two arguments with no choice.
const QByteArray base = R"j({
  "appTitle": "Ovrin",
  "appDays": "{0, plural, one{1 day} other{{0} days}}",
  "appPager": "Next {0, select, week{week} other{{0}}} ({1})",
  "appRange": "{0} – {1}"
})j";
// Each entry lists "Type name" per argument in order; appTitle has no entry because its message
// takes none. The test below expects int to stay int, String to become const QString & and Object
// const QVariant &.
const QByteArray args = R"j({
  "appDays": ["int days"],
  "appPager": ["String unit", "String shortcut"],
  "appRange": ["Object start", "Object end"]
})j";

} // namespace

TEST(Generator, WritesOneTypedMethodPerKey)
{
    const Generated r = generate(base, {}, args);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.header.contains("QString appTitle() const;"));
    EXPECT_TRUE(r.header.contains("QString appDays(int days) const;"));
    EXPECT_TRUE(r.header.contains("QString appPager(const QString &unit, const QString &shortcut) const;"));
    EXPECT_TRUE(r.header.contains("QString appRange(const QVariant &start, const QVariant &end) const;"));
    EXPECT_TRUE(r.source.contains("MessageArg::number(days)"));
}

TEST(Generator, RejectsCatalogsThatDisagree)
{
    struct Case
    {
        const char *what;
        std::map<QString, QByteArray> overrides;
        QByteArray args;
        const char *reported;
    };
    // Each case breaks exactly one thing, in one catalog or in the arguments file, and reported is
    // a substring of the expected error, prefixed with locale and key. Because base is what
    // en.json holds, a wrong argument count is reported under en.
    const Case cases[] = {
        {"a key missing", {{"de", R"j({"appTitle": "x", "appDays": "{0, plural, other{{0}}}", "appPager": "{0} {1}"})j"}},
         args, "de.appRange: missing"},
        {"a key too many",
         {{"sv", R"j({"appTitle": "x", "appDays": "{0, plural, other{{0}}}", "appPager": "{0}{1}",
                     "appRange": "{0}{1}", "appExtra": "y"})j"}},
         args, "sv.appExtra: not an English key"},
        {"an argument the key lacks",
         {{"ru", R"j({"appTitle": "x {0}", "appDays": "{0, plural, other{{0}}}", "appPager": "{0}{1}",
                     "appRange": "{0}{1}"})j"}},
         args, "ru.appTitle: uses {0}"},
        {"a malformed message",
         {{"ja", R"j({"appTitle": "x", "appDays": "{0, plural, other{{0}}", "appPager": "{0}{1}",
                     "appRange": "{0}{1}"})j"}},
         args, "ja.appDays:"},
        {"a select with other cases",
         {{"fr", R"j({"appTitle": "x", "appDays": "{0, plural, other{{0}}}",
                     "appPager": "{0, select, day{x} other{{0}}} {1}", "appRange": "{0}{1}"})j"}},
         args, "fr.appPager: shape differs"},
        {"a plural on a text argument", {}, R"j({"appDays": ["String days"], "appPager": ["String unit",
           "String shortcut"], "appRange": ["Object start", "Object end"]})j", "plural argument {0} must be int"},
        {"an argument list of the wrong length", {}, R"j({"appDays": ["int days"], "appPager": ["String unit"],
           "appRange": ["Object start", "Object end"]})j", "en.appPager: the message has 2 argument(s)"},
        {"an empty message",
         {{"it", R"j({"appTitle": "", "appDays": "{0, plural, other{{0}}}", "appPager": "{0}{1}",
                     "appRange": "{0}{1}"})j"}},
         args, "it.appTitle: empty message"},
    };
    for (const auto &c : cases) {
        // Each run gets its own temporary directory, so cases never see each other's files.
        const Generated r = generate(base, c.overrides, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(c.reported))) << c.what << ": " << r.errors.toStdString();
        EXPECT_TRUE(r.header.isEmpty()) << c.what;
    }
}
