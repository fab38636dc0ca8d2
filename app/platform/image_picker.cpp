/*
 * Turns the user's choice of a file into image bytes. pickImage awaits the picker for a path, then
 * readImageFile loads that file whole; failures of either step go through logPickingError and end
 * as an empty optional. A cancelled choice gives the same result without an error line.
 */
#include "platform/image_picker.h"

#include "platform/errors.h"
#include "platform/file_picker.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QFile>

namespace vantro {

QString PlatformImagePicker::imageFilter() {
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)");
}

namespace image_picker_detail {

void logPickingError(const QString &error) {
    debugLog(QStringLiteral("Error picking image: ") + error);
}

std::optional<QByteArray> readImageFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logPickingError(path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll signals no failure itself but returns what it got so far, so without this check a
    // half-read image would pass as a whole one. An empty file passes, as an empty array.
    if (file.error() != QFileDevice::NoError) {
        logPickingError(path + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    return bytes;
}

} // namespace image_picker_detail

QCoro::Task<std::optional<QByteArray>> PlatformImagePicker::pickImage() {
    debugLog(QStringLiteral("Attempting to pick image..."));
    QString title = QString::fromLatin1("Choose an image");
    QStringList filters(imageFilter());
    std::optional<QString> path;
    QString failure;
    try {
        path = co_await m_picker.pickFile(std::move(title), std::move(filters));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // An error whose text is empty is not logged here, but path is then still unset, so the result
    // is none all the same.
    if (!failure.isEmpty()) {
        image_picker_detail::logPickingError(failure);
        co_return std::nullopt;
    }
    if (!path)
        co_return std::nullopt;
    co_return image_picker_detail::readImageFile(*path);
}

} // namespace vantro
