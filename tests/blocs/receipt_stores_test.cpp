// The receipt-line and receipt-printer stores over real box files and the stand-in back end.
#include "blocs/receipt_line_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "models/v_category.h"
#include "platform/errors.h"
#include "sale_store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Drives the two stores through creating, editing, deleting and sending records, then checks each
// result from several sides: the object the caller still holds, the records saved in the box, the
// changed signal, the log and, where they matter, the requests or analytics events. A test fills
// the boxes and routes the back end's answers first, starts its signal spy just before the calls
// it counts, and runs each store call through runTask before looking at the outcome. Failures are
// told apart by where they surface: box errors end up in the log, while a dropped connection
// reaches the caller as an exception.
const QDateTime kReceiptStamp(QDate(2024, 1, 31), QTime(13, 45, 7, 123));

class ReceiptLineTest : public test::SaleStoreTest {
protected:
    ReceiptLineBloc &store() { return registry->get<ReceiptLineBloc>(); }

    // Adds the line straight to the box, bypassing the store, so setting up leaves no log entry or
    // request behind. The guid is the same on each call, yet two calls give two records, because
    // the box does not key them by guid.
    std::shared_ptr<ReceiptLine> storedLine(std::optional<QString> content,
                                            std::optional<QDateTime> createdAt = std::nullopt) {
        auto line = test::makeRecord<ReceiptLine>([&](ReceiptLine &l) {
            l.guid = QStringLiteral("l-1");
            l.cguid = QStringLiteral("c-1");
            l.sguid = QStringLiteral("s-1");
            l.top = 1;
            l.index = 3;
            l.content = std::move(content);
            l.createdAt = createdAt;
        });
        box<ReceiptLine>("receiptLineBox").add(line);
        return line;
    }
};

TEST_F(ReceiptLineTest, CreateTakesTheSignedInCompanyAndSite) {
    struct Case {
        std::optional<QString> company, site;
        QString cguid, sguid;
    };
    // Absent and empty are different cases: a signed-in company or site without a guid gives
    // "0000", while an empty guid is copied as it is.
    const Case cases[] = {
        {QStringLiteral("c-1"), QStringLiteral("s-1"), "c-1", "s-1"},
        {std::nullopt, std::nullopt, "0000", "0000"},
        {QString(""), QString(""), "", ""},
    };
    for (const Case &c : cases) {
        // Each round needs empty boxes: a company or site left from the round before could be the
        // one found as signed in, and the count of one stored line would fail from the second
        // round on.
        box<Company>("companyBox").clear();
        box<Site>("siteBox").clear();
        box<ReceiptLine>("receiptLineBox").clear();
        signInCompanyAndSite(c.company, c.site);
        QSignalSpy changed(&store(), &Bloc::changed);
        auto line = test::makeRecord<ReceiptLine>([](ReceiptLine &l) {
            l.content = QStringLiteral("Thank you");
            l.index = 2;
        });
        // Taken before the call, so that updatedAt can be checked as a lower bound without knowing
        // the exact time.
        const QDateTime before = QDateTime::currentDateTime();
        runTask(store().createReceiptLine(line, 0));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(test::isVersion4Guid(line->guid));
        EXPECT_EQ(line->cguid, c.cguid);
        EXPECT_EQ(line->sguid, c.sguid);
        EXPECT_EQ(line->top, 0);
        ASSERT_TRUE(line->updatedAt);
        EXPECT_GE(*line->updatedAt, before);
        // The caller's index survives the create, and createdAt stays unset: it is stamped when
        // the back end accepts the line, not when the line is stored locally.
        EXPECT_EQ(line->index, 2);
        EXPECT_FALSE(line->createdAt);
        const auto stored = savedRecords<ReceiptLine>("receiptLineBox");
        ASSERT_EQ(stored.size(), 1u);
        // Compares the field values through the base type, so it does not matter whether the box
        // hands back the same object.
        EXPECT_EQ(static_cast<const ReceiptLineFields &>(*stored[0]),
                  static_cast<const ReceiptLineFields &>(*line));
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ReceiptLineTest, CreateWithoutSignedInSiteStoresNothing) {
    // A signed-in company alone is not enough; the search for a signed-in site finds no element
    // and the create stops there.
    box<Company>("companyBox").add(test::makeRecord<Company>([](Company &c) { c.isSignedIn = true; }));
    QSignalSpy changed(&store(), &Bloc::changed);
    auto line = std::make_shared<ReceiptLine>();
    runTask(store().createReceiptLine(line, 1));
    EXPECT_EQ(log.lines(), QStringList{"Error creating receiptLine: Bad state: No element"});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(store().receiptLineBox().isEmpty());
    // The guid is assigned before the site is looked up, so the caller's line is already altered
    // even though nothing was stored.
    EXPECT_TRUE(test::isVersion4Guid(line->guid));
}

TEST_F(ReceiptLineTest, FormsLeaveOutAbsentValuesOnly) {
    backend.route("POST", "/receiptlines", Answer::json(201, "{}"));
    backend.route("PATCH", "/receiptlines", Answer::json(200, "{}"));
    struct Case {
        std::optional<QString> content;
        std::optional<QDateTime> createdAt;
        bool update;
        test::TextPairs form;
    };
    // The part of the form that is sent in all cases. Numbers travel as text, and the index, 3 in
    // storedLine, is not among the fields.
    const test::TextPairs identity{{"guid", "l-1"}, {"cguid", "c-1"}, {"sguid", "s-1"}, {"top", "1"}};
    // Absent content leaves its field out, but empty content is still sent as an empty field. The
    // last case carries & and =, which separate fields in a form and so must come through encoding
    // intact, and a time whose milliseconds are kept: 13:45:07.123.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, identity},
        {QString(""), std::nullopt, false, identity + test::TextPairs{{"content", ""}}},
        {QStringLiteral("VAT no. 4&5 = ok"), kReceiptStamp, true,
         identity +
             test::TextPairs{{"content", "VAT no. 4&5 = ok"}, {"created_at", "2024-01-31 13:45:07.123"}}},
    };
    for (const Case &c : cases) {
        box<ReceiptLine>("receiptLineBox").clear();
        // Without this, requests()[0] would still be the first round's request and the size check
        // would fail in the second.
        backend.clearRequests();
        auto line = storedLine(c.content, c.createdAt);
        runTask(c.update ? store().updateReceiptLineTransporter(line)
                         : store().insertReceiptLineTransporter(line));
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests()[0].method, c.update ? "PATCH" : "POST");
        EXPECT_EQ(backend.requests()[0].form, c.form);
    }
}

TEST_F(ReceiptLineTest, SuccessfulCreateStampsOnceAndUpdateChangesNothing) {
    const QString record = QString::fromUtf8(test::recordBody(QStringLiteral("l-1")));
    backend.route("POST", "/receiptlines", test::recordAnswer(201, QStringLiteral("l-1")));
    backend.route("PATCH", "/receiptlines", test::recordAnswer(200, QStringLiteral("l-1")));
    auto fresh = storedLine(QStringLiteral("Hello"));
    // Already carries a createdAt, so it shows that a successful insert fills in a missing stamp
    // but does not replace an existing one.
    auto known = storedLine(QStringLiteral("Bye"), kReceiptStamp);
    QSignalSpy changed(&store(), &Bloc::changed);

    const QDateTime before = QDateTime::currentDateTime();
    runTask(store().insertReceiptLineTransporter(fresh));
    ASSERT_TRUE(fresh->createdAt);
    EXPECT_GE(*fresh->createdAt, before);
    runTask(store().insertReceiptLineTransporter(known));
    EXPECT_EQ(known->createdAt, kReceiptStamp);
    // Both inserts notify, including the one that left createdAt as it was.
    EXPECT_EQ(changed.count(), 2);

    // A copy of the fields, not a reference, so a change made by the update would show up in the
    // comparison.
    const ReceiptLineFields beforeUpdate = *known;
    runTask(store().updateReceiptLineTransporter(known));
    EXPECT_EQ(static_cast<const ReceiptLineFields &>(*known), beforeUpdate);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(log.lines(), (QStringList{"API call status: 201, Response: " + record,
                                        "API call status: 201, Response: " + record,
                                        "API call status: 200, Response: " + record}));

    const auto stored = savedRecords<ReceiptLine>("receiptLineBox");
    ASSERT_EQ(stored.size(), 2u);
    // Shows that the new stamp was saved to the box and not just set on the object in memory.
    EXPECT_EQ(stored[0]->createdAt, fresh->createdAt);
}

TEST_F(ReceiptLineTest, ErrorAnswersChangeNothingAndNoAnswerFailsToTheCaller) {
    backend.route("POST", "/receiptlines", Answer::json(422, "{}"));
    backend.route("PATCH", "/receiptlines", Answer::json(500, "{}"));
    auto line = storedLine(QStringLiteral("Hello"));
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().insertReceiptLineTransporter(line));
    runTask(store().updateReceiptLineTransporter(line));
    // A refused insert logs a second line after the status, whereas a refused update logs the
    // status alone.
    EXPECT_EQ(log.lines(),
              (QStringList{"API call status: 422, Response: {}", "Error inserting receipt line in db",
                           "API call status: 500, Response: {}"}));
    EXPECT_FALSE(line->createdAt);
    EXPECT_EQ(changed.count(), 0);

    // Takes the place of the 422 answer. With no answer at all the insert throws instead of
    // logging, and the line stays unstamped, so a caller has to handle NetworkError itself.
    backend.route("POST", "/receiptlines", Answer::drop());
    EXPECT_THROW(runTask(store().insertReceiptLineTransporter(line)), NetworkError);
    EXPECT_FALSE(line->createdAt);
}

TEST_F(ReceiptLineTest, FetchedLinesAreAddedAndOverwrittenWithoutNotifying) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto line = test::makeRecord<ReceiptLine>([](ReceiptLine &l) {
        l.guid = QStringLiteral("l-1");
        l.index = 4;
        l.active = 1;
        l.createdAt = kReceiptStamp;
    });
    runTask(store().createReceiptLineFromDB(line));
    // Overwrites the record in place, its guid included: l-1 becomes l-2 and the box still holds
    // one line. What is not passed in, here index, active and createdAt, keeps its value.
    runTask(store().updateReceiptLineFromDB(QStringLiteral("c-2"), QStringLiteral("Welcome"),
                                            QStringLiteral("l-2"), line, QStringLiteral("s-2"), 0));
    EXPECT_EQ(changed.count(), 0);
    const auto stored = savedRecords<ReceiptLine>("receiptLineBox");
    ASSERT_EQ(stored.size(), 1u);
    const ReceiptLine &saved = *stored[0];
    EXPECT_EQ(saved.guid, "l-2");
    EXPECT_EQ(saved.cguid, "c-2");
    EXPECT_EQ(saved.sguid, "s-2");
    EXPECT_EQ(saved.content, "Welcome");
    EXPECT_EQ(saved.top, 0);
    EXPECT_EQ(saved.index, 4);
    EXPECT_EQ(saved.active, 1);
    EXPECT_EQ(saved.createdAt, kReceiptStamp);

    // The store is fetched before its box is closed, so the closed box is met by the add itself,
    // which logs the error instead of throwing.
    ReceiptLineBloc &lines = store();
    box<ReceiptLine>("receiptLineBox").close();
    runTask(lines.createReceiptLineFromDB(std::make_shared<ReceiptLine>()));
    EXPECT_EQ(log.lines(), QStringList{"Error creating reciept line from DB: Box has already been closed."});
}

class ReceiptPrinterTest : public test::SaleStoreTest {
protected:
    ReceiptPrinterBloc &store() { return registry->get<ReceiptPrinterBloc>(); }

    // Sets 32 characters and the kitchen flag on purpose to values other than the defaults of 42
    // and false, so that a create which kept them would be noticed. The store edits this same
    // object, so the returned printer shows the guid it ended up with.
    std::shared_ptr<ReceiptPrinter> addedPrinter(const QString &type) {
        auto printer = test::makeRecord<ReceiptPrinter>([&](ReceiptPrinter &p) {
            p.guid = QStringLiteral("EPSON_TM_T20");
            p.type = type;
            p.charactersPerLine = 32;
            p.isKitchenPrinter = true;
        });
        runTask(store().createReceiptPrinter(printer));
        return printer;
    }
};

TEST_F(ReceiptPrinterTest, CreateKeepsOnlyTheUsbGuidAndSetsTheDefaults) {
    setCurrentFlavor(Flavor::production); // so that an event would be seen
    QSignalSpy changed(&store(), &Bloc::changed);
    // One printer of each type: usb keeps the guid it came with, and the other three get a
    // generated one in its place.
    for (const QString type : {"usb", "ip", "sunmi", "bluetooth"}) {
        const auto printer = addedPrinter(type);
        if (type == "usb")
            EXPECT_EQ(printer->guid, "EPSON_TM_T20");
        else
            EXPECT_TRUE(test::isVersion4Guid(printer->guid)) << type.toStdString();
        EXPECT_EQ(printer->charactersPerLine, 42);
        EXPECT_EQ(printer->isKitchenPrinter, false);
    }
    EXPECT_EQ(changed.count(), 4);
    // Pending events are run first, so that an analytics event still on its way would be seen
    // before the list is expected to be empty.
    test::drainEvents();
    EXPECT_TRUE(analytics.events.isEmpty());
    const auto stored = savedRecords<ReceiptPrinter>("receiptPrinterBox");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0]->guid, "EPSON_TM_T20");
    EXPECT_EQ(stored[1]->charactersPerLine, 42);
    EXPECT_EQ(stored[1]->isKitchenPrinter, false);
}

TEST_F(ReceiptPrinterTest, UpdatesAreSavedAndNotified) {
    const auto printer = addedPrinter("ip");
    QSignalSpy changed(&store(), &Bloc::changed);
    // The second category passed below has no guid. It is stored as an empty string rather than
    // skipped, so the list keeps one entry per category.
    const auto withGuid = test::makeRecord<VCategory>([](VCategory &c) { c.guid = QStringLiteral("cat-2"); });
    runTask(store().updateMake(QStringLiteral("EPOS2_TM_P20"), printer));
    runTask(store().updateCharPerLine(48, printer));
    runTask(store().updateKitchenPrinterCategories({withGuid, std::make_shared<VCategory>()}, printer));
    EXPECT_EQ(changed.count(), 3);
    auto stored = savedRecords<ReceiptPrinter>("receiptPrinterBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->make, "EPOS2_TM_P20");
    EXPECT_EQ(stored[0]->charactersPerLine, 48);
    EXPECT_EQ(stored[0]->kitchenPrinterCategories, (QStringList{"cat-2", ""}));

    // An empty list replaces the saved categories instead of leaving them alone, here through the
    // record read back from the box.
    runTask(registry->get<ReceiptPrinterBloc>().updateKitchenPrinterCategories({}, stored[0]));
    stored = savedRecords<ReceiptPrinter>("receiptPrinterBox");
    EXPECT_EQ(stored[0]->kitchenPrinterCategories, QStringList{});
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(ReceiptPrinterTest, UpdateOfAPrinterInNoBoxIsLoggedAndNotNotified) {
    // Never added to a box, so each save fails and is logged without a notification.
    auto loose = std::make_shared<ReceiptPrinter>();
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateMake(QStringLiteral("X"), loose));
    runTask(store().updateCharPerLine(32, loose));
    runTask(store().updateKitchenPrinterCategories({}, loose));
    EXPECT_EQ(
        log.lines(),
        (QStringList{
            "Error updating printer make: This object is currently not in a box.",
            "Error updating printer charactersPerLine: This object is currently not in a box.",
            "Error updating printer kitchenPrinterCategories: This object is currently not in a box."}));
    EXPECT_EQ(changed.count(), 0);
    // The new values were set before the save failed and are not rolled back, so the object in
    // memory differs from anything stored.
    EXPECT_EQ(loose->make, "X");
    EXPECT_EQ(loose->charactersPerLine, 32);
}

TEST_F(ReceiptPrinterTest, DeleteRemovesNotifiesAndLogsTheEvent) {
    const auto first = addedPrinter("ip");
    const auto second = addedPrinter("usb");
    // Started after both creates, whose own notifications would otherwise be counted.
    QSignalSpy changed(&store(), &Bloc::changed);
    setCurrentFlavor(Flavor::production);
    runTask(store().deleteReceiptPrinter(first));
    // The event list is read only after pending events have run, as the analytics event may arrive
    // later than the delete itself.
    test::drainEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(analytics.events, QStringList{"receipt_printer_deleted"});

    runTask(store().deleteReceiptPrinter(first)); // no longer in a box
    EXPECT_EQ(log.lines(),
              QStringList{"Error deleting receiptPrinter: This object is currently not in a box."});
    const auto stored = savedRecords<ReceiptPrinter>("receiptPrinterBox");
    ASSERT_EQ(stored.size(), 1u);
    // The guid tells which printer is left: the usb one kept its given guid, while the deleted ip
    // printer had a generated one.
    EXPECT_EQ(stored[0]->guid, "EPSON_TM_T20");
}

} // namespace
} // namespace vantro
