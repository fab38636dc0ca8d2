// A one-line text cut with an ellipsis where it does not fit; text() stays whole.
#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace vantro {

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Whether the text is wider than the room it is drawn in.
    bool isCut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace vantro
