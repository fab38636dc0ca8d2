/*
 * Builds a chip whose size is fixed once, from its text, and the small icon button used as its
 * close mark. The chip paints only the background and the text; the mark is a child that paints
 * itself and reports its own clicks.
 */
#include "components/v_input_chip.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"

#include <QPainter>

namespace vantro {

namespace input_chip_detail {

// Both the measuring in the constructor and the painting use this font; if they differed, the text
// could run under the mark or leave a gap.
QFont inputChipFont() {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace input_chip_detail

VMarkButton::VMarkButton(QString icon, QColor color, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_color(std::move(color)) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void VMarkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The icon takes two thirds of the button, the rest is room to hit: a side of 18 gives an icon
    // of 12 with 3 around it.
    const int glyph = width() * 2 / 3;
    painter.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2,
                       iconPixmap(m_icon, m_color, glyph, devicePixelRatioF()));
}

VInputChip::VInputChip(const QString &text, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_close(new VMarkButton(icons::close, Qt::white, 18, this)) {
    setObjectName(name);
    const QFontMetrics metrics(input_chip_detail::inputChipFont());
    // Left margin, text, gap, mark, right margin. A text 60 wide gives 12 + 60 + 4 + 18 + 6 = 100,
    // with the mark at x = 76.
    const int width = 12 + metrics.horizontalAdvance(text) + 4 + m_close->width() + 6;
    setFixedSize(width, kHeight);
    m_close->setObjectName(name + QStringLiteral("Close"));
    m_close->move(width - 6 - m_close->width(), (kHeight - m_close->height()) / 2);
}

void VInputChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeService::current().primary);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    painter.setPen(Qt::white);
    painter.setFont(input_chip_detail::inputChipFont());
    painter.drawText(QRect(12, 0, width() - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace vantro
