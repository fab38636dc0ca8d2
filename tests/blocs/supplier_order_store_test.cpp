// The supplier-order store over real box files and the stand-in back end: the four kinds of
// document with their numbers, lines with their cost and VAT, the editors' headers, the back-end
// writes and the fetched records.
#include "blocs/product_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "platform/errors.h"
#include "stock_store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// The 5 milliseconds matter: this date is compared again after the box is reopened, so a file
// format that dropped them would fail the header test.
const QDateTime kSupplierDocDate(QDate(2024, 7, 1), QTime(9, 0, 0, 5));
// Goes to the back end as the text 2024-07-08 12:30:00.000, with the milliseconds written out even
// when they are zero.
const QDateTime kSupplierDelivery(QDate(2024, 7, 8), QTime(12, 30));

class SupplierOrderStoreTest : public test::StockStoreTest {
protected:
    // Asked of the registry on each call rather than kept, because reading a box back from its
    // file can replace the registry and the stores in it.
    SupplierOrderBloc &store() { return registry->get<SupplierOrderBloc>(); }

    // Numbers as the shell makes them for Main Street and Jane Doe on this platform: the prefix of
    // the kind and one more than the documents of its type stored so far.
    DocNumberSource numbers() {
        // The source captures the fixture and counts when it is called, not when it is made, so
        // one source would give rising numbers as documents are stored. Each kind asked for is
        // noted in askedFor, which lets a test see whether the store got as far as asking.
        return [this](const QString &kind) -> QString {
            askedFor.append(kind);
            const QHash<QString, std::pair<QString, qint64>> kinds{{"Order", {"SO", 1}},
                                                                   {"Received", {"IN", 2}},
                                                                   {"Return", {"RE", 3}},
                                                                   {"Transfer", {"TR", 4}}};
            // A kind that is not in the table gives an empty prefix and type 0.
            const auto [prefix, type] = kinds.value(kind);
            qint64 count = 0;
            // Only the type is compared, so status and deletion play no part. With one order and
            // three transfers stored, the next order is SO-MJDL-2.
            for (const auto &order : store().supplierOrderBox().values())
                count += order->type == type ? 1 : 0;
            return prefix + QStringLiteral("-MJDL-") + QString::number(count + 1);
        };
    }

    std::shared_ptr<SupplierOrder> document(const QString &guid) {
        // A supplier order with status 0, which the store treats as a draft. It has no site,
        // supplier or amounts, so a test that needs them sets them itself.
        return stored<SupplierOrder>("supplierOrderBox", [&](SupplierOrder &o) {
            o.guid = guid;
            o.type = kSupplierOrder;
            o.status = 0;
        });
    }

    std::shared_ptr<SupplierOrderLine> line(const QString &orderGuid,
                                            std::function<void(SupplierOrderLine &)> set) {
        return stored<SupplierOrderLine>("supplierOrderLineBox", [&](SupplierOrderLine &l) {
            // The guid and the order are filled in before the test's own setter runs, so the
            // setter can replace them, as the tests that need a fixed guid such as l-1 do.
            l.guid = newGuid();
            l.orderGuid = orderGuid;
            set(l);
        });
    }

    // The kinds the store asked numbers for, in order; a test that creates several documents
    // clears it between them.
    QStringList askedFor;
};

// ---- Documents ----

TEST_F(SupplierOrderStoreTest, EachKindOfDocumentIsADraftWithItsNumber) {
    // The site signed in to here is what each new document must carry as its sguid.
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // The fixture starts in qa; the events expected below are looked for in production.
    setCurrentFlavor(Flavor::production);
    using Create = QCoro::Task<std::shared_ptr<SupplierOrder>> (SupplierOrderBloc::*)(DocNumberSource);
    struct Case {
        // A pointer to the member function, so that one loop can put the four create methods
        // through the same checks.
        Create create;
        qint64 type;
        const char *kind;
        const char *event;
        const char *firstNumber;
    };
    // The box fills up as the loop runs, yet each first number ends in 1: when the transfer is
    // made three documents are already stored, but none of them is of type 4.
    const Case cases[] = {
        {&SupplierOrderBloc::createSupplierOrder, 1, "Order", "supplierOrder_created", "SO-MJDL-1"},
        {&SupplierOrderBloc::createSupplierInvoice, 2, "Received", "supplierInvoice_created", "IN-MJDL-1"},
        {&SupplierOrderBloc::createSupplierReturn, 3, "Return", "supplierReturn_created", "RE-MJDL-1"},
        {&SupplierOrderBloc::createStockTransfer, 4, "Transfer", "stockTransfer_created", "TR-MJDL-1"},
    };
    QSignalSpy changed(&store(), &Bloc::changed);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Both lists are emptied on each round, so the checks below see one question and one event
        // from this create alone.
        askedFor.clear();
        analytics.events.clear();
        const QDateTime before = QDateTime::currentDateTime();
        const auto order = runTask((store().*c.create)(numbers()));
        EXPECT_EQ(askedFor, QStringList{c.kind});
        EXPECT_EQ(analytics.events, QStringList{c.event});
        EXPECT_TRUE(test::isVersion4Guid(order->guid));
        // The fields are compared as a whole, so a field the store sets unasked fails the test as
        // well as one it forgets. The guid and the time of the change cannot be foretold; they are
        // copied from the document and checked on their own. A new draft has no createdAt and no
        // docNumber.
        SupplierOrderFields expected;
        expected.guid = order->guid;
        expected.sguid = QStringLiteral("s-1");
        expected.name = QString::fromLatin1(c.firstNumber);
        expected.status = 0;
        expected.type = c.type;
        expected.updatedAt = order->updatedAt;
        EXPECT_EQ(static_cast<const SupplierOrderFields &>(*order), expected);
        ASSERT_TRUE(order->updatedAt);
        EXPECT_GE(*order->updatedAt, before);
        // Compares pointers: the document returned is the very object in the box, not a copy, so
        // later changes to it are changes to the stored record.
        EXPECT_EQ(store().supplierOrderBox().values().back(), order);
    }
    // Creating a document does not announce a change, unlike creating a line or saving a header.
    EXPECT_EQ(changed.count(), 0);

    // Every stored document of the type counts, whatever its state.
    store().supplierOrderBox().valueAt(0)->deletedAt = kSupplierDocDate;
    // One order is stored, now marked deleted, and it still counts: 1 + 1 gives SO-MJDL-2. The
    // number of a deleted document is thus not given out again.
    const auto second = runTask(store().createSupplierOrder(numbers()));
    EXPECT_EQ(second->name, "SO-MJDL-2");
    EXPECT_FALSE(second->docNumber);
    const auto stored = reopenedStock<SupplierOrder>("supplierOrderBox");
    // The four from the loop and the second order, which was added last and so is at index 4.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[4]->name, "SO-MJDL-2");
    EXPECT_EQ(stored[4]->type, 1);
}

TEST_F(SupplierOrderStoreTest, ACreateThatCannotFinishIsLoggedAndFails) {
    // Nobody is signed in, so there is no site to give the document, and the error goes on to the
    // caller.
    EXPECT_THROW(runTask(store().createSupplierOrder(numbers())), NoElementError);
    EXPECT_TRUE(askedFor.isEmpty()); // the site comes first

    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // Fails after the site has been found, which is the second place where a create can stop.
    const DocNumberSource broken = [](const QString &) -> QString { throw Error(QStringLiteral("no user")); };
    EXPECT_THROW(runTask(store().createStockTransfer(broken)), Error);
    // A source that holds no function must fail with the same error type as one that throws.
    EXPECT_THROW(runTask(store().createSupplierReturn(DocNumberSource())), Error);
    // Nothing is left half made: the number is needed before the document is stored.
    EXPECT_TRUE(store().supplierOrderBox().isEmpty());
    // One line for each failed create, naming the kind of document but not the cause; the cause is
    // in the error the caller gets.
    EXPECT_EQ(log.lines(), (QStringList{"Error creating supplierOrder", "Error creating stockTransfer",
                                        "Error creating supplierReturn"}));
    EXPECT_TRUE(analytics.events.isEmpty());
}

// ---- Lines ----

TEST_F(SupplierOrderStoreTest, ALineTakesTheProductsCostAndVatAndTheNextNumber) {
    // The line takes the cost of 20 as its unit price and leaves the selling price of 30 alone.
    // VAT is 15 percent of the cost of one unit: 20 * 15 / 100 = 3.
    product("p-cost", [](Product &p) {
        p.cost = 20.0;
        p.sell = 30.0;
        p.vat = 15.0;
    });
    // Without a cost the line is still made, with cost and sell unset and VAT 0.
    product("p-free", [](Product &p) { p.vat = 15.0; });
    // Has a cost but no rate, which counts as a VAT of 0 rather than leaving the field empty.
    product("p-no-rate", [](Product &p) { p.cost = 8.0; });
    const auto order = document("o-1");
    const auto other = document("o-2");
    // A line numbered 1 in another order; the first line of o-1 must get 1 all the same, as
    // numbering is by order.
    line("o-2", [](SupplierOrderLine &l) { l.lineNumber = 1; });
    QSignalSpy changed(&store(), &Bloc::changed);

    runTask(store().createStockOrderLine(order, "p-cost"));
    runTask(store().createStockOrderLine(order, "p-free"));
    runTask(store().createStockOrderLine(order, "p-no-rate"));
    // Each new line announces a change, so an open editor can show it.
    EXPECT_EQ(changed.count(), 3);
    auto lines = store().linesOf(*order);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(test::isVersion4Guid(lines[0]->guid));
    SupplierOrderLineFields first;
    first.guid = lines[0]->guid;
    first.orderGuid = QStringLiteral("o-1");
    first.lineNumber = 1;
    first.status = 0;
    first.productGuid = QStringLiteral("p-cost");
    first.qty = 1.0;
    // Both come from the product's cost: on a supplier's document sell holds the price of one
    // unit, and cost holds that price times the quantity, here 1.
    first.cost = first.sell = 20.0;
    first.discount = first.discountPercentage = 0.0;
    first.vat = 3.0;
    first.taxTypeGuid = QStringLiteral("");
    EXPECT_EQ(static_cast<const SupplierOrderLineFields &>(*lines[0]), first);
    EXPECT_EQ(lines[1]->lineNumber, 2);
    // Tests whether the values are there at all, not whether they are zero.
    EXPECT_FALSE(lines[1]->cost || lines[1]->sell);
    EXPECT_EQ(lines[1]->vat, 0.0);
    EXPECT_EQ(lines[2]->vat, 0.0);

    // Numbers are not reused when a line goes.
    setCurrentFlavor(Flavor::production);
    runTask(store().deleteSupplierOrderLine(lines[0]));
    EXPECT_EQ(analytics.events, QStringList{"supplierOrderLine_deleted"});
    runTask(store().createStockOrderLine(order, "p-cost"));
    lines = store().linesOf(*order);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]->lineNumber, 3);
    EXPECT_EQ(store().linesOf(*other).size(), 1u);

    const auto stored = reopenedStock<SupplierOrderLine>("supplierOrderLineBox");
    // The line of o-2, the two left in o-1 and the new one, which is last.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[3]->lineNumber, 3);
    EXPECT_EQ(stored[3]->cost, 20.0);
}

TEST_F(SupplierOrderStoreTest, LinesOfUnknownProductsAndFailedDeletesAreOnlyLogged) {
    const auto order = document("o-1");
    // Unlike the creates of documents, these calls do not throw: the error ends in the log with
    // its text, and runTask returns normally.
    runTask(store().createStockOrderLine(order, "missing"));
    runTask(store().createStockOrderLine(order, ""));
    // Never put in a box, so the box refuses to delete it.
    auto notStored =
        test::makeRecord<SupplierOrderLine>([](SupplierOrderLine &l) { l.guid = QStringLiteral("x"); });
    // Set before the delete so that an event sent for it would show; a failed delete must send
    // none.
    setCurrentFlavor(Flavor::production);
    runTask(store().deleteSupplierOrderLine(notStored));
    EXPECT_TRUE(store().supplierOrderLineBox().isEmpty());
    EXPECT_TRUE(analytics.events.isEmpty());
    EXPECT_EQ(log.lines(),
              (QStringList{"Error creating supplierOrderLine: Bad state: No element",
                           "Error creating supplierOrderLine: Bad state: No element",
                           "Error deleting supplierOrderLine: This object is currently not in a box."}));
}

TEST_F(SupplierOrderStoreTest, ChangingALineWorksItsCostAndVatOutAgain) {
    const auto vat15 = test::makeRecord<Product>([](Product &p) {
        p.sell = 12.0;
        p.vat = 15.0;
    });
    const auto sellOnly = test::makeRecord<Product>([](Product &p) { p.sell = 7.0; });
    struct Case {
        const char *name;
        // An empty value here means that the line had none before the change.
        std::optional<double> sell, qty, vat;      // the line before
        std::optional<QString> note;               // the change
        // An empty value here means that the caller gives no such change, and the line keeps what
        // it has.
        std::optional<double> quantity, unitPrice; // the change
        // VAT is worked out again only when a product comes with the change; otherwise the line
        // keeps its old VAT, even if the cost moves. In the unit price case the cost falls to 8
        // and VAT stays 1.
        std::shared_ptr<const Product> product;    // the change
        std::optional<double> wantSell, wantCost, wantVat, wantQty;
    };
    // Cost is unit price times quantity. The price comes from the change, else the line, else the
    // product. In the first case the line's 10 wins over the product's 12: 10 * 3 = 30, with VAT
    // 30 * 15 / 100 = 4.5. With a product priced at 7 and no price on the line, 7 * 2 = 14 and the
    // line's sell stays empty. No price at all gives 0, and an empty quantity counts as 1 in the
    // sum, 6 * 1 = 6, but is not filled in.
    const Case cases[] = {
        {"quantity with the product", 10.0, 1.0, 1.5, std::nullopt, 3.0, std::nullopt, vat15, 10.0, 30.0, 4.5,
         3.0},
        {"note only", 10.0, 2.0, 1.0, QStringLiteral("n"), std::nullopt, std::nullopt, nullptr, 10.0, 20.0,
         1.0, 2.0},
        {"unit price alone", 10.0, 2.0, 1.0, std::nullopt, std::nullopt, 4.0, nullptr, 4.0, 8.0, 1.0, 2.0},
        {"price falls back to the product", std::nullopt, 2.0, 1.0, std::nullopt, std::nullopt, std::nullopt,
         sellOnly, std::nullopt, 14.0, 0.0, 2.0},
        {"no price anywhere", std::nullopt, 2.0, 1.0, std::nullopt, 5.0, std::nullopt, nullptr, std::nullopt,
         0.0, 1.0, 5.0},
        {"empty quantity counts one", 6.0, std::nullopt, 1.0, std::nullopt, std::nullopt, std::nullopt,
         nullptr, 6.0, 6.0, 1.0, std::nullopt},
    };
    QSignalSpy changed(&store(), &Bloc::changed);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = line("o-1", [&](SupplierOrderLine &l) {
            l.sell = c.sell;
            l.qty = c.qty;
            l.vat = c.vat;
            l.note = QStringLiteral("old");
        });
        runTask(store().updateSupplierOrderLine(l, c.note, c.quantity, c.unitPrice, c.product));
        // The inputs must be exactly the given or the old values; only the worked-out cost and VAT
        // below are allowed rounding noise.
        EXPECT_EQ(l->sell, c.wantSell);
        EXPECT_EQ(l->qty, c.wantQty);
        ASSERT_TRUE(l->cost);
        EXPECT_DOUBLE_EQ(*l->cost, *c.wantCost);
        ASSERT_TRUE(l->vat);
        EXPECT_DOUBLE_EQ(*l->vat, *c.wantVat);
        // A note that is not given keeps the old one, while a header saved without a field clears
        // it.
        EXPECT_EQ(l->note, c.note.value_or(QStringLiteral("old")));
        // The line was never sent, so a change neither marks it as sent nor stamps a time on it.
        EXPECT_FALSE(l->isSynced || l->updatedAt);
    }
    EXPECT_EQ(changed.count(), int(std::size(cases)));
    const auto stored = reopenedStock<SupplierOrderLine>("supplierOrderLineBox");
    // The first case is the first line in the box: 30 and 3 in the file show that the change was
    // saved and not only made in memory.
    EXPECT_EQ(stored[0]->cost, 30.0);
    EXPECT_EQ(stored[0]->qty, 3.0);
}

// ---- Headers ----

TEST_F(SupplierOrderStoreTest, SavedHeadersSetTheEditorsFieldsAndClearWhatIsNotGiven) {
    // Three sorts of field are set up here: ones the header does not carry, such as name and
    // sguid, which must stay; incl, which must be replaced; and the old address and delivery date,
    // which must be cleared because the header below leaves them empty.
    const auto order = stored<SupplierOrder>("supplierOrderBox", [](SupplierOrder &o) {
        o.guid = QStringLiteral("o-1");
        o.sguid = QStringLiteral("s-1");
        o.type = kSupplierOrder;
        o.name = QStringLiteral("SO-MJDL-1");
        o.incl = 11.5;
        o.updatedAt = kSupplierDocDate;
        o.address1 = QStringLiteral("1 Old Road");
        o.city = QStringLiteral("Old Town");
        o.deliveryDate = kSupplierDelivery;
    });
    QSignalSpy changed(&store(), &Bloc::changed);
    // Some names differ between header and record: reference is stored as docNumber, date as
    // createdAt and country as countryCode.
    SupplierOrderHeader header;
    header.note = QStringLiteral("urgent");
    header.reference = QStringLiteral("REF-9");
    header.status = 1;
    header.supplierGuid = QStringLiteral("sup-1");
    header.excl = 100.0;
    header.vat = 15.0;
    header.date = kSupplierDocDate;
    header.city = QStringLiteral("Cape Town");
    header.country = QStringLiteral("ZA");
    header.receivingLocationGuid = QStringLiteral("s-1");
    runTask(store().updateSupplierOrder(order, header));

    // Has no address1 and no deliveryDate: the header did not give them, so the old road and date
    // must be gone. The old city is replaced.
    SupplierOrderFields expected;
    expected.guid = QStringLiteral("o-1");
    expected.sguid = QStringLiteral("s-1");
    expected.type = kSupplierOrder;
    expected.name = QStringLiteral("SO-MJDL-1");
    // The sum of the header's own amounts, 100 + 15 = 115, in place of the 11.5 held before.
    expected.incl = 115.0; // the editor's amounts, not what the record held
    // Saving a header does not stamp a new time; the old one stays.
    expected.updatedAt = kSupplierDocDate;
    expected.note = QStringLiteral("urgent");
    expected.docNumber = QStringLiteral("REF-9");
    expected.status = 1;
    expected.supplierGuid = QStringLiteral("sup-1");
    expected.excl = 100.0;
    expected.vat = 15.0;
    expected.createdAt = kSupplierDocDate;
    expected.city = QStringLiteral("Cape Town");
    expected.countryCode = QStringLiteral("ZA");
    expected.receivingLocationGuid = QStringLiteral("s-1");
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*order), expected);
    EXPECT_EQ(changed.count(), 1);
    // The same comparison on the record read back from the file, which shows that cleared fields
    // are saved as empty too.
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*reopenedStock<SupplierOrder>("supplierOrderBox")[0]),
              expected);
}

TEST_F(SupplierOrderStoreTest, ASavedTransferHasNoDeliveryDateOrAddress) {
    // Filled with a supplier, a date, a delivery date and a full address so that the save has
    // something to clear; of these only the supplier stays.
    const auto transfer = stored<SupplierOrder>("supplierOrderBox", [](SupplierOrder &o) {
        o.guid = QStringLiteral("t-1");
        o.type = kStockTransfer;
        o.supplierGuid = QStringLiteral("sup-1");
        o.createdAt = kSupplierDocDate;
        o.deliveryDate = kSupplierDelivery;
        o.address1 = o.address2 = o.address3 = QStringLiteral("a");
        o.city = o.state = o.zip = o.countryCode = QStringLiteral("b");
    });
    // The date is left unset on purpose, to see createdAt emptied.
    StockTransferHeader header;
    header.note = QStringLiteral("to the branch");
    header.reference = QStringLiteral("R-1");
    header.status = 0;
    header.sendingLocationGuid = QStringLiteral("s-1");
    header.receivingLocationGuid = QStringLiteral("s-2");
    header.excl = 50.0;
    header.vat = 7.5;
    runTask(store().updateStockTransfer(transfer, header));

    SupplierOrderFields expected;
    expected.guid = QStringLiteral("t-1");
    expected.type = kStockTransfer;
    expected.supplierGuid = QStringLiteral("sup-1");
    expected.note = QStringLiteral("to the branch");
    expected.docNumber = QStringLiteral("R-1");
    expected.status = 0;
    expected.sendingLocationGuid = QStringLiteral("s-1");
    expected.receivingLocationGuid = QStringLiteral("s-2");
    expected.excl = 50.0;
    expected.vat = 7.5;
    // 50 + 7.5 = 57.5; the store works out incl for a transfer just as for an order.
    expected.incl = 57.5;
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*transfer), expected); // no date given: cleared

    // The transfer as the back end gets it: the two sites, no address, no date of its own.
    runTask(store().insertOrderTransporter(transfer));
    const auto sent = backend.requests("POST", "/supplierorder").at(0);
    // A transfer goes with as many keys as a supplier document. Fields without a value are not
    // left out but sent as the text null.
    EXPECT_EQ(sent.formKeys().size(), 24);
    for (const auto &[key, value] : TextPairs{{"guid", "t-1"},
                                              {"supplierguid", "sup-1"},
                                              {"excl", "50.0"},
                                              {"incl", "57.5"},
                                              {"vat", "7.5"},
                                              {"status", "0"},
                                              {"doc_number", "R-1"},
                                              {"note", "to the branch"},
                                              {"address1", "null"},
                                              {"city", "null"},
                                              {"delivery_date", "null"},
                                              {"type", "4"},
                                              {"sending_location_guid", "s-1"},
                                              {"receiving_location_guid", "s-2"}})
        EXPECT_EQ(sent.formValue(key), value) << key.toStdString();
    EXPECT_FALSE(sent.formKeys().contains("created_at"));

    // Sending has changed nothing on the stored record: it still equals what the save left, with
    // no flag or time added.
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*reopenedStock<SupplierOrder>("supplierOrderBox")[0]),
              expected);
}

// ---- Back-end writes ----

TEST_F(SupplierOrderStoreTest, DocumentsAndLinesAreSentThroughTheStoresOwnClient) {
    backend.route("POST", "/process-order", test::recordAnswer(200, QStringLiteral("o-1"), "Processed"));
    const auto order = stored<SupplierOrder>("supplierOrderBox", [](SupplierOrder &o) {
        o.guid = QStringLiteral("o-1");
        o.sguid = QStringLiteral("s-1");
        o.supplierGuid = QStringLiteral("sup-1");
        o.type = kSupplierReceived;
        o.status = 1;
        // Sums as the editor works them out, with their binary noise; no incl of its own.
        o.excl = 147.10000000000002;
        // Goes as 22.07: the half is rounded up.
        o.vat = 22.065;
        o.name = QStringLiteral("IN-MJDL-1");
        o.docNumber = QStringLiteral("INV 42/7");
        o.deliveryDate = kSupplierDelivery;
        o.createdAt = kSupplierDocDate;
        // The form has no key for the parent, and the exact comparison below would show one.
        o.parentGuid = QStringLiteral("not sent");
    });
    const auto l = line("o-1", [](SupplierOrderLine &l) {
        l.guid = QStringLiteral("l-1");
        l.lineNumber = 1;
        l.status = 0;
        l.productGuid = QStringLiteral("p-1");
        l.qty = 3.0;
        // An amount, so it is rounded and goes as 0.3, while sell keeps its third decimal.
        l.cost = 0.1 * 3.0; // 0.30000000000000004
        l.sell = 0.125;     // a unit price goes as held
        l.discount = l.discountPercentage = 0.0;
        // About 0.0450001, just above the half, so rounding to two decimals gives 0.05 whatever
        // the binary noise in the product.
        l.vat = 0.3 * 0.15 + 0.0000001;
        l.taxTypeGuid = QStringLiteral("");
        l.serial = QStringLiteral("not sent");
    });
    // The store is fetched before the count is read, so that a client it makes while being built
    // is not taken for one made by the writes.
    registry->get<SupplierOrderBloc>();
    const int clientsBefore = httpClientsMade;

    // The order of these calls is the order of the table of expected requests further down; a call
    // moved here must be moved there too.
    runTask(store().insertOrderLineTransporter(l));
    runTask(store().insertOrderTransporter(order));
    runTask(store().processOrderTransporter(order));
    runTask(store().updateOrderLineTransporter(l));
    runTask(store().updateOrderTransporter(order));
    runTask(store().deleteOrderLineTransporter(l));
    runTask(store().deleteOrderTransporter(order));

    // Insert and update send this same full form, so an update repeats the values that did not
    // change.
    const TextPairs orderForm{{"guid", "o-1"},
                              {"sguid", "s-1"},
                              {"supplierguid", "sup-1"},
                              {"excl", "147.1"},
                              {"incl", "169.17"},
                              {"taxtype", "null"},
                              {"vat", "22.07"},
                              {"status", "1"},
                              {"doc_number", "INV 42/7"},
                              {"note", "null"},
                              {"name", "IN-MJDL-1"},
                              {"address1", "null"},
                              {"address2", "null"},
                              {"address3", "null"},
                              {"longitude", "null"},
                              {"latitude", "null"},
                              {"states", "null"},
                              {"zip", "null"},
                              {"country_code", "null"},
                              {"city", "null"},
                              {"delivery_date", "2024-07-08 12:30:00.000"},
                              {"type", "2"},
                              {"sending_location_guid", "null"},
                              {"receiving_location_guid", "null"}};
    // Quantities and amounts carry a decimal point even when whole, as in 3.0, while line number
    // and status go as plain integers.
    const TextPairs lineForm{{"guid", "l-1"},         {"order_guid", "o-1"},
                             {"line_no", "1"},        {"status", "0"},
                             {"product_guid", "p-1"}, {"qty", "3.0"},
                             {"cost", "0.3"},         {"sell", "0.125"},
                             {"discount", "0.0"},     {"discount_percentage", "0.0"},
                             {"vat", "0.05"},         {"movementguid", "null"},
                             {"note", "null"},        {"tax_type_id", ""}};
    const auto &sent = backend.requests();
    // One request for each call: no write is repeated, and none pulls another along with it.
    ASSERT_EQ(sent.size(), 7u);
    const std::vector<std::pair<QString, QString>> calls{
        {"POST", "/supplierorderlines"},  {"POST", "/supplierorder"},  {"POST", "/process-order"},
        {"PATCH", "/supplierorderlines"}, {"PATCH", "/supplierorder"}, {"DELETE", "/supplierorderlines"},
        {"DELETE", "/supplierorder"}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(sent[i].method, calls[i].first);
        EXPECT_EQ(sent[i].path, calls[i].second);
    }
    EXPECT_EQ(sent[0].form, lineForm);
    EXPECT_EQ(sent[1].form, orderForm);
    // Processing and deleting name the record by its guid alone and send nothing else.
    EXPECT_EQ(sent[2].form, (TextPairs{{"guid", "o-1"}}));
    EXPECT_EQ(sent[3].form, lineForm);
    EXPECT_EQ(sent[4].form, orderForm);
    EXPECT_EQ(sent[5].form, (TextPairs{{"guid", "l-1"}}));
    EXPECT_EQ(sent[6].form, (TextPairs{{"guid", "o-1"}}));
    // A delete carries its guid in a form body, so it needs the content type like the other
    // writes.
    EXPECT_EQ(sent[6].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(httpClientsMade, clientsBefore); // deletes too go through the store's client
    // Although the back end took the writes, the flags stay off: neither record was marked as held
    // by the back end before its update.
    EXPECT_FALSE(order->isSynced || order->isUploaded || l->isSynced || l->isUploaded);
    // Times are left alone too: the order keeps its own date, and the line, which had none, is not
    // given one.
    EXPECT_EQ(order->createdAt, kSupplierDocDate);
    EXPECT_FALSE(l->createdAt);
    // Other lines may be in the log; only those that report an error are ruled out.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.startsWith("Error")) << line.toStdString();
}

TEST_F(SupplierOrderStoreTest, RefusedWritesAreOnlyLoggedAndFailedRequestsReachTheCaller) {
    const auto order = document("o-1");
    // The three answers show where refusal begins: 204 leaves just the line with the status, while
    // 300 and 500 add an error line with the body.
    backend.route("DELETE", "/supplierorder", Answer::json(204, ""));
    backend.route("DELETE", "/supplierorderlines", Answer::json(300, "moved"));
    backend.route("POST", "/process-order", Answer::json(500, "busy"));
    const auto l = line("o-1", [](SupplierOrderLine &l) { l.guid = QStringLiteral("l-1"); });

    runTask(store().deleteOrderTransporter(order));
    runTask(store().deleteOrderLineTransporter(l));
    runTask(store().processOrderTransporter(order));
    EXPECT_EQ(log.lines(),
              (QStringList{"API call status: 204, Response: ", "API call status: 300, Response: moved",
                           "Error: moved", "API call status: 500, Response: busy", "Error: busy"}));
    EXPECT_EQ(backend.requests().size(), 3u);
    // A refused processing leaves the draft a draft, so it can be tried again.
    EXPECT_EQ(order->status, 0);

    backend.route("PATCH", "/supplierorder", Answer::drop());
    // With the connection dropped there is no answer to log, and the error goes to the caller, who
    // can tell being offline from being refused.
    EXPECT_THROW(runTask(store().updateOrderTransporter(order)), NetworkError);
}

// A draft the back end holds is kept in step: a change saved on the till marks it unsent, an
// accepted update marks it sent (a change made meanwhile stays unsent), and the upload pass's send
// goes with what is unsent only. A draft the back end never had and a processed document's flags
// are left as they are.
TEST_F(SupplierOrderStoreTest, ADraftTheBackEndHoldsIsMarkedUnsentWhenChangedAndSentWhenTaken) {
    const auto held = document("o-held");
    // Both flags on means that the back end has the draft and that nothing on it has changed
    // since.
    held->isUploaded = held->isSynced = true;
    held->save();
    const auto kept = line("o-held", [](SupplierOrderLine &l) {
        l.guid = QStringLiteral("l-kept");
        l.isUploaded = l.isSynced = true;
    });
    const auto changed = line("o-held", [](SupplierOrderLine &l) {
        l.guid = QStringLiteral("l-changed");
        l.isUploaded = l.isSynced = true;
    });
    // Has neither flag: a draft known to this till alone.
    const auto local = document("o-local");
    SupplierOrderHeader header;
    header.note = QStringLiteral("two crates");
    runTask(store().updateSupplierOrder(held, header));
    runTask(store().updateSupplierOrder(local, header));
    // The change goes through the store, which is what turns the line's sent mark off; the kept
    // line is not touched and stays marked.
    runTask(store().updateSupplierOrderLine(changed, std::nullopt, 3.0));
    EXPECT_TRUE(SupplierOrderBloc::isHeldDraft(*held) && SupplierOrderBloc::hasUnsentChange(*held));
    EXPECT_FALSE(SupplierOrderBloc::isHeldDraft(*local));
    // Marking as unsent applies to held drafts only; the same header saved on a local draft leaves
    // both flags off.
    EXPECT_FALSE(local->isSynced || local->isUploaded);
    EXPECT_TRUE(SupplierOrderBloc::hasUnsentChange(*changed));
    EXPECT_FALSE(SupplierOrderBloc::hasUnsentChange(*kept));

    // The line is changed again while its update is under way: it stays unsent.
    backend.route("PATCH", "/supplierorderlines", [changed](const test::RecordedRequest &request) {
        // Set straight on the record, not through the store, while the store waits for its answer.
        // The answer is a success, so the store can keep the line unsent only by noticing that the
        // record no longer matches what it sent.
        changed->note = QStringLiteral("changed meanwhile");
        return test::recordAnswer(200, request.formValue(QStringLiteral("guid")));
    });
    runTask(store().sendDraftChanges(held));
    EXPECT_EQ(backend.requests("PATCH", "/supplierorderlines").size(), 1u); // the kept line is not sent
    EXPECT_TRUE(SupplierOrderBloc::hasUnsentChange(*changed));
    // The header is marked on its own account: its update was taken, so it counts as sent although
    // one of its lines does not.
    EXPECT_FALSE(SupplierOrderBloc::hasUnsentChange(*held));
    backend.route("PATCH", "/supplierorderlines", test::recordEcho(200));
    // On this second pass only the changed line is left to send, and the result is true.
    EXPECT_TRUE(runTask(store().sendDraftChanges(held)));
    EXPECT_FALSE(SupplierOrderBloc::hasUnsentChange(*changed));
    // Still one after two passes: the header was sent in the first and had nothing new in the
    // second.
    EXPECT_EQ(backend.requests("PATCH", "/supplierorder").size(), 1u);

    // A processed document's flags say whether it was processed: an update leaves them.
    const auto processed = document("o-processed");
    // Completed and uploaded but not synced is the state that awaitsSendAgain looks for. If a
    // plain update turned isSynced on, the document would drop out of that state without having
    // been processed.
    processed->status = kSupplierOrderCompleted;
    processed->isUploaded = true;
    processed->save();
    EXPECT_TRUE(SupplierOrderBloc::awaitsSendAgain(*processed));
    EXPECT_TRUE(runTask(store().updateOrderTransporter(processed)));
    EXPECT_FALSE(processed->isSynced);

    // Records come back in the order they were stored: held, local, then processed.
    const auto saved = reopenedStock<SupplierOrder>("supplierOrderBox");
    EXPECT_TRUE(saved[0]->isSynced && saved[0]->isUploaded);
    EXPECT_FALSE(saved[1]->isSynced || saved[1]->isUploaded);
}

// ---- Fetched records ----

TEST_F(SupplierOrderStoreTest, FetchedDocumentsAndLinesKeepTheirLocalIdentityAndStamps) {
    QSignalSpy changed(&store(), &Bloc::changed);
    // Carries values that the fetched record lacks or contradicts, so that each one kept can be
    // told from one taken over.
    auto order = test::makeRecord<SupplierOrder>([](SupplierOrder &o) {
        o.guid = QStringLiteral("o-1");
        o.sguid = QStringLiteral("s-1");
        o.type = kSupplierOrder;
        o.parentGuid = QStringLiteral("parent");
        o.createdAt = kSupplierDocDate;
        o.sendingLocationGuid = QStringLiteral("s-1");
        o.isSynced = o.isUploaded = true;
    });
    // Puts the record itself in the box, so order can be updated below and checked through the
    // same pointer.
    runTask(store().createOrderFromDB(order));
    // Differs from the local record in guid, site, type and sending location, and brings a
    // receiving location the local one has not got.
    auto fetched = test::makeRecord<SupplierOrder>([](SupplierOrder &o) {
        o.guid = QStringLiteral("o-other");
        o.sguid = QStringLiteral("s-other");
        o.type = kBackEndReceived;
        o.supplierGuid = QStringLiteral("sup-1");
        o.excl = 10.0;
        o.incl = 11.5;
        o.taxTypeGuid = QStringLiteral("3");
        o.vat = 1.5;
        o.status = 1;
        o.docNumber = QStringLiteral("D-1");
        o.note = QStringLiteral("n");
        o.name = QStringLiteral("SO-X-1");
        o.address1 = QStringLiteral("a1");
        o.address2 = QStringLiteral("a2");
        o.address3 = QStringLiteral("a3");
        o.latitude = QStringLiteral("-33.9");
        o.longitude = QStringLiteral("18.4");
        o.state = QStringLiteral("WC");
        o.zip = QStringLiteral("8001");
        o.countryCode = QStringLiteral("ZA");
        o.city = QStringLiteral("Cape Town");
        o.deliveryDate = kSupplierDelivery;
        o.sendingLocationGuid = QStringLiteral("s-9");
        o.receivingLocationGuid = QStringLiteral("s-8");
    });
    runTask(store().updateOrderFromDB(order, fetched));
    // Starts from the fetched values and puts back the ones the till keeps, so a field that is not
    // listed here must have been taken over.
    SupplierOrderFields expected = *fetched;
    expected.guid = QStringLiteral("o-1");
    expected.sguid = QStringLiteral("s-1");
    expected.type = kSupplierOrder;
    expected.parentGuid = QStringLiteral("parent");
    expected.createdAt = kSupplierDocDate;
    expected.sendingLocationGuid = QStringLiteral("s-1");
    // Neither location is taken from the fetched record: the sending one stays s-1, and the
    // receiving one stays empty though s-8 was offered.
    expected.receivingLocationGuid.reset();
    expected.isSynced = expected.isUploaded = true;
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*order), expected);

    auto l = test::makeRecord<SupplierOrderLine>([](SupplierOrderLine &l) {
        l.guid = QStringLiteral("l-1");
        l.orderGuid = QStringLiteral("o-1");
        l.serial = QStringLiteral("SN");
        l.createdAt = kSupplierDocDate;
        l.isSynced = true;
    });
    runTask(store().createOrderLineFromDB(l));
    // The line is found through its orderGuid, which the update below must therefore leave as it
    // is.
    EXPECT_EQ(store().linesOf(*order).size(), 1u);
    auto fetchedLine = test::makeRecord<SupplierOrderLine>([](SupplierOrderLine &l) {
        l.guid = QStringLiteral("l-other");
        l.orderGuid = QStringLiteral("o-other");
        l.lineNumber = 2;
        l.status = 1;
        l.productGuid = QStringLiteral("p-1");
        l.qty = 2.0;
        l.cost = 8.0;
        l.sell = 4.0;
        l.discount = 1.0;
        l.discountPercentage = 10.0;
        l.vat = 1.2;
        l.movementGuid = QStringLiteral("m-1");
        l.note = QStringLiteral("n");
        l.taxTypeGuid = QStringLiteral("3");
    });
    runTask(store().updateOrderLineFromDB(l, fetchedLine));
    // Follows the same pattern: identity, serial, creation time and the sent mark stay local, and
    // the rest comes from the fetched line.
    SupplierOrderLineFields expectedLine = *fetchedLine;
    expectedLine.guid = QStringLiteral("l-1");
    expectedLine.orderGuid = QStringLiteral("o-1");
    expectedLine.serial = QStringLiteral("SN");
    expectedLine.createdAt = kSupplierDocDate;
    expectedLine.isSynced = true;
    // Heard of: the fetched draft and its change of status; the lines change nothing shown.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(static_cast<const SupplierOrderFields &>(*reopenedStock<SupplierOrder>("supplierOrderBox")[0]),
              expected);
    EXPECT_EQ(static_cast<const SupplierOrderLineFields &>(
                  *reopenedStock<SupplierOrderLine>("supplierOrderLineBox")[0]),
              expectedLine);

    // With no local record to update, both calls log the error and return; the caller sees no
    // exception.
    runTask(store().updateOrderFromDB(nullptr, fetched));
    runTask(store().updateOrderLineFromDB(nullptr, fetchedLine));
    EXPECT_EQ(log.lines(), (QStringList{"Error updating order from DB: Bad state: No element",
                                        "Error updating order line from DB: Bad state: No element"}));
    // No error got past the store to the handler that the fixture installs.
    EXPECT_TRUE(uncaught.isEmpty());
}

} // namespace
} // namespace vantro
