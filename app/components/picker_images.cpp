/*
 * Fetches pictures by address, decodes them to thumbnails and keeps them for later requests. A
 * request answers at once from what is known and otherwise starts one load, which fetches the
 * bytes, decodes them on a pool thread and comes back to the awaiting loop to store the result. An
 * address moves from loading to ready or failed before imageReady is emitted, so a listener can
 * simply request it again.
 */
#include "components/picker_images.h"

#include "net/image_fetch.h"
#include "platform/uncaught.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

namespace vantro {

namespace picker_images_detail {

// Decodes on a pool thread and hands the picture back to the loop that awaits it.
QFuture<QImage> decodeOffLoop(QByteArray bytes, PickerImageLimits limits) {
    // QPromise can only be moved, while the pool's callable must be copyable, so the promise is
    // shared.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes), limits] {
        promise->addResult(PickerImageCache::decodeThumbnail(bytes, limits));
        promise->finish();
    });
    return future;
}

// Parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> loadInto(QPointer<PickerImageCache> cache, QString address, PickerImageLimits limits,
                       std::function<void(PickerImageCache &, const QString &, QImage)> done) {
    std::optional<QByteArray> bytes = co_await fetchImageAsUint8List(address, limits.maxBytes);
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        QFuture<QImage> decoding = decodeOffLoop(*bytes, limits);
        image = co_await decoding;
    }
    // The cache may have been destroyed during either wait; the QPointer is then null and the
    // picture is dropped.
    if (cache)
        done(*cache, address, std::move(image));
}

} // namespace picker_images_detail

bool isWebImageAddress(const QString &address) {
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

PickerImageCache::PickerImageCache(PickerImageLimits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_images(limits.cachedImages) {}

PickerImageCache::~PickerImageCache() = default;

PickerImageCache &PickerImageCache::shared() {
    // The application owns the cache and deletes it; the QPointer then turns null instead of
    // dangling.
    static QPointer<PickerImageCache> cache;
    if (!cache)
        cache = new PickerImageCache({}, QCoreApplication::instance());
    return *cache;
}

// The image pointer may be null when only the state is wanted; it is written only for ready.
PickerImageCache::State PickerImageCache::request(const QString &address, QImage *image) {
    if (address.isEmpty() || m_failed.contains(address))
        return State::failed;
    if (const QImage *ready = m_images.object(address)) {
        if (image)
            *image = *ready;
        return State::ready;
    }
    // Repeated requests during a load join it instead of fetching again. A picture evicted from
    // m_images is loaded anew here.
    if (!m_loading.contains(address))
        load(address);
    return State::loading;
}

void PickerImageCache::load(const QString &address) {
    m_loading.insert(address);
    fireAndForget(picker_images_detail::loadInto(
        this, address, m_limits, [](PickerImageCache &cache, const QString &address, QImage image) {
            cache.m_loading.remove(address);
            if (image.isNull())
                cache.m_failed.insert(address);
            else
                cache.m_images.insert(address, new QImage(std::move(image)));
            // Emitted for failures too, so listeners must check the state.
            Q_EMIT cache.imageReady(address);
        }));
}

QImage PickerImageCache::decodeThumbnail(const QByteArray &bytes, const PickerImageLimits &limits) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so rotated photos come out upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The stated size is checked before any pixel is decoded, so a small file that claims a huge
    // picture costs nothing.
    if (!size.isValid() || size.width() > limits.maxPixels || size.height() > limits.maxPixels)
        return {};
    if (size.width() > limits.maxSide || size.height() > limits.maxSide)
        reader.setScaledSize(size.scaled(limits.maxSide, limits.maxSide, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Converted here, on the pool thread, to a format QPainter draws quickly.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace vantro
