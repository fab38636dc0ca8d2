/*
 * Stores fetched image records in the box and uploads picture bytes as a multipart request. Each
 * method catches and logs its own failures, so a caller can't tell from the await whether the work
 * succeeded.
 */
#include "blocs/v_image_bloc.h"

#include "net/flavor.h"
#include "net/http_client.h"
#include "net/log_redaction.h"
#include "platform/errors.h"
#include "platform/log.h"

namespace vantro {

VImageBloc::VImageBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_imageBox(lookUpBox<VImage>(QStringLiteral("imageBox"))) {}

QCoro::Task<> VImageBloc::createVImage(std::shared_ptr<VImage> image) {
    try {
        m_imageBox.add(std::move(image));
    } catch (...) {
        logFailure(QStringLiteral("Error creating image: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> VImageBloc::updateVImageFromDB(std::shared_ptr<VImage> image, std::optional<qint64> live,
                                             std::optional<QString> size, std::optional<QString> type,
                                             std::optional<QString> url) {
    try {
        // The check comes before the first field is written and throws into the catch below, so a
        // missing image ends as a log line with nothing changed.
        if (!image)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        // The four fields are overwritten together, so an empty argument clears what was stored.
        image->url = std::move(url);
        image->size = std::move(size);
        image->live = live;
        image->type = std::move(type);
        startSave(image);
    } catch (...) {
        logFailure(QStringLiteral("Error updating image from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> VImageBloc::insertVImageTransporter(QString guid, QString cguid, QString type,
                                                  QByteArray bytes) {
    try {
        MultipartRequest request;
        request.url = backendAddress(QStringLiteral("/images"));
        request.fields = {
            {QStringLiteral("guid"), guid}, {QStringLiteral("cguid"), cguid}, {QStringLiteral("type"), type}};
        // Every kind of record names its file this way; the back end keys the image by the guid.
        request.files.append(
            {QStringLiteral("image"), QStringLiteral("User-") + guid, QStringLiteral("image/jpeg"), bytes});
        const HttpResponse response = co_await httpClient().multipartRequest(std::move(request));
        // The answer's body goes through redactedForLog before it joins the text that both log
        // lines share.
        const QString outcome = QString::number(response.statusCode) + QStringLiteral(", Response: ") +
                                redactedForLog(response.bytes, response.contentType);
        // A refused upload comes back as an ordinary response: 204 is logged as succeeded and 413
        // as failed. Only something thrown, such as a lost connection, reaches the catch.
        if (response.statusCode > 299)
            debugLog(QStringLiteral("Image API call failed: ") + outcome);
        else
            debugLog(QStringLiteral("Image API call succeeded: ") + outcome);
    } catch (...) {
        logFailure(QStringLiteral("Error uploading data: "), std::current_exception());
    }
}

} // namespace vantro
