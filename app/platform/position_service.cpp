/*
 * Answers the position queries from one optional value, m_position. While it is set, the service
 * counts as on, the permission is whileInUse and the reading carries it; otherwise the service is
 * off and the permission denied.
 */
#include "platform/position_service.h"

namespace vantro {

QCoro::Task<bool> LocalPositionService::isLocationServiceEnabled() {
    co_return m_position.has_value();
}

QCoro::Task<LocationPermission> LocalPositionService::checkPermission() {
    co_return m_position ? LocationPermission::whileInUse : LocationPermission::denied;
}

QCoro::Task<LocationPermission> LocalPositionService::requestPermission() {
    co_return m_position ? LocationPermission::whileInUse : LocationPermission::denied;
}

QCoro::Task<PositionReading> LocalPositionService::getCurrentPosition() {
    // A missing position comes back as error text in the reading, not as an exception.
    if (!m_position)
        co_return PositionReading{std::nullopt, QStringLiteral("no position source on this device")};
    co_return PositionReading{m_position, QString()};
}

LocalPositionService &devicePositionService() {
    static LocalPositionService service;
    return service;
}

} // namespace vantro
