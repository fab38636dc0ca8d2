// The line pictures at the head of the sign-in flow's dialogs, drawn in the theme's primary colour.
#pragma once

#include <QWidget>

namespace vantro {

class SignInGlyph : public QWidget {
    Q_OBJECT
public:
    enum class Kind { padlockAndKey, mailAndPadlock, tickedCircle, personAndMagnifier };
    SignInGlyph(Kind kind, int size, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};

} // namespace vantro
