// The received-stock editor (stock from a supplier, incoming transfers) and its barcode labels: the
// checks by type, Process with the on-hand refresh, Save Draft's updates, Delete behind the manager
// PIN, the completed document, the titles, and the label dialog.
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "components/barcode_label_dialog.h"
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "models/barcode.h"
#include "models/permission.h"
#include "models/pin_hash.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "shell/product_pickers.h"
#include "stock_documents_fixture.h"
#include "suppliers/barcode_preview_received_modal.h"
#include "suppliers/stock_documents_manage_screen.h"
#include "suppliers/stock_documents_table.h"
#include "suppliers/supplier_invoices_editor_screen.h"
#include "support/backend_booking.h"
#include "support/backend_data.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"
#include "sync/retrieval_utility.h"

#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>

using namespace vantro;
using namespace vantro::test;

namespace {

const std::pair<QString, QString> kLinePatch{"PATCH", "/supplierorderlines"};
const std::pair<QString, QString> kHeaderPatch{"PATCH", "/supplierorder"};
const std::pair<QString, QString> kHeaderDelete{"DELETE", "/supplierorder"};

class ReceivedEditorTest : public StockDocumentsFixture {
protected:
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        storeSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Wholesale"));
        storeSite(QStringLiteral("s2"), QStringLiteral("Harbour"));
        storeProduct(QStringLiteral("p-1"), QStringLiteral("SKU1"), 10.0, 15.0);
        storeProduct(QStringLiteral("p-2"), QStringLiteral("SKU2"), 4.0, 15.0);
        // The PIN dialog and the label dialog cover the window of the router's top page.
        router->push(new QWidget);
    }

    std::shared_ptr<SupplierOrder> newInvoice() {
        return runTask(documents().createSupplierInvoice(numbers()));
    }
    // An incoming transfer as the received list's fetch stores it: made by the back end, dated,
    // without a supplier.
    std::shared_ptr<SupplierOrder> incomingTransfer() {
        const QString guid =
            m_incoming++ == 0 ? QStringLiteral("in-5") : QStringLiteral("in-5-%1").arg(m_incoming);
        auto document = makeRecord<SupplierOrder>([&](SupplierOrder &d) {
            d.guid = guid;
            d.sguid = QStringLiteral("s1");
            d.type = kBackEndReceived;
            d.status = kSupplierOrderDraft;
            d.name = QStringLiteral("TR-HBAM-3");
            d.sendingLocationGuid = QStringLiteral("s2");
            d.receivingLocationGuid = QStringLiteral("s1");
            d.createdAt = QDateTime(QDate(2024, 6, 11), QTime(8, 20));
            d.updatedAt = d.createdAt;
            d.isSynced = d.isUploaded = true;
        });
        runTask(documents().createOrderFromDB(document));
        for (const char *product : {"p-1", "p-2"})
            runTask(
                documents().createOrderLineFromDB(makeRecord<SupplierOrderLine>([&](SupplierOrderLine &l) {
                    l.guid = guid + QLatin1Char('-') + QLatin1String(product);
                    l.orderGuid = document->guid;
                    l.productGuid = QLatin1String(product);
                    l.qty = 2.0;
                    l.sell = 5.0;
                    l.cost = 10.0;
                    l.vat = 1.5;
                    l.isSynced = l.isUploaded = true;
                })));
        return document;
    }

    // The stand-in holds the incoming transfer as the till does: the draft and its two lines.
    void heldAtBackEnd(const std::shared_ptr<SupplierOrder> &document) {
        const std::string guid = document->guid->toStdString();
        backend.data().put("supplierorder", Json{{"guid", guid},
                                                 {"sguid", "s1"},
                                                 {"type", 5},
                                                 {"status", 0},
                                                 {"name", "TR-HBAM-3"},
                                                 {"sending_location_guid", "s2"},
                                                 {"receiving_location_guid", "s1"},
                                                 {"deleted_at", nullptr}});
        for (const auto &line : documents().linesOf(*document))
            backend.data().put("supplierorderlines", Json{{"guid", line->guid->toStdString()},
                                                          {"order_guid", guid},
                                                          {"product_guid", line->productGuid->toStdString()},
                                                          {"qty", "2.00"}, // amounts come as texts
                                                          {"status", 0},
                                                          {"deleted_at", nullptr}});
    }
    // Whether the stand-in holds the record and has not marked it deleted.
    bool heldLive(const char *collection, const QString &guid) {
        const Json *record = backend.data().find(QLatin1String(collection), guid);
        return record && (!record->contains("deleted_at") || record->at("deleted_at").is_null());
    }
    bool heldLine(const QString &guid) { return heldLive("supplierorderlines", guid); }
    bool heldDocument(const QString &guid) { return heldLive("supplierorder", guid); }

    SupplierInvoicesEditorScreen &open(std::shared_ptr<SupplierOrder> document, int width = 1400) {
        m_document = document;
        return openDocument(new SupplierInvoicesEditorScreen(
                                *context, std::move(document), [] {}, [this] { ++backs; }),
                            width);
    }
    SupplierInvoicesEditorScreen &editor() {
        return *static_cast<SupplierInvoicesEditorScreen *>(m_frame.data());
    }
    void closeEditor() { delete m_frame.data(); }
    std::vector<std::shared_ptr<SupplierOrderLine>> lines() { return documents().linesOf(*m_document); }
    void processAndWait() {
        editor().process();
        waitForProcess();
    }
    std::vector<std::pair<QString, QString>> allRequests() const {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &request : backend.requests())
            out.emplace_back(request.method, request.path);
        return out;
    }
    void markCompleted(const std::shared_ptr<SupplierOrder> &document) {
        document->status = kSupplierOrderCompleted;
        document->createdAt = QDateTime(QDate(2024, 6, 3), QTime(10, 20, 30));
        document->isSynced = document->isUploaded = true;
        document->save();
        for (const auto &line : documents().linesOf(*document)) {
            line->isSynced = line->isUploaded = true;
            line->save();
        }
    }

    // A manager with the PIN 4321, and the signed-in user holding "Require Manager PIN"; the back
    // end's list of managers cannot be had, so the till's own records decide.
    void managerWithPin() {
        grant(QStringLiteral("Require Manager PIN"));
        box<Permission>("permissionBox").add(makeRecord<Permission>([](Permission &p) {
            p.guid = QStringLiteral("p-manager");
            p.name = QStringLiteral("Manager Actions");
        }));
        box<User>("userBox").add(makeRecord<User>([](User &u) {
            u.guid = QStringLiteral("m-1");
            u.fname = QStringLiteral("Sipho");
            u.pin = hashPin(QStringLiteral("4321"), 1000);
        }));
        box<UserPermission>("userPermissionBox").add(makeRecord<UserPermission>([](UserPermission &l) {
            l.guid = QStringLiteral("l-manager");
            l.userGuid = QStringLiteral("m-1");
            l.permissionGuid = QStringLiteral("p-manager");
        }));
        backend.route("GET", "/managerpins", Answer::json(500, "{}"));
    }
    // The control of that name on show (a closed dialog's may linger until it is deleted).
    template <class W = QWidget> W *shown(const char *name) {
        for (W *widget : stack.window()->findChildren<W *>(QLatin1String(name)))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    QWidget *pinDialog() { return shown("managerPinDialog"); }
    void answerPin(const QString &pin) {
        TRY_VERIFY_WITH_TIMEOUT(pinDialog() != nullptr, 10000);
        QPointer<QWidget> dialog = pinDialog();
        if (pin.isEmpty()) {
            dialog->findChild<VButton *>(QStringLiteral("managerPinCancelButton"))->click();
        } else {
            dialog->findChild<QLineEdit *>(QStringLiteral("managerPinField"))->setText(pin);
            dialog->findChild<VButton *>(QStringLiteral("managerPinAuthoriseButton"))->click();
        }
        // Gone, and so its answer delivered.
        TRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    }
    void pressDelete() {
        editor().askToDiscard();
        TRY_VERIFY(shown("deleteDialogDelete") != nullptr);
        shown<VButton>("deleteDialogDelete")->click();
    }

    // The label dialog of the document.
    BarcodePreviewReceivedModal *labels() {
        DialogLayer *layer = editor().printBarcodes();
        return layer ? qobject_cast<BarcodePreviewReceivedModal *>(layer->content()) : nullptr;
    }
    QString title(BarcodePreviewReceivedModal &modal) const {
        return modal.findChild<QLabel *>(QStringLiteral("barcodePreviewTitle"))->text();
    }
    // The "Print" buttons of the tiles on show, in list order.
    std::vector<VButton *> tilePrints(BarcodePreviewReceivedModal &modal) const {
        std::vector<VButton *> buttons;
        for (BarcodeLabelTile *tile : modal.tiles())
            buttons.push_back(tile->parentWidget()->findChild<VButton *>(QStringLiteral("barcodeTilePrint")));
        return buttons;
    }
    QStringList tileValues(BarcodePreviewReceivedModal &modal) const {
        QStringList values;
        for (BarcodeLabelTile *tile : modal.tiles())
            values << tile->value();
        return values;
    }

    std::shared_ptr<SupplierOrder> m_document;
    int m_incoming = 0;
};

// ---- Checks and Process ----

TEST_F(ReceivedEditorTest, TheChecksByType) {
    struct Case {
        const char *name;
        bool incoming;
        QString reference;
        QString supplier;
        QString location;
        bool passes;
    };
    const std::vector<Case> cases{
        {"received without supplier", false, "INV-1", "", "s1", false},
        {"received without location", false, "INV-1", "sup-1", "", false},
        {"received without reference", false, "", "sup-1", "s1", false},
        {"received complete", false, "INV-1", "sup-1", "s1", true},
        {"incoming transfer without location", true, "INV-1", "", "", false},
        {"incoming transfer without supplier", true, "INV-1", "", "s1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.toasts.clear();
        backend.clearRequests();
        auto document = c.incoming ? incomingTransfer() : newInvoice();
        open(document);
        editor().referenceField()->setText(c.reference);
        if (!c.incoming)
            editor().chooseSupplier(c.supplier);
        editor().chooseLocation(c.location);
        processAndWait();
        EXPECT_EQ(toastShown("Validation Error", "Check that all required fields are filled, and try again."),
                  !c.passes);
        EXPECT_EQ(document->status, c.passes ? 1 : 0);
        EXPECT_EQ(writes().empty(), !c.passes);
        if (c.passes) {
            EXPECT_EQ(document->receivingLocationGuid, c.location);
        }
        closeEditor();
    }
}

TEST_F(ReceivedEditorTest, ProcessBooksTheStockThenReadsTheOnHandAndARefusalStopsTheRest) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "a refused line" : "accepted");
        auto document = newInvoice();
        addLine(document, QStringLiteral("p-1"));
        addLine(document, QStringLiteral("p-2"));
        open(document);
        editor().referenceField()->setText(QStringLiteral("INV-7"));
        editor().chooseSupplier(QStringLiteral("sup-1"));
        editor().chooseLocation(QStringLiteral("s1"));
        backend.clearRequests();
        if (refused)
            backend.failWith("POST", "/supplierorderlines", Answer::json(500, "busy"), 1);
        processAndWait();
        const Calls expected =
            refused ? Calls{kLinePost}
                    : Calls{kLinePost, kLinePost, kHeaderPost, kProcessPost, {"GET", "/onhand"}};
        EXPECT_EQ(allRequests(), expected);
        EXPECT_EQ(document->status, 1);
        EXPECT_EQ(backs, refused ? 2 : 1);
        EXPECT_EQ(
            toastShown("Document not sent", "It is complete on this till. Open it and press Send Again."),
            refused);
        closeEditor();
    }
}

// The amounts with VAT are held to what a document holds, as the amounts without it are: Process
// names the line (or the document's total), every press, and sends nothing; without VAT it goes.
TEST_F(ReceivedEditorTest, ProcessRefusesAnAmountWithVatPastTheBoundNamingTheLine) {
    struct Case {
        const char *name;
        std::vector<double> costs; // one line of quantity 1 each, on p-1 then p-2 (both 15 % VAT)
        const char *message;
    };
    const Case cases[] = {
        {"one line", {999999999.0},
         "Product SKU1 (line 1): The line amount with VAT would be 1149999998.85: Enter an amount from 0.00 "
         "to 999,999,999.99."},
        {"the document", {450000000.0, 450000000.0},
         "The document total with VAT would be 1035000000.00: Enter an amount from 0.00 to 999,999,999.99."},
    };
    const std::shared_ptr<Product> products[] = {registry->get<ProductBloc>().productByGuid("p-1"),
                                                 registry->get<ProductBloc>().productByGuid("p-2")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = newInvoice();
        for (size_t i = 0; i < c.costs.size(); ++i) {
            auto line = addLine(document, products[i]->guid.value());
            runTask(documents().updateSupplierOrderLine(line, std::nullopt, 1.0, c.costs[i], products[i]));
        }
        open(document);
        editor().referenceField()->setText(QStringLiteral("INV-9"));
        editor().chooseSupplier(QStringLiteral("sup-1"));
        editor().chooseLocation(QStringLiteral("s1"));
        backend.clearRequests();
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE(press);
            sink.toasts.clear();
            processAndWait();
            EXPECT_TRUE(toastShown("Check the lines", QString::fromLatin1(c.message)));
            EXPECT_TRUE(writes().empty());
            EXPECT_EQ(document->status.value_or(0), kSupplierOrderDraft);
            EXPECT_TRUE(editor().isEditable());
        }
        // Without VAT the amounts fit, and it is booked with none.
        editor().applyVatBox()->click();
        processAndWait();
        EXPECT_EQ(document->status, kSupplierOrderCompleted);
        EXPECT_EQ(backend.requests("POST", "/supplierorder").at(0).formValue("vat").toDouble(), 0.0);
        closeEditor();
    }
}

// A line removed from a draft the back end holds, while its DELETE gets no answer: Process sends
// that removal first and refuses while it fails, so the back end never books the removed line.
TEST_F(ReceivedEditorTest, ARemovedLineTheBackEndStillHoldsIsRemovedThereBeforeProcessing) {
    auto document = incomingTransfer();
    heldAtBackEnd(document);
    const QString removed = QStringLiteral("in-5-p-2");
    open(document);
    editor().referenceField()->setText(QStringLiteral("TR-HBAM-3"));
    editor().chooseLocation(QStringLiteral("s1"));
    backend.clearRequests();
    backend.failWith("DELETE", "/supplierorderlines", Answer::drop(), 2);
    editor().row(removed)->removeButton()->click();
    TRY_VERIFY(backend.requests("DELETE", "/supplierorderlines").size() == 1);
    TRY_VERIFY(!toasts.shown.empty());
    EXPECT_EQ(toasts.shown.back().title, "Line not yet removed at the back end");
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(documents().pendingLineRemovals(*document).size(), 1u);
    EXPECT_TRUE(heldLine(removed));

    // Still no answer: nothing is processed and the document stays a draft.
    processAndWait();
    EXPECT_EQ(writes(), (Calls{{"DELETE", "/supplierorderlines"}, {"DELETE", "/supplierorderlines"}}));
    EXPECT_TRUE(toastShown("Document not processed",
                           "A removed line is still on the document at the back end. "
                           "Try again when the back end can be reached."));
    EXPECT_EQ(document->status, 0);
    EXPECT_TRUE(editor().isEditable());
    EXPECT_EQ(backs, 0);
    EXPECT_DOUBLE_EQ(heldOnhand(backend.data(), "s1", "p-2"), 0.0);

    // Answered: the removal goes first, then the document with its one line.
    backend.clearRequests();
    processAndWait();
    const Calls sent = writes();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (std::pair<QString, QString>{"DELETE", "/supplierorderlines"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kProcessPost), 1);
    EXPECT_EQ(document->status, 1);
    EXPECT_FALSE(heldLine(removed));
    EXPECT_DOUBLE_EQ(heldOnhand(backend.data(), "s1", "p-1"), 2.0);
    EXPECT_DOUBLE_EQ(heldOnhand(backend.data(), "s1", "p-2"), 0.0);
    EXPECT_TRUE(documents().pendingLineRemovals(*document).empty());
    EXPECT_EQ(documents().supplierOrderLineBox().values().size(), 1u);
}

// A draft deleted while the back end is unreachable leaves the list for good: the list's fetch
// does not bring it back, and the upload pass sends its DELETE again.
TEST_F(ReceivedEditorTest, ADeleteTheBackEndHasNotTakenWaitsAndNoFetchBringsTheDraftBack) {
    managerWithPin();
    auto document = incomingTransfer();
    heldAtBackEnd(document);
    open(document);
    backend.clearRequests();
    backend.failWith("DELETE", "/supplierorder", Answer::drop(), 1);
    pressDelete();
    answerPin(QStringLiteral("4321"));
    TRY_COMPARE(backs, 1);
    TRY_VERIFY(backend.requests("DELETE", "/supplierorder").size() == 1);
    closeEditor();
    EXPECT_TRUE(heldDocument("in-5"));
    ASSERT_EQ(documents().supplierOrderBox().values().size(), 1u);
    EXPECT_TRUE(document->deletedAt);

    // The received list fetches the back end's drafts, this one among them, while its DELETE still
    // gets no answer: it stays away.
    backend.failWith("DELETE", "/supplierorder", Answer::drop(), 100);
    QPointer<ReceivedManageScreen> list = show(new ReceivedManageScreen(
        *context, [](const std::shared_ptr<SupplierOrder> &) {}, [] {}));
    TRY_VERIFY_WITH_TIMEOUT(!list->isRefreshing(), 20000);
    EXPECT_FALSE(backend.requests("GET", "/receiving-supplier-order").empty());
    EXPECT_TRUE(list->shownDocuments().empty());
    EXPECT_TRUE(document->deletedAt);
    EXPECT_EQ(document->status, 0);
    EXPECT_EQ(documents().supplierOrderBox().values().size(), 1u);
    delete list.data();

    // The upload pass sends the delete again; taken, the draft and its lines leave the till.
    backend.clearTrouble();
    backend.clearRequests();
    runTask(CloudSyncUtility(*registry).syncAllData());
    EXPECT_EQ(backend.requests("DELETE", "/supplierorder").size(), 1u);
    EXPECT_EQ(backend.requests("DELETE", "/supplierorder").at(0).formValue("guid"), "in-5");
    EXPECT_FALSE(heldDocument("in-5"));
    EXPECT_TRUE(documents().supplierOrderBox().values().empty());
    EXPECT_TRUE(documents().supplierOrderLineBox().values().empty());
}

// A process request carried out with its answer lost, at a back end whose booked lines keep status
// 0: the lines show nothing, so Send Again asks before the document goes a second time.
TEST_F(ReceivedEditorTest, SendAgainAfterAnUnansweredProcessAsksTheUserFirst) {
    auto document = newInvoice();
    addLine(document, QStringLiteral("p-1"));
    addLine(document, QStringLiteral("p-2"));
    open(document);
    editor().referenceField()->setText(QStringLiteral("INV-8"));
    editor().chooseSupplier(QStringLiteral("sup-1"));
    editor().chooseLocation(QStringLiteral("s1"));
    backend.clearRequests();
    backend.failRequest(3, Answer::drop(), /*afterRoute*/ true);
    processAndWait();
    ASSERT_EQ(writes(), (Calls{kLinePost, kLinePost, kHeaderPost, kProcessPost}));
    EXPECT_TRUE(document->isUploaded);
    EXPECT_FALSE(document->isSynced);
    EXPECT_DOUBLE_EQ(heldOnhand(backend.data(), "s1", "p-1"), 1.0);
    for (const auto &line : lines())
        backend.data().put("supplierorderlines", Json{{"guid", line->guid->toStdString()}, {"status", 0}});
    closeEditor();

    open(document);
    auto *again = control<VButton>("receivedSendAgain");
    ASSERT_TRUE(again && again->isVisible());
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
        backend.clearRequests();
        sink.toasts.clear();
        again->click();
        TRY_VERIFY(shown("deleteDialogDelete") != nullptr);
        EXPECT_EQ(shown<QLabel>("deleteDialogText")->text(),
                  "The last processing got no answer and may already be booked; check the stock first");
        EXPECT_EQ(shown<VButton>("deleteDialogDelete")->text(), "Process Again");
        EXPECT_TRUE(backend.requests("POST", "/process-order").empty());
        shown<VButton>(confirmed ? "deleteDialogDelete" : "deleteDialogCancel")->click();
        waitForProcess();
        EXPECT_EQ(backend.requests("POST", "/process-order").size(), confirmed ? 1u : 0u);
        EXPECT_EQ(document->isSynced, confirmed);
        EXPECT_FALSE(toastShown("Document not sent", "It is complete on this till. Press Send Again later."));
        EXPECT_EQ(toastShown("Document sent", "The document reached the back end."), confirmed);
    }
    // Booked once at the stand-in whatever was sent.
    EXPECT_DOUBLE_EQ(heldOnhand(backend.data(), "s1", "p-1"), 1.0);
}

// A double click on Send Again opens "Process Again?" under the second click, which answers
// nothing: the question stays open, and Yes sends the process request once. Beside it, "It Was
// Booked" settles the document on this till without another request.
TEST_F(ReceivedEditorTest, TheProcessAgainQuestionOutlastsADoubleClickAndCanSettleTheDocument) {
    for (const bool settle : {false, true}) {
        SCOPED_TRACE(settle ? "settled" : "processed again");
        // A process request carried out with its answer lost; the back end's lines show nothing.
        auto document = newInvoice();
        addLine(document, QStringLiteral("p-1"));
        open(document);
        editor().referenceField()->setText(settle ? QStringLiteral("INV-10") : QStringLiteral("INV-9"));
        editor().chooseSupplier(QStringLiteral("sup-1"));
        editor().chooseLocation(QStringLiteral("s1"));
        backend.clearRequests();
        backend.failRequest(2, Answer::drop(), /*afterRoute*/ true);
        processAndWait();
        ASSERT_EQ(writes(), (Calls{kLinePost, kHeaderPost, kProcessPost}));
        ASSERT_FALSE(document->isSynced);
        for (const auto &line : lines())
            backend.data().put("supplierorderlines",
                               Json{{"guid", line->guid->toStdString()}, {"status", 0}});
        closeEditor();

        open(document);
        auto *again = control<VButton>("receivedSendAgain");
        ASSERT_TRUE(again && again->isVisible());
        backend.clearRequests();
        sink.toasts.clear();
        QWidget *window = again->window();
        const QPoint at = again->mapTo(window, again->rect().center());
        QTest::mouseClick(again, Qt::LeftButton);
        TRY_VERIFY(shown("deleteDialogDelete") != nullptr);
        // The second click of the double click, where Send Again was: on the dialog's barrier.
        QWidget *under = window->childAt(at);
        ASSERT_TRUE(under);
        QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
        QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(window, at));
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown("deleteDialogDelete") != nullptr) << "the second click answered the question";
        ASSERT_TRUE(shown("processAgainBooked") != nullptr);
        EXPECT_EQ(shown<VButton>("processAgainBooked")->text(), "It Was Booked");
        EXPECT_TRUE(backend.requests("POST", "/process-order").empty());
        shown<VButton>(settle ? "processAgainBooked" : "deleteDialogDelete")->click();
        waitForProcess();
        EXPECT_EQ(backend.requests("POST", "/process-order").size(), settle ? 0u : 1u);
        EXPECT_TRUE(document->isSynced);
        EXPECT_FALSE(stockDocumentUnsent(*registry, *document));
        EXPECT_EQ(toastShown("Document settled", "Marked as booked at the back end; nothing was sent again."),
                  settle);
        closeEditor();
        // Settled or sent, Send Again is gone: nothing asks again.
        open(document);
        auto *gone = control<VButton>("receivedSendAgain");
        EXPECT_TRUE(!gone || !gone->isVisible());
        closeEditor();
    }
}

// A process request the back end refuses: "Document not sent" gives its reason, the list shows the
// document as refused, and after a restart Send Again says that the last try was refused (not
// that it may be booked) before anything goes; sent again and taken, the document is sent.
TEST_F(ReceivedEditorTest, ARefusedProcessIsToldListedAndRememberedAcrossARestart) {
    auto document = newInvoice();
    addLine(document, QStringLiteral("p-1"));
    open(document);
    editor().referenceField()->setText(QStringLiteral("INV-11"));
    editor().chooseSupplier(QStringLiteral("sup-1"));
    editor().chooseLocation(QStringLiteral("s1"));
    backend.failWith("POST", "/process-order", Answer::json(422, R"({"message":"The period is closed."})"),
                     1);
    processAndWait();
    EXPECT_TRUE(toastShown("Document not sent", "The back end refused it: The period is closed. It is "
                                                "complete on this till. Open it and press Send Again."));
    EXPECT_EQ(document->status, kSupplierOrderCompleted);
    EXPECT_TRUE(document->isUploaded);
    EXPECT_FALSE(document->isSynced);
    closeEditor();

    QPointer<ReceivedManageScreen> list = show(new ReceivedManageScreen(
        *context, [](const std::shared_ptr<SupplierOrder> &) {}, [] {}));
    TRY_VERIFY_WITH_TIMEOUT(!list->isRefreshing(), 20000);
    ASSERT_EQ(list->shownDocuments().size(), 1u);
    EXPECT_EQ(list->table().tableModel().index(0, 4).data().toString(), "Refused");
    delete list.data();

    const QString guid = document->guid.value();
    document.reset();
    restartStores();
    const auto reopened = storedDocument(guid);
    ASSERT_TRUE(reopened);
    open(reopened);
    auto *again = control<VButton>("receivedSendAgain");
    ASSERT_TRUE(again && again->isVisible());
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "sent again" : "cancelled");
        backend.clearRequests();
        sink.toasts.clear();
        if (confirmed) // the back end takes it now, answering with the document
            backend.failWith("POST", "/process-order",
                             Answer::json(200, QByteArray(R"({"message":"Processed","data":{"guid":")") +
                                                   guid.toUtf8() + R"("}})"),
                             1);
        again->click();
        TRY_VERIFY(shown("deleteDialogDelete") != nullptr);
        EXPECT_EQ(shown<QLabel>("deleteDialogTitle")->text(), "Send Again?");
        EXPECT_EQ(shown<QLabel>("deleteDialogText")->text(),
                  "The back end refused the last try: The period is closed. Send it again?");
        EXPECT_EQ(shown<VButton>("deleteDialogDelete")->text(), "Send Again");
        EXPECT_TRUE(writes().empty());
        shown<VButton>(confirmed ? "deleteDialogDelete" : "deleteDialogCancel")->click();
        waitForProcess();
        EXPECT_FALSE(shown("processAgainBooked")) << "asked whether it may be booked";
        EXPECT_EQ(writes(), confirmed ? Calls{kProcessPost} : Calls{});
        EXPECT_EQ(reopened->isSynced, confirmed);
        EXPECT_EQ(toastShown("Document not sent",
                             "Nothing was sent. It stays not yet sent until it is sent again."),
                  !confirmed);
        EXPECT_EQ(toastShown("Document sent", "The document reached the back end."), confirmed);
    }
    EXPECT_FALSE(registry->get<LocalConfigBloc>().refusalOf(QStringLiteral("/process-order"), guid));
}

// A double click on Send Again: the second click finds Send Again switched off where it was, not
// the header's next button.
TEST_F(ReceivedEditorTest, ADoubleClickOnSendAgainOpensNoLabelDialog) {
    auto document = newInvoice();
    addLine(document, QStringLiteral("p-1"));
    markCompleted(document);
    document->isSynced = false;
    document->isUploaded = false;
    document->supplierGuid = QStringLiteral("sup-1");
    document->receivingLocationGuid = QStringLiteral("s1");
    document->save();
    open(document);
    auto *again = control<VButton>("receivedSendAgain");
    ASSERT_TRUE(again && again->isVisible());
    backend.slowDown("POST", "/supplierorder", 400);
    QWidget *window = again->window();
    const QPoint at = again->mapTo(window, again->rect().center());
    QTest::mouseClick(again, Qt::LeftButton);
    QWidget *under = window->childAt(at);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
    waitForProcess();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->findChild<BarcodePreviewReceivedModal *>());
    EXPECT_EQ(backend.requests("POST", "/process-order").size(), 1u);
    EXPECT_TRUE(document->isSynced);
}

// ---- Drafts and deleting ----

TEST_F(ReceivedEditorTest, SaveDraftSendsEveryLineAndTheHeaderAsUpdatesAndClearsTheDate) {
    LogCapture log;
    auto document = incomingTransfer();
    open(document);
    EXPECT_EQ(editor().dateField()->text(), "2024-06-11 08:20:00");
    EXPECT_FALSE(editor().supplierDropdown());
    editor().referenceField()->setText(QStringLiteral("FM-1"));
    editor().applyVatBox()->setChecked(false);
    backend.clearRequests();
    backend.failWith("PATCH", "/supplierorderlines", Answer::drop(), 1);
    editor().askToDiscard();
    TRY_VERIFY(control("deleteDialogSaveDraft") != nullptr);
    EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Discard Stock Received?");
    EXPECT_EQ(control<QLabel>("deleteDialogText")->text(),
              "Are you sure you want to discard Stock Received? This action cannot be undone.");
    click("deleteDialogSaveDraft");
    TRY_COMPARE(backs, 1);
    EXPECT_EQ(writes(), (Calls{kLinePatch, kLinePatch, kHeaderPatch}));
    EXPECT_EQ(backend.requests("PATCH", "/supplierorderlines").at(1).formValue("guid"), "in-5-p-2");
    const QStringList logged = log.lines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString &line) {
        return line.startsWith(QLatin1String("Error updating order line in cloud: "));
    }));
    // The user is told that the back end may not have the draft as saved.
    EXPECT_TRUE(toastShown("Draft not confirmed",
                           "The draft is kept on this till and will be sent when the back end takes it."));
    EXPECT_EQ(document->status, 0);
    EXPECT_FALSE(document->createdAt);
    EXPECT_EQ(document->docNumber, "FM-1");
    EXPECT_DOUBLE_EQ(document->vat.value(), 3.0); // the lines' VAT, Apply VAT or not
    EXPECT_EQ(document->receivingLocationGuid, "s1");
    closeEditor();

    // Reopened: the date of now and Apply VAT on again.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    open(document);
    EXPECT_TRUE(editor().isEditable());
    const QDateTime shown = QDateTime::fromString(editor().dateField()->text(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_GE(shown, before.addMSecs(-before.time().msec()));
    EXPECT_TRUE(editor().applyVatBox()->isChecked());
    EXPECT_EQ(editor().locationDropdown()->dropdown().hint(), "Main");
}

// A draft saved while the back end refuses its update, or gives no answer, keeps what was typed
// through the next read of the received list; once an update is taken, the draft reads as the back
// end holds it again.
TEST_F(ReceivedEditorTest, ADraftWhoseUpdateWasNotTakenKeepsItsNoteThroughTheListRead) {
    struct Case {
        const char *name;
        std::optional<Answer> answer; // none: the update is taken
        QString note;
    };
    const Case cases[] = {
        {"refused", Answer::json(500, R"({"error":"down"})"), QStringLiteral("Two boxes short")},
        {"no answer", Answer::drop(), QStringLiteral("Three boxes short")},
        {"taken", std::nullopt, QStringLiteral("Complete")},
    };
    auto document = incomingTransfer();
    heldAtBackEnd(document);
    RetrievalUtility retrieval;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(document);
        editor().noteField()->setText(c.note);
        backend.clearTrouble();
        if (c.answer)
            backend.failWith("PATCH", "/supplierorder", *c.answer);
        const int backsBefore = backs;
        editor().askToDiscard();
        TRY_VERIFY(control("deleteDialogSaveDraft") != nullptr);
        click("deleteDialogSaveDraft");
        TRY_COMPARE(backs, backsBefore + 1);
        EXPECT_EQ(document->isSynced, !c.answer);

        runTask(retrieval.fetchUpsertOrdersReceived(SyncContext(*registry)));

        const auto held = documents().supplierOrderBox().values();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0]->note, c.note);
        closeEditor();
    }
}

// A Save Draft whose update the back end does not take, whatever the way, says so, and what was not
// taken stays unsent here (isSynced clear), as typed, for the next upload to send and for no read
// to lay the back end's copy over; what was taken is marked sent.
TEST_F(ReceivedEditorTest, ASaveDraftTheBackEndDoesNotTakeSaysSoAndStaysUnsent) {
    const QString kept =
        QStringLiteral("The draft is kept on this till and will be sent when the back end takes it.");
    struct Case {
        const char *name;
        std::optional<Answer> header; // in place of the stand-in's answer to PATCH /supplierorder
        std::optional<Answer> line;   // the same for the draft's first line
        QString message;              // empty: no "Draft not confirmed"
    };
    const Case cases[] = {
        {"taken", std::nullopt, std::nullopt, QString()},
        {"server error", Answer::json(500, R"({"message":"Server busy"})"), std::nullopt, kept},
        {"refused", Answer::json(422, R"({"message":"The reference is taken."})"), std::nullopt,
         QStringLiteral("The back end refused the draft: The reference is taken. It is kept on this till.")},
        {"no answer", Answer::drop(), std::nullopt, kept},
        {"another record", Answer::json(200, R"({"message":"Updated","data":{"guid":"someone-else"}})"),
         std::nullopt, kept},
        {"a line refused", std::nullopt, Answer::json(422, R"({"message":"Unknown product"})"),
         QStringLiteral("The back end refused the draft: Unknown product. It is kept on this till.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = incomingTransfer();
        heldAtBackEnd(document);
        open(document);
        editor().noteField()->setText(QStringLiteral("Two boxes short"));
        sink.toasts.clear();
        backs = 0;
        if (c.header)
            backend.failWith("PATCH", "/supplierorder", *c.header);
        if (c.line)
            backend.failWith("PATCH", "/supplierorderlines", *c.line, 1);
        editor().askToDiscard();
        TRY_VERIFY(control("deleteDialogSaveDraft") != nullptr);
        click("deleteDialogSaveDraft");
        TRY_COMPARE(backs, 1);
        backend.clearTrouble();
        bool told = false;
        for (const Toast &toast : sink.toasts)
            if (toast.title == QLatin1String("Draft not confirmed")) {
                told = true;
                EXPECT_EQ(toast.message, c.message);
            }
        EXPECT_EQ(told, !c.message.isEmpty());
        EXPECT_EQ(document->note, "Two boxes short");
        EXPECT_EQ(document->status, kSupplierOrderDraft);
        EXPECT_TRUE(document->isUploaded);
        EXPECT_EQ(document->isSynced, !c.header);
        const auto shownLines = lines();
        ASSERT_EQ(shownLines.size(), 2u);
        EXPECT_TRUE(shownLines[0]->isUploaded);
        EXPECT_EQ(shownLines[0]->isSynced, !c.line);
        EXPECT_TRUE(shownLines[1]->isUploaded && shownLines[1]->isSynced);
        closeEditor();
    }
}

TEST_F(ReceivedEditorTest, DeleteAsksForTheManagerPinOnlyOnAnIncomingTransfer) {
    managerWithPin();
    // Stock from a supplier: no PIN; the back end is told, and a DELETE without an answer leaves
    // the document waiting for the next try.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "dropped");
        documents().supplierOrderBox().clear();
        documents().supplierOrderLineBox().clear();
        auto document = newInvoice();
        addLine(document, QStringLiteral("p-1"));
        open(document);
        backend.clearRequests();
        if (!answered)
            backend.failWith("DELETE", "/supplierorder", Answer::drop(), 1);
        pressDelete();
        TRY_VERIFY(backs > 0);
        TRY_VERIFY(!writes().empty());
        EXPECT_FALSE(pinDialog());
        EXPECT_EQ(writes(), (Calls{kHeaderDelete}));
        TRY_COMPARE(documents().supplierOrderBox().values().empty(), answered);
        EXPECT_TRUE(document->deletedAt);
        backs = 0;
        closeEditor();
    }
    documents().supplierOrderBox().clear();
    documents().supplierOrderLineBox().clear();

    // An incoming transfer: a cancelled PIN keeps everything and the dialog open.
    auto document = incomingTransfer();
    open(document);
    backend.clearRequests();
    pressDelete();
    answerPin(QString());
    ASSERT_TRUE(shown("deleteDialogDelete"));
    EXPECT_EQ(documents().supplierOrderBox().values().size(), 1u);
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(backs, 0);
    shown<VButton>("deleteDialogDelete")->click();
    answerPin(QStringLiteral("4321"));
    TRY_COMPARE(backs, 1);
    EXPECT_EQ(writes(), (Calls{kHeaderDelete}));
    EXPECT_TRUE(documents().supplierOrderBox().values().empty());
    EXPECT_TRUE(documents().supplierOrderLineBox().values().empty());
}

// ---- The completed document and the titles ----

TEST_F(ReceivedEditorTest, ACompletedDocumentIsReadOnlyKeepsPrintBarcodesAndPrintsWithAllowReprint) {
    auto document = newInvoice();
    addLine(document, QStringLiteral("p-1"));
    document->supplierGuid = QStringLiteral("sup-1");
    document->receivingLocationGuid = QStringLiteral("s2");
    markCompleted(document);
    open(document);
    EXPECT_FALSE(editor().isEditable());
    EXPECT_FALSE(stack.findChild<VDropdownProductCost *>()->isVisible());
    EXPECT_FALSE(editor().applyVatBox()->isVisible());
    EXPECT_FALSE(editor().supplierDropdown()->isEnabledFlag());
    EXPECT_FALSE(editor().locationDropdown()->isEnabledFlag());
    EXPECT_FALSE(control("receivedProcess")->isVisible());
    EXPECT_FALSE(control("receivedPrint")->isVisible());
    EXPECT_TRUE(control("receivedPrintBarcodes")->isVisible());
    editor().handleScan(QStringLiteral("SKU2"));
    EXPECT_EQ(lines().size(), 1u);
    closeEditor();

    grant(QStringLiteral("Allow Reprint"));
    open(document);
    ASSERT_TRUE(control("receivedPrint")->isVisible());
    click("receivedPrint");
    TRY_VERIFY(!fileOpener.opened.isEmpty());
    EXPECT_TRUE(fileOpener.opened[0].endsWith("/stock_receipt_" + document->name.value() + ".pdf"))
        << fileOpener.opened[0].toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(fileOpener.opened[0]), QPdfDocument::Error::None);
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains("Acme Wholesale")) << text.toStdString();
    EXPECT_TRUE(text.contains("Harbour")) << text.toStdString();
}

TEST_F(ReceivedEditorTest, TheTitlesAndTheSupplierFieldFollowTheTypeAndTheStatus) {
    struct Case {
        bool incoming;
        std::optional<QString> name;
        bool completed;
        QString title;
        QString heading;
        bool supplierField;
    };
    const std::vector<Case> cases{
        {false, "IN-X", false, "Receive New Stock", "Add Products Received", true},
        {false, "IN-X", true, "Stock Received (IN-X)", "Products Received", true},
        {false, std::nullopt, true, "Stock Received (Stock Recieved)", "Products Received", true},
        {true, "TR-HBAM-3", false, "Receive New Stock", "Add Products Received", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto document = c.incoming ? incomingTransfer() : newInvoice();
        document->name = c.name;
        if (c.completed)
            markCompleted(document);
        open(document);
        EXPECT_EQ(editor().titleText(), c.title);
        EXPECT_EQ(control<QLabel>("receivedProductsHeading")->text(), c.heading);
        EXPECT_EQ(editor().supplierDropdown() != nullptr, c.supplierField);
        EXPECT_TRUE(control("receivedPrintBarcodes")->isVisible());
        closeEditor();
    }
}

// ---- Labels ----

TEST_F(ReceivedEditorTest, TheLabelsListEachStoredProductWithItsCodesOrItsSku) {
    auto withCodes = storeProduct(QStringLiteral("p-3"), QStringLiteral("SKU3"), 2.0, 15.0);
    for (const char *code : {"6009876543219", ""})
        box<Barcode>("barcodeBox").add(makeRecord<Barcode>([&](Barcode &b) {
            b.guid = QStringLiteral("b-") + QLatin1String(code);
            b.productGuid = withCodes->guid;
            b.barcode = QLatin1String(code);
        }));
    storeProduct(QStringLiteral("p-4"), QStringLiteral("SKU4"), 2.0, 15.0, [](Product &p) { p.sku.reset(); });
    auto document = newInvoice();
    // Nothing to label yet.
    open(document);
    EXPECT_FALSE(editor().printBarcodes());
    closeEditor();

    addLine(document, QStringLiteral("p-3"));
    addLine(document, QStringLiteral("p-2"));
    addLine(document, QStringLiteral("p-4"));
    runTask(documents().createOrderLineFromDB(makeRecord<SupplierOrderLine>([&](SupplierOrderLine &l) {
        l.guid = QStringLiteral("l-gone");
        l.orderGuid = document->guid;
        l.productGuid = QStringLiteral("gone");
        l.qty = 1.0;
    })));
    open(document);
    const auto entries = editor().labelProducts();
    ASSERT_EQ(entries.size(), 3u); // the line of the product the till does not hold is left out
    EXPECT_EQ(entries[1].barcodes.size(), 1u);
    EXPECT_EQ(entries[1].barcodes[0]->barcode, "SKU2");

    BarcodePreviewReceivedModal *modal = labels();
    ASSERT_TRUE(modal);
    EXPECT_EQ(title(*modal), "Print Barcodes");
    EXPECT_EQ(tileValues(*modal), (QStringList{"6009876543219", "SKU2"}));
    QStringList names;
    for (QLabel *name : modal->findChildren<QLabel *>(QStringLiteral("barcodeProductName")))
        names << name->text();
    EXPECT_EQ(names, (QStringList{"Product SKU3", "Product SKU2", "Product SKU4"}));
    for (BarcodeLabelTile *tile : modal->tiles())
        EXPECT_TRUE(tile->hasNameAndPriceRow());
    EXPECT_EQ(modal->width(), 500);

    // 17 mm labels carry no name and price: the tiles and the printed page.
    modal->chooseLabelSize(QStringLiteral("17x54"));
    ASSERT_EQ(modal->tiles().size(), 2u);
    for (BarcodeLabelTile *tile : modal->tiles())
        EXPECT_FALSE(tile->hasNameAndPriceRow());
    const auto prints = tilePrints(*modal);
    ASSERT_EQ(prints.size(), 2u);
    prints[0]->click();
    TRY_COMPARE(fileOpener.opened.size(), 1);
    prints[0]->click();
    TRY_COMPARE(fileOpener.opened.size(), 2);
    EXPECT_NE(fileOpener.opened[0], fileOpener.opened[1]);
    QPdfDocument page;
    ASSERT_EQ(page.load(fileOpener.opened[1]), QPdfDocument::Error::None);
    ASSERT_EQ(page.pageCount(), 1);
    EXPECT_NEAR(page.pagePointSize(0).width(), 54 * 2.8346, 0.5);
    EXPECT_NEAR(page.pagePointSize(0).height(), 17 * 2.8346, 0.5);

    // Letters cannot be an EAN-13: the card says so and printing it fails with "PDF error: ".
    modal->chooseSymbology(QStringLiteral("EAN-13 (Weighted Barcode)"));
    ASSERT_EQ(modal->tiles().size(), 2u);
    EXPECT_TRUE(modal->tiles()[0]->symbol().has_value());
    EXPECT_FALSE(modal->tiles()[1]->symbol().has_value());
    tilePrints(*modal)[1]->click();
    TRY_COMPARE(snackBars().size(), size_t(1));
    EXPECT_TRUE(snackBars()[0].message.startsWith("PDF error: ")) << snackBars()[0].message.toStdString();
    EXPECT_EQ(fileOpener.opened.size(), 2);

    // The back arrow closes the dialog.
    QPointer<BarcodePreviewReceivedModal> guard = modal;
    Q_EMIT modal->closeRequested();
    TRY_VERIFY(!guard);
}

TEST_F(ReceivedEditorTest, OneProductWithOneCodeIsOneBarcodeAndANarrowWindowNarrowsTheDialog) {
    auto document = newInvoice();
    addLine(document, QStringLiteral("p-1"));
    open(document, 600);
    BarcodePreviewReceivedModal *modal = labels();
    ASSERT_TRUE(modal);
    EXPECT_EQ(title(*modal), "Print Barcode");
    EXPECT_EQ(tileValues(*modal), QStringList{"SKU1"});
    EXPECT_EQ(modal->width(), stack.window()->width() - 30);
}

} // namespace
