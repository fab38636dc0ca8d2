// Settings, the local configuration, printers, receipt lines, companies, sites, profiles and
// change stamps: JSON readers and writers, and what their encoders do beyond the frame.
#include "json_object_cases.h"
#include "models/check_sum.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/sns_profile.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace vantro;
using test::jsonKeys;
using test::ReadOutcome;
using Keys = std::vector<std::string>;

namespace {

// Builds a record body by hand: one byte for the number of fields, then for each field a byte with
// its number and the value itself. This lets a test leave fields out or store the wrong kind of
// value, which encoding a real record would not allow. {{1, true}} gives the count 1, the number 1
// and then the encoded boolean.
QByteArray pairsOfValues(const std::vector<std::pair<int, db::Value>> &values) {
    db::TypeRegistry registry;
    db::BinaryWriter writer(registry);
    // The count and the field numbers each go into a single byte, so both must stay within 0 to
    // 255; the casts would silently wrap a larger number.
    writer.writeByte(quint8(values.size()));
    for (const auto &[number, value] : values) {
        writer.writeByte(quint8(number));
        writer.write(value);
    }
    return writer.takeBytes();
}

// Calls the adapter directly instead of going through a registry, so the bytes are what its
// write() produces and can be passed straight to decodeRecord() with the same adapter.
template <class Adapter> QByteArray encodeRecord(const db::Record &record) {
    db::TypeRegistry registry;
    db::BinaryWriter writer(registry);
    Adapter().write(writer, record);
    return writer.takeBytes();
}

// Counterpart of encodeRecord() that also takes the bytes of pairsOfValues(). The reader gets a
// bare pointer and a size, so the byte array has to outlive it, which the reference parameter
// ensures for the length of the call.
template <class R, class Adapter> std::shared_ptr<R> decodeRecord(const QByteArray &bytes) {
    db::TypeRegistry registry;
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    // The cast is not checked at run time, so R must be the record type that Adapter creates.
    return std::static_pointer_cast<R>(Adapter().read(reader));
}

} // namespace

TEST(GeneralSettingJson, Cases) {
    // A case holds a name, the input, the expected output and, where reading must fail, the kind
    // of error. The expected output may name just the keys that matter, as "no active" does. Here
    // a real number is accepted for active and written as 1, and a date text that cannot be read,
    // such as "later", becomes null, while a date of the wrong JSON type is a TypeError.
    test::checkJsonObjectCases<GeneralSetting>({
        {"every key",
         R"({"guid": "g-1", "cguid": "c-1", "sguid": "s-1", "setting": "auto_print_receipts", "value": "1",
             "active": 1.0, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "later",
             "deleted_at": null})",
         R"({"guid": "g-1", "cguid": "c-1", "sguid": "s-1", "setting": "auto_print_receipts", "value": "1",
             "active": 1, "created_at": "2015-10-21T07:28:00.000", "updated_at": null, "deleted_at": null})"},
        {"no active", R"({"setting": "blind_cashup", "value": "1"})", R"({"active": null})"},
        {"active as text", R"({"active": "1"})", "{}", ReadOutcome::TypeError},
        {"value as number", R"({"value": 1})", "{}", ReadOutcome::TypeError},
        {"date as number", R"({"created_at": 1})", "{}", ReadOutcome::TypeError},
    });
    // An empty setting still writes all its keys. Keys is a vector, so the comparison covers their
    // order as well as their names.
    EXPECT_EQ(jsonKeys(GeneralSetting().toJson()),
              (Keys{"guid", "cguid", "sguid", "setting", "value", "active", "created_at", "updated_at",
                    "deleted_at"}));
}

TEST(GeneralSettingJson, ReaderSetsBothFlagsANewSettingHasNeither) {
    // The input says false for both flags, yet both come out true: the reader sets them itself and
    // does not take them from the JSON.
    const auto read = GeneralSetting::fromJson(Json::parse(R"({"isUploaded": false, "isSynced": false})"));
    EXPECT_TRUE(read->isUploaded);
    EXPECT_TRUE(read->isSynced);
    const GeneralSetting fresh({.setting = QStringLiteral("doc_no_prefix")});
    EXPECT_FALSE(fresh.isUploaded);
    EXPECT_FALSE(fresh.isSynced);
}

// Two records built one after the other must differ in guid, so the value has to be generated per
// object and cannot be a shared default.
TEST(LocalConfig, EveryNewRecordHasAGuidOfItsOwn) {
    const VLocalConfig a;
    const VLocalConfig b;
    EXPECT_NE(a.guid, b.guid);
    // 36 characters are 32 hexadecimal digits and 4 hyphens, so the guid is stored without the
    // braces that QUuid::toString() adds by default.
    EXPECT_EQ(a.guid.size(), 36);
    // Text that cannot be parsed gives a null QUuid, whose version is not Random, so this line
    // checks the format as well as the version.
    EXPECT_EQ(QUuid::fromString(a.guid).version(), QUuid::Random);
    EXPECT_TRUE(a.isOnline);
    // This compares the whole object, so an additional key in the output would fail the test too.
    EXPECT_EQ(a.toJson(),
              Json::parse(QStringLiteral(R"({"guid": "%1", "isOnline": true})").arg(a.guid).toStdString()));
}

TEST(LocalConfig, StoredGuidReplacesTheFreshOneAndBothFieldsAreRequired) {
    VLocalConfig config;
    // A new record starts with isOnline true. Storing false shows that the decoded value comes
    // from the bytes and not from the default; the guid check does the same for the guid, since a
    // newly built record would have a different one.
    config.isOnline = false;
    const auto back = decodeRecord<VLocalConfig, VLocalConfigAdapter>(encodeRecord<VLocalConfigAdapter>(config));
    EXPECT_EQ(back->guid, config.guid);
    EXPECT_FALSE(back->isOnline);

    // Field 0 is the guid and field 1 is isOnline. The three inputs lack the guid, lack isOnline,
    // and hold an integer where the guid text belongs. The extra parentheses are needed because
    // the preprocessor would otherwise split the macro argument at the commas between template
    // arguments and inside braces.
    EXPECT_THROW((decodeRecord<VLocalConfig, VLocalConfigAdapter>(pairsOfValues({{1, true}}))), TypeError);
    EXPECT_THROW((decodeRecord<VLocalConfig, VLocalConfigAdapter>(pairsOfValues({{0, QStringLiteral("g")}}))), TypeError);
    EXPECT_THROW((decodeRecord<VLocalConfig, VLocalConfigAdapter>(pairsOfValues({{0, qint64(1)}, {1, true}}))), TypeError);
}

TEST(ReceiptPrinterJson, Cases) {
    // Keys missing from the input are written as null, so the short host list entry still yields
    // the full object. An empty category list stays an empty list and does not turn into null. One
    // entry that is not text makes the whole read fail, and isKitchenPrinter takes a boolean but
    // not the number 1.
    test::checkJsonObjectCases<ReceiptPrinter>({
        {"host list entry",
         R"({"guid": "TM-T20", "description": "TM-T20", "type": "usb", "status": "online"})",
         R"({"guid": "TM-T20", "sguid": null, "description": "TM-T20", "make": null, "model": null,
             "serialNumber": null, "type": "usb", "address": null, "status": "online",
             "charactersPerLine": null, "compatibilityMode": null, "isKitchenPrinter": null,
             "kitchenPrinterCategories": null})"},
        {"every key",
         R"({"guid": "p-1", "sguid": "s-1", "description": "Ethernet Printer 1", "make": "EPOS2_TM_P20",
             "model": "m", "serialNumber": "sn", "type": "ip", "address": "127.0.0.1", "status": "offline",
             "charactersPerLine": 48.0, "compatibilityMode": "c", "isKitchenPrinter": true,
             "kitchenPrinterCategories": ["cat-1", "cat-2"]})",
         R"({"guid": "p-1", "sguid": "s-1", "description": "Ethernet Printer 1", "make": "EPOS2_TM_P20",
             "model": "m", "serialNumber": "sn", "type": "ip", "address": "127.0.0.1", "status": "offline",
             "charactersPerLine": 48, "compatibilityMode": "c", "isKitchenPrinter": true,
             "kitchenPrinterCategories": ["cat-1", "cat-2"]})"},
        {"empty category list", R"({"kitchenPrinterCategories": []})", R"({"kitchenPrinterCategories": []})"},
        {"category that is no text", R"({"kitchenPrinterCategories": ["cat-1", 2]})", "{}",
         ReadOutcome::TypeError},
        {"categories that are no list", R"({"kitchenPrinterCategories": "cat-1"})", "{}",
         ReadOutcome::TypeError},
        {"kitchen mark as number", R"({"isKitchenPrinter": 1})", "{}", ReadOutcome::TypeError},
        {"characters as text", R"({"charactersPerLine": "42"})", "{}", ReadOutcome::TypeError},
        {"address as number", R"({"address": 1})", "{}", ReadOutcome::TypeError},
    });
    // All thirteen keys are written even for a printer with nothing set, in this order.
    EXPECT_EQ(
        jsonKeys(ReceiptPrinter().toJson()),
        (Keys{"guid", "sguid", "description", "make", "model", "serialNumber", "type", "address", "status",
              "charactersPerLine", "compatibilityMode", "isKitchenPrinter", "kitchenPrinterCategories"}));
}

TEST(ReceiptPrinterRecord, StoredCategoryListIsCheckedWhenRead) {
    // Field 12 holds the categories as a list of untyped values that the adapter turns into a
    // QStringList. No other field is stored here and decoding still succeeds, so the rest may be
    // absent, unlike the two required fields of VLocalConfig.
    const auto ok = decodeRecord<ReceiptPrinter, ReceiptPrinterAdapter>(
        pairsOfValues({{12, db::MixedList{db::Value(QStringLiteral("a")), db::Value(QStringLiteral("b"))}}}));
    EXPECT_EQ(ok->kitchenPrinterCategories, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The first entry is valid and the second is an integer, so the check has to reach past the
    // start of the list.
    EXPECT_THROW((decodeRecord<ReceiptPrinter, ReceiptPrinterAdapter>(
                     pairsOfValues({{12, db::MixedList{db::Value(QStringLiteral("a")), db::Value(qint64(7))}}}))),
                 TypeError);
    // A single text is not accepted as a list of one entry.
    EXPECT_THROW((decodeRecord<ReceiptPrinter, ReceiptPrinterAdapter>(pairsOfValues({{12, QStringLiteral("a")}}))),
                 TypeError);
}

TEST(ReceiptLineJson, Cases) {
    // Dates are read under created_at, updated_at and deleted_at but written under createdAt,
    // updatedAt and deletedAt. Fractions are cut off and not rounded, so index 2.7 becomes 2. The
    // text "nonsense" gives a null date, whereas a number in the same place is a TypeError.
    test::checkJsonObjectCases<ReceiptLine>({
        {"every key",
         R"({"guid": "l-1", "cguid": "c-1", "sguid": "s-1", "index": 2.7, "content": "Thank you!", "top": 1,
             "active": 1, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": null,
             "deleted_at": "nonsense"})",
         R"({"guid": "l-1", "cguid": "c-1", "sguid": "s-1", "index": 2, "content": "Thank you!", "top": 1,
             "active": 1, "createdAt": "2015-10-21T07:28:00.000", "updatedAt": null, "deletedAt": null})"},
        {"bottom line", R"({"top": 0, "active": 0})", R"({"top": 0, "active": 0})"},
        {"no block", R"({"content": "x"})", R"({"top": null, "active": null})"},
        {"top as text", R"({"top": "1"})", "{}", ReadOutcome::TypeError},
        {"content as number", R"({"content": 1})", "{}", ReadOutcome::TypeError},
        {"date as number", R"({"deleted_at": 1})", "{}", ReadOutcome::TypeError},
    });
    // The names checked here are those of the writer, so the dates appear in camel case.
    EXPECT_EQ(jsonKeys(ReceiptLine().toJson()), (Keys{"guid", "cguid", "sguid", "index", "content", "top",
                                                      "active", "createdAt", "updatedAt", "deletedAt"}));
}

TEST(CompanyJson, Cases) {
    // Company dates are read as ISO 8601, and an RFC 1123 text is a FormatError instead of null. A
    // trailing Z is kept on output, and a time without a zone is written without one. The reader
    // ignores lastSale, so 9 comes out as null. id drops its fraction, 3.7 to 3, but OnBoarded
    // accepts nothing except an integer: even 1.0 fails, as does 18446744073709551615, which is
    // 2^64 - 1 and too large for a signed 64-bit integer.
    test::checkJsonObjectCases<Company>({
        {"every key",
         R"({"id": 3.7, "guid": "c-1", "name": "Acme", "trading_as": "Acme Foods", "live": 1, "lastSale": 9,
             "country_code": "za", "created_at": "2024-03-01T10:00:00Z", "updated_at": "2024-03-01 10:00:00",
             "deleted_at": null, "isSignedIn": true, "OnBoarded": 0})",
         R"({"id": 3, "guid": "c-1", "name": "Acme", "tradingAs": "Acme Foods", "live": 1, "lastSale": null,
             "countryCode": "za", "createdAt": "2024-03-01T10:00:00.000Z",
             "updatedAt": "2024-03-01T10:00:00.000", "deletedAt": null, "isSignedIn": true,
             "OnBoarded": 0})"},
        {"empty object", "{}", R"({"isSignedIn": null, "OnBoarded": null, "lastSale": null})"},
        {"RFC 1123 date", R"({"created_at": "Wed, 21 Oct 2015 07:28:00 GMT"})", "{}",
         ReadOutcome::FormatError},
        {"OnBoarded with a fraction", R"({"OnBoarded": 1.5})", "{}", ReadOutcome::TypeError},
        {"OnBoarded as a real", R"({"OnBoarded": 1.0})", "{}", ReadOutcome::TypeError},
        {"OnBoarded as text", R"({"OnBoarded": "1"})", "{}", ReadOutcome::TypeError},
        {"OnBoarded beyond 64 bits", R"({"OnBoarded": 18446744073709551615})", "{}", ReadOutcome::TypeError},
        {"live as text", R"({"live": "1"})", "{}", ReadOutcome::TypeError},
        {"isSignedIn as number", R"({"isSignedIn": 1})", "{}", ReadOutcome::TypeError},
        {"date as number", R"({"updated_at": 1})", "{}", ReadOutcome::TypeError},
    });
    // OnBoarded keeps its capital letter in both directions, while trading_as and country_code are
    // renamed to camel case on output.
    EXPECT_EQ(jsonKeys(Company().toJson()),
              (Keys{"id", "guid", "name", "tradingAs", "live", "lastSale", "countryCode", "createdAt",
                    "updatedAt", "deletedAt", "isSignedIn", "OnBoarded"}));
}

TEST(SiteJson, Cases) {
    // Site dates follow the opposite rule to those of Company: the RFC 1123 text is read and the
    // ISO 8601 text in updated_at becomes null without an error. The reader ignores imagePath, so
    // "logo.png" is written as null. Coordinates are kept as text, and a JSON number for either
    // one is a TypeError. live loses its fraction, 1.2 to 1.
    test::checkJsonObjectCases<Site>({
        {"every key",
         R"({"id": 2, "guid": "s-1", "cguid": "c-1", "name": "Main Street", "live": 1.2, "address1": "1 Main St",
             "address2": "Unit 2", "address3": "Block C", "city": "Pretoria", "states": "Gauteng", "zip": "0001",
             "country_code": "za", "latitude": "-26.2", "longitude": "28.04",
             "created_at": "Wed, 21 Oct 2015 07:28:00 GMT", "updated_at": "2024-03-01T10:00:00Z",
             "deleted_at": null, "isSignedIn": false, "imagePath": "logo.png", "phone_number": "012",
             "email": "shop@example.com", "tax_number": "4000", "registration_number": "2020/1"})",
         R"({"id": 2, "guid": "s-1", "cguid": "c-1", "name": "Main Street", "live": 1, "address1": "1 Main St",
             "address2": "Unit 2", "address3": "Block C", "city": "Pretoria", "states": "Gauteng", "zip": "0001",
             "countryCode": "za", "lat": "-26.2", "long": "28.04", "createdAt": "2015-10-21T07:28:00.000",
             "updatedAt": null, "deletedAt": null, "isSignedIn": false, "imagePath": null,
             "phoneNumber": "012", "email": "shop@example.com", "taxNumber": "4000",
             "registrationNumber": "2020/1"})"},
        {"empty object", "{}", R"({"isSignedIn": null, "imagePath": null, "lat": null})"},
        {"the writer's keys are not read", R"({"lat": "1", "long": "2", "countryCode": "za"})",
         R"({"lat": null, "long": null, "countryCode": null})"},
        {"latitude as number", R"({"latitude": -26.2})", "{}", ReadOutcome::TypeError},
        {"longitude as number", R"({"longitude": 28})", "{}", ReadOutcome::TypeError},
        {"live as text", R"({"live": "1"})", "{}", ReadOutcome::TypeError},
        {"date as number", R"({"created_at": 1})", "{}", ReadOutcome::TypeError},
    });
    // Latitude and longitude go out as lat and long, names that the reader does not look at. The
    // output of toJson() therefore cannot be passed back to fromJson() without losing these and
    // the other renamed fields.
    EXPECT_EQ(jsonKeys(Site().toJson()), (Keys{"id",
                                               "guid",
                                               "cguid",
                                               "name",
                                               "live",
                                               "address1",
                                               "address2",
                                               "address3",
                                               "city",
                                               "states",
                                               "zip",
                                               "countryCode",
                                               "lat",
                                               "long",
                                               "createdAt",
                                               "updatedAt",
                                               "deletedAt",
                                               "isSignedIn",
                                               "imagePath",
                                               "phoneNumber",
                                               "email",
                                               "taxNumber",
                                               "registrationNumber"}));
}

TEST(SNSProfileRecord, PlainRecordWithoutGuidsOfItsScope) {
    // Checked by the compiler, so deriving SNSProfile from BoxObject would stop this file from
    // building.
    static_assert(!std::is_base_of_v<db::BoxObject, SNSProfile>);
    // Only fields 0, 1 and 4 are stored. The two scope guids are absent, which must give empty
    // optionals and not an error, and field 4 must still arrive in fcmGuid although the numbers
    // before it have a gap.
    const auto profile = decodeRecord<SNSProfile, SNSProfileAdapter>(
        pairsOfValues({{0, qint64(5)}, {1, QStringLiteral("p-1")}, {4, QStringLiteral("fcm")}}));
    EXPECT_EQ(profile->cguid, std::nullopt);
    EXPECT_EQ(profile->sguid, std::nullopt);
    EXPECT_EQ(profile->fcmGuid, QStringLiteral("fcm"));
    // The keys of the two empty guids are still present in the output.
    EXPECT_EQ(jsonKeys(profile->toJson()),
              (Keys{"id", "guid", "cguid", "sguid", "fcmGuid", "createdAt", "updatedAt", "deletedAt"}));
}

TEST(CheckSumJson, Cases) {
    // Stamps are read as RFC 1123 text only; an ISO 8601 text gives null, and a number is a
    // TypeError. Names such as supplier_orders are the same for reading and writing. The
    // supplierOrders entry carries a different date, 24 October, so the expected 21 October shows
    // that the camel case spelling does not feed the field.
    test::checkJsonObjectCases<CheckSum>({
        {"RFC 1123 stamp",
         R"({"id": 1.5, "cguid": "c-1", "sguid": "s-1", "products": "Wed, 21 Oct 2015 07:28:00 GMT"})",
         R"({"id": 1, "cguid": "c-1", "sguid": "s-1", "products": "2015-10-21T07:28:00.000", "sites": null})"},
        {"ISO 8601 stamp is unreadable", R"({"products": "2015-10-21T07:28:00Z"})", R"({"products": null})"},
        {"stamps under the back end's keys",
         R"({"supplier_orders": "Wed, 21 Oct 2015 07:28:00 GMT", "user_permissions": "Thu, 22 Oct 2015 08:00:00 GMT",
             "attribute_lines": "Fri, 23 Oct 2015 09:30:15 GMT", "supplierOrders": "Sat, 24 Oct 2015 00:00:00 GMT"})",
         R"({"supplier_orders": "2015-10-21T07:28:00.000", "user_permissions": "2015-10-22T08:00:00.000",
             "attribute_lines": "2015-10-23T09:30:15.000"})"},
        {"stamp as number", R"({"products": 1445412480})", "{}", ReadOutcome::TypeError},
        {"sguid as number", R"({"sguid": 1})", "{}", ReadOutcome::TypeError},
        {"id as text", R"({"id": "1"})", "{}", ReadOutcome::TypeError},
    });
    // The first three keys identify the record and the other 21 are stamps, the same 21 that the
    // next test goes through. The spelling is mixed, with tenderTypes beside supplier_orders, and
    // has to be kept as it is.
    EXPECT_EQ(jsonKeys(CheckSum().toJson()),
              (Keys{"id",        "cguid",   "sguid",           "products",        "sites",
                    "community", "users",   "categories",      "brands",          "tenderTypes",
                    "baskets",   "tags",    "attributes",      "cashups",         "images",
                    "movements", "roles",   "stocktakes",      "supplier_orders", "user_permissions",
                    "variants",  "tenders", "attribute_lines", "onhand"}));
}

// Covers each stamp key in turn, so a stamp added to CheckSum belongs in this list as well as in
// the key list of the previous test.
TEST(CheckSumJson, EveryStampIsReadAndWrittenAsIsoText) {
    const char *const keys[] = {
        "products",    "sites",           "community",  "users",           "categories",       "brands",
        "tenderTypes", "baskets",         "tags",       "attributes",      "cashups",          "images",
        "movements",   "roles",           "stocktakes", "supplier_orders", "user_permissions", "variants",
        "tenders",     "attribute_lines", "onhand"};
    Json input = Json::object();
    for (const char *key : keys)
        input[key] = "Tue, 05 Mar 2024 17:04:09 GMT";
    // The GMT time is written with its hour unchanged and without a zone, 17:04:09 as
    // T17:04:09.000, so the result must not depend on the time zone of the machine that runs the
    // test.
    const Json out = CheckSum::fromJson(input)->toJson();
    for (const char *key : keys)
        EXPECT_EQ(out[key], "2024-03-05T17:04:09.000") << key;
}
