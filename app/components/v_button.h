// The button family of the kit. Each button is drawn from its colours and the active theme, runs
// its action when pressed, and is inactive (and drawn so) while disabled or without an action.
// The calling screen owns all state: it sets labels, colours, the enabled flag and the selected
// flag again whenever they change.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <functional>

namespace vantro {

// Shared drawing and behaviour of the kit's buttons: a rounded fill, then an optional icon and the
// label (or a content widget) centred inside the padding.
class VButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit VButton(Action action, QWidget *parent = nullptr);

    // An empty action makes the button inactive.
    void setAction(Action action);
    bool hasAction() const { return static_cast<bool>(m_action); }
    // False: grey and inactive. The default (true) counts as enabled.
    void setEnabledFlag(bool enabled);

    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }
    void setForegroundColor(const QColor &color);
    QColor foregroundColor() const { return m_foreground; }
    // True once a caller has set the foreground colour.
    bool hasOwnForeground() const { return m_ownForeground; }
    // An icon of icons.qrc, drawn in the content colour; empty for none.
    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    // Arbitrary content (a progress indicator while a step runs) in place of the label; the button
    // takes ownership. Null brings the label back. The content is placed again whenever its size
    // hint changes; content with an expanding horizontal policy takes the whole inner width.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // The inner spacing in use, which depends on whether there is an icon.
    QMargins padding() const;
    int cornerRadius() const { return m_radius; }
    // The colour of the fill and of the label and icon as drawn now.
    virtual QColor fillColor() const;
    virtual QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The look, set by each kind of button in its constructor.
    QMargins m_plainPadding{20, 10, 20, 10};
    QMargins m_iconPadding{10, 10, 20, 10};
    int m_radius = 11;
    int m_height = 40;
    bool m_square = false;     // icon-only: as wide as high
    bool m_iconAfter = false;  // the icon follows the label
    bool m_greyFill = true;    // disabled: grey fill (else a grey label on the normal fill)
    qreal m_borderWidth = 0.0; // drawn in the content colour

private:
    void refreshActive();
    void placeContent();

    Action m_action;
    bool m_enabledFlag = true;
    QColor m_background;
    QColor m_foreground;
    bool m_ownForeground = false;
    QString m_iconName;
    QWidget *m_content = nullptr;
};

// The filled main action of a screen or dialog: brand green, white label, height 40.
class VPrimaryButton : public VButton {
    Q_OBJECT
public:
    VPrimaryButton(const QString &label, Action action, QWidget *parent = nullptr);
};

// The quiet companion action ("Cancel", "Back"): transparent fill, brand-green label. Destructive
// uses pass a red foreground.
class VSecondaryButton : public VButton {
    Q_OBJECT
public:
    VSecondaryButton(const QString &label, Action action, QWidget *parent = nullptr);
};

// A tall (50) filled button around a label or any content widget.
class VButtonPrimaryLarge : public VButton {
    Q_OBJECT
public:
    VButtonPrimaryLarge(const QString &label, Action action, QWidget *parent = nullptr);
};

// A square icon-only button; the icon keeps its colour when disabled: the theme's on-surface
// colour unless the caller sets a foreground colour.
class VButtonIcon : public VButton {
    Q_OBJECT
public:
    VButtonIcon(const QString &iconName, Action action, QWidget *parent = nullptr);
    QColor contentColor() const override;
};

// An arrow of a pager ("<" and ">" beside "Page 1 of 3"): transparent, the icon in the theme's
// on-surface colour; a disabled one (no page before the first, none after the last) is a faded
// arrow on no fill, never a filled button.
class VPagerArrow : public VButtonIcon {
    Q_OBJECT
public:
    VPagerArrow(const QString &iconName, Action action, QWidget *parent = nullptr);
    QColor contentColor() const override;
};

// The back, close or menu icon at the top left of screens and dialogs: transparent, in the
// theme's on-surface colour, the left chevron at 30 units unless told otherwise.
class VBackIcon : public VButton {
    Q_OBJECT
public:
    explicit VBackIcon(Action action, QWidget *parent = nullptr);
    void setIconPixelSize(int size);
    QColor contentColor() const override;
};

// A pill-shaped toggle of a chip row: label first, optional icon after it, both in the theme's
// on-tertiary colour; selected chips get a 1.5 border in that colour.
class VChipButton : public VButton {
    Q_OBJECT
public:
    VChipButton(const QString &label, Action action, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QColor contentColor() const override;

private:
    bool m_selected = false;
};

} // namespace vantro
