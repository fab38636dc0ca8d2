// The two themes' values, and the service that picks one and follows the desktop.
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_sidebar_item.h"
#include "components/v_stepper.h"
#include "components/v_text_fields.h"
#include "support/async.h"
#include "support/wait.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(Themes, EveryColourRoleAndDefault) {
    using Role = QColor Theme::*;
    const struct {
        const char *role;
        Role member;
        QRgb light;
        QRgb dark;
    } cases[] = {
        {"primary", &Theme::primary, 0xFF59B55A, 0xFF59B55A},
        {"on primary", &Theme::onPrimary, 0xFF212325, 0xFFFFFFFF},
        {"primary container", &Theme::primaryContainer, 0xFFFFFFFF, 0xFF1C1C1C},
        {"secondary", &Theme::secondary, 0x8059B55A, 0x8059B55A},
        {"on secondary", &Theme::onSecondary, 0xFF212325, 0xFFFFFFFF},
        {"secondary container", &Theme::secondaryContainer, 0x0D59B55A, 0x0359B55A},
        {"tertiary", &Theme::tertiary, 0xFFFAF9F9, 0xFF232325},
        {"on tertiary", &Theme::onTertiary, 0xFF4D4F51, 0xFFD0D2D4},
        {"tertiary container", &Theme::tertiaryContainer, 0x0D212325, 0x0DFFFFFF},
        {"error", &Theme::error, 0xFFF44336, 0xFFF44336},
        {"on error", &Theme::onError, 0xFFFFFFFF, 0xFFFFFFFF},
        {"surface", &Theme::surface, 0xFFF6F5F5, 0xFF0F0F10},
        {"on surface", &Theme::onSurface, 0xFF212325, 0xFFFFFFFF},
        {"surface bright", &Theme::surfaceBright, 0xFFFFFFFF, 0xFF232325},
        {"surface container", &Theme::surfaceContainer, 0xFFFFFFFF, 0xFF1C1C1C},
        {"primary colour", &Theme::primaryColor, 0xFF59B55A, 0xFF59B55A},
        {"page background", &Theme::pageBackground, 0xFFF6F5F5, 0xFF0F0F10},
        {"app bar background", &Theme::appBarBackground, 0xFFF6F5F5, 0xFF0F0F10},
        {"card", &Theme::cardColor, 0xFFFFFFFF, 0xFF1C1C1C},
        {"divider", &Theme::divider, 0xFFF0F0F0, 0xFF2F2F2F},
        {"button", &Theme::buttonColor, 0xFF59B55A, 0xFF59B55A},
        {"title text", &Theme::titleText, 0xFF212325, 0xFFFFFFFF},
        {"secondary text", &Theme::secondaryText, 0xFF212325, 0xCCFFFFFF},
        {"body text", &Theme::bodyText, 0xFF212325, 0xE6FFFFFF},
        {"input fill", &Theme::inputFill, 0x0D212325, 0x0DFFFFFF},
        {"input hint", &Theme::inputHint, 0x804D4F51, 0x80D0D2D4},
        {"grey fill", &Theme::greyFill, 0xFF757575, 0xFF707070},
        {"date picker background", &Theme::datePickerBackground, 0xFFFFFFFF, 0xFF1C1C1C},
        {"date picker weekdays", &Theme::datePickerWeekday, 0x804D4F51, 0x80D0D2D4},
        {"date picker divider", &Theme::datePickerDivider, 0x334D4F51, 0x33D0D2D4},
    };
    for (const auto &c : cases) {
        EXPECT_EQ((lightTheme().*c.member).rgba(), c.light) << "light " << c.role;
        EXPECT_EQ((darkTheme().*c.member).rgba(), c.dark) << "dark " << c.role;
    }
    EXPECT_FALSE(lightTheme().isDark());
    EXPECT_TRUE(darkTheme().isDark());
    EXPECT_EQ(lightTheme().fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(darkTheme().fontFamily, QStringLiteral("Inter"));
    // Settings the light theme sets and the dark one leaves to the toolkit.
    EXPECT_EQ(lightTheme().cardShadow->rgba(), 0x4D000000u);
    EXPECT_EQ(lightTheme().cardElevation, 11);
    EXPECT_EQ(lightTheme().checkboxTick->rgba(), 0xFFFFFFFFu);
    EXPECT_FALSE(lightTheme().inputLabel);
    EXPECT_FALSE(darkTheme().cardShadow);
    EXPECT_FALSE(darkTheme().cardElevation);
    EXPECT_FALSE(darkTheme().checkboxTick);
    EXPECT_EQ(darkTheme().inputLabel->rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(&lightTheme(), &lightTheme());
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b) {
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Every grey that carries white text reads at the 4.5:1 of body text in both themes: the theme's
// grey fill (chosen chips, the pager's buttons), a disabled filled button as drawn, and a ticked
// box that is disabled, as the style sheet paints it.
TEST(Themes, EveryGreyUnderWhiteIsReadable) {
    for (const auto mode : {ThemeService::Mode::Light, ThemeService::Mode::Dark}) {
        ThemeService service(mode, [] { return QPalette(); });
        const Theme &theme = service.theme();
        SCOPED_TRACE(theme.isDark() ? "dark" : "light");
        EXPECT_GE(contrast(Qt::white, theme.greyFill), 4.5);

        VButtonPrimaryLarge pay(QStringLiteral("Pay"), {});
        pay.resize(200, 50);
        pay.setEnabled(false);
        const QImage drawn = pay.grab().toImage();
        const QColor fill = drawn.pixelColor(drawn.width() / 10, drawn.height() / 2);
        EXPECT_GE(contrast(Qt::white, fill), 4.5) << fill.name().toStdString();

        const QString sheet = ThemeService::styleSheetFor(theme);
        const QRegularExpression ticked(QStringLiteral(R"(QCheckBox::indicator:checked:disabled \{ background: ([^;]+);)"));
        const QRegularExpressionMatch match = ticked.match(sheet);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_GE(contrast(Qt::white, QColor(match.captured(1))), 4.5) << match.captured(1).toStdString();
    }
}

QPalette paletteWithWindow(QRgb window) {
    QPalette p;
    p.setColor(QPalette::Window, QColor::fromRgba(window));
    return p;
}

TEST(ThemeService, FollowsTheDesktopWhileRunning) {
    QRgb desktopWindow = 0xFFEFEFEF;
    ThemeService service(ThemeService::Mode::FollowSystem, [&] { return paletteWithWindow(desktopWindow); });
    EXPECT_EQ(&service.theme(), &lightTheme());
    EXPECT_EQ(&ThemeService::current(), &lightTheme());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFF6F5F5u);

    QSignalSpy changed(&service, &ThemeService::themeChanged);
    desktopWindow = 0xFF202020;
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(qApp, &themeChange);
    ASSERT_TRUE(test::waitFor([&] { return &service.theme() == &darkTheme(); }, test::kAsyncTimeoutMs));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0F0F10u);
    EXPECT_TRUE(qApp->styleSheet().contains(darkTheme().inputFill.name(QColor::HexArgb)));

    // Our own palette change is no news.
    QEvent paletteChange(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(qApp, &paletteChange);
    QTest::qWait(20);
    EXPECT_EQ(changed.count(), 1);

    desktopWindow = 0xFFFAFAFA;
    QCoreApplication::sendEvent(qApp, &themeChange);
    EXPECT_TRUE(test::waitFor([&] { return &service.theme() == &lightTheme(); }, test::kAsyncTimeoutMs));
}

TEST(ThemeService, AFixedThemeIgnoresTheDesktop) {
    ThemeService service(ThemeService::Mode::Dark, [] { return paletteWithWindow(0xFFFFFFFF); });
    EXPECT_EQ(&service.theme(), &darkTheme());
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(qApp, &themeChange);
    QTest::qWait(20);
    EXPECT_EQ(&service.theme(), &darkTheme());
}

TEST(ThemeService, ModeFromTheEnvironment) {
    const QByteArray saved = qgetenv("VANTRO_THEME");
    const struct {
        const char *value;
        ThemeService::Mode mode;
    } cases[] = {{"light", ThemeService::Mode::Light},
                 {"dark", ThemeService::Mode::Dark},
                 {" Dark ", ThemeService::Mode::Dark},
                 {"", ThemeService::Mode::FollowSystem},
                 {"purple", ThemeService::Mode::FollowSystem}};
    for (const auto &c : cases) {
        qputenv("VANTRO_THEME", c.value);
        EXPECT_EQ(ThemeService::modeFromEnvironment(), c.mode) << c.value;
    }
    qputenv("VANTRO_THEME", saved);
}

TEST(ThemeService, ControlsPaintFromTheActiveTheme) {
    ThemeService service(ThemeService::Mode::Light, [] { return QPalette(); });
    VSidebarItem item(QStringLiteral("General"), QStringLiteral("Settings"), QStringLiteral("menu"), true,
                      {});
    item.resize(240, 70);
    VStepper stepper(1.0, {});
    QProgressBar bar;
    bar.setValue(0);
    bar.resize(100, 6);
    const auto pixelAt = [](QWidget &w, QPoint at) { return w.grab().toImage().pixelColor(at); };
    // The stepper's box and a progress bar's track: a faint dark tint on the light page, a faint
    // white tint on the dark one.
    EXPECT_EQ(pixelAt(item, QPoint(120, 4)).rgba(), lightTheme().primaryContainer.rgba());
    EXPECT_LT(pixelAt(stepper, QPoint(75, 3)).lightness(), lightTheme().pageBackground.lightness());
    EXPECT_LT(pixelAt(bar, QPoint(50, 3)).lightness(), lightTheme().pageBackground.lightness());
    service.setMode(ThemeService::Mode::Dark);
    EXPECT_EQ(pixelAt(item, QPoint(120, 4)).rgba(), darkTheme().primaryContainer.rgba());
    EXPECT_GT(pixelAt(stepper, QPoint(75, 3)).lightness(), darkTheme().pageBackground.lightness());
    EXPECT_GT(pixelAt(bar, QPoint(50, 3)).lightness(), darkTheme().pageBackground.lightness());
}

// A number field refusing its text shows it in red under the application's style sheet, which
// would otherwise paint the text in the theme's colour whatever the field's palette says.
TEST(ThemeService, ARefusedNumberFieldIsMarkedRed) {
    ThemeService service(ThemeService::Mode::Light, [] { return QPalette(); });
    VTextFieldCurrency field;
    field.resize(240, 40);
    field.setText(QStringLiteral("99999999999999999999"));
    const auto redPixels = [&field] {
        const QImage image = field.grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 170 && c.green() < 90 && c.blue() < 90;
            }
        return red;
    };
    EXPECT_EQ(redPixels(), 0);
    EXPECT_TRUE(field.readNumber(NumberKind::Money).refused());
    EXPECT_GT(redPixels(), 20);
    field.setText(QStringLiteral("12"));
    EXPECT_TRUE(field.readNumber(NumberKind::Money).fine());
    EXPECT_EQ(redPixels(), 0);
}

} // namespace
} // namespace vantro
