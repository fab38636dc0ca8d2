#include "components/theme/theme.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vantro {

QColor withOpacity(QColor color, double opacity) {
    color.setAlpha(static_cast<int>(std::lround(255.0 * opacity)));
    return color;
}

namespace {

const QColor themeBrand{QColor::fromRgba(kBrandGreen)};
const QColor themeWhite{QColor::fromRgba(0xFFFFFFFF)};
const QColor themeInk{QColor::fromRgba(0xFF212325)};
// Under white text at 5.0:1 (the standard red gives 3.7:1).
const QColor themeErrorFill{QColor::fromRgba(0xFFD32F2F)};

Theme makeLightTheme() {
    const QColor onTertiary = QColor::fromRgba(0xFF4D4F51);
    Theme t;
    t.brightness = Theme::Brightness::Light;
    t.fontFamily = QStringLiteral("Inter");
    t.primary = themeBrand;
    t.onPrimary = themeInk;
    t.primaryContainer = themeWhite;
    t.secondary = withOpacity(themeBrand, 0.5);
    t.onSecondary = themeInk;
    t.secondaryContainer = withOpacity(themeBrand, 0.05);
    t.tertiary = QColor::fromRgba(0xFFFAF9F9);
    t.onTertiary = onTertiary;
    t.tertiaryContainer = withOpacity(themeInk, 0.05);
    t.error = themeErrorFill;
    t.onError = themeWhite;
    t.surface = QColor::fromRgba(0xFFF6F5F5);
    t.onSurface = themeInk;
    t.surfaceBright = themeWhite;
    t.surfaceContainer = themeWhite;

    t.primaryColor = themeBrand;
    t.pageBackground = QColor::fromRgba(0xFFF6F5F5);
    t.appBarBackground = QColor::fromRgba(0xFFF6F5F5);
    t.cardColor = themeWhite;
    t.cardShadow = withOpacity(Qt::black, 0.3);
    t.cardElevation = 11;
    t.divider = QColor::fromRgba(0xFFF0F0F0);
    t.buttonColor = themeBrand;
    t.titleText = themeInk;
    t.secondaryText = themeInk;
    t.bodyText = themeInk;
    // 6.0:1 on white, 5.5:1 on the page, 5.0:1 on a chip's fill (0xFFEBEBEB), 4.7:1 on a field's on
    // a tinted card (0xFFE5E4E4).
    t.mutedText = QColor::fromRgba(0xFF636363);
    // 5.9:1 on white, 5.5:1 on the page, 5.0:1 on a chip's fill, 4.7:1 on a field's on a tinted card.
    t.warningText = QColor::fromRgba(0xFFB8340B);
    // 5.9:1 on white, 5.4:1 on the page, 5.0:1 on a chip's fill, 4.7:1 on a field's on a tinted card.
    t.errorText = QColor::fromRgba(0xFFC02626);
    t.inputFill = withOpacity(themeInk, 0.05);
    t.inputHint = t.mutedText;
    // Dark enough for white text at 4.6:1 (the grey of disabled text gives 2.7:1).
    t.greyFill = QColor::fromRgba(0xFF757575);
    t.datePickerBackground = themeWhite;
    t.datePickerWeekday = t.mutedText;
    t.datePickerDivider = withOpacity(onTertiary, 0.2);
    t.checkboxTick = themeWhite;
    return t;
}

Theme makeDarkTheme() {
    const QColor onTertiary = QColor::fromRgba(0xFFD0D2D4);
    const QColor container = QColor::fromRgba(0xFF1C1C1C);
    Theme t;
    t.brightness = Theme::Brightness::Dark;
    t.fontFamily = QStringLiteral("Inter");
    t.primary = themeBrand;
    t.onPrimary = themeWhite;
    t.primaryContainer = container;
    t.secondary = withOpacity(themeBrand, 0.5);
    t.onSecondary = themeWhite;
    t.secondaryContainer = withOpacity(themeBrand, 0.01);
    t.tertiary = QColor::fromRgba(0xFF232325);
    t.onTertiary = onTertiary;
    t.tertiaryContainer = withOpacity(themeWhite, 0.05);
    t.error = themeErrorFill;
    t.onError = themeWhite;
    t.surface = QColor::fromRgba(0xFF0F0F10);
    t.onSurface = themeWhite;
    t.surfaceBright = QColor::fromRgba(0xFF232325);
    t.surfaceContainer = container;

    t.primaryColor = themeBrand;
    t.pageBackground = QColor::fromRgba(0xFF0F0F10);
    t.appBarBackground = QColor::fromRgba(0xFF0F0F10);
    t.cardColor = container;
    t.divider = QColor::fromRgba(0xFF2F2F2F);
    t.buttonColor = themeBrand;
    t.titleText = themeWhite;
    t.secondaryText = withOpacity(themeWhite, 0.8);
    t.bodyText = withOpacity(themeWhite, 0.9);
    // 7.2:1 on the page, 6.4:1 on a card, 5.5:1 on a raised card (0xFF282828).
    t.mutedText = QColor::fromRgba(kGrey);
    // 7.0:1 on the page, 6.2:1 on a card, 5.4:1 on a raised card.
    t.warningText = QColor::fromRgba(0xFFFF7043);
    // 6.4:1 on the page, 5.7:1 on a card, 4.9:1 on a raised card.
    t.errorText = QColor::fromRgba(0xFFE57373);
    t.inputFill = withOpacity(themeWhite, 0.05);
    t.inputHint = t.mutedText;
    t.inputLabel = themeWhite;
    // Dark enough for white text at 4.9:1.
    t.greyFill = QColor::fromRgba(0xFF707070);
    t.datePickerBackground = container;
    t.datePickerWeekday = t.mutedText;
    t.datePickerDivider = withOpacity(onTertiary, 0.2);
    return t;
}

double themeLinear(int channel) {
    const double s = channel / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double themeLuminance(const QColor &c) {
    return 0.2126 * themeLinear(c.red()) + 0.7152 * themeLinear(c.green()) + 0.0722 * themeLinear(c.blue());
}

double themeContrast(const QColor &a, const QColor &b) {
    const double la = themeLuminance(a);
    const double lb = themeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The first code point of the piece, so a name that starts outside the basic plane (an emoji)
// never yields half a surrogate pair.
QString themeFirstCharacter(const QString &piece) {
    const int length =
        piece.size() > 1 && piece.at(0).isHighSurrogate() && piece.at(1).isLowSurrogate() ? 2 : 1;
    return piece.left(length);
}

} // namespace

const Theme &lightTheme() {
    static const Theme theme = makeLightTheme();
    return theme;
}

const Theme &darkTheme() {
    static const Theme theme = makeDarkTheme();
    return theme;
}

double contrastRatio(const QColor &a, const QColor &b) {
    return themeContrast(a, b);
}

QColor inkOn(const QColor &fill) {
    const QColor white(Qt::white);
    if (contrastRatio(white, fill) >= 4.5)
        return white;
    const QColor nearBlack(0xFF212121);
    return contrastRatio(nearBlack, fill) >= 4.5 ? nearBlack : QColor(Qt::black);
}

QColor textTone(const QColor &colour, const Theme &theme) {
    const QRgb rgb = colour.rgb();
    if (rgb == kBrandGreen)
        return colour;
    if (rgb == kGrey)
        return theme.mutedText;
    if (rgb == kDeepOrange)
        return theme.warningText;
    if (rgb == kStandardRed || rgb == themeErrorFill.rgb())
        return theme.errorText;
    // The surface farthest towards the text's side: a chip's fill in the light theme, a raised
    // card in the dark.
    const QColor ground = QColor::fromRgba(theme.isDark() ? 0xFF282828 : 0xFFEBEBEB);
    const QColor towards = theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
    // A colour at an opacity as it shows on that surface.
    const double alpha = colour.alphaF();
    const QColor base = QColor::fromRgbF(float(ground.redF() + (colour.redF() - ground.redF()) * alpha),
                                         float(ground.greenF() + (colour.greenF() - ground.greenF()) * alpha),
                                         float(ground.blueF() + (colour.blueF() - ground.blueF()) * alpha));
    QColor tone = base;
    for (int step = 1; step <= 20 && themeContrast(tone, ground) < 4.5; ++step) {
        const double share = step * 0.05;
        tone = QColor::fromRgbF(float(base.redF() + (towards.redF() - base.redF()) * share),
                                float(base.greenF() + (towards.greenF() - base.greenF()) * share),
                                float(base.blueF() + (towards.blueF() - base.blueF()) * share));
    }
    // In whole 8-bit channels, as a style sheet or a palette holds it.
    return themeContrast(base, ground) >= 4.5 ? colour : QColor::fromRgb(tone.rgb());
}

QString getInitials(const std::optional<QString> &name) {
    if (!name)
        return {};
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return {};
    const QStringList pieces = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    QString letters = themeFirstCharacter(pieces.at(0));
    if (pieces.size() > 1)
        letters += themeFirstCharacter(pieces.at(1));
    return letters.toUpper();
}

QString productTileText(const std::optional<QString> &name) {
    const QString text = name.value_or(QString());
    return text.size() < 4 ? text.toUpper() : getInitials(name);
}

} // namespace vantro
