#include "models/user.h"

#include "models/pin_hash.h"

namespace vantro {

namespace {

using Self = User;

// Only the number 0 (0.0 included) makes a user inactive; any other value, and no value, is live.
std::optional<bool> liveUnlessZero(const Json &value) {
    return !(value.is_number() && value.get<double>() == 0.0);
}

// A PIN from the back end is hashed as it arrives; the empty text means no PIN and is no secret.
std::optional<QString> pinHashFromText(const Json &value) {
    const std::optional<QString> pin = textFromText(value);
    if (!pin || pin->isEmpty())
        return pin;
    return hashPin(*pin);
}

// clang-format off
constexpr auto kFields = std::to_array<RecordField<User>>({
    VANTRO_FIELD(0,  id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  fname)     .json<textFromText>("fname"),
    VANTRO_FIELD(4,  sname)     .json<textFromText>("sname"),
    VANTRO_FIELD(5,  email)     .json<textFromText>("email"),
    VANTRO_FIELD(6,  password)  .notRead().leftOut(),
    VANTRO_FIELD(7,  live)      .json<liveUnlessZero>("live"),
    VANTRO_FIELD(8,  createdAt) .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(9,  updatedAt) .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(10, deletedAt) .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(11, imagePath) .notRead(),
    VANTRO_FIELD(12, isSignedIn).json<flagFromBool>("isSignedIn"),
    VANTRO_FIELD(13, isUploaded).setTrue().assigned(),
    VANTRO_FIELD(14, isSynced)  .setTrue().assigned(),
    VANTRO_FIELD(15, pin)       .json<pinHashFromText>("login_pin").leftOut(),
    VANTRO_FIELD(16, technician).notRead().assigned(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 17);

} // namespace

std::span<const RecordField<User>> User::table() {
    return kFields;
}

std::shared_ptr<User> User::fromJson(const Json &json) {
    return readRecordJson<User>(json);
}

Json User::toJson() const {
    return writeRecordJson(*this);
}

void User::setPin(const QString &clearPin) {
    pin = clearPin.isEmpty() ? clearPin : hashPin(clearPin);
}

bool User::checkPin(const QString &entered) const {
    return pin && vantro::checkPin(entered, *pin);
}

bool User::upgradePin() {
    if (!pin || pin->isEmpty() || isPinHash(*pin))
        return false;
    pin = hashPin(*pin);
    return true;
}

void User::save() {
    upgradePin();
    db::BoxObject::save();
}

} // namespace vantro
