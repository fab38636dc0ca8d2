// What a read from the back end may not undo: a sale paid on the till whose PATCH was refused stays
// paid through the reads and a restart, and records with unsent changes survive a fetched deletion.
#include "blocs/basket_bloc.h"
#include "blocs/check_sum_bloc.h"
#include "blocs/tender_bloc.h"
#include "retrieval_fixture.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

const QDateTime kReadAt(QDate(2024, 5, 1), QTime(9, 0));

class FetchedRecordsTest : public test::RetrievalFixture {
protected:
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
        backend.addWriteEndpoints();
        storeStamps();
    }

    // A basket as the till read it from the back end, and the back end's copy.
    std::shared_ptr<Basket> readBasket(const char *guid, qint64 status) {
        backend.data().put(QStringLiteral("baskets"),
                           Json{{"guid", guid}, {"sguid", "s-1"}, {"status", status}, {"incl", "18.00"}});
        return store<Basket>("basketBox", [&](Basket &b) {
            b.guid = QString::fromLatin1(guid);
            b.sguid = QStringLiteral("s-1");
            b.status = status;
            b.incl = 18;
            b.createdAt = kReadAt;
            b.isSynced = b.isUploaded = true;
        });
    }

    // The next read of baskets asks for everything again, as a till whose stamp is behind does.
    void forgetBasketStamp() {
        for (const auto &stamps : box<CheckSum>("checkSumBox").values()) {
            stamps->baskets = std::nullopt;
            stamps->save();
        }
    }

    std::optional<qint64> statusOf(const QString &guid) {
        for (const auto &basket : box<Basket>("basketBox").values())
            if (basket->guid == guid)
                return basket->status;
        return std::nullopt;
    }

    QStringList guidsIn(const std::vector<std::shared_ptr<Tender>> &tenders) {
        QStringList guids;
        for (const auto &tender : tenders)
            guids.append(tender->guid.value_or(QStringLiteral("-")));
        return guids;
    }

    RetrievalUtility retrieval;
};

TEST_F(FetchedRecordsTest, ASalePaidWhileItsPatchIsRefusedStaysPaidThroughReadsAndARestart) {
    readBasket("b-old", 3);
    auto sale = readBasket("b-park", 2);
    BasketBloc &baskets = registry->get<BasketBloc>();
    TenderBloc &tenders = registry->get<TenderBloc>();

    // Retrieved and paid while the back end refuses every PATCH of a basket; reads still work.
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/baskets"), Answer::json(500, R"({"error":"down"})"));
    sale->status = 1;
    runTask(baskets.updateBasket(sale));
    auto tender = runTask(tenders.createAndRetrieveTender(QStringLiteral("b-park"), QStringLiteral("tt-cash"), 1,
                                                          QStringLiteral("Cash"), 18.0));
    runTask(tenders.insertTenderTransporter(tender));
    ASSERT_TRUE(tender->isSynced);
    sale->status = 3;
    sale->tenderTotal = 18.0;
    runTask(baskets.updateBasket(sale));
    runTask(baskets.updateBasketTransporter(sale));
    ASSERT_EQ(backend.requests(QStringLiteral("PATCH"), QStringLiteral("/baskets")).size(), 1u);
    ASSERT_FALSE(sale->isSynced);

    // The next read lists the back end's parked copy as changed.
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));
    ASSERT_EQ(reads("/baskets").size(), 1u);
    EXPECT_FALSE(reads("/baskets")[0].queryValue(QStringLiteral("updated_at")).isNull());
    test::drainEvents();
    EXPECT_EQ(statusOf(QStringLiteral("b-park")), 3);

    // A restart reads it again.
    openDatabase();
    forgetBasketStamp();
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));
    test::drainEvents();
    EXPECT_EQ(reads("/baskets").size(), 2u);
    EXPECT_EQ(statusOf(QStringLiteral("b-park")), 3);
    EXPECT_EQ(reopened<Basket>(QStringLiteral("basketBox"))[1]->tenderTotal, 18.0);

    // Once the back end takes the PATCH, it holds the sale as paid, with its one tender.
    backend.clearTrouble();
    CloudSyncUtility pass(*registry);
    runTask(pass.uploadBasketData());
    EXPECT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
    const auto atBackEnd = backend.data().find(QStringLiteral("baskets"), QStringLiteral("b-park"));
    ASSERT_TRUE(atBackEnd);
    EXPECT_EQ(atBackEnd->value("status", Json()), Json(3));
    EXPECT_EQ(backend.requests(QStringLiteral("POST"), QStringLiteral("/tenders")).size(), 1u);
    forgetBasketStamp();
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));
    test::drainEvents();
    EXPECT_EQ(statusOf(QStringLiteral("b-park")), 3);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.startsWith(QLatin1String("Error fetching"))) << line.toStdString();
}

TEST_F(FetchedRecordsTest, AFetchedDeletionLeavesRecordsWithUnsentChanges) {
    // Tenders and baskets the back end lists as deleted: those with changes the till has not sent
    // stay, those read before go.
    backend.data().setListsDeleted(true);
    const auto deletedAtBackEnd = [&](const char *collection, Json record) {
        const QString guid = QString::fromStdString(record["guid"].get<std::string>());
        backend.data().put(QString::fromLatin1(collection), std::move(record));
        ASSERT_TRUE(backend.data().remove(QString::fromLatin1(collection), guid));
    };
    for (const auto &[guid, sent] : {std::pair{"t-unsent", false}, {"t-read", true}}) {
        store<Tender>("tenderBox", [&](Tender &t) {
            t.guid = QString::fromLatin1(guid);
            t.basketGuid = QStringLiteral("b-sale");
            t.amount = 10;
            t.isSynced = t.isUploaded = sent;
        });
        deletedAtBackEnd("tenders", Json{{"guid", guid}, {"sguid", "s-1"}, {"basket_guid", "b-sale"}, {"amount", "10.00"}});
    }
    readBasket("b-read", 2);
    auto unsent = readBasket("b-unsent", 2);
    unsent->status = 3;
    unsent->isSynced = false;
    unsent->save();
    readBasket("b-other", 3);
    for (const char *guid : {"b-read", "b-unsent"})
        ASSERT_TRUE(backend.data().remove(QStringLiteral("baskets"), QString::fromLatin1(guid)));

    runTask(retrieval.fetchData(QStringLiteral("tender"), context()));
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));
    test::drainEvents();

    EXPECT_EQ(guidsIn(reopened<Tender>(QStringLiteral("tenderBox"))), QStringList{QStringLiteral("t-unsent")});
    QStringList baskets;
    for (const auto &basket : box<Basket>("basketBox").values())
        baskets.append(*basket->guid);
    EXPECT_EQ(baskets, (QStringList{QStringLiteral("b-unsent"), QStringLiteral("b-other")}));
    EXPECT_EQ(statusOf(QStringLiteral("b-unsent")), 3);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.startsWith(QLatin1String("Error fetching"))) << line.toStdString();
}

} // namespace
} // namespace vantro
