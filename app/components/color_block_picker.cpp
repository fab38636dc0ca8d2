/*
 * Turns colours into six-digit codes and back, paints the editors' swatch, and runs the picker
 * dialog as a coroutine. The dialog is built and presented first; the coroutine then waits for the
 * layer's result while the buttons and blocks act through callbacks. A block's click writes to a
 * colour held in shared ownership, and the coroutine reads that colour once the layer ends with
 * the result of "Select". The palette decides both the blocks and their order in the grid.
 */
#include "components/color_block_picker.h"

#include "components/dialog_card.h"
#include "components/dialog_presenter.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "platform/log.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace vantro {

namespace color_block_detail {

// The tick's points are fractions of this side, so the tick scales with the block.
constexpr int kBlockSide = 44;
constexpr int kBlockColumns = 5;

// One block of the grid: a rounded square in its colour, with a tick while it is the marked one.
class ColorBlock : public QAbstractButton {
public:
    ColorBlock(QColor color, QWidget *parent)
        : QAbstractButton(parent)
        , m_color(color) {
        // A checkable button toggles itself on a click and repaints; the picker's click handler
        // then settles which block stays checked.
        setCheckable(true);
        setFixedSize(kBlockSide, kBlockSide);
        setCursor(Qt::PointingHandCursor);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeService::current().divider, 1));
        painter.setBrush(m_color);
        // The inset of 1.5 keeps the whole edge inside the widget: the 1 pixel pen reaches half a
        // pixel beyond the path.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        if (!isChecked())
            return;
        // A tick that shows on light and dark blocks alike.
        const QColor tick = m_color.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
        painter.setPen(QPen(tick, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF points[] = {{kBlockSide * 0.28, kBlockSide * 0.52},
                                  {kBlockSide * 0.44, kBlockSide * 0.68},
                                  {kBlockSide * 0.72, kBlockSide * 0.36}};
        painter.drawPolyline(points, 3);
    }

private:
    QColor m_color;
};

// Stricter than QString's own number parsing, which would accept a "0x" prefix. A "#", a sign or a
// blank fails here too, and so does an empty text.
bool isHexDigits(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

} // namespace color_block_detail

const std::array<QRgb, kBlockPickerColorCount> &blockPickerColors() {
    static const std::array<QRgb, kBlockPickerColorCount> colors = {
        0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4,
        0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107,
        0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF9E9E9E, 0xFF607D8B, 0xFF000000};
    return colors;
}

QString colorCodeText(const QColor &color) {
    // The padding matters when the alpha is small: a fully transparent F44336 prints as six
    // digits, and dropping two without the padding would eat the red.
    const QString argb = QString::number(color.rgba(), 16).rightJustified(8, QLatin1Char('0'));
    return argb.mid(2).toUpper();
}

QColor swatchColorFromCode(const std::optional<QString> &code) {
    if (!code || code->isEmpty())
        return QColor(Qt::white);
    if (!color_block_detail::isHexDigits(*code)) {
        debugLog(QStringLiteral("Error parsing color: Invalid radix-16 number \"%1\"").arg(*code));
        return QColor(Qt::white);
    }
    // Only the low 24 bits count, so the last six digits are all that is read: no text overflows.
    const uint value = code->right(6).toUInt(nullptr, 16);
    // A longer code loses its leading digits and a short one fills from the blue end: "80F44336"
    // gives F44336, "F0" gives 0000F0.
    return QColor::fromRgb(QRgb(0xFF000000u | (value & 0xFFFFFFu)));
}

QCoro::Task<std::optional<QColor>> pickBlockColor(QWidget *host, QColor current) {
    namespace detail = color_block_detail;
    const DialogContent content = newDialogContent(QStringLiteral("colorPickerDialog"), 0);
    QFrame *const card = content.card;
    QVBoxLayout *const column = content.column;
    auto *title = new QLabel(QStringLiteral("Select Color"), card);
    title->setObjectName(QStringLiteral("colorPickerTitle"));
    QFont font = title->font();
    font.setPointSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    column->addWidget(title);

    // The marked colour, shared by the blocks and "Select".
    auto picked = std::make_shared<QColor>(current);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    std::vector<detail::ColorBlock *> blocks;
    for (int i = 0; i < kBlockPickerColorCount; ++i) {
        auto *block = new detail::ColorBlock(QColor::fromRgba(blockPickerColors()[size_t(i)]), card);
        block->setObjectName(QStringLiteral("colorBlock%1").arg(i));
        // Compared without alpha. A current colour outside the palette marks no block, yet
        // "Select" without a tap still returns it unchanged.
        block->setChecked(block->color().rgb() == current.rgb());
        // Filled row by row: block 7 lands in row 1, column 2, both counted from 0.
        grid->addWidget(block, i / detail::kBlockColumns, i % detail::kBlockColumns);
        blocks.push_back(block);
    }
    // Connected in a second loop because each handler copies the list; inside the first loop the
    // early blocks would know only those made before them. Setting every block anew also keeps a
    // marked block checked when it is tapped again.
    for (auto *block : blocks) {
        QObject::connect(block, &QAbstractButton::clicked, block, [block, blocks, picked] {
            *picked = block->color();
            for (auto *other : blocks)
                other->setChecked(other == block);
        });
    }
    column->addLayout(grid);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    DialogOptions options;
    options.dismissOnTapOutside = true;
    // Presented before the buttons exist, since their handlers capture the layer. The guarded
    // pointer turns null if the layer is destroyed, and the handlers check it and skip a layer
    // that has finished.
    QPointer<DialogLayer> layer = DialogLayer::present(host->window(), card, options);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"),
        [layer] {
            if (layer && !layer->isFinished())
                layer->finish(0);
        },
        card);
    cancel->setObjectName(QStringLiteral("colorPickerCancel"));
    row->addWidget(cancel);
    auto *select = new VPrimaryButton(
        QStringLiteral("Select"),
        [layer] {
            if (layer && !layer->isFinished())
                layer->finish(1);
        },
        card);
    select->setObjectName(QStringLiteral("colorPickerSelect"));
    row->addWidget(select);
    column->addLayout(row);
    // The button row joined the card after it was presented, so the card takes its size again.
    card->adjustSize();

    // The host is not touched after this wait, so it may go away meanwhile. The marked colour
    // lives on in the coroutine's own share, even if the card and its blocks are gone.
    const int result = co_await DialogLayer::awaitResult(layer);
    if (result != 1)
        co_return std::nullopt;
    co_return *picked;
}

VColorSwatch::VColorSwatch(QWidget *parent)
    : QAbstractButton(parent) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
}

void VColorSwatch::setColor(const QColor &color) {
    m_color = color;
    // A repaint is all that follows; nothing is signalled to the owner.
    update();
}

void VColorSwatch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kGrey), 1));
    painter.setBrush(m_color);
    // Half a pixel of inset puts the 1 pixel edge on whole pixels, inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace vantro
