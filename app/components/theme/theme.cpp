#include "components/theme/theme.h"

#include <QStringList>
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
    t.error = QColor::fromRgba(kStandardRed);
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
    t.inputFill = withOpacity(themeInk, 0.05);
    t.inputHint = withOpacity(onTertiary, 0.5);
    // Dark enough for white text at 4.6:1 (the grey of disabled text gives 2.7:1).
    t.greyFill = QColor::fromRgba(0xFF757575);
    t.datePickerBackground = themeWhite;
    t.datePickerWeekday = withOpacity(onTertiary, 0.5);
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
    t.error = QColor::fromRgba(kStandardRed);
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
    t.inputFill = withOpacity(themeWhite, 0.05);
    t.inputHint = withOpacity(onTertiary, 0.5);
    t.inputLabel = themeWhite;
    // Dark enough for white text at 4.9:1.
    t.greyFill = QColor::fromRgba(0xFF707070);
    t.datePickerBackground = container;
    t.datePickerWeekday = withOpacity(onTertiary, 0.5);
    t.datePickerDivider = withOpacity(onTertiary, 0.2);
    return t;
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
