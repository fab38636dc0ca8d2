// Document numbers are given once on a till: above every number stored, printed or given before,
// across restarts (the box files closed and opened afresh, as at a start of the till).
#include "basket_store_fixture.h"
#include "blocs/doc_numbers.h"
#include "blocs/local_config_bloc.h"
#include "models/supplier_order.h"
#include "support/file_size_limit.h"

#include <QFileInfo>
#include <random>

using namespace vantro;

namespace {

class DocNumbersRestartTest : public test::BasketStoreTest {
protected:
    void SetUp() override {
        BasketStoreTest::SetUp();
        database->openBox<SupplierOrder>("supplierOrderBox");
        signIn(QStringLiteral("Main"));
    }

    void restart() {
        registry.reset();
        database.reset();
        openDatabase();
        openBasketBoxes();
        database->openBox<SupplierOrder>("supplierOrderBox");
        registry = std::make_unique<StoreRegistry>(services());
    }

    std::shared_ptr<Basket> addBasket(qint64 status, std::optional<QString> number,
                                      QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        auto basket = test::makeRecord<Basket>([&](Basket &b) {
            b.guid = std::move(guid);
            b.status = status;
            b.documentNumber = std::move(number);
        });
        box<Basket>("basketBox").add(basket);
        return basket;
    }

    QString give(const QString &kind) { return generateDocNumber(*registry, kind); }
    LocalConfigBloc &config() { return registry->get<LocalConfigBloc>(); }
};

// The next number is one more than the highest of: the count of stored documents of the kind,
// the trailing numbers stored for the kind (other initials too), and the numbers given before,
// also when those documents were never stored (a failed account payment, a pay-out refused) and
// the till started again since.
TEST_F(DocNumbersRestartTest, TheNextNumberIsAboveEveryNumberStoredOrGivenAcrossARestart) {
    struct Case {
        const char *label;
        const char *kind;
        std::vector<std::pair<qint64, const char *>> stored; // status, number (none: "")
        int givenBeforeRestart;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"the count alone", "Sale", {{3, ""}, {3, ""}, {4, ""}}, 0, "S-MTML-4"},
        {"a stored number above the count", "Sale", {{3, "S-XX-70"}, {3, "S-MTML-2"}, {4, "S-MTML-3"}}, 0,
         "S-MTML-71"},
        {"numbers that do not end in digits", "Sale", {{3, "S-XX-7a"}, {3, "S-XX-"}, {3, "S-XX-99999999999999999999"}},
         0, "S-MTML-4"},
        {"a sale given and stored before", "Sale", {{3, "S-MTML-1"}}, 1, "S-MTML-3"},
        {"open baskets", "Basket", {{1, "S-MTM-5"}, {3, "S-MTML-9"}}, 2, "S-MTM-8"},
        {"an account payment never stored", "Account Payment", {}, 1, "CP-MTML-2"},
        {"account payments stored", "Account Payment", {{5, "CP-MTML-4"}, {3, "S-MTML-40"}}, 1, "CP-MTML-6"},
        {"a pay-out never stored", "Petty Cash", {}, 2, "PO-MTML-3"},
        {"pay-outs stored", "Petty Cash", {{6, "PO-OTHL-12"}}, 0, "PO-MTML-13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        box<Basket>("basketBox").clear();
        box<VLocalConfig>("localConfigBox").clear();
        for (const auto &[status, number] : c.stored)
            addBasket(status, *number ? std::optional<QString>(QString::fromUtf8(number)) : std::nullopt);
        QStringList given;
        for (int i = 0; i < c.givenBeforeRestart; ++i)
            given << give(QString::fromUtf8(c.kind));
        restart();
        const QString next = give(QString::fromUtf8(c.kind));
        EXPECT_EQ(next, QString::fromUtf8(c.expected));
        EXPECT_FALSE(given.contains(next)) << given.join(u',').toStdString();
        // Given, so the next one is above it even before it is stored.
        EXPECT_EQ(trailingNumber(give(QString::fromUtf8(c.kind))), trailingNumber(next) + 1);
    }
}

// A number printed for a parked sale is stored with the sale's guid: after a restart the sale
// still has it, the next sale gets a later one, and the reservation goes once the basket is
// finished or gone, while its number stays given.
TEST_F(DocNumbersRestartTest, AReservedSaleNumberOutlivesARestartAndGoesWithItsBasket) {
    addBasket(3, QStringLiteral("S-MTML-1"));
    addBasket(2, QStringLiteral("S-MTM-1"), QStringLiteral("parked"));
    addBasket(1, QStringLiteral("S-MTM-2"), QStringLiteral("deleted"));
    const QString printed = give(QStringLiteral("Sale"));
    ASSERT_EQ(printed, QStringLiteral("S-MTML-2"));
    store().reserveSaleNumber(QStringLiteral("parked"), printed);
    store().reserveSaleNumber(QStringLiteral("deleted"), give(QStringLiteral("Sale")));
    EXPECT_EQ(give(QStringLiteral("Sale")), QStringLiteral("S-MTML-4"));

    restart();
    EXPECT_EQ(store().reservedSaleNumber(QStringLiteral("parked")), printed);
    EXPECT_EQ(store().reservedSaleNumber(QStringLiteral("deleted")), QStringLiteral("S-MTML-3"));
    EXPECT_EQ(give(QStringLiteral("Sale")), QStringLiteral("S-MTML-5"));

    // Even without the marks, a reservation alone keeps its number from being given again.
    auto record = box<VLocalConfig>("localConfigBox").valueAt(0);
    record->numbersGiven = std::nullopt;
    record->save();
    EXPECT_EQ(nextDocNumber(*registry, QStringLiteral("Sale")), QStringLiteral("S-MTML-4"));
    config().noteNumberGiven(QStringLiteral("Sale"), 5);

    auto gone = store().basketOf(QStringLiteral("deleted"));
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(test::runTask(store().deleteBasket(gone)).stored());
    EXPECT_EQ(store().reservedSaleNumber(QStringLiteral("deleted")), std::nullopt);
    EXPECT_EQ(store().reservedSaleNumber(QStringLiteral("parked")), printed);

    // Completed under its number, the reservation stays until the back end holds the sale.
    auto sale = store().basketOf(QStringLiteral("parked"));
    ASSERT_NE(sale, nullptr);
    sale->status = 3;
    sale->documentNumber = printed;
    sale->save();
    store().releaseSaleNumbers();
    EXPECT_EQ(store().reservedSaleNumber(QStringLiteral("parked")), printed);
    sale->isSynced = true;
    sale->save();
    store().releaseSaleNumbers();
    EXPECT_TRUE(config().reservedSaleNumbers().isEmpty());
    restart();
    EXPECT_TRUE(config().reservedSaleNumbers().isEmpty());
    EXPECT_EQ(config().highestNumberGiven(QStringLiteral("Sale")), 5);
    EXPECT_EQ(give(QStringLiteral("Sale")), QStringLiteral("S-MTML-6"));
}

// The count and highest number of each status come from the baskets' index, not a walk of the box:
// through adds of every status and kind of number, saves that change either, removals by the store
// and by others, a burst of foreign writes, the loading page's preparing and restarts, they stay
// what a walk of the stored baskets gives.
TEST_F(DocNumbersRestartTest, TheBasketIndexCountsAndNumbersAsAWalkOfTheStoredBaskets) {
    const auto walked = [this](qint64 status) {
        BasketBloc::StatusNumbers numbers;
        for (const auto &basket : box<Basket>("basketBox").values())
            if (basket && basket->status == status) {
                ++numbers.count;
                numbers.highest =
                    std::max(numbers.highest, trailingNumber(basket->documentNumber.value_or(QString())));
            }
        return numbers;
    };
    const auto expectAsWalked = [&](const std::string &step) {
        SCOPED_TRACE(step);
        for (qint64 status = 1; status <= 6; ++status) {
            const BasketBloc::StatusNumbers numbers = store().numbersOfStatus(status);
            const BasketBloc::StatusNumbers expected = walked(status);
            EXPECT_EQ(numbers.count, expected.count) << "status " << status;
            EXPECT_EQ(numbers.highest, expected.highest) << "status " << status;
        }
    };
    const std::vector<std::optional<qint64>> statuses{std::nullopt, 0, 1, 2, 3, 4, 5, 6, 7, -1};
    const auto numberFor = [](quint32 draw) -> std::optional<QString> {
        switch (draw % 8) {
        case 0:
            return std::nullopt;
        case 1:
            return QString();
        case 2:
            return QStringLiteral("S-MTM-");
        case 3:
            return QStringLiteral("S-MTM-7a");
        case 4:
            return QStringLiteral("S-MTM-99999999999999999999");
        case 5:
            return QStringLiteral("CP-OTH-%1").arg(draw % 23);
        default:
            return QStringLiteral("S-MTML-%1").arg(draw % 41); // many share a number
        }
    };
    std::mt19937 draws(20250611);
    expectAsWalked("empty");
    for (int step = 0; step < 400; ++step) {
        const std::vector<std::shared_ptr<Basket>> stored = box<Basket>("basketBox").values();
        const quint32 draw = draws();
        const std::shared_ptr<Basket> some = stored.empty() ? nullptr : stored[draws() % stored.size()];
        std::string done;
        switch (stored.empty() ? 0 : draw % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
            done = "an add";
            if (auto added = addBasket(0, numberFor(draws())); draws() % 2) {
                added->status = statuses[draws() % statuses.size()];
                added->save();
            }
            break;
        case 4:
        case 5:
            done = "a save of a new status";
            some->status = statuses[draws() % statuses.size()];
            some->save();
            break;
        case 6:
            done = "a save of a new number";
            some->documentNumber = numberFor(draws());
            some->save();
            break;
        case 7:
            done = "a removal by another store";
            some->remove();
            break;
        case 8:
            done = "the store's deletion";
            ASSERT_TRUE(test::runTask(store().deleteBasket(some)).stored());
            break;
        default:
            if (draw % 3 == 0) {
                done = "a restart";
                restart();
            } else if (draw % 3 == 1) {
                done = "the loading page's reading";
                store().prepareForSelling();
            } else {
                done = "a burst of foreign writes";
                std::vector<std::shared_ptr<Basket>> burst;
                for (int i = 0; i < 90; ++i)
                    burst.push_back(test::makeRecord<Basket>([&](Basket &b) {
                        b.status = statuses[draws() % statuses.size()];
                        b.documentNumber = numberFor(draws());
                    }));
                box<Basket>("basketBox").addAll(burst);
            }
        }
        expectAsWalked(std::to_string(step) + ": " + done);
        if (HasFailure())
            return;
    }
}

// The mark only rises; a number whose mark could not be written is not handed out, and nothing
// of the record changes.
TEST_F(DocNumbersRestartTest, AMarkThatCannotBeWrittenGivesNoNumber) {
    EXPECT_EQ(give(QStringLiteral("Petty Cash")), QStringLiteral("PO-MTML-1"));
    config().noteNumberGiven(QStringLiteral("Petty Cash"), 1);
    config().noteNumberGiven(QStringLiteral("Petty Cash"), 0);
    EXPECT_EQ(config().highestNumberGiven(QStringLiteral("Petty Cash")), 1);
    EXPECT_EQ(config().highestNumberGiven(QStringLiteral("Sale")), 0);

    const qint64 size = QFileInfo(path() + QStringLiteral("/localconfigbox.box")).size();
    ASSERT_GT(size, 0);
    {
        const test::FileSizeLimit full{rlim_t(size)};
        EXPECT_THROW(give(QStringLiteral("Petty Cash")), std::exception);
        EXPECT_THROW(store().reserveSaleNumber(QStringLiteral("b-1"), QStringLiteral("S-MTML-1")), std::exception);
    }
    EXPECT_EQ(config().highestNumberGiven(QStringLiteral("Petty Cash")), 1);
    EXPECT_EQ(store().reservedSaleNumber(QStringLiteral("b-1")), std::nullopt);
    restart();
    EXPECT_EQ(give(QStringLiteral("Petty Cash")), QStringLiteral("PO-MTML-2"));
}

} // namespace
