/*
 * Holds one JSON value on the heap and passes whatever it gives up to destroyAside.
 */
#include "reports/report_shapes.h"

#include "platform/destroy_aside.h"
#include "platform/json.h"

#include <utility>

namespace vantro {

ReportData::ReportData()
    : m_json(std::make_unique<Json>(Json::array())) {}

ReportData::~ReportData() {
    destroyAside(std::move(m_json));
}

bool ReportData::empty() const {
    return m_json->empty();
}

QString ReportData::forLog() const {
    return fromStd(m_json->dump());
}

void ReportData::assign(Json data) {
    // Only the contents move out; the object m_json points to stays, so references from get()
    // remain valid.
    auto before = std::make_unique<Json>(std::move(*m_json));
    *m_json = std::move(data);
    destroyAside(std::move(before));
}

// Needs a non-null pointer, since the other methods dereference m_json unchecked.
void ReportData::replace(std::unique_ptr<Json> data) {
    destroyAside(std::exchange(m_json, std::move(data)));
}

} // namespace vantro
