// The two themes' values, and the service that picks one and follows the desktop.
#include "components/color_block_picker.h"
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
        {"error", &Theme::error, 0xFFD32F2F, 0xFFD32F2F},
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
        {"muted text", &Theme::mutedText, 0xFF636363, 0xFF9E9E9E},
        {"warning text", &Theme::warningText, 0xFFB8340B, 0xFFFF7043},
        {"error text", &Theme::errorText, 0xFFC02626, 0xFFE57373},
        {"input hint", &Theme::inputHint, 0xFF636363, 0xFF9E9E9E},
        {"grey fill", &Theme::greyFill, 0xFF757575, 0xFF707070},
        {"date picker background", &Theme::datePickerBackground, 0xFFFFFFFF, 0xFF1C1C1C},
        {"date picker weekdays", &Theme::datePickerWeekday, 0xFF636363, 0xFF9E9E9E},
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
// box that is disabled, as the style sheet paints it. So do the kit's labels on no fill of their
// own, as painted on the page: a disabled secondary button's, a destructive action's red, a chip's
// in the half-ink the report chips set, and a sidebar entry's subtitle (the farthest colour of
// their strokes from the page, as the gallery reads a text).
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

        const auto farthest = [&](QWidget &widget, QRect area) {
            QImage image(widget.size(), QImage::Format_ARGB32);
            image.fill(theme.pageBackground);
            widget.render(&image);
            double most = 1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    most = std::max(most, contrast(image.pixelColor(x, y), theme.pageBackground));
            return most;
        };
        VSecondaryButton disabled(QStringLiteral("Cancel"), {});
        VSecondaryButton destructive(QStringLiteral("Delete"), [] {});
        destructive.setForegroundColor(QColor::fromRgba(kStandardRed));
        VChipButton chip(QStringLiteral("Daily Summary"), [] {});
        chip.setForegroundColor(withOpacity(theme.onSurface, 0.5));
        for (VButton *button : std::initializer_list<VButton *>{&disabled, &destructive, &chip}) {
            button->resize(button->sizeHint());
            EXPECT_GE(farthest(*button, button->rect()), 4.5) << button->text().toStdString();
        }
        VSidebarItem item(QStringLiteral("Stock Reports"), QStringLiteral("Reports on your products"),
                          QStringLiteral("menu"), false, {});
        item.resize(300, 63);
        // The subtitle's line, under the title's.
        EXPECT_GE(farthest(item, QRect(52, 31, 230, 12)), 4.5);
    }
}

// Every text role reads at 4.5:1 on every surface a text stands on in its theme: the page, the
// cards, a field's or a chip's fill (the light theme's darkest, 0xFFEBEBEB, and a field on a
// tinted card, 0xFFE5E4E4) and a raised card in the dark theme; and white on the error fill.
TEST(Themes, EveryTextRoleReadsOnItsSurfaces) {
    using Role = QColor Theme::*;
    const std::pair<const char *, Role> roles[] = {{"muted text", &Theme::mutedText},
                                                   {"warning text", &Theme::warningText},
                                                   {"error text", &Theme::errorText},
                                                   {"input hint", &Theme::inputHint},
                                                   {"date picker weekdays", &Theme::datePickerWeekday},
                                                   {"on surface", &Theme::onSurface}};
    const std::pair<const Theme *, std::vector<QRgb>> themes[] = {
        {&lightTheme(), {0xFFFFFFFF, 0xFFF6F5F5, 0xFFEBEBEB, 0xFFE5E4E4}},
        {&darkTheme(), {0xFF0F0F10, 0xFF1C1C1C, 0xFF232325, 0xFF282828}}};
    for (const auto &[theme, grounds] : themes) {
        SCOPED_TRACE(theme->isDark() ? "dark" : "light");
        for (const auto &[name, role] : roles)
            for (const QRgb ground : grounds)
                EXPECT_GE(contrast(theme->*role, QColor::fromRgba(ground)), 4.5)
                    << name << " on " << QColor::fromRgba(ground).name().toStdString();
        EXPECT_GE(contrast(theme->onError, theme->error), 4.5);
    }
}

// A text set in a colour of its own is drawn in its text tone: the theme's roles for the grey, the
// deep orange and the red; the brand green and a colour that reads already as they are; any other
// colour darkened (light) or lightened (dark) until it reads, keeping its hue.
TEST(Themes, TextTonesReadWhereTheirColoursDoNot) {
    for (const Theme *theme : {&lightTheme(), &darkTheme()}) {
        SCOPED_TRACE(theme->isDark() ? "dark" : "light");
        EXPECT_EQ(textTone(QColor::fromRgba(kGrey), *theme), theme->mutedText);
        EXPECT_EQ(textTone(QColor::fromRgba(kDeepOrange), *theme), theme->warningText);
        EXPECT_EQ(textTone(QColor::fromRgba(kStandardRed), *theme), theme->errorText);
        EXPECT_EQ(textTone(QColor::fromRgba(kBrandGreen), *theme).rgba(), kBrandGreen);
        EXPECT_EQ(textTone(theme->onSurface, *theme), theme->onSurface);
        const QColor ground = QColor::fromRgba(theme->isDark() ? 0xFF282828 : 0xFFEBEBEB);
        // The status colours of the tables' chips, and an ink at half opacity (a faint label).
        for (const QColor colour : {QColor(0xFF4CAF50), QColor(0xFFFF9800), QColor(0xFF3F51B5),
                                    QColor(0xFF2196F3), withOpacity(theme->onSurface, 0.5)}) {
            const QColor tone = textTone(colour, *theme);
            // As it shows on the ground: a colour at an opacity over it.
            const auto shown = [&](const QColor &c) {
                const double a = c.alphaF();
                return QColor::fromRgbF(float(ground.redF() + (c.redF() - ground.redF()) * a),
                                        float(ground.greenF() + (c.greenF() - ground.greenF()) * a),
                                        float(ground.blueF() + (c.blueF() - ground.blueF()) * a));
            };
            EXPECT_GE(contrast(shown(tone), ground), 4.5) << colour.name(QColor::HexArgb).toStdString();
            if (contrast(shown(colour), ground) >= 4.5) {
                EXPECT_EQ(tone, colour);
            } else {
                EXPECT_EQ(tone.alpha(), 255);
                if (colour.alpha() == 255 && colour.hsvSaturation() > 0)
                    EXPECT_NEAR(tone.hsvHue(), colour.hsvHue(), 4) << colour.name().toStdString();
            }
        }
    }
}

// Letters on a shop's own colour (every colour of the picker, and the grey of a record without
// one) read 4.5:1, in white wherever white does.
TEST(Themes, LettersReadOnEveryColourAShopCanPick) {
    std::vector<QRgb> fills(blockPickerColors().begin(), blockPickerColors().end());
    fills.push_back(kGrey);
    for (const QRgb rgb : fills) {
        const QColor fill = QColor::fromRgba(rgb);
        const QColor ink = inkOn(fill);
        EXPECT_GE(contrast(ink, fill), 4.5) << fill.name().toStdString();
        if (contrast(Qt::white, fill) >= 4.5)
            EXPECT_EQ(ink, QColor(Qt::white)) << fill.name().toStdString();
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
