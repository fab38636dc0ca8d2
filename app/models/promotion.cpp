/*
 * Reads the back end's promotions and writes them as JSON, keeping a note of lists and dates that
 * could not be read. fromJson first looks over the two lists and blanks an unreadable one in a
 * copy, then has readRecordJson fill the promotion from the field table, and last looks at the two
 * dates. The notes, pairs of JSON key and original text, end up in unreadTexts with lists ahead of
 * dates.
 */
#include "models/promotion.h"

namespace vantro {

namespace promotion_fields {

using Self = Promotion;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Promotion>>({
    VANTRO_FIELD(0,  guid)         .json<textFromText>("guid"),
    VANTRO_FIELD(1,  cguid)        .json<textFromText>("cguid"),
    VANTRO_FIELD(2,  name)         .json<textFromText>("name"),
    VANTRO_FIELD(3,  type)         .json<textFromText>("type"),
    VANTRO_FIELD(4,  sguids)       .json<textListFromArray>("sites"),
    VANTRO_FIELD(5,  internalLinks).json<textListFromArray>("customers"),
    VANTRO_FIELD(6,  discountValue).json<amountFromText, NumberKind::Percent>("discount_value"),
    VANTRO_FIELD(7,  startDate)    .json<dateFromRfc1123>("start_date"),
    VANTRO_FIELD(8,  endDate)      .json<dateFromRfc1123>("end_date"),
    VANTRO_FIELD(9,  priority)     .json<intFromNumber>("priority"),
    VANTRO_FIELD(10, stackable)    .json<intFromNumber>("stackable"),
    VANTRO_FIELD(11, couponCode)   .json<textFromText>("coupon_code"),
    VANTRO_FIELD(12, active)       .json<intFromNumber>("active"),
    VANTRO_FIELD(13, live)         .notRead(), // set to 1 in fromJson
    VANTRO_FIELD(14, createdAt)    .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(15, updatedAt)    .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(16, deletedAt)    .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(17, isUploaded)   .setTrue().assigned(),
    VANTRO_FIELD(18, isSynced)     .setTrue().assigned(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 19);

} // namespace

std::span<const RecordField<Promotion>> Promotion::table() {
    return promotion_fields::kFields;
}

namespace promotion_fields {

// An empty array passes. One element of another kind, as in ["a", 5], makes the whole array
// unreadable; no element is dropped on its own.
bool isTextArray(const Json &value) {
    if (!value.is_array())
        return false;
    for (const Json &element : value)
        if (!element.is_string())
            return false;
    return true;
}

// An absent key and an explicit null both give nullptr. The pointer leads into the caller's json,
// so it holds only while that object lives unchanged; fromJson blanks lists in a copy for this
// reason too.
const Json *valueAt(const Json &json, const char *key) {
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
}

} // namespace promotion_fields

std::shared_ptr<Promotion> Promotion::fromJson(const Json &json) {
    namespace pf = promotion_fields;
    // The lists: read under their own key, else sent back under the key the till writes them with.
    struct ListKey {
        const char *key;
        const char *formKey;
    };
    // The first key is the one the table reads. The second is looked at only when the first is
    // absent or null.
    static constexpr ListKey kLists[] = {{"sites", "sguid"}, {"customers", "internal_link"}};
    QList<std::pair<QString, QString>> unread;
    std::optional<Json> readable;
    if (json.is_object()) {
        for (const ListKey &list : kLists) {
            if (const Json *value = pf::valueAt(json, list.key)) {
                if (pf::isTextArray(*value))
                    continue;
                // Left unread rather than failing the whole list of promotions.
                if (!readable)
                    readable = json;
                (*readable)[list.key] = nullptr;
                // The text comes from the original json, as the copy already holds null under this
                // key.
                unread.append({QString::fromLatin1(list.key), jsonValueText(*value)});
            } else if (const Json *sent = pf::valueAt(json, list.formKey)) {
                // Noted under the reading key: {"sguid": "x"} without "sites" gives an entry for
                // "sites". The value is noted even if it is a proper text array, because the table
                // does not read this key.
                unread.append({QString::fromLatin1(list.key), jsonValueText(*sent)});
            }
        }
    }
    // The copy exists only if a list was blanked, so a well-formed promotion is read without one.
    // Input that is not an object goes to readRecordJson as it came.
    auto promotion = readRecordJson<Promotion>(readable ? *readable : json);
    promotion->live = 1; // whatever the back end says, a promotion it sends is live
    // This has to follow the read: unreadDateText is given the raw JSON together with the date
    // field the read has filled.
    for (const auto &[key, field] : {std::pair{"start_date", &Promotion::startDate},
                                     std::pair{"end_date", &Promotion::endDate}})
        if (const std::optional<QString> text = unreadDateText(json, key, (*promotion).*field))
            unread.append({QString::fromLatin1(key), *text});
    promotion->unreadTexts = std::move(unread);
    return promotion;
}

Json Promotion::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
