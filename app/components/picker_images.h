// The small pictures of the pickers' rows (product thumbnails, customer and user avatars), loaded
// from the addresses the records hold and kept for the run.
//
// A row asks for an address while it paints: a picture that is ready is handed out at once; the
// first ask starts the load (http and https only, at most maxBytes, decoded off the event loop and
// scaled down to at most maxSide pixels) and the row draws its initials meanwhile. A failed load, a
// body beyond the limit or a picture that is too large to decode is remembered, so the row keeps
// its initials and the address is not asked again. imageReady() tells the views to repaint.
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace vantro {

struct PickerImageLimits {
    qint64 maxBytes = 4 * 1024 * 1024; // a body beyond this is no thumbnail
    int maxPixels = 6000;              // neither side of the stored picture may be longer
    int maxSide = 96;                  // the cached copy is scaled down to fit this square
    int cachedImages = 600;            // pictures kept; the least recently used go first
};

// Whether a record's picture address is one the cache loads (http or https).
bool isWebImageAddress(const QString &address);

class PickerImageCache : public QObject {
    Q_OBJECT
public:
    explicit PickerImageCache(PickerImageLimits limits = {}, QObject *parent = nullptr);
    ~PickerImageCache() override;

    // The one cache of the application, owned by the application object.
    static PickerImageCache &shared();

    enum class State { loading, ready, failed };
    // Starts the load on the first ask. A ready picture is copied into `image`.
    State request(const QString &address, QImage *image = nullptr);

    // Decodes a picture as the cache does: none when it cannot be read or is too large.
    static QImage decodeThumbnail(const QByteArray &bytes, const PickerImageLimits &limits);

Q_SIGNALS:
    void imageReady(const QString &address);

private:
    void load(const QString &address);

    PickerImageLimits m_limits;
    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

} // namespace vantro
