// Users, roles, permissions, role links and users' permissions: JSON readers and writers, and what
// their encoders do beyond the frame.
#include "db/box_database.h"
#include "json_object_cases.h"
#include "models/permission.h"
#include "models/pin_hash.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vantro;
using test::jsonKeys;
using test::JsonObjectCase;
using test::ReadOutcome;

namespace {

// Runs the adapter's own write outside of a box, so the bytes are the bare record: a count, then
// numbered fields, with no key, frame length or checksum around them. The registry stays empty
// because the records encoded here hold plain values only.
template <class Adapter> QByteArray encode(const db::Record &record) {
    db::TypeRegistry registry;
    db::BinaryWriter writer(registry);
    Adapter().write(writer, record);
    return writer.takeBytes();
}

// Builds a record by hand in the layout the adapters read: one byte for the number of fields, then
// for each field a byte with its number followed by its value. Tests use it to leave out fields,
// give them the wrong type or add numbers that no current encoder writes.
QByteArray pairs(const std::vector<std::pair<int, db::Value>> &values) {
    db::TypeRegistry registry;
    db::BinaryWriter writer(registry);
    // Count and field numbers take one byte each, so both must stay within 0 to 255.
    writer.writeByte(quint8(values.size()));
    for (const auto &[number, value] : values) {
        writer.writeByte(quint8(number));
        writer.write(value);
    }
    return writer.takeBytes();
}

// The cast to R is unchecked, so R and Adapter must belong together. The reader works on the
// memory of bytes, which therefore has to live until the read is done.
template <class R, class Adapter> std::shared_ptr<R> decode(const QByteArray &bytes) {
    db::TypeRegistry registry;
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    return std::static_pointer_cast<R>(Adapter().read(reader));
}

// Lists the field numbers in the order they were written. It works for any record in this layout,
// since each value carries enough to be read without knowing its field.
std::vector<int> writtenNumbers(const QByteArray &bytes) {
    db::TypeRegistry registry;
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    std::vector<int> numbers;
    for (int count = reader.readByte(); count > 0; --count) {
        numbers.push_back(reader.readByte());
        // The value is read only to move past it; without this the next byte taken as a field
        // number would be the start of the value.
        reader.read();
    }
    return numbers;
}

} // namespace

// Reader and writer use different keys: created_at comes in, createdAt goes out. An id of 7.9 is
// cut to 7, and a live of 1 becomes true. Dates are read in the HTTP form, so the ISO text in
// updated_at gives null instead of an error, while a date that is not text at all is a TypeError.
// An expected object may name only some of the keys written, as the empty-object row does.
TEST(UserJson, Cases) {
    test::checkJsonObjectCases<User>({
        {"every key",
         R"({"id": 7.9, "guid": "u-1", "cguid": "c-1", "fname": "Thandi", "sname": "Mokoena",
             "email": "thandi@example.com", "live": 1, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT",
             "updated_at": "2015-10-21T07:28:00Z", "deleted_at": null, "isSignedIn": true,
             "login_pin": "1234"})",
         R"({"id": 7, "guid": "u-1", "cguid": "c-1", "fname": "Thandi", "sname": "Mokoena",
             "email": "thandi@example.com", "live": true, "createdAt": "2015-10-21T07:28:00.000",
             "updatedAt": null, "deletedAt": null, "imagePath": null, "isSignedIn": true,
             "isUploaded": true, "isSynced": true, "technician": false})"},
        {"empty object", "{}",
         R"({"id": null, "guid": null, "live": true, "createdAt": null, "isSignedIn": null,
             "isUploaded": true, "isSynced": true, "technician": false})"},
        {"keys of the record itself are not read",
         R"({"imagePath": "p.png", "technician": true, "isUploaded": false, "isSynced": false,
             "createdAt": "Wed, 21 Oct 2015 07:28:00 GMT", "isSignedIn": false})",
         R"({"imagePath": null, "technician": false, "isUploaded": true, "isSynced": true,
             "createdAt": null, "isSignedIn": false})"},
        {"password is not kept, whatever it holds", R"({"password": 5})"},
        {"id as text", R"({"id": "7"})", "{}", ReadOutcome::TypeError},
        {"name as number", R"({"fname": 3})", "{}", ReadOutcome::TypeError},
        {"isSignedIn as text", R"({"isSignedIn": "true"})", "{}", ReadOutcome::TypeError},
        {"date as number", R"({"deleted_at": 20151021})", "{}", ReadOutcome::TypeError},
        {"PIN as number", R"({"login_pin": 1234})", "{}", ReadOutcome::TypeError},
    });
}

// The flag turns false just for a JSON number equal to zero, which takes in 0.0 and -0.0. The text
// "0", the boolean false, null and a missing key all leave the user live, so a plain conversion to
// bool would change the outcome of several rows.
TEST(UserJson, OnlyTheNumberZeroIsInactive) {
    const struct {
        const char *json;
        bool live;
    } cases[] = {
        {R"({"live": 0})", false},    {R"({"live": 0.0})", false}, {R"({"live": -0.0})", false},
        {R"({"live": 1})", true},     {R"({"live": 0.5})", true},  {R"({"live": "0"})", true},
        {R"({"live": false})", true}, {R"({"live": null})", true}, {"{}", true},
        {R"({"live": []})", true},    {R"({"live": "no"})", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(User::fromJson(Json::parse(c.json))->live, c.live) << c.json;
}

// Both secrets are set on purpose, so their absence from the output comes from toJson and not from
// empty fields.
TEST(UserJson, ToJsonCarriesNoPasswordAndNoPin) {
    User user({.password = QStringLiteral("from an older file"), .pin = QStringLiteral("1234")});
    const Json json = user.toJson();
    // The comparison covers order as well as names, so moving a key in toJson fails here too.
    EXPECT_EQ(jsonKeys(json),
              (std::vector<std::string>{"id", "guid", "cguid", "fname", "sname", "email", "live", "createdAt",
                                        "updatedAt", "deletedAt", "imagePath", "isSignedIn", "isUploaded",
                                        "isSynced", "technician"}));
    // Searching the whole text also catches a secret that slipped out as the value of one of the
    // permitted keys.
    EXPECT_EQ(json.dump().find("1234"), std::string::npos);
    EXPECT_EQ(json.dump().find("older file"), std::string::npos);
}

// Hashing here would stall the UI thread: the clear PIN waits in receivedPin for UserPins.
TEST(UserJson, PinArrivesOnlyFromLoginPinAndIsNeverStoredClear) {
    const auto user = User::fromJson(Json::parse(R"({"login_pin": "4711", "password": "hunter2"})"));
    EXPECT_EQ(user->receivedPin, QStringLiteral("4711"));
    EXPECT_EQ(user->pin, std::nullopt);
    EXPECT_EQ(user->password, std::nullopt);
    // The PIN must not reach the disk by way of receivedPin either, so the encoded record is
    // searched for its digits.
    EXPECT_EQ(encode<UserAdapter>(*user).indexOf("4711"), -1);

    // A key named pin is ignored. An empty login_pin still counts as received and gives an empty
    // string, which is distinct from nullopt, the result when the key is absent.
    EXPECT_EQ(User::fromJson(Json::parse(R"({"pin": "4711"})"))->receivedPin, std::nullopt);
    EXPECT_EQ(User::fromJson(Json::parse(R"({"login_pin": ""})"))->receivedPin, QString());
}

// A user made in the program starts as neither uploaded nor synced, whereas one read by fromJson
// has both flags true even from an empty object.
TEST(UserRecord, NewUserHasAllFlagsFalse) {
    const User user({.fname = QStringLiteral("Sipho")});
    EXPECT_FALSE(user.isUploaded);
    EXPECT_FALSE(user.isSynced);
    EXPECT_FALSE(user.technician);
}

// Fields 13, 14 and 16 must be present and hold booleans; the record here has nothing else, so all
// other fields may be missing. Each round removes one flag from a fresh copy: with left at 1,
// fields 13 and 16 remain and the read has to throw.
TEST(UserRecord, StoredUserNeedsItsThreeFlags) {
    const std::vector<std::pair<int, db::Value>> flags = {{13, true}, {14, true}, {16, true}};
    const auto user = decode<User, UserAdapter>(pairs(flags));
    EXPECT_TRUE(user->technician);
    for (std::size_t left = 0; left < flags.size(); ++left) {
        auto missing = flags;
        missing.erase(missing.begin() + qsizetype(left));
        // The extra parentheses around the call are needed because the macro would otherwise split
        // its arguments at the comma in the template list.
        EXPECT_THROW((decode<User, UserAdapter>(pairs(missing))), TypeError) << flags[left].first;
    }
    // An integer 1 is not accepted as true, so a flag of the wrong type fails just like a missing
    // one.
    EXPECT_THROW((decode<User, UserAdapter>(pairs({{13, true}, {14, true}, {16, qint64(1)}}))), TypeError);
}

// Field 6 is the old password and is dropped while decoding. Field 15 is the stored PIN, and here
// it is clear text, which checkPin still accepts.
TEST(UserRecord, OlderFilesLoseTheirPasswordWhenRead) {
    const auto user = decode<User, UserAdapter>(pairs({{6, QStringLiteral("secret")},
                                                       {13, false},
                                                       {14, false},
                                                       {16, false},
                                                       {15, QStringLiteral("1234")}}));
    EXPECT_EQ(user->password, std::nullopt);
    EXPECT_TRUE(user->checkPin(QStringLiteral("1234")));
    // Whatever field 6 held, it reads as none.
    const auto numbered =
        decode<User, UserAdapter>(pairs({{6, qint64(5)}, {13, false}, {14, false}, {16, false}}));
    // The integer 5 causes no TypeError: unlike the flags, field 6 is passed over without a look
    // at its type.
    EXPECT_EQ(numbered->password, std::nullopt);
}

class UserBoxFile : public test::TempDirTest {
protected:
    // The directory and the adapter have to be in place before openBox, which needs the one to
    // find the file and the other to decode the users in it. The box refers to the database it
    // came from, so the caller passes in one that outlives it.
    db::Box<User> openUsers(db::BoxDatabase &database) const {
        database.setDirectory(path());
        database.registerAdapter(std::make_shared<UserAdapter>());
        return database.openBox<User>(QStringLiteral("userBox"));
    }
};

// An earlier version kept the password; the first save after the upgrade, through any path,
// writes none, and compaction then drops the old frames.
TEST_F(UserBoxFile, TheNextSaveOfAnOldUserHoldsNoPassword) {
    const QString file = filePath(QStringLiteral("userbox.box"));
    {
        // Opening and closing once lets the database create the file itself; it is closed before
        // the test writes to the same path.
        db::BoxDatabase database;
        openUsers(database);
        database.closeAll();
        // The frame as an earlier version wrote it.
        QFile out(file);
        // WriteOnly alone empties the file, so the handmade frame starts at offset 0 and is the
        // only one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        db::TypeRegistry registry;
        db::BinaryWriter writer(registry);
        // The frame length is not known yet, so four bytes are held free at offset 0 and filled in
        // once the record has been written.
        writer.writeUint32(0);
        writer.writeKey(quint32(0));
        writer.writeByte(32 + 1);
        // Field 3, the first name, stands last here. The reader goes by number and not by
        // position, and the name lets the test see that the rest of the user survives.
        const QByteArray record = pairs({{6, QStringLiteral("hunter2")},
                                         {13, true},
                                         {14, true},
                                         {16, false},
                                         {3, QStringLiteral("Lerato")}});
        for (char byte : record)
            writer.writeByte(quint8(byte));
        // The length counts the whole frame: its own four bytes, the key, the type byte, the
        // record and the four checksum bytes still to come. With 50 bytes written so far it would
        // be 54.
        const qsizetype length = writer.size() + 4;
        writer.writeUint32At(0, quint32(length));
        // The checksum covers the length field as well, so it can be computed only after the real
        // length has replaced the zero.
        writer.writeUint32(db::frameChecksum(writer.bytes().constData(), writer.size()));
        out.write(writer.bytes());
    }
    db::BoxDatabase database;
    auto users = openUsers(database);
    const auto user = users.get(quint32(0));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->password, std::nullopt);
    // Saving through the base class shows that code which knows nothing of User still goes through
    // the encoder that leaves the password out.
    static_cast<db::BoxObject &>(*user).save();
    database.closeAll();

    db::BoxDatabase again;
    // The earlier box belonged to the database just closed, so a new one is opened, and its values
    // come from the file and not from memory.
    users = openUsers(again);
    EXPECT_EQ(users.get(quint32(0))->fname, QStringLiteral("Lerato"));
    EXPECT_EQ(users.get(quint32(0))->password, std::nullopt);
    // 61 more saves make the old frames stale enough to compact.
    for (int i = 0; i < 61; ++i)
        users.get(quint32(0))->save();
    // The file is read while the database is still open, so the old text must have been removed by
    // compaction during the saves and not by a close. One key has had 63 frames by now: the old
    // one, the first save and these 61.
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().indexOf("hunter2"), -1);
}

// Here live stays a number, cut from 1.9 to 1, and is null when absent, unlike the boolean of a
// user. Text that is no date, such as "garbage", reads as null, but a value that is not text is a
// TypeError.
TEST(RoleJson, Cases) {
    test::checkJsonObjectCases<Role>({
        {"every key",
         R"({"id": 3, "guid": "r-1", "sguid": "s-1", "name": "Cashier", "live": 1.9,
             "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "garbage", "deleted_at": null})",
         R"({"id": 3, "guid": "r-1", "sguid": "s-1", "name": "Cashier", "live": 1,
             "createdAt": "2015-10-21T07:28:00.000", "updatedAt": null, "deletedAt": null})"},
        {"empty object", "{}", R"({"id": null, "live": null, "deletedAt": null})"},
        {"live as text", R"({"live": "1"})", "{}", ReadOutcome::TypeError},
        {"name as number", R"({"name": 1})", "{}", ReadOutcome::TypeError},
        {"date as flag", R"({"created_at": true})", "{}", ReadOutcome::TypeError},
    });
    // A role with nothing set still writes all its keys.
    EXPECT_EQ(jsonKeys(Role().toJson()), (std::vector<std::string>{"id", "guid", "sguid", "name", "live",
                                                                   "createdAt", "updatedAt", "deletedAt"}));
}

// As with roles, live is cut to a whole number. The missing updated_at is written as null, so a
// reader of the output finds the key in any case.
TEST(PermissionJson, Cases) {
    test::checkJsonObjectCases<Permission>({
        {"every key",
         R"({"id": 9, "guid": "p-1", "name": "Manager Actions", "live": 1.9,
             "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "deleted_at": "Wed, 21 Oct 2015 07:28:00 GMT"})",
         R"({"id": 9, "guid": "p-1", "name": "Manager Actions", "live": 1,
             "createdAt": "2015-10-21T07:28:00.000", "updatedAt": null,
             "deletedAt": "2015-10-21T07:28:00.000"})"},
        {"id as text", R"({"id": "9"})", "{}", ReadOutcome::TypeError},
        {"guid as number", R"({"guid": 9})", "{}", ReadOutcome::TypeError},
    });
    EXPECT_EQ(
        jsonKeys(Permission().toJson()),
        (std::vector<std::string>{"id", "guid", "name", "live", "createdAt", "updatedAt", "deletedAt"}));
}

TEST(PermissionRecord, HasNoFieldNumberTwo) {
    const Permission permission({.id = 1, .name = QStringLiteral("Allow Sale")});
    const QByteArray bytes = encode<PermissionAdapter>(permission);
    // Only id and name are set, yet the unset fields are written too. The gap at 2 must stay:
    // renumbering the later fields would make stored permissions unreadable.
    EXPECT_EQ(writtenNumbers(bytes), (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));
    // A stray number 2 is read and ignored.
    const auto back = decode<Permission, PermissionAdapter>(
        pairs({{2, QStringLiteral("stray")}, {3, QStringLiteral("Allow Sale")}}));
    EXPECT_EQ(back->name, QStringLiteral("Allow Sale"));
}

// The reader takes pguid and rguid, the writer gives permissionGuid and roleGuid. Output of toJson
// fed back to fromJson therefore loses both links.
TEST(RoleBuiltJson, Cases) {
    test::checkJsonObjectCases<RoleBuilt>({
        {"every key",
         R"({"id": 1.9, "guid": "l-1", "name": "Allow Sale", "pguid": "p-1", "rguid": "r-1", "sguid": "s-1",
             "live": 1, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT"})",
         R"({"id": 1, "guid": "l-1", "name": "Allow Sale", "permissionGuid": "p-1", "roleGuid": "r-1",
             "sguid": "s-1", "live": 1, "createdAt": "2015-10-21T07:28:00.000", "deletedAt": null})"},
        {"the field names are not the reader's keys", R"({"permissionGuid": "p-1", "roleGuid": "r-1"})",
         R"({"permissionGuid": null, "roleGuid": null})"},
        {"pguid as number", R"({"pguid": 1})", "{}", ReadOutcome::TypeError},
        {"live as text", R"({"live": "1"})", "{}", ReadOutcome::TypeError},
    });
    EXPECT_EQ(jsonKeys(RoleBuilt().toJson()),
              (std::vector<std::string>{"id", "guid", "name", "permissionGuid", "roleGuid", "sguid", "live",
                                        "createdAt", "updatedAt", "deletedAt"}));
}

// The same split between keys read and keys written holds for uguid and userGuid. The key list
// below also shows that this record has neither a name nor a live value.
TEST(UserPermissionJson, Cases) {
    test::checkJsonObjectCases<UserPermission>({
        {"every key",
         R"({"id": 4, "guid": "g-1", "uguid": "u-1", "pguid": "p-1", "updated_at": "Wed, 21 Oct 2015 07:28:00 GMT"})",
         R"({"id": 4, "guid": "g-1", "userGuid": "u-1", "permissionGuid": "p-1", "createdAt": null,
             "updatedAt": "2015-10-21T07:28:00.000"})"},
        {"the field names are not the reader's keys", R"({"userGuid": "u-1"})", R"({"userGuid": null})"},
        {"uguid as number", R"({"uguid": 1})", "{}", ReadOutcome::TypeError},
    });
    EXPECT_EQ(jsonKeys(UserPermission().toJson()),
              (std::vector<std::string>{"id", "guid", "userGuid", "permissionGuid", "createdAt", "updatedAt",
                                        "deletedAt"}));
}
