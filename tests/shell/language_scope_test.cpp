/*
 * Tests LanguageScope, which reads the language setting through a callback and resolves "auto"
 * against the system locales. Only on a real change does it send LanguageChange down to nested
 * widgets under its root and emit changed. It also follows system locale changes. Two more tests
 * cover the font fallback list per language and that each bundled font weight renders as itself.
 * TearDown resets the locale source and English so no test leaves its language behind.
 */
#include "l10n/l10n.h"
#include "shell/i18n.h"
#include "shell/language_scope.h"
#include "shell/text_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Counts the language changes it is sent.
class Screen : public QWidget
{
public:
    using QWidget::QWidget;
    int rebuilt = 0;

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::LanguageChange)
            ++rebuilt;
        QWidget::changeEvent(e);
    }
};

class ScopeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setSystemLocalesSource({});
        useLanguage(englishLanguage());
    }
};

} // namespace

TEST_F(ScopeTest, RebuildsEveryScreenOnlyWhenTheLanguageChanges)
{
    setSystemLocalesSource([] { return QStringList{"fr-CA"}; });
    QString setting = "ja";
    Notifier settings;
    QWidget root;
    auto *page = new Screen(&root);
    auto *deep = new Screen(new QWidget(page));
    // The setting's language takes effect as soon as the scope is built, before any notification.
    LanguageScope scope([&] { return setting; }, &settings, &root);
    EXPECT_EQ(language().code, "ja");
    EXPECT_EQ(l10n().outlineDelete(), lookupAppLocalizations({"ja", {}, {}}).outlineDelete());
    EXPECT_NE(l10n().outlineDelete(), lookupAppLocalizations({"en", {}, {}}).outlineDelete());
    int notified = 0;
    QObject::connect(&scope, &Notifier::changed, [&] { ++notified; });

    // A notification that leaves the language the same rebuilds nothing and emits nothing.
    settings.notify(); // e.g. the profile name changed
    EXPECT_EQ(page->rebuilt, 0);
    EXPECT_EQ(notified, 0);

    // "auto" resolves through the system locale fr-CA to plain "fr", reaching nested widgets and
    // the default QLocale.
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
    // A locale change sent to a widget under the root makes the scope read the system locales
    // again; de-AT resolves to "de", and numbers group with a dot.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(page, &change);
    QCoreApplication::processEvents();
    EXPECT_EQ(language().code, "de");
    EXPECT_EQ(page->rebuilt, 2);
    EXPECT_EQ(number(12500), "12.500");
}

TEST_F(ScopeTest, FontFallbackFollowsTheLanguage)
{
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
        // A text style's fallback list follows the language as well.
        EXPECT_EQ(t(15, 800).fallback, want) << code;
    }
}

TEST(AppFont, EveryWeightRendersAsItself)
{
    // Seven font files are registered, one per weight from 200 to 800, and each must match
    // exactly.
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
        EXPECT_GT(w, last) << weight;
        last = w;
    }
    const TextStyle s = t(20, 800);
    EXPECT_DOUBLE_EQ(s.lineHeight(), 25);
    EXPECT_EQ(s.color, palette::ink);
}
