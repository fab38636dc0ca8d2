// UserLocationMap shows where the device is: it asks the position service for permission and the
// current position once, when first shown, and then draws a Web Mercator street map centred on it
// at zoom 18 with a pin; until then (and for good when the services are off or permission is
// refused) it shows a spinner. Tiles come from the tile source setting: an address template over
// http(s) or file, or a folder of z/x/y.png tiles; with none (the default) the grey background
// stays under the pin. Dragging pans and the wheel zooms.
#pragma once

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QTimer;

namespace vantro {

class PositionService;
struct GeoPosition;

// Where map tiles come from. The template holds {z}, {x} and {y}; a folder is read as
// <folder>/<z>/<x>/<y>.png.
struct MapTileSource {
    QString addressTemplate;
    QString folder;

    bool isEmpty() const { return addressTemplate.isEmpty() && folder.isEmpty(); }
    // The setting VANTRO_MAP_TILES: a path to a folder, or an address template; unset: none.
    static MapTileSource fromEnvironment();
    // The address or file of one tile; empty without a source.
    QString tileAddress(int zoom, int column, int row) const;
};

namespace web_mercator {
inline constexpr int kTileSize = 256;
// The position in tile units at the zoom level (column, row with fractions).
QPointF tileOf(double latitude, double longitude, int zoom);
} // namespace web_mercator

class UserLocationMap : public QWidget {
    Q_OBJECT
public:
    // Without a service the device's is used; the service must outlive the map's read.
    explicit UserLocationMap(QWidget *parent = nullptr, PositionService *positions = nullptr,
                             MapTileSource tiles = MapTileSource::fromEnvironment());
    ~UserLocationMap() override;

    std::optional<QPointF> position() const; // latitude, longitude
    bool showsSpinner() const { return !m_position; }
    int zoom() const { return m_zoom; }
    // The tiles drawn so far, by "z/x/y".
    QStringList loadedTiles() const;

Q_SIGNALS:
    void positionChanged();
    void tileLoaded(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void startReading();
    void positionArrived(const GeoPosition &position);
    void requestTile(int zoom, int column, int row);

    PositionService *m_positions;
    MapTileSource m_tiles;
    bool m_started = false;
    std::optional<QPointF> m_position;
    QPointF m_centre; // in tile units at m_zoom
    int m_zoom = 18;
    QPoint m_lastDrag;
    QHash<QString, QImage> m_tileImages;
    QSet<QString> m_requested;
    QWidget *m_spin; // the kit's busy indicator, until the position arrives
};

} // namespace vantro
