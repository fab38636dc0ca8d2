// A line removed from a sale the back end holds stays a record until the back end has taken its
// DELETE: shown and counted nowhere, never brought back by a read, sent again by every upload pass.
#include "blocs/basket_bloc.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "sync_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

const QDateTime kAcceptedAt(QDate(2024, 5, 1), QTime(9, 0));

class BasketLineRemovalTest : public test::SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        backend.addReadEndpoints();
        // A parked sale read from the back end, retrieved on this till.
        sale = stored<Basket>("basketBox", [](Basket &b) {
            b.guid = QStringLiteral("b-1");
            b.sguid = QStringLiteral("site-1");
            b.status = 1;
            b.createdAt = kAcceptedAt;
        });
        backend.data().put(QStringLiteral("baskets"), Json{{"guid", "b-1"}, {"sguid", "site-1"}, {"status", 2}});
    }

    // A line of the sale as the back end accepted it; `atBackEnd` false: the back end has lost it.
    std::shared_ptr<BasketLine> sentLine(const char *guid, bool atBackEnd = true) {
        if (atBackEnd)
            backend.data().put(QStringLiteral("basketlines"),
                               Json{{"guid", guid}, {"basket_guid", "b-1"}, {"qty", "1"}, {"sell", "10.00"}});
        return stored<BasketLine>("basketLineBox", [&](BasketLine &l) {
            l.guid = QString::fromLatin1(guid);
            l.basketGuid = QStringLiteral("b-1");
            l.qty = 1;
            l.sell = 10;
            l.createdAt = kAcceptedAt;
            l.isSynced = l.isUploaded = true;
        });
    }

    BasketBloc &baskets() { return registry->get<BasketBloc>(); }

    QStringList saleLines() {
        QStringList guids;
        for (const auto &line : baskets().basketLines(QStringLiteral("b-1")))
            guids.append(*line->guid);
        return guids;
    }

    // The methods and paths the back end was sent, in arrival order, with the guid sent.
    QStringList writes() const {
        QStringList sent;
        for (const test::RecordedRequest &request : backend.requests())
            if (request.method != QLatin1String("GET"))
                sent.append(request.method + QLatin1Char(' ') + request.path + QLatin1Char(' ') +
                            request.formValue(QStringLiteral("guid")));
        return sent;
    }

    void runPass() {
        CloudSyncUtility pass(*registry);
        runTask(pass.syncAllData(false));
        waitForUploads();
    }

    std::shared_ptr<Basket> sale;
};

TEST_F(BasketLineRemovalTest, ARefusedDeleteIsSentAgainByTheNextPassBeforeTheSale) {
    sentLine("l-keep");
    auto gone = sentLine("l-gone");
    backend.failWith(QStringLiteral("DELETE"), QStringLiteral("/basketlines"), Answer::json(500, R"({"error":"no"})"));

    EXPECT_FALSE(runTask(baskets().removeBasketLine(gone)));

    // Out of the sale at once: not shown, not counted, kept for its DELETE.
    EXPECT_EQ(saleLines(), QStringList{QStringLiteral("l-keep")});
    ASSERT_EQ(baskets().pendingLineRemovals().size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("Basket line removal waits for the back end: l-gone")));
    const auto kept = box<BasketLine>("basketLineBox").values();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[1]->deletedAt.has_value());

    // A read of the sale's lines, which the back end still lists live, brings nothing of it back.
    RetrievalUtility retrieval;
    runTask(retrieval.fetchUpsertBasketLines(SyncContext(*registry), QStringLiteral("b-1")));
    test::drainEvents();
    EXPECT_EQ(saleLines(), QStringList{QStringLiteral("l-keep")});
    EXPECT_EQ(baskets().pendingLineRemovals().size(), 1u);

    // A pass while the back end still refuses: sent again, kept again.
    runPass();
    EXPECT_EQ(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/basketlines")).size(), 2u);
    EXPECT_EQ(baskets().pendingLineRemovals().size(), 1u);

    // The sale is paid; the next pass takes the DELETE first, then sends the sale and its line.
    backend.clearTrouble();
    backend.clearRequests();
    sale = box<Basket>("basketBox").values().front();
    sale->status = 3;
    runTask(baskets().updateBasket(sale));
    for (const auto &line : baskets().basketLines(QStringLiteral("b-1"))) {
        line->isSynced = line->isUploaded = false;
        line->save();
    }
    runPass();
    EXPECT_TRUE(baskets().pendingLineRemovals().empty());
    EXPECT_EQ(box<BasketLine>("basketLineBox").length(), 1);
    QStringList sent = writes();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.takeFirst(), QStringLiteral("DELETE /basketlines l-gone"));
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("PATCH /basketlines l-keep"), QStringLiteral("PATCH /baskets b-1")}));
    const Json *atBackEnd = backend.data().find(QStringLiteral("basketlines"), QStringLiteral("l-gone"));
    ASSERT_TRUE(atBackEnd);
    EXPECT_TRUE(atBackEnd->contains("deleted_at"));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BasketLineRemovalTest, ALineTheBackEndNoLongerHoldsOrNeverHadGoesAtOnce) {
    // Not found at the back end counts as done.
    auto lost = sentLine("l-lost", false);
    EXPECT_TRUE(runTask(baskets().removeBasketLine(lost)));
    EXPECT_EQ(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/basketlines")).size(), 1u);
    // Never sent: no request at all.
    auto fresh = stored<BasketLine>("basketLineBox", [](BasketLine &l) {
        l.guid = QStringLiteral("l-new");
        l.basketGuid = QStringLiteral("b-1");
    });
    EXPECT_TRUE(runTask(baskets().removeBasketLine(fresh)));
    EXPECT_EQ(backend.requests(QStringLiteral("DELETE"), QStringLiteral("/basketlines")).size(), 1u);
    EXPECT_TRUE(box<BasketLine>("basketLineBox").isEmpty());
    EXPECT_TRUE(saleLines().isEmpty());
}

} // namespace
} // namespace vantro
