/*
 * Tests how LanguageScope picks the app's language and keeps widgets, Qt's own texts, number
 * formatting and fonts in step with it. The scope reads a setting through a lambda and reads it
 * again each time its Notifier fires or a LocaleChange reaches a widget under its root. It sends
 * LanguageChange down the widget tree and emits changed only when the resolved language actually
 * differs. The current language and the system-locale source are process-wide, so the fixture
 * resets both after each test, and several checks skip themselves where a font family is not
 * installed.
 */
#include "kit/text/i18n.h"
#include "kit/text/language_scope.h"
#include "kit/text/text_style.h"
#include "l10n/l10n.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Counts the language changes it is sent.
class Screen : public QWidget
{
public:
    using QWidget::QWidget;
    // Tests expect exactly one increment per real switch, so an extra or missing LanguageChange
    // shows up as a wrong count.
    int rebuilt = 0;

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::LanguageChange)
            ++rebuilt;
        // The event is passed on after counting, so QWidget's own handling of it still runs.
        QWidget::changeEvent(e);
    }
};

class ScopeTest : public ::testing::Test
{
protected:
    // The language and the system-locale source are global, so without this reset one test's
    // choice would leak into the next.
    void TearDown() override
    {
        setSystemLocalesSource({});
        useLanguage(englishLanguage());
    }
};

} // namespace

TEST_F(ScopeTest, RebuildsEveryScreenOnlyWhenTheLanguageChanges)
{
    // With a fixed locale list, "auto" resolves the same way on every machine: "fr-CA" gives the
    // language code "fr" (checked below).
    setSystemLocalesSource([] { return QStringList{"fr-CA"}; });
    QString setting = "ja";
    Notifier settings;
    QWidget root;
    auto *page = new Screen(&root);
    auto *deep = new Screen(new QWidget(page));
    // Constructing the scope applies the setting at once, so "ja" is current before any notify.
    LanguageScope scope([&] { return setting; }, &settings, &root);
    EXPECT_EQ(language().code, "ja");
    // Comparing against both the Japanese and the English lookup proves the switch, since the two
    // must differ.
    EXPECT_EQ(l10n().outlineDelete(), lookupAppLocalizations({"ja", {}, {}}).outlineDelete());
    EXPECT_NE(l10n().outlineDelete(), lookupAppLocalizations({"en", {}, {}}).outlineDelete());
    int notified = 0;
    QObject::connect(&scope, &Notifier::changed, [&] { ++notified; });

    // The setting still resolves to "ja", so this notify must not rebuild any screen or emit
    // changed.
    settings.notify(); // e.g. the profile name changed
    EXPECT_EQ(page->rebuilt, 0);
    EXPECT_EQ(notified, 0);

    // "auto" falls back to the system locales, so "fr-CA" becomes "fr" and the default QLocale
    // becomes French too.
    setting = "auto";
    settings.notify();
    EXPECT_EQ(language().code, "fr");
    EXPECT_EQ(page->rebuilt, 1);
    EXPECT_EQ(deep->rebuilt, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(l10n().outlineDelete(), lookupAppLocalizations({"fr", {}, {}}).outlineDelete());
    EXPECT_EQ(QLocale().language(), QLocale::French);

    // A change of the system's locales is followed too.
    setSystemLocalesSource([] { return QStringList{"de-AT"}; });
    // The change arrives as an event on a widget under the root, and the event loop runs before
    // the checks.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(page, &change);
    QCoreApplication::processEvents();
    EXPECT_EQ(language().code, "de");
    EXPECT_EQ(page->rebuilt, 2);
    // German groups thousands with a dot: 12500 is written "12.500", so number formatting follows
    // the new language.
    EXPECT_EQ(number(12500), "12.500");
}

// Qt's own dialogs (the photo file dialog) speak the chosen language too,
// and the switch rebuilds the screens once, not once more for Qt's texts.
TEST_F(ScopeTest, QtsOwnTextsFollowTheLanguage)
{
    QString setting = "de";
    Notifier settings;
    QWidget root;
    root.show();
    auto *page = new Screen(&root);
    // These contexts are Qt's own catalogs for its platform theme and file dialog, not the app's
    // texts.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    {
        LanguageScope scope([&] { return setting; }, &settings, &root);
        QCoreApplication::processEvents();
        EXPECT_EQ(cancel(), "Abbrechen");
        EXPECT_EQ(lookIn(), QString::fromUtf8("Suchen in:"));
        // Applying "de" at construction is not a switch, so page has not been rebuilt yet, even
        // with Qt's catalogs installed.
        EXPECT_EQ(page->rebuilt, 0);

        const std::pair<const char *, const char *> cases[] = {
            {"ja", "キャンセル"}, {"zh-Hant", "取消"}, {"pt-BR", "Cancelar"}, {"sv", "Cancel"}, {"en", "Cancel"},
        };
        int rebuilds = 0;
        for (const auto &[code, text] : cases) {
            setting = code;
            settings.notify();
            QCoreApplication::processEvents();
            // One switch, one rebuild: installing Qt's translations must not send a second
            // LanguageChange.
            EXPECT_EQ(page->rebuilt, ++rebuilds) << code;
            // Swedish has no Qt translation: English rather than the last language's.
            EXPECT_EQ(cancel(), QString::fromUtf8(text)) << code;
        }
        setting = "de";
        settings.notify();
    }
    // The last language was German, yet after the scope is destroyed Qt's texts are English again.
    EXPECT_EQ(cancel(), "Cancel");
}

TEST_F(ScopeTest, FontFallbackFollowsTheLanguage)
{
    // Each language maps to its own list of fallback families; Russian and Ukrainian have none.
    const std::pair<const char *, QStringList> cases[] = {
        {"ja", {"Hiragino Sans", "PingFang SC"}},
        {"zh-Hant", {"PingFang TC", "PingFang SC"}},
        {"ko", {"Apple SD Gothic Neo", "PingFang SC"}},
        {"ru", {}},
        {"uk", {}},
        {"de", {"PingFang SC", "Hiragino Sans GB"}},
    };
    for (const auto &[code, want] : cases) {
        useLanguage(resolveLanguage(code));
        EXPECT_EQ(fontFallback(), want) << code;
        // The fallback a text style carries must match fontFallback() for the same language.
        EXPECT_EQ(t(15, 800).fallback, want) << code;
    }
}

#ifndef _WIN32
namespace {

// The face and weight that draw the first glyph of text.
std::pair<QString, int> drawnBy(const QString &text, const QFont &font)
{
    // A single laid-out line is enough to get glyph runs; the first run's raw font names the face
    // that actually drew the text after fallback.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Empty text, such as the Russian row's sample, gives no runs and so an empty pair.
    if (runs.isEmpty())
        return {};
    const QRawFont raw = runs.front().rawFont();
    return {raw.familyName(), raw.weight()};
}

} // namespace

// Each language's CJK text takes the Noto face of its own glyph forms, also
// after switching languages while running, and Cyrillic a face whose
// weights follow the text's.
TEST_F(ScopeTest, NamedFallbacksMapToThisSystemsFaces)
{
    registerAppFonts();
    const QString sans = QStringLiteral("Open Sans");
    struct Case
    {
        const char *code;
        QStringList families; // after the app's face
        const char *sample;
    };
    // "ja" is repeated after "zh-Hant" and "ko" to check that switching back restores the Japanese
    // face.
    const Case cases[] = {
        {"ja", {sans, "Noto Sans CJK JP", "Noto Sans CJK SC"}, "飲食"},
        {"zh-Hant", {sans, "Noto Sans CJK TC", "Noto Sans CJK SC"}, "飲食"},
        {"ko", {sans, "Noto Sans CJK KR", "Noto Sans CJK SC"}, "飲食"},
        {"ja", {sans, "Noto Sans CJK JP", "Noto Sans CJK SC"}, "飲食"},
        {"zh-Hans", {sans, "Noto Sans CJK SC"}, "饮食"},
        {"de", {sans, "Noto Sans CJK SC"}, "饮食"},
        {"ru", {sans}, ""},
    };
    QString setting;
    Notifier settings;
    // With no root there are no screens to rebuild; only the fonts are checked.
    LanguageScope scope([&] { return setting; }, &settings);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        setting = c.code;
        settings.notify();
        const QFont f = t(15, 400).font();
        EXPECT_EQ(f.families(), QStringList{appFontFamily()} + c.families);
        const QString cjk = c.families.size() > 1 ? c.families[1] : QString();
        // The drawn face is only checked where the CJK family is installed on this machine.
        if (!cjk.isEmpty() && QFontDatabase::hasFamily(cjk)) {
            EXPECT_EQ(drawnBy(QString::fromUtf8(c.sample), f).first, cjk);
        }
    }
    if (!QFontDatabase::hasFamily(sans))
        GTEST_SKIP() << "no Cyrillic face installed";
    for (int weight : {400, 600, 800}) {
        // Each weight must be drawn by the Cyrillic face at that same weight.
        const auto [family, drawn] = drawnBy(QString::fromUtf8("Привет"), t(15, weight).font());
        EXPECT_EQ(family, sans);
        EXPECT_EQ(drawn, weight);
    }
}
#endif

TEST(AppFont, EveryWeightRendersAsItself)
{
    // Seven faces registered, one for each weight in the loop below.
    ASSERT_EQ(registerAppFonts(), 7);
    EXPECT_EQ(QFontInfo(t(14).font()).family(), appFontFamily());
    double last = 0;
    for (int weight : {200, 300, 400, 500, 600, 700, 800}) {
        const QFont f = t(40, weight).font();
        const QFontInfo info(f);
        EXPECT_EQ(info.family(), appFontFamily());
        EXPECT_EQ(info.weight(), weight);
        // Heavier weights set wider.
        const double w = QFontMetricsF(f).horizontalAdvance("Ovrin week");
        // Starting from 0, each heavier weight must set the same words strictly wider than the one
        // before.
        EXPECT_GT(w, last) << weight;
        last = w;
    }
    const TextStyle s = t(20, 800);
    // 20 px type gives a 25 px line, 1.25 times the size.
    EXPECT_DOUBLE_EQ(s.lineHeight(), 25);
    EXPECT_EQ(s.color, palette::ink);
}
