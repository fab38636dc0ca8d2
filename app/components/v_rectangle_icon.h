// An icon (20, white) centred on a 35 x 35 coloured tile with corner radius 11.
#pragma once

#include <QColor>
#include <QWidget>

namespace vantro {

class VRectangleIcon : public QWidget {
    Q_OBJECT
public:
    VRectangleIcon(const QColor &tileColor, const QString &iconName, QWidget *parent = nullptr);
    void setTileColor(const QColor &color);
    void setIconName(const QString &name);
    void setIconColor(const QColor &color);
    QSize sizeHint() const override { return {35, 35}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tile;
    QString m_iconName;
    QColor m_iconColor{Qt::white};
};

} // namespace vantro
