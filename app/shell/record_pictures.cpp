/*
 * Sends a record's picture to the back end and reads back its url, and turns stored or freshly
 * picked bytes into an image for a panel. Both ways in share one decoder and one set of limits, so
 * the same bytes give the same image.
 */
#include "shell/record_pictures.h"

#include "blocs/store_registry.h"
#include "blocs/v_image_bloc.h"
#include "components/picker_images.h"
#include "components/v_image_panel.h"
#include "models/v_image.h"
#include "net/image_fetch.h"
#include "platform/errors.h"
#include "sync/http_utility.h"

namespace vantro {

namespace record_pictures_detail {

PickerImageLimits panelLimits() {
    // Only the side is set here; maxBytes, which also caps the download in loadRecordPicture,
    // keeps its default.
    PickerImageLimits limits;
    limits.maxSide = 2 * VImagePanel::kSide;
    return limits;
}

} // namespace record_pictures_detail

QCoro::Task<QString> uploadRecordPicture(StoreRegistry &registry, QString ownerGuid, QString cguid,
                                         QString type, QByteArray bytes) {
    co_await registry.get<VImageBloc>().insertVImageTransporter(ownerGuid, cguid, type, std::move(bytes));
    HttpUtility http;
    const std::shared_ptr<VImage> image = co_await http.getSingleImage(ownerGuid, type);
    // A record without a url fails like a missing one, so the dereference below has a value.
    if (!image || !image->url)
        throw Error(QStringLiteral("No image came back"));
    co_return *image->url;
}

QImage decodeRecordPicture(const QByteArray &bytes) {
    return PickerImageCache::decodeThumbnail(bytes, record_pictures_detail::panelLimits());
}

QCoro::Task<QImage> loadRecordPicture(QString address) {
    if (!isWebImageAddress(address))
        co_return QImage();
    const auto maxBytes = record_pictures_detail::panelLimits().maxBytes;
    const std::optional<QByteArray> bytes = co_await fetchImageAsUint8List(address, maxBytes);
    if (!bytes)
        co_return QImage();
    co_return decodeRecordPicture(*bytes);
}

} // namespace vantro
