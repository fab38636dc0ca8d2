// The look shared by the pages between sign-in and the main navigator (loading, signing out,
// switching location): a diagonal gradient over the whole page and, centred on it, the logo above
// a slim progress bar and one line of text.
#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace vantro {

// A bar 300 wide and 10 high with round ends: the track in the theme's tertiary-container colour,
// the filled part in the primary colour. With a value it fills that fraction, moving there over
// the kit's loading-bar duration (a new value while it moves takes over from where it is, without
// stopping); without one it runs a segment to and fro.
class ProgressTrack : public QWidget {
    Q_OBJECT
public:
    explicit ProgressTrack(QWidget *parent = nullptr);

    // The fraction the bar is heading for (0..1); none while it runs without a value.
    std::optional<double> target() const { return m_target; }
    // The fraction painted now.
    double shown() const { return m_shown; }

    void setTarget(double fraction);
    void setIndeterminate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_target;
    double m_shown = 0;
    QVariantAnimation *m_animation;
};

class TransitionPage : public QWidget {
    Q_OBJECT
public:
    // Only the background; the content is added with addContent.
    explicit TransitionPage(QWidget *parent = nullptr);

protected:
    // The logo, a gap of 30, the bar, a gap of 10 and the text lines, centred on the page.
    ProgressTrack *addContent(const QList<QLabel *> &lines);
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vantro
