/*
 * Draws a record's picture box and runs the two coroutines that fill it. showAddress() empties the
 * box and fetches a stored address; pick() takes an image from the picker, uploads it, hands the
 * new address to the store callback and then shows the preview. Both end in setPicture(), whose
 * serial tells a late fetch that it was overtaken. After a wait, a QPointer is checked before the
 * widget is touched, as it may be gone.
 */
#include "manage/record_picture.h"

#include "blocs/store_registry.h"
#include "blocs/v_image_bloc.h"
#include "components/picker_images.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "manage/manage_label.h"
#include "models/v_image.h"
#include "platform/errors.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "sync/http_utility.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantro {

RecordImagePanel::RecordImagePanel(const QString &name, QSize size, Shape shape, QString hint,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_shape(shape)
    , m_hint(std::move(hint)) {
    setObjectName(name + QStringLiteral("Image"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size);
    m_indicator = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, this);
    m_indicator->setObjectName(name + QStringLiteral("ImageBusy"));
    m_indicator->move((size.width() - 40) / 2, (size.height() - 40) / 2);
    m_indicator->hide();
}

void RecordImagePanel::setBusy(bool busy) {
    m_busy = busy;
    m_indicator->setVisible(busy);
    update();
}

// The serial moves even for a null picture, so a fetch begun earlier drops its result. A null
// picture with hasPicture false brings the placeholder back.
void RecordImagePanel::setPicture(const QImage &picture, bool hasPicture) {
    ++m_pictureSerial;
    m_picture = picture;
    m_hasPicture = hasPicture || !picture.isNull();
    update();
}

QImage RecordImagePanel::decoded(const QByteArray &bytes) const {
    PickerImageLimits limits;
    limits.maxSide = 2 * std::max(m_size.width(), m_size.height());
    return PickerImageCache::decodeThumbnail(bytes, limits);
}

void RecordImagePanel::showAddress(const QString &address) {
    if (address.isEmpty())
        return;
    // Must come before the fetch, which notes the serial as it starts; the other way round, the
    // fetch would drop its own picture. A non-web address leaves the empty box with its band.
    setPicture({}, true);
    fireAndForget(fetchAddress(address));
}

QCoro::Task<> RecordImagePanel::fetchAddress(QString address) {
    const QPointer<RecordImagePanel> self = this;
    const int serial = m_pictureSerial;
    if (!isWebImageAddress(address))
        co_return;
    HttpUtility http;
    const std::optional<QByteArray> bytes = co_await http.fetchImageAsUint8List(address);
    // A picture picked meanwhile stays.
    if (!self || !bytes || m_pictureSerial != serial)
        co_return;
    // Bytes that do not decode give a null picture, and the box keeps the band without an image.
    setPicture(decoded(*bytes), true);
}

void RecordImagePanel::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    if (m_shape == Shape::circle)
        clip.addEllipse(box);
    else
        clip.addRoundedRect(box, 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(QColor(kGrey), 0.12));
    painter.drawPath(clip);
    // The tile alone is painted while busy; the indicator is a child widget and draws itself over
    // it.
    if (m_busy)
        return;
    if (m_hasPicture) {
        painter.save();
        painter.setClipPath(clip);
        if (!m_picture.isNull()) {
            // A circle is covered by the picture; a logo is shown whole.
            const QSize shown = m_picture.size().scaled(
                size(), m_shape == Shape::circle ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
            // A 400 by 200 picture in a 250 by 250 box becomes 500 by 250 at x = -125 for a
            // circle, the clip cutting both sides, and 250 by 125 at y = 62 for a rectangle.
            painter.drawImage(QRect((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                                    shown.width(), shown.height()),
                              m_picture);
        }
        // A box 250 high gets a band of 50 from y = 200; one 90 high gets 30. The clip is still
        // set, so the band follows the box's outline.
        const int band = std::min(50, height() / 3);
        const QRectF strip(0, height() - band, width(), band);
        painter.fillRect(strip, QColor(0, 0, 0, 140));
        painter.setPen(Qt::white);
        QFont font(ThemeService::fontFamily());
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // Taking 8 pixels off the bottom lifts the centred word by 4 in a circle, where the band
        // narrows downwards.
        painter.drawText(strip.adjusted(0, 0, 0, m_shape == Shape::circle ? -8 : 0), Qt::AlignCenter,
                         QStringLiteral("Edit"));
        painter.restore();
        return;
    }
    // The icon and the two lines, centred as one block.
    const int icon = std::min(48, height() / 3);
    // At 250 high: icon 48, block 110, top 70, so the title starts at y = 124 and the hint at 148.
    const int block = icon + 6 + 22 + 34;
    const int top = (height() - block) / 2;
    painter.drawPixmap((width() - icon) / 2, top,
                       iconPixmap(icons::image, QColor(kGrey), icon, devicePixelRatioF()));
    QFont title(ThemeService::fontFamily());
    title.setPixelSize(15);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(20, top + icon + 6, width() - 40, 22), Qt::AlignCenter,
                     QStringLiteral("Add Image"));
    QFont hint(ThemeService::fontFamily());
    hint.setPixelSize(12);
    painter.setFont(hint);
    painter.setPen(ThemeService::current().mutedText);
    painter.drawText(QRect(30, top + icon + 30, width() - 60, 34), Qt::AlignHCenter | Qt::TextWordWrap,
                     m_hint);
}

RecordPicture::RecordPicture(const QString &name, StoreRegistry &registry, ImagePicker &picker, QString type,
                             RecordPictureLook look, OwnerOf owner, Store store, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_picker(picker)
    , m_type(std::move(type))
    , m_owner(std::move(owner))
    , m_store(std::move(store)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_panel = new RecordImagePanel(name, look.size, look.shape, look.hint, this);
    connect(m_panel, &QAbstractButton::clicked, this, [this] { pick(); });
    column->addWidget(m_panel, 0, Qt::AlignHCenter);
    m_advice = manageLabel(look.advice, 12, QFont::Normal, this);
    m_advice->setObjectName(name + QStringLiteral("ImageAdvice"));
    m_advice->setAlignment(Qt::AlignCenter);
    QPalette grey = m_advice->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    m_advice->setPalette(grey);
    column->addWidget(m_advice);
    column->addStretch(1);
}

// The busy flag is the guard against a second pick: pickAndSend() sets it before its first wait.
void RecordPicture::pick() {
    if (!m_panel->isBusy())
        fireAndForget(pickAndSend());
}

QCoro::Task<> RecordPicture::pickAndSend() {
    const QPointer<RecordPicture> self = this;
    // What the steps after the pick need, in case the editor goes meanwhile.
    StoreRegistry &registry = m_registry;
    const QString type = m_type;
    const Store store = m_store;
    m_panel->setBusy(true);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await m_picker.pickImage();
    } catch (...) {
        // bytes stays empty here, so a failed pick ends below just as one without an image does.
        debugLog(QStringLiteral("Error picking or uploading image: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!bytes) {
        m_panel->setBusy(false);
        co_return;
    }
    m_advice->hide();
    // Read after the pick but before the upload's wait, while the editor is known to be there.
    const Owner owner = m_owner ? m_owner() : Owner{};
    // Decoded now, as the panel may be gone once the upload returns.
    const QImage preview = m_panel->decoded(*bytes);
    try {
        const QString address = co_await uploadRecordPicture(registry, owner.guid, owner.cguid, type, *bytes);
        // Runs on the local copy even when the editor has closed. If it throws, the preview is not
        // set and the box keeps its former picture.
        if (store)
            store(address);
        if (self)
            m_panel->setPicture(preview, true);
    } catch (...) {
        debugLog(QStringLiteral("Error picking or uploading image: ") + errorText(std::current_exception()));
    }
    if (self)
        m_panel->setBusy(false);
}

} // namespace vantro
