/*
 * Draws a tiled map around the device's position, with a turning ring until that position is
 * known. The first showing starts an asynchronous read whose answer sets the position, zoom and
 * centre. From then on painting works out which tiles are in view, draws those already held and
 * requests the rest; a tile that loads is stored under its key and causes another paint. Dragging
 * and the wheel move the centre, which is counted in tiles at the current zoom, so centre and zoom
 * have to change together.
 */
#include "components/user_location_map.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "net/image_fetch.h"
#include "platform/log.h"
#include "platform/position_service.h"
#include "platform/uncaught.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace vantro {

namespace user_location_map_detail {

constexpr int kMarker = 80;
constexpr int kPin = 40;
constexpr QRgb kBackground = 0xFFE0E0E0;
constexpr qint64 kMaxTileBytes = 1024 * 1024;

QString tileKey(int zoom, int column, int row) {
    return QStringLiteral("%1/%2/%3").arg(zoom).arg(column).arg(row);
}

// The position read of the first showing; a map that has gone by the time an answer comes drops it.
QCoro::Task<> readPosition(QPointer<UserLocationMap> map, PositionService &positions,
                           std::function<void(const GeoPosition &)> arrived) {
    // The widget can be destroyed during any wait, so the guarded pointer is tested again after
    // resuming, before the next question is put. The service is held by reference throughout and
    // has to outlive the read.
    const bool enabled = co_await positions.isLocationServiceEnabled();
    if (!enabled || !map)
        co_return;
    LocationPermission permission = co_await positions.checkPermission();
    if (permission == LocationPermission::deniedForever)
        co_return;
    // Only a plain denial leads to a request, and it is made once; a second denial ends the read
    // without a position.
    if (permission == LocationPermission::denied) {
        if (!map)
            co_return;
        permission = co_await positions.requestPermission();
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever)
            co_return;
    }
    if (!map)
        co_return;
    PositionReading reading = co_await positions.getCurrentPosition();
    if (!reading.position) {
        debugLog(QStringLiteral("Error fetching location (mobile): ") + reading.error);
        co_return;
    }
    if (map)
        arrived(*reading.position);
}

// The address is taken by value so that it lives as long as the coroutine. The callback may hold a
// bare pointer to the map, because the map is checked after the one wait and nothing suspends
// between that check and the call.
QCoro::Task<> fetchTile(QPointer<UserLocationMap> map, QString address,
                        std::function<void(const QImage &)> loaded) {
    std::optional<QByteArray> bytes = co_await fetchImageAsUint8List(address, kMaxTileBytes);
    if (!map || !bytes)
        co_return;
    QImage image;
    if (image.loadFromData(*bytes) && image.width() <= 1024 && image.height() <= 1024)
        loaded(image);
}

} // namespace user_location_map_detail

MapTileSource MapTileSource::fromEnvironment() {
    const QString setting = qEnvironmentVariable("VANTRO_MAP_TILES");
    MapTileSource source;
    if (setting.isEmpty())
        return source;
    // A zoom placeholder marks the setting as an address template; anything else is taken as a
    // folder laid out as zoom/column/row.png.
    if (setting.contains(QLatin1String("{z}")))
        source.addressTemplate = setting;
    else
        source.folder = setting;
    return source;
}

// The template wins over the folder, and with neither set the address is empty.
QString MapTileSource::tileAddress(int zoom, int column, int row) const {
    if (!addressTemplate.isEmpty()) {
        QString address = addressTemplate;
        address.replace(QLatin1String("{z}"), QString::number(zoom));
        address.replace(QLatin1String("{x}"), QString::number(column));
        address.replace(QLatin1String("{y}"), QString::number(row));
        return address;
    }
    if (!folder.isEmpty())
        return QDir(folder).filePath(QStringLiteral("%1/%2/%3.png").arg(zoom).arg(column).arg(row));
    return {};
}

namespace web_mercator {

// The whole part of the result is the tile's column and row, the fraction the place inside it.
// Latitude 0, longitude 0 at zoom 1 gives n = 2 and the point (1, 1), the corner where the four
// tiles meet.
QPointF tileOf(double latitude, double longitude, int zoom) {
    // The projection's limit, where the square world ends.
    const double lat = std::clamp(latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180.0;
    const double n = std::ldexp(1.0, zoom);
    const double x = (longitude + 180.0) / 360.0 * n;
    const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * n;
    return {x, y};
}

} // namespace web_mercator

UserLocationMap::UserLocationMap(QWidget *parent, PositionService *positions, MapTileSource tiles)
    : QWidget(parent)
    , m_positions(positions ? positions : &devicePositionService())
    , m_tiles(std::move(tiles))
    , m_spin(new QTimer(this)) {
    setObjectName(QStringLiteral("userLocationMap"));
    setMinimumSize(120, 120);
    m_spin->setInterval(50);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms.
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
}

UserLocationMap::~UserLocationMap() = default;

std::optional<QPointF> UserLocationMap::position() const {
    return m_position;
}

QStringList UserLocationMap::loadedTiles() const {
    return m_tileImages.keys();
}

void UserLocationMap::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_position)
        m_spin->start();
    // Later showings restart the ring if there is still no position, but never start a second
    // read.
    if (!m_started) {
        m_started = true;
        startReading();
    }
}

void UserLocationMap::startReading() {
    QPointer<UserLocationMap> self(this);
    fireAndForget(user_location_map_detail::readPosition(self, *m_positions, [self](const GeoPosition &position) {
        if (self)
            self->positionArrived(position);
    }));
}

void UserLocationMap::positionArrived(const GeoPosition &position) {
    // The point holds latitude in x and longitude in y; painting reads it back in that order.
    m_position = QPointF(position.latitude, position.longitude);
    m_zoom = 18;
    m_centre = web_mercator::tileOf(position.latitude, position.longitude, m_zoom);
    m_spin->stop();
    Q_EMIT positionChanged();
    update();
}

void UserLocationMap::requestTile(int zoom, int column, int row) {
    const QString key = user_location_map_detail::tileKey(zoom, column, row);
    if (m_requested.contains(key) || m_tiles.isEmpty())
        return;
    // The key is marked before loading, so repaints during a download do not ask again, and a tile
    // that failed is not retried on every paint.
    m_requested.insert(key);
    const QString address = m_tiles.tileAddress(zoom, column, row);
    const auto store = [this, key](const QImage &image) {
        m_tileImages.insert(key, image);
        Q_EMIT tileLoaded(key);
        update();
    };
    const QUrl url(address);
    // A template may also name local files; those skip the download and are read below, at once,
    // within the paint that asked for them. The tile then appears at the next paint, which storing
    // it schedules.
    if (!m_tiles.addressTemplate.isEmpty() && !url.isLocalFile()) {
        QPointer<UserLocationMap> self(this);
        fireAndForget(user_location_map_detail::fetchTile(self, address, store));
        return;
    }
    // A folder or a file address: the tile is read where it lies.
    QFile file(url.isLocalFile() ? url.toLocalFile() : address);
    if (file.size() > user_location_map_detail::kMaxTileBytes || !file.open(QIODevice::ReadOnly))
        return;
    QImage image;
    if (image.loadFromData(file.readAll()))
        store(image);
}

void UserLocationMap::paintEvent(QPaintEvent *) {
    using namespace user_location_map_detail;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = ThemeService::current();
    if (!m_position) {
        const int side = 28;
        const QRect ring(width() / 2 - side / 2, height() / 2 - side / 2, side, side);
        painter.setPen(QPen(theme.primary, 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and a negative start turns clockwise; the 270
        // degree arc leaves a quarter open so the turning shows.
        painter.drawArc(ring, -m_spinAngle * 16, 270 * 16);
        return;
    }
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
    const int size = web_mercator::kTileSize;
    const int tilesAcross = 1 << m_zoom;
    // The tile grid around the centre, in widget pixels.
    const QPointF origin = QPointF(width() / 2.0, height() / 2.0) - m_centre * size;
    // Columns may run below zero or past the last one because the world repeats sideways. Rows are
    // cut to the grid, as nothing lies beyond the top and bottom.
    const int firstColumn = int(std::floor(-origin.x() / size));
    const int lastColumn = int(std::floor((width() - origin.x()) / size));
    const int firstRow = std::max(0, int(std::floor(-origin.y() / size)));
    const int lastRow = std::min(tilesAcross - 1, int(std::floor((height() - origin.y()) / size)));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // The remainder of a negative number is negative in C++, hence the added term: at zoom
            // 2, column -1 gives (-1 + 4) % 4 = 3. Drawing still uses the unwrapped column, so
            // repeated copies share one image.
            const int wrapped = ((column % tilesAcross) + tilesAcross) % tilesAcross;
            const QString key = tileKey(m_zoom, wrapped, row);
            const auto found = m_tileImages.constFind(key);
            if (found == m_tileImages.cend()) {
                requestTile(m_zoom, wrapped, row);
                continue;
            }
            painter.drawImage(QRectF(origin.x() + column * size, origin.y() + row * size, size, size), *found);
        }
    }
    // The pin stands on the position: the marker box is centred on it.
    const QPointF here = origin + web_mercator::tileOf(m_position->x(), m_position->y(), m_zoom) * size;
    const QRectF marker(here.x() - kMarker / 2.0, here.y() - kMarker / 2.0, kMarker, kMarker);
    painter.drawPixmap(QPointF(marker.center().x() - kPin / 2.0, marker.center().y() - kPin / 2.0),
                       iconPixmap(icons::locationPin, Qt::black, kPin, devicePixelRatioF()));
}

void UserLocationMap::mousePressEvent(QMouseEvent *event) {
    m_lastDrag = event->position().toPoint();
}

void UserLocationMap::mouseMoveEvent(QMouseEvent *event) {
    if (!m_position || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint now = event->position().toPoint();
    // Pixels become tiles by the division, and the subtraction makes the map follow the pointer.
    // Each move counts from the previous one, so the last point is updated right after.
    m_centre -= QPointF(now - m_lastDrag) / web_mercator::kTileSize;
    m_lastDrag = now;
    update();
}

void UserLocationMap::wheelEvent(QWheelEvent *event) {
    if (!m_position)
        return;
    // Only the direction of the turn counts, one level per event; a purely sideways scroll gives 0
    // and changes nothing.
    const int step = event->angleDelta().y() > 0 ? 1 : (event->angleDelta().y() < 0 ? -1 : 0);
    const int zoom = std::clamp(m_zoom + step, 2, 19);
    if (zoom == m_zoom)
        return;
    // Each level doubles the tile count, so a centre at 2.5 on zoom 3 becomes 5.0 on zoom 4 and
    // the same place stays in the middle. This needs the old zoom, so it comes before the
    // assignment.
    m_centre = m_centre * std::ldexp(1.0, zoom - m_zoom);
    m_zoom = zoom;
    update();
}

} // namespace vantro
