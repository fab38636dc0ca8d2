// A ring that empties over its duration, with the remaining whole seconds in its centre: the
// payment-complete dialog's sign-out countdowns and the printer search's countdown.
#pragma once

#include <QWidget>
#include <functional>

class QTimer;

namespace vantro {

// A tap runs its action; without one the ring only shows time.
class CountdownRing : public QWidget {
    Q_OBJECT
public:
    CountdownRing(int totalSeconds, int durationMs, std::function<void()> onTap, QWidget *parent = nullptr);
    int remainingSeconds() const;
    double remainingFraction() const;
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_totalSeconds;
    int m_durationMs;
    qint64 m_startedMs;
    std::function<void()> m_onTap;
    QTimer *m_tick;
};

} // namespace vantro
