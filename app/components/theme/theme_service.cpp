/*
 * Chooses the light or the dark theme and puts it on the whole QApplication as a palette and a
 * style sheet. The constructor and setMode() either apply a fixed theme or go through follow(),
 * which judges the system palette first. While the mode follows the system, the event filter
 * notices desktop changes and queues another follow(). Applying a theme raises palette events of
 * its own, so m_applying and m_applied keep the service from answering them. A file-level pointer
 * names the active service, through which current() finds the theme.
 */
#include "components/theme/theme_service.h"

#include "platform/log.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace vantro {

namespace {

ThemeService *activeThemeService = nullptr;

// Reads the desktop's palette by letting the application fall back to it for a moment.
QPalette themePlatformPalette() {
    const QPalette ours = QApplication::palette();
    // An empty palette clears the application's own choice, so the next read gives the platform's
    // colours. Both setPalette() calls can send palette events, which follow() masks with
    // m_applying.
    QApplication::setPalette(QPalette());
    const QPalette system = QApplication::palette();
    QApplication::setPalette(ours);
    return system;
}

QString themeCss(const QColor &color) {
    return color.name(QColor::HexArgb);
}

} // namespace

ThemeService::ThemeService(QObject *parent)
    : ThemeService(modeFromEnvironment(), themePlatformPalette, parent) {}

// Needs a living QApplication, because the style, the font and the event filter are all set on it
// here. The new service becomes the active one and remembers its predecessor.
ThemeService::ThemeService(Mode mode, SystemPalette systemPalette, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_systemPalette(std::move(systemPalette))
    , m_previous(activeThemeService) {
    activeThemeService = this;
    // Qt's own style paints every standard widget from the palette on every desktop.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QFont font(fontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);
    qApp->installEventFilter(this);
    if (m_mode == Mode::FollowSystem)
        follow();
    else
        apply(m_mode == Mode::Dark ? darkTheme() : lightTheme());
}

ThemeService::~ThemeService() {
    // Hands the role back to the predecessor, so nested services must be destroyed in the reverse
    // order of their creation.
    if (activeThemeService == this)
        activeThemeService = m_previous;
}

ThemeService *ThemeService::active() {
    return activeThemeService;
}

const Theme &ThemeService::current() {
    return activeThemeService ? activeThemeService->theme() : lightTheme();
}

QString ThemeService::fontFamily() {
    // The lookup runs once, at the first call, and the answer is kept for the life of the process;
    // a font installed later is not noticed.
    static const QString family = [] {
        const QString inter = lightTheme().fontFamily;
        if (QFontDatabase::families().contains(inter))
            return inter;
        debugLog(QStringLiteral("The Inter font is not installed; text uses the default sans face"));
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

ThemeService::Mode ThemeService::modeFromEnvironment() {
    // Blanks around the value and its case do not matter, so " Dark " selects the dark theme; an
    // unset or unknown value follows the system.
    const QString value = qEnvironmentVariable("VANTRO_THEME").trimmed().toLower();
    if (value == QLatin1String("light"))
        return Mode::Light;
    if (value == QLatin1String("dark"))
        return Mode::Dark;
    return Mode::FollowSystem;
}

// Listeners hear of a switch only if the theme itself differs: going from FollowSystem on a dark
// desktop to Dark emits nothing.
void ThemeService::setMode(Mode mode) {
    m_mode = mode;
    if (m_mode == Mode::FollowSystem)
        follow();
    else
        apply(m_mode == Mode::Dark ? darkTheme() : lightTheme());
}

void ThemeService::follow() {
    // Cleared before the mode check, because a queued call may arrive after setMode() has fixed
    // the theme; a flag left set would block every later request from the event filter.
    m_followPending = false;
    if (m_mode != Mode::FollowSystem)
        return;
    // Qt 6.4 has no colour-scheme hint: a dark window colour means a dark desktop.
    m_applying = true;
    const QPalette system = m_systemPalette();
    m_applying = false;
    // Lightness runs from 0 to 255: a window of #202020 gives 32 and counts as dark, one of
    // #f0f0f0 gives 240 and counts as light.
    const bool dark = system.color(QPalette::Window).lightness() < 128;
    apply(dark ? darkTheme() : lightTheme());
}

void ThemeService::apply(const Theme &theme) {
    // Comparing addresses is enough, since lightTheme() and darkTheme() each return one static
    // object. The palette and the sheet are set again even when the theme is the same.
    const bool changed = m_theme != &theme;
    m_theme = &theme;
    m_applying = true;
    QApplication::setPalette(paletteFor(theme));
    // Read back from the application instead of keeping what was passed in, because eventFilter()
    // compares this copy with QApplication::palette().
    m_applied = QApplication::palette();
    qApp->setStyleSheet(styleSheetFor(theme));
    // Lowered before the signal goes out, so receivers run when the palette and the sheet are both
    // in place.
    m_applying = false;
    if (changed)
        Q_EMIT themeChanged();
}

// Sees the events of the application's objects but only observes: the base class returns false, so
// each event goes on to its receiver.
bool ThemeService::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ThemeChange || type == QEvent::ApplicationPaletteChange) && !m_applying &&
        !m_followPending && m_mode == Mode::FollowSystem) {
        // A palette change of our own making is no news; many objects hear of one desktop change, so
        // look once, after they all have.
        const bool news =
            type == QEvent::ThemeChange || (watched == qApp && QApplication::palette() != m_applied);
        if (news) {
            m_followPending = true;
            // The zero timer runs once control is back in the event loop, and the pending flag
            // folds a burst of events into one call. With this service as context, the call is
            // dropped if the service is destroyed first.
            QTimer::singleShot(0, this, &ThemeService::follow);
        }
    }
    return QObject::eventFilter(watched, event);
}

QPalette ThemeService::paletteFor(const Theme &t) {
    QPalette p;
    p.setColor(QPalette::Window, t.pageBackground);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.surfaceContainer);
    p.setColor(QPalette::AlternateBase, t.surface);
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::PlaceholderText, t.inputHint);
    p.setColor(QPalette::Button, t.surfaceBright);
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::BrightText, t.onError);
    p.setColor(QPalette::Highlight, t.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, t.primary);
    p.setColor(QPalette::LinkVisited, t.primary);
    p.setColor(QPalette::ToolTipBase, t.surfaceBright);
    p.setColor(QPalette::ToolTipText, t.onSurface);
    p.setColor(QPalette::Light, t.surfaceBright);
    p.setColor(QPalette::Midlight, t.tertiary);
    p.setColor(QPalette::Mid, t.divider);
    p.setColor(QPalette::Dark, t.divider.darker(130));
    // The dark theme sets no card shadow, so it gets black at half opacity here.
    p.setColor(QPalette::Shadow, t.cardShadow.value_or(withOpacity(Qt::black, 0.5)));
    // Must follow the calls above: setColor() without a group writes the disabled group too and
    // would overwrite these.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.mutedText);
    return p;
}

// The rules are joined into one sheet for the whole application. Where two rules are equally
// specific the later one wins, so their order matters.
QString ThemeService::styleSheetFor(const Theme &t) {
    const QColor grey = QColor::fromRgba(kGrey);
    QString s;
    // The transparent border holds the place of the visible one that disabled and refused fields
    // draw, so the text does not shift when the state changes.
    s +=
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent; border-radius: "
                       "11px; padding: 0px 15px; min-height: 38px; "
                       "selection-background-color: %3; selection-color: %2; }\n")
            .arg(themeCss(t.inputFill), themeCss(t.onSurface), themeCss(t.secondary));
    // The refused rule below is as specific and comes later, so a field that is both disabled and
    // refused shows the error colour.
    s += QStringLiteral("QLineEdit:disabled { background: transparent; border: 1px solid %1; color: %2; }\n")
             .arg(themeCss(t.tertiary), themeCss(t.mutedText));
    // A number field refusing its text (the field's "refused" property): red text and edge.
    s += QStringLiteral("QLineEdit[refused=\"true\"] { color: %1; border: 1px solid %1; }\n")
             .arg(themeCss(t.errorText));
    s += QStringLiteral("QAbstractItemView { background: %1; color: %2; border: none; gridline-color: %3; "
                        "selection-background-color: %4; selection-color: %2; outline: none; }\n")
             .arg(themeCss(t.surfaceContainer), themeCss(t.onSurface), themeCss(t.divider),
                  themeCss(t.secondaryContainer));
    s += QStringLiteral("QHeaderView::section { background: %1; color: %2; border: none; border-bottom: 1px "
                        "solid %3; padding: 6px 8px; font-weight: 600; }\n")
             .arg(themeCss(t.surfaceContainer), themeCss(t.secondaryText), themeCss(t.divider));
    // Arrow buttons are sized to nothing and the page areas left clear, so only the handle shows;
    // its minimum of 24px keeps it easy to grab in long lists.
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
                        "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; "
                        "min-width: 24px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(themeCss(withOpacity(t.onTertiary, 0.4)));
    s += QStringLiteral(
             "QCalendarWidget QWidget { background: %1; color: %2; alternate-background-color: %1; }\n"
             "QCalendarWidget QAbstractItemView { selection-background-color: %3; "
             "selection-color: white; }\n"
             "QCalendarWidget QAbstractItemView:disabled { color: %4; }\n")
             .arg(themeCss(t.datePickerBackground), themeCss(t.onSurface), themeCss(t.primary),
                  themeCss(t.datePickerWeekday));
    s += QStringLiteral(
             "QCheckBox { color: %1; spacing: 8px; }\n"
             "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px; border: 2px solid %2; }\n"
             "QCheckBox::indicator:checked { background: %3; border-color: %3; "
             "image: url(:/vantro/theme/checkbox_tick.svg); }\n"
             "QCheckBox::indicator:disabled { border-color: %4; }\n"
             "QCheckBox::indicator:checked:disabled { background: %5; }\n")
             .arg(themeCss(t.onSurface), themeCss(t.onTertiary), themeCss(t.primary), themeCss(grey),
                  themeCss(t.greyFill));
    // The track is the faint tertiary container on both themes.
    s += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; min-height: 6px; "
                        "max-height: 6px; text-align: center; }\n"
                        "QProgressBar::chunk { background: %2; border-radius: 3px; }\n")
             .arg(themeCss(t.tertiaryContainer), themeCss(t.primary));
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n")
             .arg(themeCss(t.surfaceBright), themeCss(t.onSurface), themeCss(withOpacity(grey, 0.2)));
    return s;
}

} // namespace vantro
