// The device position service: whether location services are on, the permission to use them,
// and the current position. Desktops here have no position source, so the local layer reports
// the services off unless a position has been put in (tests, the demo); a test can also stand in
// a layer of its own.
#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

struct GeoPosition {
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
    bool operator==(const GeoPosition &) const = default;
};

// A position, or the error text of a failed read.
struct PositionReading {
    std::optional<GeoPosition> position;
    QString error;
};

class PositionService {
public:
    virtual ~PositionService() = default;
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    virtual QCoro::Task<PositionReading> getCurrentPosition() = 0;
};

// Services on, permission granted and that position while one is set; off otherwise.
class LocalPositionService final : public PositionService {
public:
    void setPosition(std::optional<GeoPosition> position) { m_position = position; }

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<PositionReading> getCurrentPosition() override;

private:
    std::optional<GeoPosition> m_position;
};

// The device's layer, made at its first use and kept for the run.
LocalPositionService &devicePositionService();

} // namespace vantro
