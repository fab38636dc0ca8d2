// Pieces the settings sections share: the section header (a menu button and a thin rule while the
// window is 1200 wide or less, then the title), a text link that is underlined under the pointer,
// and the rounded card the sections group their content on.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <functional>
#include <optional>

class QLabel;

namespace vantro {

class DialogLayer;
class VBackIcon;

class SettingsSectionHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuButtonMaxWidth = 1200;

    // `name` prefixes the controls' object names ("account" -> "accountMenu", "accountTitle").
    SettingsSectionHeader(const QString &name, const QString &title, std::function<void()> onToggleSidebar,
                          QWidget *parent = nullptr);
    VBackIcon *menuButton() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth();

    VBackIcon *m_menu = nullptr;
    QFrame *m_rule = nullptr;
};

class SettingsLink : public QAbstractButton {
    Q_OBJECT
public:
    // An invalid colour: the theme's grey.
    SettingsLink(const QString &text, int pixelSize, QColor color, std::function<void()> action,
                 QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont linkFont() const;

    int m_pixelSize;
    QColor m_color;
};

class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A text of the settings in the theme's face, at a point size and weight, optionally in a colour.
QLabel *settingsLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent,
                      QColor color = QColor());
// A one-pixel line in the divider colour.
QFrame *settingsDivider(QWidget *parent);

// The width of the settings' dialogs over a window: `wide` (700 unless told), or the window's width
// less 30 when that is narrower.
int settingsDialogWidth(const QWidget *window, int wide = 700);
// Shows a settings dialog over the host's window: it slides up from the bottom edge, takes the
// focus and is not closed by a tap beside it. `make` builds the content and is handed the dialog's
// close (which does nothing once the dialog has closed). The content is settingsDialogWidth wide;
// its height is `height`, or its own when none is given, at most the window's height less 30; both
// follow every resize of the window.
DialogLayer *presentSettingsDialog(QWidget *host, const std::function<QWidget *(std::function<void()>)> &make,
                                   std::optional<int> height = std::nullopt, int wide = 700);
// The same, as tall as the window less `freeAbove` above and below it (centred), at every resize:
// a dialog whose buttons sit in its top row leaves the toasts' place at the top free.
DialogLayer *presentTallSettingsDialog(QWidget *host,
                                       const std::function<QWidget *(std::function<void()>)> &make, int wide,
                                       int freeAbove);

} // namespace vantro
