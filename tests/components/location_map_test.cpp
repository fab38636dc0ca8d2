// The location map's permission flows through a scripted position service, its tile addresses,
// and tiles served by the stand-in back end on 127.0.0.1.
#include "components/user_location_map.h"
#include "dropdown_fixture.h"
#include "platform/position_service.h"
#include "platform/qt_waits.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace vantro;

namespace {

// Runs the location map against a position service whose answers come from plain fields, so each
// permission path can be set up without a device. A test fills the fields, shows the map, waits
// for the spinner, log or tiles to change, then reads the counters to see which calls were made.
// The map keeps a pointer to the service, so the service has to outlive it. Tile tests add a
// source of pictures: a local server or a temporary folder.
class ScriptedPositions final : public PositionService {
public:
    bool enabled = true;
    LocationPermission checked = LocationPermission::whileInUse;
    // What requestPermission answers; asking leaves the checked field as it was.
    LocationPermission requested = LocationPermission::whileInUse;
    PositionReading reading{GeoPosition{-33.9249, 18.4241}, QString()};
    // While true, a position read stays pending, which lets a test delete the map in the middle of
    // it.
    std::shared_ptr<bool> holdPosition = std::make_shared<bool>(false);
    int requests = 0;
    int reads = 0;
    int answers = 0;

    QCoro::Task<bool> isLocationServiceEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return checked; }
    QCoro::Task<LocationPermission> requestPermission() override {
        ++requests;
        co_return requested;
    }
    QCoro::Task<PositionReading> getCurrentPosition() override {
        // Counted on entry, while answers is counted on exit, so reads 1 with answers 0 means a
        // read is still pending.
        ++reads;
        auto hold = holdPosition;
        while (*hold)
            co_await pauseFor(2);
        // Touches the service after the wait, so the object must live until a held read has
        // finished.
        ++answers;
        co_return reading;
    }
};

bool logMentions(const test::LogCapture &log, const QString &text) {
    return log.lines().join(QLatin1Char('\n')).contains(text);
}

TEST(UserLocationMap, PermissionFlows) {
    struct Case {
        const char *label;
        bool enabled;
        LocationPermission checked, requested;
        bool positioned;
        int requests;
    };
    using P = LocationPermission;
    // Only a plain "denied" leads to a request. In the rows that expect none, the scripted request
    // answer would lead to the opposite outcome, so a needless request shows in the result as well
    // as in the count.
    const Case cases[] = {
        {"granted", true, P::whileInUse, P::denied, true, 0},
        {"always", true, P::always, P::denied, true, 0},
        {"asked and granted", true, P::denied, P::always, true, 1},
        {"asked and refused", true, P::denied, P::denied, false, 1},
        {"asked and refused for ever", true, P::denied, P::deniedForever, false, 1},
        {"denied for ever: not asked", true, P::deniedForever, P::always, false, 0},
        {"undetermined goes on", true, P::unableToDetermine, P::denied, true, 0},
        {"services off", false, P::whileInUse, P::whileInUse, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        test::LogCapture log;
        ScriptedPositions positions;
        positions.enabled = c.enabled;
        positions.checked = c.checked;
        positions.requested = c.requested;
        // Declared after the service and therefore destroyed before it, taking the child map along
        // while its service still exists.
        test::DropdownWindow window;
        auto *map = new UserLocationMap(&window.window, &positions, MapTileSource{});
        map->setGeometry(0, 0, 290, 290);
        map->show();
        if (c.positioned) {
            // Asserted, not expected, because the next lines dereference the position, which is
            // there only once the read is done.
            ASSERT_TRUE(test::waitFor([map] { return !map->showsSpinner(); }, test::kAsyncTimeoutMs));
            EXPECT_DOUBLE_EQ(map->position()->x(), -33.9249);
            EXPECT_DOUBLE_EQ(map->position()->y(), 18.4241);
            EXPECT_EQ(map->zoom(), 18);
        } else {
            // A refusal changes nothing that could be waited for, so a fixed pause gives a
            // mistaken read time to show up.
            QTest::qWait(30);
            EXPECT_TRUE(map->showsSpinner());
            EXPECT_EQ(positions.reads, 0);
        }
        EXPECT_EQ(positions.requests, c.requests);
        // A refused permission or a switched-off service is an ordinary outcome and must not be
        // logged as a failed read.
        EXPECT_FALSE(logMentions(log, QStringLiteral("Error fetching location")));
        // Shown again: the position is not read again.
        map->hide();
        map->show();
        QTest::qWait(10);
        // At most one, since the refused rows have no read at all.
        EXPECT_LE(positions.reads, 1);
    }
}

TEST(UserLocationMap, FailedReadIsLoggedAndLatePositionDropped) {
    test::LogCapture log;
    ScriptedPositions failing;
    failing.reading = {std::nullopt, QStringLiteral("timed out")};
    test::DropdownWindow window;
    auto *map = new UserLocationMap(&window.window, &failing, MapTileSource{});
    map->show();
    ASSERT_TRUE(test::waitFor(
        [&] { return logMentions(log, QStringLiteral("Error fetching location (mobile): timed out")); },
        test::kAsyncTimeoutMs));
    // A failed read leaves the spinner on.
    EXPECT_TRUE(map->showsSpinner());
    delete map;

    // The editor closes before the position arrives.
    ScriptedPositions late;
    *late.holdPosition = true;
    auto *closing = new UserLocationMap(&window.window, &late, MapTileSource{});
    closing->show();
    // Waits until the read has begun; deleting earlier could remove the map before it asked and
    // prove nothing.
    ASSERT_TRUE(test::waitFor([&late] { return late.reads == 1; }, test::kAsyncTimeoutMs));
    delete closing;
    *late.holdPosition = false;
    // The read answers after its map has gone; it must have answered before `late` goes too.
    ASSERT_TRUE(test::waitFor([&late] { return late.answers == 1; }, test::kAsyncTimeoutMs));
    // The single error is the timeout from the first half, so the late position was dropped
    // without a message.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Error")).size(), 1);
}

TEST(MapTiles, AddressesAndProjection) {
    // Only address strings are built from this source, so no server has to listen there.
    const MapTileSource web{QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png"), {}};
    EXPECT_EQ(web.tileAddress(18, 145913, 158412), QStringLiteral("http://127.0.0.1:9/tiles/18/145913/158412.png"));
    const MapTileSource folder{{}, QStringLiteral("/srv/tiles")};
    EXPECT_EQ(folder.tileAddress(3, 4, 5), QStringLiteral("/srv/tiles/3/4/5.png"));
    EXPECT_TRUE(MapTileSource{}.isEmpty());
    EXPECT_EQ(MapTileSource{}.tileAddress(1, 2, 3), QString());

    // At zoom 1 the world is two tiles wide and high, so latitude 0, longitude 0 falls on the
    // corner at (1, 1). The row is compared with a tolerance because its projection is not exact
    // in floating point.
    const QPointF origin = web_mercator::tileOf(0, 0, 1);
    EXPECT_DOUBLE_EQ(origin.x(), 1.0);
    EXPECT_NEAR(origin.y(), 1.0, 1e-12);
    // Zoom 18 has 262144 tiles a side. Longitude 18.4241 gives (18.4241 + 180) / 360 * 262144,
    // about 144488.02, hence column 144488. Rows count from the north, so a southern latitude lies
    // beyond the middle row, 131072.
    const QPointF capeTown = web_mercator::tileOf(-33.9249, 18.4241, 18);
    EXPECT_EQ(int(capeTown.x()), 144488);
    EXPECT_EQ(int(capeTown.y()), 157359);
}

QByteArray tilePng() {
    QImage image(256, 256, QImage::Format_RGB32);
    // One flat colour lets any pixel of the tile identify it in the screenshot; a new QImage holds
    // undefined pixels until filled.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(UserLocationMap, DrawsTilesFromALocalServerAndAFolder) {
    test::FakeBackend server;
    const QPointF centre = web_mercator::tileOf(-33.9249, 18.4241, 18);
    // The whole part of the tile coordinate is the tile's index; the fraction is the place inside
    // it.
    const QString path = QStringLiteral("/tiles/18/%1/%2.png").arg(int(centre.x())).arg(int(centre.y()));
    // Only the centre tile has a route, so the wait below looks for that tile's key instead of a
    // full map.
    server.route(QStringLiteral("GET"), path, test::Answer{test::Answer::Kind::reply, 200, tilePng(), "image/png", {}});
    ScriptedPositions positions;
    test::DropdownWindow window;
    auto *map = new UserLocationMap(&window.window, &positions,
                                    MapTileSource{server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"), {}});
    map->setGeometry(0, 0, 290, 290);
    map->show();
    const QString key = QStringLiteral("18/%1/%2").arg(int(centre.x())).arg(int(centre.y()));
    ASSERT_TRUE(
        test::waitFor([map, &key] { return map->loadedTiles().contains(key); }, test::kAsyncTimeoutMs));
    // The tile under the pin is drawn over the grey background.
    const QImage shot = map->grab().toImage();
    // A point of the centre tile well away from the pin, which stands in the middle of the map.
    // The pin is 40 across; 40 from it towards the middle of its tile is still that tile.
    const auto away = [](double at) { return at - std::floor(at) < 0.5 ? 40 : -40; };
    // The middle of a 290 wide map is 145. The column fraction is about 0.02, so the sample moves
    // right to x 185, away from the tile's left edge.
    const QPoint inTile = QPoint(145, 145) + QPoint(away(centre.x()), away(centre.y()));
    EXPECT_EQ(shot.pixelColor(inTile).rgb(), QColor(Qt::darkGreen).rgb());
    // The tile is fetched once, and drawing it again for the screenshot causes no second request.
    EXPECT_EQ(server.requests(QStringLiteral("GET"), path).size(), 1u);
    delete map;

    // A folder of tiles.
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/18/%1").arg(int(centre.x())));
    QFile file(dir.path() + QStringLiteral("/18/%1/%2.png").arg(int(centre.x())).arg(int(centre.y())));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tilePng());
    // Closing writes out buffered bytes, so the map finds a complete picture on disk.
    file.close();
    auto *offline = new UserLocationMap(&window.window, &positions, MapTileSource{{}, dir.path()});
    offline->setGeometry(0, 0, 290, 290);
    offline->show();
    ASSERT_TRUE(test::waitFor([offline, &key] { return offline->loadedTiles().contains(key); },
                              test::kAsyncTimeoutMs));
    // Deleted by hand because the temporary folder, declared after the window, would otherwise
    // vanish before the map using it.
    delete offline;
}

} // namespace
