// A chosen entry shown as a chip: white text on the primary colour with a white close mark, 28
// high and as wide as its text. A tap on the mark emits closeMark()'s clicked(); the owner decides
// what goes. VMarkButton is the small round icon button the chip and the multi-select field use.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

namespace vantro {

class VMarkButton : public QAbstractButton {
    Q_OBJECT
public:
    VMarkButton(QString icon, QColor color, int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
};

class VInputChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    // The chip is named `name` and its mark `name` + "Close".
    VInputChip(const QString &text, const QString &name, QWidget *parent = nullptr);

    QAbstractButton *closeMark() const { return m_close; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    VMarkButton *m_close;
};

} // namespace vantro
