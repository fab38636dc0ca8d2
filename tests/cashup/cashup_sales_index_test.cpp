// The type screen's index of tenders and baskets, kept by the writes to their boxes: after every
// kind of write it answers as the rules do over the whole boxes, and ordinary writes (a sale, its
// upload, a re-saved basket) never make it go over the boxes again.
#include "cashup/cashup_rules.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/record_types.h"
#include "models/tender.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

QDateTime indexHour(int hour, int minute = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute));
}

class CashUpSalesIndexTest : public test::TempDirTest {
protected:
    void SetUp() override {
        database.setDirectory(path());
        registerRecordAdapters(database.registry());
        tenders = database.openBox<Tender>(QStringLiteral("tenderBox"));
        baskets = database.openBox<Basket>(QStringLiteral("basketBox"));
    }

    std::shared_ptr<Basket> addBasket(const QString &guid, const std::optional<QString> &cashier) {
        auto basket = std::make_shared<Basket>();
        basket->guid = guid;
        basket->cashierGuid = cashier;
        baskets.add(basket);
        return basket;
    }
    std::shared_ptr<Tender> addTender(const QString &basket, std::optional<double> amount,
                                      std::optional<QDateTime> updatedAt) {
        auto tender = std::make_shared<Tender>();
        tender->basketGuid = basket;
        tender->amount = amount;
        tender->updatedAt = updatedAt;
        tenders.add(tender);
        return tender;
    }

    // The index answers as the rules do over the boxes as they are now.
    void expectAgrees(CashUpSalesIndex &index, const cashup_rules::CashUps &cashUps = {}) {
        const auto stored = tenders.values();
        EXPECT_EQ(index.newestTender(), cashup_rules::newestTender(stored));
        const CashUpBasketIndex basketIndex(baskets.values());
        for (const char *user : {"ann", "bob", "cat"}) {
            const QString guid = QString::fromLatin1(user);
            EXPECT_EQ(index.isCashierCashUpPossible(guid, cashUps),
                      cashup_rules::isCashierCashUpPossible(guid, cashUps, stored, basketIndex))
                << user;
        }
    }

    db::BoxDatabase database;
    db::Box<Tender> tenders;
    db::Box<Basket> baskets;
};

cashup_rules::CashUps storeCashUpAt(int hour) {
    auto cashUp = std::make_shared<CashUp>();
    cashUp->cashupType = 0;
    cashUp->step = 3;
    cashUp->createdAt = indexHour(hour);
    return {cashUp};
}

TEST_F(CashUpSalesIndexTest, FollowsEveryKindOfWriteWithoutGoingOverTheBoxes) {
    addBasket(QStringLiteral("b-1"), QStringLiteral("ann"));
    addBasket(QStringLiteral("b-2"), QStringLiteral("bob"));
    addTender(QStringLiteral("b-1"), 10.0, indexHour(9));
    addTender(QStringLiteral("b-2"), 20.0, indexHour(10));
    CashUpSalesIndex index(tenders, baskets);
    const cashup_rules::CashUps atNine = storeCashUpAt(9);
    expectAgrees(index);
    expectAgrees(index, atNine);
    ASSERT_EQ(index.rebuilds(), 1);
    const qsizetype recounts = index.recounts();

    // A sale: its basket, then its tender, then both saved again (the upload's flags).
    auto sale = addBasket(QStringLiteral("b-3"), QStringLiteral("ann"));
    auto tender = addTender(QStringLiteral("b-3"), 5.0, indexHour(11));
    expectAgrees(index, atNine);
    sale->status = 3;
    sale->save();
    tender->isSynced = true;
    tender->save();
    expectAgrees(index, atNine);
    EXPECT_EQ(index.newestTender(), tender);
    EXPECT_EQ(index.rebuilds(), 1);
    EXPECT_EQ(index.recounts(), recounts) << "nothing moved between cashiers";

    // The newest loses its amount, comes back older, goes.
    tender->amount = 0.0;
    tender->save();
    expectAgrees(index, atNine);
    tender->amount = 5.0;
    tender->updatedAt = indexHour(8);
    tender->save();
    expectAgrees(index, atNine);
    tender->remove();
    expectAgrees(index, atNine);

    // A tender stored before its basket, then the basket; a basket handed to another cashier.
    addTender(QStringLiteral("b-4"), 7.0, indexHour(12));
    expectAgrees(index, atNine);
    addBasket(QStringLiteral("b-4"), QStringLiteral("cat"));
    expectAgrees(index, atNine);
    sale->cashierGuid = QStringLiteral("bob");
    sale->save();
    expectAgrees(index, atNine);

    // A second basket of a guid does not count; the first one gone leaves it to the second.
    auto first = baskets.values().front();
    addBasket(*first->guid, QStringLiteral("cat"));
    expectAgrees(index, atNine);
    EXPECT_EQ(index.rebuilds(), 1);
    first->remove();
    expectAgrees(index, atNine);

    // Equal stamps: the first in the box is the newest.
    addTender(QStringLiteral("b-2"), 1.0, indexHour(12));
    expectAgrees(index, atNine);
    // Unstamped and amount-less tenders.
    addTender(QStringLiteral("b-2"), std::nullopt, std::nullopt);
    addTender(QStringLiteral("b-1"), 3.0, std::nullopt);
    expectAgrees(index, atNine);
    expectAgrees(index);
}

TEST_F(CashUpSalesIndexTest, AFetchOfManyRecordsOrAClearedBoxIsReadWhole) {
    addBasket(QStringLiteral("b-1"), QStringLiteral("ann"));
    addTender(QStringLiteral("b-1"), 10.0, indexHour(9));
    CashUpSalesIndex index(tenders, baskets);
    expectAgrees(index);
    std::vector<std::shared_ptr<Tender>> fetched;
    for (int i = 0; i < 600; ++i) {
        auto tender = std::make_shared<Tender>();
        tender->basketGuid = QStringLiteral("b-1");
        tender->amount = 1.0;
        tender->updatedAt = indexHour(10, i % 60);
        fetched.push_back(tender);
    }
    tenders.addAll(fetched);
    expectAgrees(index, storeCashUpAt(9));
    EXPECT_EQ(index.rebuilds(), 2);

    tenders.clear();
    expectAgrees(index);
    EXPECT_EQ(index.newestTender(), nullptr);
    EXPECT_FALSE(index.isCashierCashUpPossible(QStringLiteral("ann"), {}));
}

} // namespace
