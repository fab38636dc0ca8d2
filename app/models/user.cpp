#include "models/user.h"

#include "models/pin_hash.h"

namespace vantro {

namespace user_fields {

using Self = User;

// Only the number 0 (0.0 included) makes a user inactive; any other value, and no value, is live.
std::optional<bool> liveUnlessZero(const Json &value) {
    return !(value.is_number() && value.get<double>() == 0.0);
}

// clang-format off
constexpr auto kFields = std::to_array<RecordField<User>>({
    VANTRO_FIELD(0,  id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  fname)     .json<textFromText>("fname"),
    VANTRO_FIELD(4,  sname)     .json<textFromText>("sname"),
    VANTRO_FIELD(5,  email)     .json<textFromText>("email"),
    VANTRO_FIELD(6,  password)  .notRead().notLoaded().leftOut(),
    VANTRO_FIELD(7,  live)      .json<liveUnlessZero>("live"),
    VANTRO_FIELD(8,  createdAt) .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(9,  updatedAt) .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(10, deletedAt) .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(11, imagePath) .notRead(),
    VANTRO_FIELD(12, isSignedIn).json<flagFromBool>("isSignedIn"),
    VANTRO_FIELD(13, isUploaded).setTrue().assigned(),
    VANTRO_FIELD(14, isSynced)  .setTrue().assigned(),
    VANTRO_FIELD(15, pin)       .notRead().leftOut(), // from receivedPin, by UserPins
    VANTRO_FIELD(16, technician).notRead().assigned(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 17);

} // namespace

std::span<const RecordField<User>> User::table() {
    return user_fields::kFields;
}

std::shared_ptr<User> User::fromJson(const Json &json) {
    auto user = readRecordJson<User>(json);
    // Read last, as the back end's order has it. Hashing it here would stall the UI thread.
    const auto it = json.find("login_pin");
    try {
        user->receivedPin = textFromText(it == json.end() ? Json() : *it);
    } catch (const Error &) {
        record_detail::rethrowWithKey("login_pin");
    }
    return user;
}

Json User::toJson() const {
    return writeRecordJson(*this);
}

bool User::checkPin(const QString &entered) const {
    return pin && vantro::checkPin(entered, *pin);
}

} // namespace vantro
