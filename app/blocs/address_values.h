// The postal address that customer, supplier and site edits and fetches carry, and its copy onto
// a record with fields of the same names.
#pragma once

#include <QString>
#include <optional>

namespace vantro {

struct AddressValues {
    std::optional<QString> address1{};
    std::optional<QString> address2{};
    std::optional<QString> address3{};
    std::optional<QString> city{};
    std::optional<QString> states{};
    std::optional<QString> zip{};
    std::optional<QString> countryCode{};
};

template <class Record> void moveAddressInto(Record &record, AddressValues &values) {
    record.address1 = std::move(values.address1);
    record.address2 = std::move(values.address2);
    record.address3 = std::move(values.address3);
    record.city = std::move(values.city);
    record.states = std::move(values.states);
    record.zip = std::move(values.zip);
    record.countryCode = std::move(values.countryCode);
}

// The fetched record's address, a missing text as an empty one.
template <class Record> AddressValues addressOrEmpty(const Record &record) {
    const auto text = [](const std::optional<QString> &value) { return value.value_or(QString()); };
    return {text(record.address1), text(record.address2), text(record.address3), text(record.city),
            text(record.states),   text(record.zip),      text(record.countryCode)};
}

} // namespace vantro
