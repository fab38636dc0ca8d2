// The two looks of the App: every colour role and component default, as plain values. Screens and
// the V controls read colours from here (through ThemeService::current()), never literals, so both
// themes stay in step.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace vantro {

// 0xFF59B55A, the primary colour of both themes.
inline constexpr QRgb kBrandGreen = 0xFF59B55A;
// The grey of disabled controls, unreadable colours and inactive icons; a text in it is drawn in
// the theme's mutedText.
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kStandardRed = 0xFFF44336;
// The deep orange of warnings and shortfalls; a text in it is drawn in the theme's warningText.
inline constexpr QRgb kDeepOrange = 0xFFFF5722;

// The colour at the given opacity (0..1), with the alpha rounded to the nearest step.
QColor withOpacity(QColor color, double opacity);

struct Theme {
    enum class Brightness { Light, Dark };

    Brightness brightness = Brightness::Light;
    QString fontFamily;

    // Colour roles.
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer; // the faint track behind progress bars
    QColor error; // under white text (onError): a destructive button, a reversed sale's mark
    QColor onError;
    QColor surface;
    QColor onSurface; // the default text colour
    QColor surfaceBright;
    QColor surfaceContainer;

    // Component defaults; none means the toolkit's default for the brightness.
    QColor primaryColor;
    QColor pageBackground;
    QColor appBarBackground;
    QColor cardColor;
    std::optional<QColor> cardShadow;
    std::optional<int> cardElevation;
    QColor divider;
    QColor buttonColor;
    QColor titleText;     // display, headline large and every title style
    QColor secondaryText; // headline medium and small, body large and small, every label style
    QColor bodyText;      // body medium, the default body text
    // Texts that must read at 4.5:1 on the page, the cards, the fields and the chips.
    QColor mutedText;   // subtitles, notes, hints, unchosen chips and tabs, disabled and read-only texts
    QColor warningText; // a warning or a shortfall ("Under By", "Could not load the latest ...")
    QColor errorText;   // an error, a refused field, a destructive action's label
    QColor inputFill;
    QColor inputHint;
    QColor greyFill; // under white text: a chosen chip, a disabled filled button (Pay, the pager's)
    std::optional<QColor> inputLabel;
    QColor datePickerBackground;
    QColor datePickerWeekday;
    QColor datePickerDivider;
    std::optional<QColor> checkboxTick;

    bool isDark() const { return brightness == Brightness::Dark; }
};

// Made once, at their first use.
const Theme &lightTheme();
const Theme &darkTheme();

// WCAG's contrast ratio of two colours, each taken as opaque.
double contrastRatio(const QColor &a, const QColor &b);

// The colour a text set in `colour` is drawn in on the theme's surfaces: the grey, the deep orange
// and the red as the theme's text roles; any other colour itself where it reads 4.5:1 on every
// surface a text stands on (down to a chip's fill in the light theme, up to a raised card's in the
// dark), else mixed towards black (light) or white (dark) until it does. The brand green stays as
// it is. Outlines and fills keep the colour itself.
QColor textTone(const QColor &colour, const Theme &theme);

// The colour of letters drawn on a fill of a shop's own colour (a category's tile, a record's
// picture): white where it reads 4.5:1, else near-black where that does, else black, which reads
// at least 4.5:1 on any fill that white does not.
QColor inkOn(const QColor &fill);

// The letters shown in place of a picture: the first character (a whole code point) of the first
// and, when there is one, the second word, upper-cased. Empty for an absent or blank name.
QString getInitials(const std::optional<QString> &name);

// The text on a product's tile without a picture, the same in every list: a name shorter than four
// characters whole in capitals, otherwise its initials.
QString productTileText(const std::optional<QString> &name);

} // namespace vantro
