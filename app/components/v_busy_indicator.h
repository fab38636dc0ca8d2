// The kit's one busy indicator: a turning arc, drawn in the theme's primary colour, or in white
// inside a filled (primary) button. Every wait of the App shows it, at the size its place asks for.
#pragma once

#include <QWidget>

namespace vantro {

class VBusyIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Tone {
        Primary,   // on a page, card or dialog: the theme's primary colour
        OnPrimary, // inside a primary button: white
    };

    explicit VBusyIndicator(int diameter = 40, Tone tone = Tone::Primary, QWidget *parent = nullptr);

    int diameter() const { return m_diameter; }
    Tone tone() const { return m_tone; }
    // The colour the arc is drawn in now.
    QColor arcColor() const;
    // True while the arc turns (only while the indicator is shown).
    bool isTurning() const { return m_timer != 0; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_diameter;
    Tone m_tone;
    int m_angle = 0;
    int m_timer = 0;
};

// The 40 by 40 indicator that stands in for a dialog's main button while its action runs: hidden
// at first, named "processingIndicator"; the parent owns it.
QWidget *newBusyIndicator(QWidget *parent);

} // namespace vantro
