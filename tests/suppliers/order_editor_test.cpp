// The stock order editor and its line rows: Process at the stand-in back end (the sends in order,
// the stop at a refused or unanswered request, Send Again), scans and picks, Apply VAT, drafts,
// the discard dialog, the read-only order and Print.
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "models/site.h"
#include "platform/durations.h"
#include "shell/product_pickers.h"
#include "stock_documents_fixture.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;
using namespace vantro::test;

namespace {

// The 12:30 matters. The delivery date field shows only 2024-07-08, so a draft saved without
// touching that field must still carry the time. With midnight here, a date read back from the
// field's text would look the same as the kept one.
const QDateTime kDelivery(QDate(2024, 7, 8), QTime(12, 30));

// Each test works on one order and one open editor at a time. open() sets both, so editor() and
// lines() may be used only after it. To reopen an order a test deletes the frame first, and
// editor() must not be called between the two. The order in m_order outlives the frame, so its
// lines can still be read after the editor is gone.
class OrderEditorTest : public StockDocumentsFixture {
protected:
    // The amounts expected below come from these records. One SKU1 is 10.00 plus 15% VAT, 1.50,
    // and one SKU2 is 4.00, so an order with one of each comes to 14.00 before VAT.
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        storeSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Wholesale"));
        storeProduct(QStringLiteral("p-1"), QStringLiteral("SKU1"), 10.0, 15.0);
        storeProduct(QStringLiteral("p-2"), QStringLiteral("SKU2"), 4.0, 15.0);
    }

    // The order is kept in m_order before the parameter is moved into the editor, as afterwards
    // the parameter is null. The last callback counts in backs how often the editor asks to leave,
    // which is how the tests see that Process, Save Draft, Delete or the back arrow has finished.
    SupplierOrderEditorScreen &open(std::shared_ptr<SupplierOrder> order, int width = 1400) {
        m_order = order;
        return openDocument(new SupplierOrderEditorScreen(
                                *context, std::move(order), [] {}, [this] { ++backs; }),
                            width);
    }
    // The cast is unchecked, so the frame has to be one that open() made.
    SupplierOrderEditorScreen &editor() { return *static_cast<SupplierOrderEditorScreen *>(m_frame.data()); }
    // Reference and supplier filled, ready to Process.
    void fillRequired() {
        editor().referenceField()->setText(QStringLiteral("PO-77"));
        editor().chooseSupplier(QStringLiteral("sup-1"));
    }
    // Asks the document service afresh on every call, so a line added, removed or fetched in the
    // meantime shows up. Pointers taken from an earlier call do not tell how many lines there are
    // now.
    std::vector<std::shared_ptr<SupplierOrderLine>> lines() { return documents().linesOf(*m_order); }
    // Waits for the run to end before returning. A test that looks at the editor in the middle of
    // a run calls process() itself.
    void processAndWait() {
        editor().process();
        waitForProcess();
    }

    std::shared_ptr<SupplierOrder> m_order;
};

// ---- Process ----

TEST_F(OrderEditorTest, ProcessSendsTheLinesThenTheHeaderThenTheProcessRequest) {
    // An order without lines may be processed too: its header and process request still go, with
    // no line request before them.
    for (const bool withLines : {true, false}) {
        SCOPED_TRACE(withLines ? "with lines" : "without lines");
        backend.clearRequests();
        auto order = newOrder();
        if (withLines) {
            addLine(order, QStringLiteral("p-1"));
            addLine(order, QStringLiteral("p-2"));
        }
        open(order);
        // Read before Process, because the stored creation time has to be the one the field
        // showed, to the second, and not the moment of sending.
        const QString date = editor().dateField()->text();
        fillRequired();
        // backs keeps counting over both passes, so the check is on the difference.
        const int backsBefore = backs;
        processAndWait();

        const Calls expected = withLines ? Calls{kLinePost, kLinePost, kHeaderPost, kProcessPost}
                                         : Calls{kHeaderPost, kProcessPost};
        // Comparing the whole list checks order and number at once. With two lines it is exactly
        // four requests, and a line sent after the header would fail here.
        EXPECT_EQ(writes(), expected);
        EXPECT_EQ(backs, backsBefore + 1);
        EXPECT_EQ(order->status, 1);
        ASSERT_TRUE(order->createdAt);
        EXPECT_EQ(order->createdAt->toString("yyyy-MM-dd HH:mm:ss"), date);
        EXPECT_EQ(order->docNumber, "PO-77");
        EXPECT_EQ(order->supplierGuid, "sup-1");
        EXPECT_TRUE(order->isUploaded && order->isSynced);
        for (const auto &line : lines())
            EXPECT_TRUE(line->isUploaded && line->isSynced);
        EXPECT_EQ(backend.requests("POST", "/process-order").at(0).formValue("guid"), order->guid.value());
        EXPECT_FALSE(
            toastShown("Document not sent", "It is complete on this till. Open it and press Send Again."));
        delete m_frame.data();
    }
}

// Stops the run at each of its three kinds of request. Whatever the back end took before the stop
// is marked on the line or the header, and Send Again resumes from those marks. If the process
// request is refused, both lines and the header are already in, so that one request is all that
// goes again.
TEST_F(OrderEditorTest, AStopLeavesTheOrderCompleteHereAndSendAgainSendsOnlyWhatIsMissing) {
    struct Case {
        const char *name;
        std::pair<QString, QString> failing;
        Answer answer;
        Calls firstRun;  // what the back end received
        Calls sentAgain; // what Send Again sends
        bool linesAccepted;
    };
    // In the first case the first line is refused and the run ends there, so the second line has
    // not been tried and Send Again has both to send: four requests after one. In the second case
    // the header was dropped after both lines were taken, which leaves the header and the process
    // request.
    const std::vector<Case> cases{
        {"refused line",
         kLinePost,
         Answer::json(500, "busy"),
         {kLinePost},
         {kLinePost, kLinePost, kHeaderPost, kProcessPost},
         false},
        {"dropped header",
         kHeaderPost,
         Answer::drop(),
         {kLinePost, kLinePost, kHeaderPost},
         {kHeaderPost, kProcessPost},
         true},
        {"refused process",
         kProcessPost,
         Answer::json(500, "busy"),
         {kLinePost, kLinePost, kHeaderPost, kProcessPost},
         {kProcessPost},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        sink.toasts.clear();
        auto order = newOrder();
        addLine(order, QStringLiteral("p-1"));
        addLine(order, QStringLiteral("p-2"));
        open(order);
        fillRequired();
        // The last argument limits the failure to one request, so Send Again later meets a back
        // end that answers normally.
        backend.failWith(c.failing.first, c.failing.second, c.answer, 1);
        processAndWait();

        EXPECT_EQ(writes(), c.firstRun);
        EXPECT_TRUE(
            toastShown("Document not sent", "It is complete on this till. Open it and press Send Again."));
        // The order is completed on the till whether or not the back end took it. Status and
        // creation time are set here even though the sending stopped.
        EXPECT_EQ(order->status, 1);
        EXPECT_TRUE(order->createdAt);
        // The two flags stand for different steps: isUploaded follows the header, so of these
        // cases it is set only when the process request was the one refused, while isSynced waits
        // for the process request itself.
        EXPECT_EQ(order->isUploaded, c.failing != kLinePost && c.failing != kHeaderPost);
        EXPECT_FALSE(order->isSynced);
        for (const auto &line : lines())
            EXPECT_EQ(line->isUploaded, c.linesAccepted);
        delete m_frame.data();

        // Reopened: read-only, with Send Again.
        backend.clearRequests();
        open(order);
        EXPECT_FALSE(editor().isEditable());
        auto *again = control<VButton>("orderSendAgain");
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isVisible());
        again->click();
        waitForProcess();
        EXPECT_EQ(writes(), c.sentAgain);
        EXPECT_TRUE(order->isUploaded && order->isSynced);
        EXPECT_FALSE(again->isVisible());
        delete m_frame.data();
    }
}

// The first line is valid, so the toast has to pick out the second by its product. Nothing may go
// out, not even the valid line, and the order stays an editable draft.
TEST_F(OrderEditorTest, ProcessNamesALineWithoutAPositiveQuantityAndSendsNothing) {
    for (const double qty : {0.0, -2.0}) {
        SCOPED_TRACE(qty);
        backend.clearRequests();
        sink.toasts.clear();
        auto order = newOrder();
        addLine(order, QStringLiteral("p-1"));
        auto wrong = addLine(order, QStringLiteral("p-2"));
        // The quantity is set through the service because the stepper cannot be stepped to zero:
        // its minus button goes from 1 to -1.
        runTask(documents().updateSupplierOrderLine(wrong, std::nullopt, qty, std::nullopt));
        open(order);
        fillRequired();
        processAndWait();
        EXPECT_TRUE(toastShown("Check the lines",
                               "The quantity of Product SKU2: Enter a quantity above 0, up to 999,999,999."));
        EXPECT_TRUE(writes().empty());
        EXPECT_TRUE(editor().isEditable());
        EXPECT_EQ(order->status, 0);
        EXPECT_EQ(backs, 0);
        delete m_frame.data();
    }
}

// The hard case for Send Again: the back end has processed the order, but the till never heard so.
// Posting the process request again would process it twice, so Send Again first reads the order's
// lines back and decides from them.
TEST_F(OrderEditorTest, SendAgainAfterALostProcessAnswerAsksTheBackEndAndProcessesOnce) {
    auto order = newOrder();
    addLine(order, QStringLiteral("p-1"));
    open(order);
    fillRequired();
    backend.clearRequests();
    // The line, the header, then the process request: carried out, its answer lost.
    backend.failRequest(2, Answer::drop(), /*afterRoute*/ true);
    processAndWait();
    ASSERT_EQ(writes(), (Calls{kLinePost, kHeaderPost, kProcessPost}));
    // Without an answer the till must not take the order as processed, although in this case it
    // was.
    EXPECT_FALSE(order->isSynced);
    delete m_frame.data();

    // Reopened while the lines cannot be read: Send Again is offered.
    backend.failWith("GET", "/supplierorderlines", Answer::json(500, "busy"), 1);
    // Opening the order reads its lines from the back end as well, and that read uses up the
    // single failure set above. The click further down therefore needs a failure of its own.
    open(order);
    auto *again = control<VButton>("orderSendAgain");
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->isVisible());
    // A failed read back sends nothing and keeps Send Again.
    backend.failWith("GET", "/supplierorderlines", Answer::json(500, "busy"), 1);
    again->click();
    waitForProcess();
    // The requests were not cleared after the first run, so three is the number that run sent and
    // the failed read back has added none.
    EXPECT_EQ(writes().size(), 3u);
    EXPECT_TRUE(again->isVisible());
    EXPECT_TRUE(toastShown("Document not sent", "It is complete on this till. Press Send Again later."));
    // The back end's lines are booked: it processed the order, nothing goes again.
    again->click();
    // No failure is left for this read, so the lines arrive and settle the question.
    waitForProcess();
    EXPECT_EQ(writes(), (Calls{kLinePost, kHeaderPost, kProcessPost}));
    // The check the test is for: after three presses' worth of opening and reading back, the back
    // end has still had a single process request.
    EXPECT_EQ(backend.requests("POST", "/process-order").size(), 1u);
    EXPECT_TRUE(order->isUploaded && order->isSynced);
    for (const auto &line : lines())
        EXPECT_TRUE(line->isUploaded && line->isSynced);
    EXPECT_FALSE(again->isVisible());
}

// The till's own flags say the order was not sent, while the back end holds it processed. In one
// pass the lines are still on the till with their flags cleared, in the other they are gone and
// have to come from the back end. Both times opening the order must find out the truth before Send
// Again is offered.
TEST_F(OrderEditorTest, AnOrderTheBackEndHoldsProcessedOffersNoSendAgainAndSendsNothing) {
    for (const bool linesFromElsewhere : {false, true}) {
        SCOPED_TRACE(linesFromElsewhere ? "lines from another till" : "processed by an earlier build");
        auto order = newOrder();
        addLine(order, QStringLiteral("p-1"));
        addLine(order, QStringLiteral("p-2"));
        open(order);
        fillRequired();
        processAndWait();
        ASSERT_TRUE(order->isSynced);
        delete m_frame.data();
        // What the till holds as the older build or the other till left it: clear sync flags.
        order->isUploaded = false;
        order->isSynced = false;
        order->save();
        // lines() returns its own vector, so removing a line from the box inside the loop does not
        // disturb the iteration.
        for (const auto &line : lines()) {
            if (linesFromElsewhere) {
                line->remove();
                continue;
            }
            line->isUploaded = false;
            line->isSynced = false;
            line->save();
        }
        // Cleared before the order is opened, so a write sent by the opening itself would be
        // caught too.
        backend.clearRequests();

        open(order);
        EXPECT_FALSE(editor().isEditable());
        EXPECT_FALSE(control("orderSendAgain")->isVisible());
        // In the second pass the till held no lines a moment ago, so these two were fetched when
        // the order was opened.
        ASSERT_EQ(lines().size(), 2u);
        EXPECT_FALSE(stockDocumentUnsent(*registry, *order));
        // Called directly because the button is hidden. The method has to refuse by itself and not
        // rely on the button being out of reach.
        editor().sendAgain();
        waitForProcess();
        EXPECT_TRUE(writes().empty());
        delete m_frame.data();
    }
}

// Tries both ways into a second run, the method and the button, while the first waits for its line
// request. A second run would show up as doubled requests or as a second call to leave.
TEST_F(OrderEditorTest, ASecondProcessWhileOneRunsIsIgnored) {
    auto order = newOrder();
    addLine(order, QStringLiteral("p-1"));
    open(order);
    fillRequired();
    // The 300 ms delay holds the first run at its first request, so the checks and the second
    // attempts fall inside it.
    backend.slowDown("POST", "/supplierorderlines", 300);
    editor().process();
    EXPECT_TRUE(editor().isProcessing());
    EXPECT_FALSE(control("orderProcess")->isVisible());
    editor().process();
    click("orderProcess");
    waitForProcess();
    EXPECT_EQ(writes(), (Calls{kLinePost, kHeaderPost, kProcessPost}));
    EXPECT_EQ(backs, 1);
}

// A missing reference or supplier and an unreadable date stop Process with different toasts. In
// every case the order must stay as it was, since the next case goes on with the same order in the
// same editor.
TEST_F(OrderEditorTest, MissingFieldsAndABadDateStopProcessWithAToast) {
    struct Case {
        const char *name;
        QString reference;
        QString supplier;
        QString date; // empty: as opened
        QString title;
        QString message;
    };
    const QString validation = QStringLiteral("Check that all required fields are filled, and try again.");
    // The case without a date uses a single space, because an empty text means the date the editor
    // opened with. The other two dates have slashes for dashes, or lack the seconds, and neither
    // is accepted.
    const std::vector<Case> cases{
        {"no reference", "", "sup-1", "", "Validation Error", validation},
        {"no supplier", "PO-1", "", "", "Validation Error", validation},
        {"no date", "PO-1", "sup-1", " ", "Something went wrong", "Please try again."},
        {"date of another shape", "PO-1", "sup-1", "2024/01/02 10:00:00", "Something went wrong",
         "Please try again."},
        {"date without seconds", "PO-1", "sup-1", "2024-01-02 10:00", "Something went wrong",
         "Please try again."},
    };
    auto order = newOrder();
    addLine(order, QStringLiteral("p-1"));
    open(order);
    // Kept because the cases overwrite the field. All three fields are set again on each pass, so
    // a blank or bad value from one case does not reach the next.
    const QString opened = editor().dateField()->text();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.toasts.clear();
        backend.clearRequests();
        editor().referenceField()->setText(c.reference);
        editor().chooseSupplier(c.supplier);
        editor().dateField()->setText(c.date.isEmpty() ? opened : c.date);
        processAndWait();
        EXPECT_TRUE(toastShown(c.title, c.message));
        EXPECT_EQ(order->status, 0);
        // A creation time left behind by a refused Process would make the order open as read-only
        // the next time.
        EXPECT_FALSE(order->createdAt);
        EXPECT_TRUE(writes().empty());
        EXPECT_TRUE(editor().isEditable());
        EXPECT_EQ(backs, 0);
    }
}

// ---- Scans and the picker ----

TEST_F(OrderEditorTest, KeysTypedSlowlyIntoAFieldStayThereAndTheScannerGetsTheKeysBackAfterEnter) {
    // A product whose SKU is the very key typed below. If a 5 meant for a field reached the scan
    // buffer and was taken as a scan, it would add this product, and the line count would show it.
    storeProduct(QStringLiteral("p-5"), QStringLiteral("5"), 3.0, 15.0);
    auto order = newOrder();
    auto line = addLine(order, QStringLiteral("p-1"));
    open(order);

    typeIntoField(editor().referenceField(), QStringLiteral("5"));
    EXPECT_EQ(editor().referenceField()->text(), "5");
    OrderLine *row = editor().row(line->guid.value());
    ASSERT_TRUE(row);
    row->toggleExpanded();
    ASSERT_TRUE(row->stepper());
    focusField(row->stepper()->field());
    // Selected first, so the 5 replaces the quantity instead of being added to its digits.
    row->stepper()->field()->selectAll();
    typeSlowly(QStringLiteral("5"));
    // The key target is the widget that takes scanner keys when no field is being edited. The test
    // waits for it to get the focus back before it goes on to the next field.
    ASSERT_TRUE(test::waitFor([&] { return editor().keyTarget()->hasFocus(); }, 5000));
    EXPECT_EQ(line->qty, 5.0); // the stepper's own change
    typeIntoField(editor().noteField(), QStringLiteral("5"));
    ASSERT_EQ(lines().size(), 1u) << "a typed 5 added the product with SKU 5";
    EXPECT_TRUE(editor().scanBuffer().isEmpty());

    // Enter gave the keys back: now a 5 is a scan.
    scan(QStringLiteral("5"));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[1]->productGuid, "p-5");
}

// A scanner types like a keyboard, so its keys land in whichever field has the focus. Speed and
// the closing Enter mark them as a scan: the code is then taken out of the field again and its
// product added to the order.
TEST_F(OrderEditorTest, AQuickRunEndingInEnterIsAScanWhereverTheFocusIsAndLeavesTheField) {
    auto order = newOrder();
    auto line = addLine(order, QStringLiteral("p-2"));
    open(order);
    OrderLine *row = editor().row(line->guid.value());
    ASSERT_TRUE(row);
    row->toggleExpanded();
    ASSERT_TRUE(row->stepper());
    // However slow this machine is, every key here comes well within the scanner's pause.
    const ScopedDurationScale patient(1000.0);
    struct Case {
        const char *name;
        QLineEdit *field;
    };
    const std::vector<Case> cases{{"reference", editor().referenceField()},
                                  {"note", editor().noteField()},
                                  {"line quantity", row->stepper()->field()}};
    // The three scans are of one product. The first adds its line with a quantity of 1, the next
    // two raise it to 2 and 3.
    double expected = 0.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        focusField(c.field);
        const QString before = c.field->text();
        // Puts the cursor at the end with nothing selected, so the code is appended to the field's
        // text and taking it out again must give back exactly that text.
        c.field->end(false);
        typeIntoFocus(QStringLiteral("SKU1"));
        expected += 1.0;
        ASSERT_EQ(lines().size(), 2u);
        EXPECT_EQ(lines()[1]->productGuid, "p-1");
        EXPECT_EQ(lines()[1]->qty, expected);
        EXPECT_EQ(c.field->text(), before) << "the scanned code stayed in the field";
        // This matters most for the quantity field, which belongs to this line: the code ends in a
        // digit, and that digit must not change the quantity.
        EXPECT_EQ(line->qty, 1.0);
    }
}

// While the picker is open it has the focus. If a way of closing it did not hand the focus back,
// the next scan would be lost, so each way is followed by a scan that has to count.
TEST_F(OrderEditorTest, EveryWayOfClosingThePickerGivesTheScannerItsKeys) {
    auto order = newOrder();
    open(order);
    auto *picker = m_frame->findChild<VDropdownProductCost *>();
    ASSERT_TRUE(picker);
    const std::vector<std::pair<const char *, std::function<void(DropdownPopup *)>>> closings{
        {"a tap outside it",
         [](DropdownPopup *popup) { QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(2, 2)); }},
        {"Escape", [](DropdownPopup *popup) { QTest::keyClick(popup, Qt::Key_Escape); }},
    };
    double expected = 0.0;
    for (const auto &[name, close] : closings) {
        SCOPED_TRACE(name);
        picker->dropdown().showDropdownDialog();
        DropdownPopup *popup = picker->dropdown().popup();
        ASSERT_TRUE(popup);
        // Makes sure the popup really took the focus. Without this the scan at the end could
        // succeed simply because the focus had never moved.
        ASSERT_TRUE(test::waitFor([&] { return !editor().keyTarget()->hasFocus(); }, 5000));
        // The tap at this point counts as outside only while the popup's card does not cover it. A
        // change in the layout fails here and not in a puzzling way later.
        ASSERT_FALSE(popup->cardGeometry().contains(QPoint(2, 2)));
        close(popup);
        ASSERT_FALSE(picker->dropdown().popup());
        scan(QStringLiteral("SKU1"));
        expected += 1.0;
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0]->qty, expected);
    }
}

// One product has one line, however it is added: a scan or a pick of a product already in the
// order raises the quantity. Two of SKU1 make 2 x 10.00 = 20.00, VAT at 15% is 3.00, and the
// inclusive total is 23.00.
TEST_F(OrderEditorTest, AScanAddsALineAndASecondRaisesItsQuantityWithCostAndVat) {
    auto order = newOrder();
    open(order);
    scan(QStringLiteral("SKU1"));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->qty, 1.0);
    scan(QStringLiteral("SKU1"));
    ASSERT_EQ(lines().size(), 1u);
    // The same line object is checked again after later scans and picks, so the service has to
    // change it in place and not put a new one in the box.
    const auto line = lines()[0];
    EXPECT_EQ(line->qty, 2.0);
    EXPECT_DOUBLE_EQ(line->cost.value(), 20.0);
    EXPECT_DOUBLE_EQ(line->vat.value(), 3.0);
    EXPECT_EQ(control<QLabel>("orderExclusive")->text(), "20.00");
    EXPECT_EQ(control<QLabel>("orderInclusive")->text(), "23.00");

    // No match and an empty Enter change nothing, and leave an empty buffer.
    scan(QStringLiteral("NOPE"));
    scan(QString());
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(line->qty, 2.0);
    EXPECT_TRUE(editor().scanBuffer().isEmpty());

    // The picker raises the same line.
    editor().addProduct(QStringLiteral("p-1"));
    EXPECT_EQ(line->qty, 3.0);
    editor().addProduct(QStringLiteral("p-2"));
    EXPECT_EQ(lines().size(), 2u);
}

// ---- Apply VAT, drafts, discarding ----

TEST_F(OrderEditorTest, WithApplyVatOffTheVatIsGreyAndProcessStoresNoVat) {
    auto order = newOrder();
    addLine(order, QStringLiteral("p-1"));
    addLine(order, QStringLiteral("p-2"));
    open(order);
    fillRequired();
    // With VAT off the inclusive total equals the exclusive one, 10.00 + 4.00 = 14.00. The VAT
    // label stays but takes the hint colour.
    editor().applyVatBox()->setChecked(false);
    EXPECT_EQ(control<QLabel>("orderInclusive")->text(), "14.00");
    EXPECT_EQ(control<QLabel>("orderVat")->palette().color(QPalette::WindowText),
              ThemeService::current().inputHint);
    processAndWait();
    EXPECT_EQ(order->vat, 0.0);
    EXPECT_EQ(order->excl, 14.0);
    for (const auto &line : lines())
        EXPECT_EQ(line->vat, 0.0);
    // The back end is sent an explicit zero, in the form 0.0, and not an empty value.
    EXPECT_EQ(backend.requests("POST", "/supplierorder").at(0).formValue("vat"), "0.0");
}

// A draft differs from a processed order in three ways: it has no creation time, nothing is sent,
// and Apply VAT has no effect on it. The delivery date is the one field whose text holds less than
// the stored value, so it is checked both untouched and retyped.
TEST_F(OrderEditorTest, SaveDraftKeepsTheOrderEditableWithTheFullVatAndItsDeliveryDate) {
    auto order = newOrder();
    order->deliveryDate = kDelivery;
    order->save();
    addLine(order, QStringLiteral("p-1"));
    open(order);
    EXPECT_EQ(editor().deliveryDateField()->text(), "2024-07-08");
    editor().applyVatBox()->setChecked(false);
    backend.clearRequests();
    click("orderCancel");
    // The dialog does not have to be there right after the click, so its buttons are pressed only
    // once it has been found.
    ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
    EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Discard Stock Order?");
    click("deleteDialogSaveDraft");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 5000));
    EXPECT_EQ(order->status, 0);
    EXPECT_FALSE(order->createdAt);
    // 15% of 10.00, although Apply VAT was switched off before saving. The switch takes the VAT
    // away at Process, not in a draft.
    EXPECT_DOUBLE_EQ(order->vat.value(), 1.5);
    EXPECT_EQ(order->deliveryDate, kDelivery);
    EXPECT_TRUE(writes().empty());
    delete m_frame.data();

    // Reopened with the date typed in either form, a second draft stores it.
    for (const auto &[text, expected] : std::vector<std::pair<QString, QDateTime>>{
             {"09/08/2024 07:05:04", QDateTime(QDate(2024, 8, 9), QTime(7, 5, 4))},
             {"2024-08-10", QDateTime(QDate(2024, 8, 10), QTime(0, 0))},
             {"", QDateTime()}}) {
        // The same order goes through all three passes, each overwriting the date of the one
        // before. The slashed form is day first, so 09/08/2024 is 9 August. A date without a time
        // is stored as midnight, and an emptied field clears the date.
        open(order);
        EXPECT_TRUE(editor().isEditable());
        editor().deliveryDateField()->setText(text);
        const int before = backs;
        click("orderCancel");
        ASSERT_TRUE(test::waitFor([&] { return control("deleteDialogSaveDraft") != nullptr; }, 5000));
        click("deleteDialogSaveDraft");
        ASSERT_TRUE(test::waitFor([&] { return backs == before + 1; }, 5000));
        // An unset date and an invalid QDateTime both count as cleared here.
        EXPECT_EQ(order->deliveryDate.value_or(QDateTime()), expected) << text.toStdString();
        delete m_frame.data();
    }
}

// The back arrow on an editable order brings up the same dialog as Cancel. Delete has to take the
// order together with its lines, as lines left in the box would belong to no order.
TEST_F(OrderEditorTest, DeleteRemovesTheOrderAndItsLinesFromTheTillOnly) {
    auto order = newOrder();
    addLine(order, QStringLiteral("p-1"));
    addLine(order, QStringLiteral("p-2"));
    // A second order with the same product shows that lines are deleted by their order and not by
    // their product.
    auto other = newOrder();
    addLine(other, QStringLiteral("p-1"));
    open(order);
    backend.clearRequests();
    click("orderBack");
    ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
    click("deleteDialogDelete");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 5000));
    EXPECT_EQ(box<SupplierOrder>("supplierOrderBox").values().size(), 1u);
    // An ASSERT and not an EXPECT, because the next check reads the first element and would be out
    // of range on an empty box.
    ASSERT_EQ(box<SupplierOrderLine>("supplierOrderLineBox").values().size(), 1u);
    EXPECT_EQ(box<SupplierOrderLine>("supplierOrderLineBox").values()[0]->orderGuid, other->guid);
    EXPECT_TRUE(writes().empty());
}

// ---- The read-only order ----

TEST_F(OrderEditorTest, AProcessedOrderIsReadOnlyAndPrintsWithAllowReprint) {
    // A till whose site and signed-in user have no names.
    auto site = box<Site>("siteBox").values()[0];
    // With the name gone, opening, processing and printing all have to cope with a site that has
    // none.
    site->name.reset();
    site->save();
    auto order = newOrder();
    EXPECT_EQ(order->name, "SO-ABCL-1");
    addLine(order, QStringLiteral("p-1"));
    open(order);
    fillRequired();
    processAndWait();
    delete m_frame.data();

    open(order);
    EXPECT_EQ(editor().titleText(), "Stock Order (SO-ABCL-1)");
    EXPECT_FALSE(editor().referenceField()->isEnabled());
    EXPECT_FALSE(editor().noteField()->isEnabled());
    EXPECT_FALSE(editor().addressField(0)->isEnabled());
    EXPECT_FALSE(editor().supplierDropdown()->isEnabledFlag());
    EXPECT_FALSE(editor().applyVatBox()->isVisible());
    EXPECT_FALSE(control("orderProcess")->isVisible());
    EXPECT_FALSE(control("orderSendAgain")->isVisible());
    EXPECT_FALSE(control("orderPrint")->isVisible());
    OrderLine *row = editor().row(lines()[0]->guid.value());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isEditable());
    // The scan is handed straight to the editor. SKU1 is already on the order, so a scan let
    // through would raise its quantity and leave the number of lines alone. That is why both are
    // checked.
    editor().handleScan(QStringLiteral("SKU1"));
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->qty, 1.0);

    // Granted while the old editor is still open and followed by a reopening, so the new editor is
    // built with the permission in place.
    grant(QStringLiteral("Allow Reprint"));
    delete m_frame.data();
    open(order);
    ASSERT_TRUE(control("orderPrint")->isVisible());
    click("orderPrint");
    // Printing ends with the PDF handed to the file opener, so the recorded path is the sign that
    // it is done.
    ASSERT_TRUE(test::waitFor([&] { return !fileOpener.opened.isEmpty(); }, 10000));
    EXPECT_TRUE(fileOpener.opened[0].endsWith("/order_SO-ABCL-1.pdf")) << fileOpener.opened[0].toStdString();
    EXPECT_TRUE(fileOpener.contentsWhenOpened[0].startsWith("%PDF"));

    // The back arrow leaves at once.
    click("orderBack");
    // One call came from Process and one from this click. No discard dialog comes in between,
    // since a processed order has nothing to discard.
    EXPECT_EQ(backs, 2);
}

// The mode hangs on the creation time alone. Setting it without touching the status is enough to
// turn the new order into an ordered one, with other headings and another empty text.
TEST_F(OrderEditorTest, TheTitleFollowsTheMode) {
    auto order = newOrder();
    open(order);
    EXPECT_EQ(editor().titleText(), "New Stock Order");
    EXPECT_EQ(control<QLabel>("orderProductsHeading")->text(), "Add Products to Order");
    EXPECT_EQ(control<QLabel>("orderEmptyText")->text(), "Add Products");
    delete m_frame.data();
    // Without a name the title falls back to the words Stock Order inside the brackets as well.
    order->name.reset();
    order->createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    open(order);
    EXPECT_EQ(editor().titleText(), "Stock Order (Stock Order)");
    EXPECT_EQ(editor().dateField()->text(), "2024-01-02 03:04:05");
    EXPECT_EQ(control<QLabel>("orderProductsHeading")->text(), "Products Ordered");
    EXPECT_EQ(control<QLabel>("orderEmptyText")->text(), "No Data Found");
}

// One open editor is resized, so the header must follow the width while it is shown and not just
// when it is built. The menu is already there at 1200, where Process still has its full button. At
// 579 the icon takes its place.
TEST_F(OrderEditorTest, TheHeaderFollowsTheWidth) {
    struct Case {
        int width;
        bool menu;
        bool wide;
    };
    auto order = newOrder();
    open(order);
    for (const Case &c : {Case{1400, false, true}, Case{1200, true, true}, Case{579, true, false}}) {
        stack.resize(c.width, 800);
        // Lets the resize reach the header before its buttons are looked at.
        QCoreApplication::processEvents();
        EXPECT_EQ(control("orderMenu")->isVisible(), c.menu) << c.width;
        EXPECT_EQ(control("orderProcess")->isVisible(), c.wide) << c.width;
        EXPECT_EQ(control("orderProcessIcon")->isVisible(), !c.wide) << c.width;
    }
}

// ---- The line row ----

TEST_F(OrderEditorTest, TheLineRowShowsItsProductAndAmounts) {
    auto order = newOrder();
    auto known = addLine(order, QStringLiteral("p-1"));
    auto unknown = std::make_shared<SupplierOrderLine>();
    unknown->guid = QStringLiteral("l-unknown");
    unknown->orderGuid = order->guid;
    unknown->productGuid = QStringLiteral("gone");
    unknown->qty = 1.0;
    runTask(documents().createOrderLineFromDB(unknown));
    open(order);

    OrderLine *row = editor().row("l-unknown");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), "Unknown Product (Unknown SKU)");
    EXPECT_EQ(row->quantityLabel()->text(), "Quantity: 1.0");
    EXPECT_EQ(row->amountLabel()->text(), "0.0");
    EXPECT_FALSE(row->productCostLabel()->isVisible()); // no cost on either side

    OrderLine *shown = editor().row(known->guid.value());
    EXPECT_EQ(shown->nameLabel()->text(), "Product SKU1 (SKU1)");
    EXPECT_EQ(shown->amountLabel()->text(), "10.00");
    // The product's own cost is shown only when it differs from the line's. Here both are 10.00.
    EXPECT_FALSE(shown->productCostLabel()->isVisible());
    shown->toggleExpanded();
    ASSERT_TRUE(test::waitFor([&] { return shown->costField()->isVisible(); }, 5000));

    // 12.5 for two: sell, cost and VAT at the product's rate; letters change nothing.
    runTask(documents().updateSupplierOrderLine(known, std::nullopt, 2.0, std::nullopt, nullptr));
    // The line takes the new price at once: 2 x 12.50 = 25.00, with 15% VAT 3.75. The product's
    // cost for the same quantity, 2 x 10.00 = 20.00, now differs and appears struck out beside it.
    shown->costField()->setText(QStringLiteral("12.5"));
    EXPECT_EQ(known->sell, 12.5);
    EXPECT_EQ(known->cost, 25.0);
    EXPECT_DOUBLE_EQ(known->vat.value(), 3.75);
    EXPECT_EQ(shown->amountLabel()->text(), "25.00");
    EXPECT_TRUE(shown->productCostLabel()->isVisible());
    EXPECT_EQ(shown->productCostLabel()->text(), "20.00");
    EXPECT_TRUE(shown->productCostLabel()->font().strikeOut());
    shown->costField()->setText(QStringLiteral("abc"));
    EXPECT_EQ(known->sell, 12.5);

    // The stepper skips zero.
    runTask(documents().updateSupplierOrderLine(known, std::nullopt, 1.0, std::nullopt, nullptr));
    // Takes the first icon button inside the stepper as the minus, so this depends on the order in
    // which the stepper creates its buttons.
    auto *minus = shown->stepper()->findChildren<VButtonIcon *>().first();
    minus->click();
    EXPECT_EQ(known->qty, -1.0);

    // The note is stored trimmed after Enter.
    typeIntoField(shown->noteField(), QStringLiteral(" by Friday "));
    EXPECT_EQ(known->note, "by Friday");
}

// Types 1 and 4 offer the cost price to everyone, type 5 only with the permission. The granted
// case has to stay last, because the permission is not taken back between passes and would spoil
// an ungranted type 5 after it.
TEST_F(OrderEditorTest, CostPriceIsOfferedOnIncomingTransfersOnlyWithPermission) {
    struct Case {
        qint64 type;
        bool granted;
        bool offered;
    };
    auto product = storeProduct(QStringLiteral("p-9"), QStringLiteral("SKU9"), 1.0, 0.0);
    for (const Case &c :
         {Case{1, false, true}, Case{4, false, true}, Case{5, false, false}, Case{5, true, true}}) {
        if (c.granted)
            grant(QStringLiteral("Allow Transfer Cost Change"));
        auto document = std::make_shared<SupplierOrder>();
        document->type = c.type;
        auto line = std::make_shared<SupplierOrderLine>();
        line->guid = QStringLiteral("l-9");
        line->productGuid = product->guid;
        line->qty = 1.0;
        // The row stands alone, with no editor around it, and is destroyed at the end of each
        // pass.
        OrderLine row(*registry, document, line, true);
        row.toggleExpanded();
        EXPECT_EQ(row.offersCostPrice(), c.offered) << c.type << c.granted;
        // Asks isHidden() because the row is never shown: in Qt isVisible() is false for every
        // child of a window that is not on screen, so it could not tell the cases apart.
        EXPECT_EQ(!row.costField()->parentWidget()->isHidden(), c.offered) << c.type << c.granted;
    }
}

// A removed line leaves the document at once; one whose DELETE gets no answer stays in the box as
// pending, says so, and is not sent with the document.
TEST_F(OrderEditorTest, RemovingALineSendsTheDeleteAndAnUntakenOneWaits) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "dropped");
        auto order = newOrder();
        auto line = addLine(order, QStringLiteral("p-1"));
        open(order);
        backend.clearRequests();
        toasts.shown.clear();
        if (!answered)
            backend.failWith("DELETE", "/supplierorderlines", Answer::drop(), 1);
        editor().row(line->guid.value())->removeButton()->click();
        // The line leaves the document's list first and the request may follow later, so the two
        // are waited for one after the other.
        ASSERT_TRUE(test::waitFor([&] { return lines().empty(); }, 10000));
        ASSERT_TRUE(test::waitFor([&] { return !writes().empty(); }, 10000));
        EXPECT_EQ(writes(), (Calls{{"DELETE", "/supplierorderlines"}}));
        EXPECT_EQ(backend.requests("DELETE", "/supplierorderlines").at(0).formValue("guid"),
                  line->guid.value());
        ASSERT_TRUE(test::waitFor([&] { return editor().row(line->guid.value()) == nullptr; }, 5000));
        if (answered) {
            // With the answer in, the line has no more use on the till and goes from the box too.
            ASSERT_TRUE(test::waitFor([&] { return !line->isInBox(); }, 10000));
        } else {
            ASSERT_TRUE(test::waitFor([&] { return !toasts.shown.empty(); }, 10000));
            EXPECT_EQ(toasts.shown.back().title, "Line not yet removed at the back end");
            EXPECT_EQ(toasts.shown.back().message, "It is removed there before the document is processed.");
            EXPECT_TRUE(line->isInBox());
            // The deletion time is what marks the line as waiting. lines() leaves such a line out,
            // while pendingLineRemovals() returns it, so the removal can still be sent before the
            // document is processed.
            EXPECT_TRUE(line->deletedAt);
            EXPECT_EQ(documents().pendingLineRemovals(*order).size(), 1u);
        }
        delete m_frame.data();
    }
}

TEST_F(OrderEditorTest, AReadOnlyRowShowsPlainQuantitiesAndChangesNothing) {
    auto order = newOrder();
    auto line = addLine(order, QStringLiteral("p-1"));
    // A creation time is enough to open the order read-only, so the test needs no Process run
    // first.
    order->createdAt = QDateTime::currentDateTime();
    open(order);
    OrderLine *row = editor().row(line->guid.value());
    row->toggleExpanded();
    ASSERT_TRUE(test::waitFor([&] { return row->quantityText()->isVisible(); }, 5000));
    EXPECT_FALSE(row->stepper()->isVisible());
    EXPECT_EQ(row->quantityText()->text(), "1.0");
    EXPECT_FALSE(row->quantityText()->isEnabled());
    EXPECT_FALSE(row->costField()->isEnabled());
    EXPECT_FALSE(row->noteField()->isEnabled());
    backend.clearRequests();
    // Called directly on the row, so the refusal has to come from removeLine() itself.
    row->removeLine();
    // There is no event to wait for when nothing should happen. The short pause gives a request
    // sent by mistake the time to arrive before the checks.
    QTest::qWait(50);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(writes().empty());
}

} // namespace
