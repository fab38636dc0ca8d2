// The till's own configuration: one record in localConfigBox (type number 39), never sent to the
// back end. Screens read isOnline to show the offline marker. The record also keeps what the till
// has handed out as document numbers (see doc_numbers.h), so that no number is given twice, across
// restarts too, which emptied boxes are still to be fetched whole (see retrieval_utility.h), and
// which records' writes the back end refused.
#pragma once

#include "models/record.h"

#include <QUuid>

namespace vantro {

struct VLocalConfigFields {
    // Every record made on the till gets a guid of its own; a stored one replaces it on reading.
    QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool isOnline = true; // the back end answered the last health check
    // Per kind of document, the highest trailing number the till has given: "Sale=70".
    std::optional<QStringList> numbersGiven{};
    // The sale numbers printed for sales still open (an unsuccessful payment's slip): "<basket
    // guid>=<number>".
    std::optional<QStringList> reservedSaleNumbers{};
    // The boxes of change-stamped kinds emptied since their kind was last fetched whole (signing out,
    // switching location): their stamps no longer tell what the box holds.
    std::optional<QStringList> wholeFetchesDue{};
    // The records whose last write the back end refused (a 4xx answer), each "<path> <guid>=<status>
    // <tab> <refused at, ISO> <tab> <the back end's reason>": they wait for the slow schedule and are
    // shown with the reason until a write of them is accepted.
    std::optional<QStringList> refusals{};

    bool operator==(const VLocalConfigFields &) const = default;
};

struct VLocalConfig : db::BoxObject, VLocalConfigFields {
    using Fields = VLocalConfigFields;

    VLocalConfig() = default;

    static std::span<const RecordField<VLocalConfig>> table();

    Json toJson() const;
};

class VLocalConfigAdapter final : public RecordAdapter<VLocalConfig, 39> {};

} // namespace vantro
