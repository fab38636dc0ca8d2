#include "reports/report_shapes.h"

#include "platform/json.h"

namespace vantro {

ReportData::ReportData()
    : m_json(std::make_unique<Json>(Json::array())) {}

ReportData::~ReportData() = default;

bool ReportData::empty() const {
    return m_json->empty();
}

QString ReportData::forLog() const {
    return fromStd(m_json->dump());
}

void ReportData::assign(Json data) {
    *m_json = std::move(data);
}

void ReportData::replace(std::unique_ptr<Json> data) {
    m_json = std::move(data);
}

} // namespace vantro
