// An on/off switch that shows the value its screen gives it: a flip only reports the new value, and
// the screen sets it back with setValue() when it agrees.
#pragma once

#include <QAbstractButton>
#include <functional>

namespace vantro {

class VSwitch : public QAbstractButton {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(bool)>;

    VSwitch(bool value, ChangeCallback onChanged, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return m_value; }
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_value;
    ChangeCallback m_onChanged;
};

} // namespace vantro
