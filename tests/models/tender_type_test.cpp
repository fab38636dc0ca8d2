// The tender kinds and the tender-type record: texts and numbers in both directions, and the
// category that the back end sends as a label.
#include "models/tender_type.h"
#include "models/tender_type_enum.h"
#include "trade_record_support.h"

#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

// Checks the mapping between tender kinds, their numbers and their texts, then the record that
// holds a kind as a number. One table of rows drives the enum checks in both directions, and
// refused input is compared by its exact error message. The record tests follow a category from
// the JSON text through the stored number to the binary form and back, showing which of these
// steps check it.
struct KindRow {
    qint64 value;
    TenderTypeEnum kind;
    const char *name;
    const char *label;
    const char *iconName;
};

// The labels are what the back end stores; the icon names are the keys the shared icon routine draws.
const KindRow kKinds[] = {
    {0, TenderTypeEnum::cash, "cash", "Cash", "strokeRoundedMoney01"},
    {1, TenderTypeEnum::card, "card", "Card", "strokeRoundedCreditCard"},
    {2, TenderTypeEnum::account, "account", "Account", "strokeRoundedWallet01"},
    {3, TenderTypeEnum::eft, "eft", "EFT", "strokeRoundedBank"},
    {4, TenderTypeEnum::vantropay, "vantropay", "VantroPay", "strokeRoundedSmartPhone04"},
    {5, TenderTypeEnum::bluemobi, "bluemobi", "BlueMobi", "strokeRoundedSmartPhone04"},
    {6, TenderTypeEnum::masterpass, "masterpass", "MasterPass", "strokeRoundedQrCode"},
    {7, TenderTypeEnum::snapscan, "snapscan", "SnapScan", "strokeRoundedQrCode"},
    {8, TenderTypeEnum::zapper, "zapper", "Zapper", "strokeRoundedQrCode"},
    {9, TenderTypeEnum::sureswipe, "sureswipe", "Sureswipe", "strokeRoundedSmartPhone04"},
    {10, TenderTypeEnum::tips, "tips", "Tips", "strokeRoundedTips"},
    {11, TenderTypeEnum::loyalty, "loyalty", "Loyalty", "strokeRoundedLoyaltyCard"},
    {12, TenderTypeEnum::corvane, "corvane", "Corvane", "strokeRoundedSmartPhone04"},
    {13, TenderTypeEnum::pax, "pax", "PAX", "strokeRoundedSmartPhone04"},
};

// Runs the call and returns the message of the ArgumentError it throws, so a test can compare the
// whole text. An exception of another type is not caught here. If nothing is thrown, a failure is
// recorded and the empty result fails the caller's comparison too.
template <class F> QString argumentErrorOf(F &&call) {
    try {
        call();
    } catch (const ArgumentError &e) {
        return e.message();
    }
    ADD_FAILURE() << "no ArgumentError";
    return {};
}

} // namespace

TEST(TenderTypeEnum, EachValueGivesItsKindWithNameLabelAndIcon) {
    // A kind added to values() without a row here stops the test at this count, before the loop
    // could pass over it.
    ASSERT_EQ(TenderTypeEnumExtension::values().size(), std::size(kKinds));
    for (const KindRow &row : kKinds) {
        SCOPED_TRACE(row.name);
        const TenderTypeEnum kind = TenderTypeEnumExtension::fromValue(row.value);
        EXPECT_EQ(kind, row.kind);
        // Reading the list by position requires values() to keep numeric order: position 4 must
        // hold vantropay, whose number is 4.
        EXPECT_EQ(TenderTypeEnumExtension::values().at(row.value), row.kind);
        EXPECT_EQ(TenderTypeEnumExtension::value(kind), row.value);
        EXPECT_EQ(TenderTypeEnumExtension::name(kind), QLatin1String(row.name));
        EXPECT_EQ(TenderTypeEnumExtension::label(kind), QLatin1String(row.label));
        EXPECT_EQ(TenderTypeEnumExtension::iconName(kind), QLatin1String(row.iconName));
        EXPECT_EQ(TenderTypeEnumExtension::toString(kind),
                  QStringLiteral("TenderTypeEnum.") + QLatin1String(row.name));
        // A kind sent to the back end as its label comes back as the same value.
        EXPECT_EQ(TenderTypeEnumExtension::fromString(QLatin1String(row.label)), row.value);
        EXPECT_EQ(TenderTypeEnumExtension::fromString(QString::fromLatin1(row.name).toUpper()), row.value);
    }
}

TEST(TenderTypeEnum, FromValueOutsideTheKindsFailsWithoutTheValue) {
    // -1 and 14 lie directly on either side of the valid range 0 to 13, so a bound that is off by
    // one shows up here.
    for (const qint64 value : {qint64(-1), qint64(14), qint64(100)}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(argumentErrorOf([&] { TenderTypeEnumExtension::fromValue(value); }),
                  QStringLiteral("Invalid tender type value"));
    }
}

TEST(TenderTypeEnum, FromStringTakesTheAcceptedTextsInAnyCase) {
    const std::pair<const char *, qint64> accepted[] = {
        {"cash", 0},     {"CASH", 0},      {"Card", 1},      {"acc", 2},        {"ACC", 2},
        {"Account", 2},  {"eft", 3},       {"vantropay", 4}, {"Vantro Pay", 4}, {"VANTRO PAY", 4},
        {"bluemobi", 5}, {"blumobi", 5},   {"BluMobi", 5},   {"masterpass", 6}, {"snapscan", 7},
        {"zapper", 8},   {"SureSwipe", 9}, {"tips", 10},     {"LOYALTY", 11},   {"corvane", 12},
        {"PAX", 13},     {"pax", 13},
    };
    for (const auto &[text, value] : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TenderTypeEnumExtension::fromString(QString::fromUtf8(text)), value);
    }
}

TEST(TenderTypeEnum, FromStringOfAnyOtherTextNamesTheTextAsGiven) {
    // Texts are matched whole and untrimmed, so a space at either end, a doubled space or a
    // trailing line break is enough for a refusal. The digit 0 fails as well, because fromString
    // takes names and not numbers.
    for (const char *text :
         {"Bitcoin", " cash", "cash ", "", "Vantro  Pay", "VantroPay ", "ACCT", "Pax\n", "0"}) {
        SCOPED_TRACE(text);
        const QString given = QString::fromUtf8(text);
        EXPECT_EQ(argumentErrorOf([&] { TenderTypeEnumExtension::fromString(given); }),
                  QStringLiteral("Invalid tender type value: ") + given);
    }
}

TEST(TenderTypeJson, ReadsEachKeyWithItsConversion) {
    // Each case sets one key on an empty object, so a record must be readable with the others
    // absent. A missing category stays null, and a null one is still named cash by toJson. An
    // unreadable deletion date becomes null instead of failing the read.
    checkJsonCases<TenderType>({
        {"category", "Cash", "category", 0},
        {"category", "Vantro Pay", "category", 4},
        {"category", "ACC", "category", 2},
        {"category", "PAX", "tenderType", "pax"},
        {"category", "blumobi", "tenderType", "bluemobi"},
        {"category", std::nullopt, "category", nullptr},
        {"category", nullptr, "tenderType", "cash"},
        fails("category", 0, JsonOutcome::TypeError),
        fails("category", "Bitcoin", JsonOutcome::ArgumentError),
        fails("category", " Cash", JsonOutcome::ArgumentError),
        {"id", 7.9, "id", 7},
        fails("id", "7", JsonOutcome::TypeError),
        {"index", 13, "index", 13},
        {"live", "1", "live", "1"},
        fails("live", 1, JsonOutcome::TypeError),
        {"name", "PAX", "name", "PAX"},
        {"cguid", "0000", "cguid", "0000"},
        {"created_at", "Tue, 02 Jan 2024 09:30:00 GMT", "createdAt", "2024-01-02T09:30:00.000"},
        {"deleted_at", "yesterday", "deletedAt", nullptr},
    });
}

TEST(TenderTypeJson, AnUnknownCategoryFailsTheReadWithTheTextUnchanged) {
    EXPECT_EQ(argumentErrorOf([] {
                  TenderType::fromJson({{"name", "Crypto"}, {"category", "BitCoin"}});
              }),
              QStringLiteral("Invalid tender type value: BitCoin"));
}

TEST(TenderTypeJson, FlagsAreSetOnReadAndNeverWritten) {
    const auto type = TenderType::fromJson({{"category", "Card"}});
    // Both flags start false on a new record; fromJson turns them on without any key in the input
    // asking for it.
    EXPECT_TRUE(type->isSynced);
    EXPECT_TRUE(type->isUploaded);
    const Json out = type->toJson();
    EXPECT_FALSE(out.contains("isSynced"));
    EXPECT_FALSE(out.contains("isUploaded"));
    EXPECT_EQ(out["tenderType"], "card");
}

TEST(TenderTypeRecord, AStoredCategoryOutsideTheKindsFailsOnlyWhereTheKindIsNeeded) {
    // 14 is one past the last kind. Construction accepts it because category is a plain number,
    // checked only when tenderType() or toJson() turns it into a kind.
    TenderType type({.name = QStringLiteral("Old"), .category = 14});
    EXPECT_EQ(argumentErrorOf([&] { type.tenderType(); }), QStringLiteral("Invalid tender type value"));
    EXPECT_THROW(type.toJson(), ArgumentError);

    const db::TypeRegistry registry;
    // The encoder copies the number without converting it, so a record with an unknown category
    // can still be saved and loaded.
    const auto back =
        readStored<TenderType, TenderTypeAdapter>(registry, writeStored<TenderTypeAdapter>(registry, type));
    EXPECT_EQ(back->category, 14);

    EXPECT_EQ(TenderType().tenderType(), TenderTypeEnum::cash);
}
