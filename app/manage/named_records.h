// What the catalogue lists show of a box: the records that are not deleted, sorted by name in
// code-unit order (capitals first, a missing name as empty text); with a search, only those whose
// name holds it, case apart (a record without a name never matches).
#pragma once

#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

template <class T>
std::vector<std::shared_ptr<T>> undeletedByName(const std::vector<std::shared_ptr<T>> &records,
                                                const std::optional<QString> &search = std::nullopt) {
    const QString query = search ? search->toLower() : QString();
    std::vector<std::shared_ptr<T>> shown;
    for (const auto &record : records) {
        if (!record || record->deletedAt)
            continue;
        if (search && !(record->name && record->name->toLower().contains(query)))
            continue;
        shown.push_back(record);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        return a->name.value_or(QString()) < b->name.value_or(QString());
    });
    return shown;
}

} // namespace vantro
