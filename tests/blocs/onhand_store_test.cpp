// The on-hand store over real box files and the stand-in back end: fetched rows and the on-hand
// write of a stock return.
#include "blocs/onhand_bloc.h"
#include "platform/errors.h"
#include "stock_store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// Checks how the on-hand store writes fetched rows into its box, and how it posts the on-hand
// quantity of a stock return. Fetched rows go in through createOnhand and are merged by
// updateOnhandFromDB, then read back from a reopened box to show what was saved. The posting test
// reads the recorded request forms and tells a refused answer from a lost connection.
class OnhandStoreTest : public test::StockStoreTest {
protected:
    OnhandBloc &store() { return registry->get<OnhandBloc>(); }
};

TEST_F(OnhandStoreTest, FetchedRowsAreAddedAsTheyComeAndUpdatedInPlace) {
    const QDateTime stamp(QDate(2024, 3, 1), QTime(8, 0));
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto fetchedRow = [&](double qty) {
        return test::makeRecord<Onhand>([&](Onhand &o) {
            o.id = 7;
            o.sguid = QStringLiteral("s-1");
            o.productGuid = QStringLiteral("p-1");
            o.onhandQty = qty;
            o.checked = 0;
            o.createdAt = o.updatedAt = stamp;
            o.isSynced = o.isUploaded = true;
            o.sell = 20.0;
            o.cost = 12.0;
        });
    };
    const auto first = fetchedRow(3.0);
    runTask(store().createOnhand(first));
    runTask(store().createOnhand(fetchedRow(4.0))); // no look-up for an existing row
    EXPECT_EQ(store().onhandBox().length(), 2);

    auto fetched = test::makeRecord<Onhand>([](Onhand &o) {
        o.id = 99;
        o.sguid = QStringLiteral("s-2");
        o.productGuid = QStringLiteral("p-2");
        o.onhandQty = 9.0;
        o.checked = 1;
        o.cost = 13.0; // sell left out: the local one goes too
    });
    runTask(store().updateOnhandFromDB(first, fetched));
    // The expected row is the fetched one with the local id, dates and flags put back: id stays 7
    // rather than 99, while checked goes from 0 to 1 and sell from 20.0 to empty.
    OnhandFields expected = *fetched;
    expected.id = 7;
    expected.createdAt = expected.updatedAt = stamp;
    expected.isSynced = expected.isUploaded = true;
    EXPECT_EQ(changed.count(), 0);
    const auto rows = reopenedStock<Onhand>("onhandBox");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(static_cast<const OnhandFields &>(*rows[0]), expected);
    EXPECT_EQ(rows[1]->onhandQty, 4.0);

    // Without a local row the failure is logged and the task still ends normally, so the caller
    // gets no exception.
    runTask(store().updateOnhandFromDB(nullptr, fetched));
    EXPECT_EQ(log.lines(), QStringList{"Error updating onhand from DB: Bad state: No element"});
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(OnhandStoreTest, TheReturnedStockIsSentAndNothingIsMarked) {
    auto row = stored<Onhand>("onhandBox", [](Onhand &o) {
        o.sguid = QStringLiteral("s-1");
        o.productGuid = QStringLiteral("p-1");
        o.onhandQty = 7.0;
    });
    EXPECT_TRUE(runTask(store().updateOnhandTransporter(row)));
    // The quantity goes out with a decimal, and the unset checked is sent as the word null instead
    // of being left out.
    EXPECT_EQ(backend.requests("POST", "/onhand").at(0).form,
              (TextPairs{{"sguid", "s-1"}, {"pguid", "p-1"}, {"onhand", "7.0"}, {"checked", "null"}}));
    EXPECT_FALSE(row->isSynced || row->isUploaded || row->createdAt);
    EXPECT_EQ(log.lines().size(), 1);

    backend.route("POST", "/onhand", Answer::json(422, "bad"));
    EXPECT_FALSE(runTask(store().updateOnhandTransporter(row)));
    // mid(1) skips the line logged by the accepted send above.
    EXPECT_EQ(log.lines().mid(1), (QStringList{"API call status: 422, Response: bad", "Error: bad"}));
    EXPECT_EQ(backend.requests("POST", "/onhand").size(), 2u); // not tried again

    backend.route("POST", "/onhand", Answer::drop());
    // A dropped connection throws, while the 422 answer returned false, so a caller has to handle
    // both.
    EXPECT_THROW(runTask(store().updateOnhandTransporter(row)), NetworkError);
}

} // namespace
} // namespace vantro
