// Picks the light or dark theme, gives it to the whole application (palette, one style sheet and
// the Inter font) and follows the desktop's appearance while the program runs. VANTRO_THEME=light
// or dark fixes the theme (tests, screenshots).
#pragma once

#include "components/theme/theme.h"

#include <QObject>
#include <QPalette>
#include <functional>

namespace vantro {

class ThemeService : public QObject {
    Q_OBJECT
public:
    enum class Mode { FollowSystem, Light, Dark };
    // The desktop's own palette; the default one reads it from the platform.
    using SystemPalette = std::function<QPalette()>;

    // Mode from VANTRO_THEME (follow the desktop when unset), the platform's palette.
    explicit ThemeService(QObject *parent = nullptr);
    ThemeService(Mode mode, SystemPalette systemPalette, QObject *parent = nullptr);
    ~ThemeService() override;

    // The service the V controls paint from: the most recent one alive.
    static ThemeService *active();
    // The active service's theme, or the light theme when there is none.
    static const Theme &current();
    // The face every V control draws text in: Inter, or the default sans face when Inter is missing.
    static QString fontFamily();

    const Theme &theme() const { return *m_theme; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    static QPalette paletteFor(const Theme &theme);
    static QString styleSheetFor(const Theme &theme);
    static Mode modeFromEnvironment();

Q_SIGNALS:
    void themeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void apply(const Theme &theme);

    Mode m_mode;
    SystemPalette m_systemPalette;
    const Theme *m_theme = nullptr;
    QPalette m_applied;
    ThemeService *m_previous = nullptr;
    bool m_applying = false;
    bool m_followPending = false;
};

} // namespace vantro
