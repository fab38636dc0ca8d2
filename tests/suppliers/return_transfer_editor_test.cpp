// The supplier return and stock transfer editors on the stock-document frame: their checks, what
// Process and Save Draft store, the weighed code, Apply VAT, a transfer without lines, the
// read-only transfer, the titles, the printed documents and the stop with Send Again.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "models/barcode.h"
#include "shell/product_pickers.h"
#include "stock_documents_fixture.h"
#include "suppliers/stock_transfer_editor_screen.h"
#include "suppliers/supplier_return_editor_screen.h"
#include "support/wait.h"

#include <QLabel>
#include <QPdfDocument>

using namespace vantro;
using namespace vantro::test;

namespace {

// Selects which of the two editors a test drives. Tests that hold for both loop over the two
// values or carry one in a case table, and the fixture's helpers branch on it to pick the screen,
// the document and the pair of parties.
enum class Kind { supplierReturn, transfer };

// The word is both a trace label and the prefix of the editor's object names, so its spelling
// matters: "return" + "SendAgain" has to give "returnSendAgain", the name the button is looked up
// by.
const char *kindName(Kind kind) {
    return kind == Kind::supplierReturn ? "return" : "transfer";
}

// Tests build a document, open it, act through m_frame, then check three places: the document
// object, its stored lines and the requests the backend recorded. The document outlives the
// editor, so a test can close the editor and open the same document again to see what was kept.
class ReturnTransferEditorTest : public StockDocumentsFixture {
protected:
    // The base set-up has to run first, since the store helpers need what it builds. The prices
    // are chosen for easy sums at 15 % VAT: p-1 at 10.00 carries 1.50 and p-2 at 4.00 carries
    // 0.60, so a document with one of each has 14.00 exclusive and 2.10 VAT.
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        storeSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Wholesale"));
        storeSite(QStringLiteral("s2"), QStringLiteral("Harbour"));
        storeSite(QStringLiteral("s3"), QStringLiteral("Hilltop"));
        storeProduct(QStringLiteral("p-1"), QStringLiteral("SKU1"), 10.0, 15.0);
        storeProduct(QStringLiteral("p-2"), QStringLiteral("SKU2"), 4.0, 15.0);
    }

    std::shared_ptr<SupplierOrder> newDocument(Kind kind) {
        return kind == Kind::supplierReturn ? newReturn() : newTransfer();
    }
    // Shows the document in the editor of its kind. m_document is set before the pointer is moved
    // into the screen, because lines() reads through it afterwards. The last callback counts in
    // backs each time the editor asks to go back. The kind must match the document, as nothing
    // here checks it.
    StockDocumentFrame &open(Kind kind, std::shared_ptr<SupplierOrder> document, int width = 1400) {
        m_document = document;
        if (kind == Kind::supplierReturn)
            return openDocument(new SupplierReturnEditorScreen(
                                    *context, std::move(document), [] {}, [this] { ++backs; }),
                                width);
        return openDocument(new StockTransferEditorScreen(
                                *context, std::move(document), [] {}, [this] { ++backs; }),
                            width);
    }
    // An unchecked cast: valid only while the open editor is a return. The same holds for
    // transferEditor() and a transfer.
    SupplierReturnEditorScreen &returnEditor() {
        return *static_cast<SupplierReturnEditorScreen *>(m_frame.data());
    }
    StockTransferEditorScreen &transferEditor() {
        return *static_cast<StockTransferEditorScreen *>(m_frame.data());
    }
    // The return's supplier and location, or the transfer's two sites.
    void choose(Kind kind, const QString &first, const QString &second) {
        // The order of the arguments differs in meaning by kind: supplier then location for a
        // return, sending then receiving site for a transfer. An empty guid stands for a choice
        // not made, which the table of checks relies on.
        if (kind == Kind::supplierReturn) {
            returnEditor().chooseSupplier(first);
            returnEditor().chooseLocation(second);
        } else {
            transferEditor().chooseSending(first);
            transferEditor().chooseReceiving(second);
        }
    }
    // Fills just what the checks ask for: a reference and both parties. A return goes from Harbour
    // (s2) to sup-1, a transfer from Harbour (s2) to Hilltop (s3). Later expectations on "REF-9",
    // "s2" and "s3" come from here.
    void fillRequired(Kind kind) {
        m_frame->referenceField()->setText(QStringLiteral("REF-9"));
        if (kind == Kind::supplierReturn)
            choose(kind, QStringLiteral("sup-1"), QStringLiteral("s2"));
        else
            choose(kind, QStringLiteral("s2"), QStringLiteral("s3"));
    }
    // Processing finishes after process() has returned, so status, writes and toasts may be
    // checked only after the wait.
    void processAndWait() {
        m_frame->process();
        waitForProcess();
    }
    // Opens the discard dialog and chooses Save Draft.
    void saveDraft(const QString &expectedTitle) {
        // The count is taken before the dialog opens, so the last wait holds for exactly one more
        // return from the editor, however many came before in the same test. That return is also
        // the sign that the draft was saved.
        const int before = backs;
        m_frame->askToDiscard();
        TRY_VERIFY_WITH_TIMEOUT(control("deleteDialogSaveDraft") != nullptr, 5000);
        EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), expectedTitle);
        click("deleteDialogSaveDraft");
        TRY_VERIFY_WITH_TIMEOUT(backs == before + 1, 5000);
    }
    // Deletes the editor directly, without its discard dialog and without raising backs. The
    // document stays alive through the shared pointers the test and m_document hold.
    void closeEditor() { delete m_frame.data(); }
    // Asks the document store for the lines of the document opened last, so the result reflects
    // what was stored and not what the editor displays.
    std::vector<std::shared_ptr<SupplierOrderLine>> lines() { return documents().linesOf(*m_document); }
    // Print, then the shown document's words.
    QString printedText(const char *printButton, const QString &fileName) {
        // Remembering the count first tells a newly opened file from one left by an earlier print.
        const qsizetype before = fileOpener.opened.size();
        click(printButton);
        bool shown = false;
        // The waiting macro can leave its enclosing function with a bare return on a timeout,
        // which a function returning QString doesn't allow. Inside this void lambda the return
        // ends only the lambda, and shown stays false to report the timeout.
        [&] {
            TRY_VERIFY_WITH_TIMEOUT(fileOpener.opened.size() > before, 10000);
            shown = true;
        }();
        // A marker text is returned in place of an empty one, so the caller's checks on the words
        // fail with a message that says which step went wrong.
        if (!shown)
            return QStringLiteral("<nothing shown>");
        const QString path = fileOpener.opened.back();
        EXPECT_TRUE(path.endsWith(u'/' + fileName)) << path.toStdString();
        QPdfDocument pdf;
        if (pdf.load(path) != QPdfDocument::Error::None)
            return QStringLiteral("<no PDF>");
        QString text;
        // Pages are joined with a line break, so a word is found on whichever page it was printed.
        for (int page = 0; page < pdf.pageCount(); ++page)
            text += pdf.getAllText(page).text() + QLatin1Char('\n');
        return text;
    }

    std::shared_ptr<SupplierOrder> m_document;
};

// ---- Checks ----

TEST_F(ReturnTransferEditorTest, TheChecksOfBothEditors) {
    // One attempt at Process. Each failing row leaves out a single required value, so a failure
    // points to the check for that value. The last row shows that a transfer may name the same
    // site twice.
    struct Case {
        const char *name;
        Kind kind;
        QString reference;
        QString first;  // the return's supplier, the transfer's sending site
        QString second; // the return's location, the transfer's receiving site
        bool passes;
    };
    const std::vector<Case> cases{
        {"return without reference", Kind::supplierReturn, "", "sup-1", "s2", false},
        {"return without supplier", Kind::supplierReturn, "R-1", "", "s2", false},
        {"return without location", Kind::supplierReturn, "R-1", "sup-1", "", false},
        {"return complete", Kind::supplierReturn, "R-1", "sup-1", "s2", true},
        {"transfer without reference", Kind::transfer, "", "s2", "s3", false},
        {"transfer without sending site", Kind::transfer, "T-1", "", "s3", false},
        {"transfer without receiving site", Kind::transfer, "T-1", "s2", "", false},
        {"transfer from and to one site", Kind::transfer, "T-1", "s2", "s2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one toast sink and one backend. Without clearing, the error toast of the
        // third row would still be there when the fourth, which passes, expects none, and the
        // fourth row's writes would fail the fifth.
        sink.toasts.clear();
        backend.clearRequests();
        auto document = newDocument(c.kind);
        addLine(document, QStringLiteral("p-1"));
        open(c.kind, document);
        m_frame->referenceField()->setText(c.reference);
        choose(c.kind, c.first, c.second);
        processAndWait();
        // The toast, the status, the creation date and the writes have to agree. A refused
        // document stays a draft with status 0, no creation date and nothing sent; an accepted one
        // has status 1, a creation date and at least one write.
        EXPECT_EQ(toastShown("Validation Error", "Check that all required fields are filled, and try again."),
                  !c.passes);
        EXPECT_EQ(document->status, c.passes ? 1 : 0);
        EXPECT_EQ(document->createdAt.has_value(), c.passes);
        EXPECT_EQ(writes().empty(), !c.passes);
        closeEditor();
    }
}

// ---- What Process and Save Draft store ----

TEST_F(ReturnTransferEditorTest, AReturnLeavesFromItsLocationKeepsTheProvinceAndWithoutVatStoresNone) {
    auto document = newReturn();
    document->state = QStringLiteral("Gauteng");
    // A receiving location has no place on a return. It is stored beforehand to show that saving
    // the draft clears it, while the province set above survives.
    document->receivingLocationGuid = QStringLiteral("s3");
    document->save();
    addLine(document, QStringLiteral("p-1"));
    addLine(document, QStringLiteral("p-2"));
    open(Kind::supplierReturn, document);
    EXPECT_EQ(m_frame->addressField(4)->text(), "Gauteng");
    fillRequired(Kind::supplierReturn);
    // Unticked before the draft is saved, yet the draft is expected to hold the full VAT: 1.50 +
    // 0.60 = 2.10. Only Process applies the choice.
    m_frame->applyVatBox()->setChecked(false);
    saveDraft(QStringLiteral("Discard Stock Return?"));
    EXPECT_EQ(document->status, 0);
    EXPECT_FALSE(document->createdAt);
    EXPECT_EQ(document->sendingLocationGuid, "s2");
    // Accepts both a missing and an empty value as cleared.
    EXPECT_EQ(document->receivingLocationGuid.value_or(QString()), "");
    EXPECT_EQ(document->state, "Gauteng");
    EXPECT_DOUBLE_EQ(document->vat.value(), 2.1); // the lines' full VAT
    EXPECT_TRUE(writes().empty());
    closeEditor();

    // Reopened: editable, the choices shown by name, Apply VAT on again.
    open(Kind::supplierReturn, document);
    EXPECT_TRUE(m_frame->isEditable());
    EXPECT_EQ(returnEditor().locationDropdown()->dropdown().hint(), "Harbour");
    EXPECT_EQ(returnEditor().supplierDropdown()->dropdown().hint(), "Acme Wholesale");
    EXPECT_EQ(m_frame->addressField(4)->text(), "Gauteng");
    // The unticked box isn't remembered by the draft, so it has to be unticked again before
    // Process for the VAT to become zero.
    EXPECT_TRUE(m_frame->applyVatBox()->isChecked());
    m_frame->applyVatBox()->setChecked(false);
    processAndWait();
    // The order is part of the check: both lines go first, then the header, and the process
    // request last.
    EXPECT_EQ(writes(), (Calls{kLinePost, kLinePost, kHeaderPost, kProcessPost}));
    EXPECT_EQ(document->status, 1);
    EXPECT_EQ(document->sendingLocationGuid, "s2");
    EXPECT_EQ(document->receivingLocationGuid.value_or(QString()), "");
    EXPECT_EQ(document->state, "Gauteng");
    // Compared as an optional, so the VAT must be a stored 0.0; a missing value would fail. The
    // lines below are held to the same rule.
    EXPECT_EQ(document->vat, 0.0);
    for (const auto &line : lines())
        EXPECT_EQ(line->vat, 0.0);
    const RecordedRequest header = backend.requests("POST", "/supplierorder").at(0);
    EXPECT_EQ(header.formValue("sending_location_guid"), "s2");
    EXPECT_EQ(header.formValue("states"), "Gauteng");
    // The type separates the two documents on the shared header request: 3 for a return here, 4
    // for a transfer in the next test.
    EXPECT_EQ(header.formValue("type"), "3");
}

TEST_F(ReturnTransferEditorTest, ATransferKeepsItsTwoSitesAndNoAddressAndItsDraftTheFullVat) {
    auto document = newTransfer();
    // An address and a delivery date are planted although the transfer editor has no fields for
    // them. Saving the draft must clear both, whereas the supplier planted below them is left as
    // it was.
    document->address1 = QStringLiteral("12 Long Street");
    document->deliveryDate = QDateTime(QDate(2024, 7, 8), QTime(12, 0));
    document->supplierGuid = QStringLiteral("sup-1");
    document->save();
    addLine(document, QStringLiteral("p-1"));
    addLine(document, QStringLiteral("p-2"));
    open(Kind::transfer, document);
    // These lookups give a null pointer where the frame has no such field, so a test must not call
    // through them on a transfer.
    EXPECT_FALSE(m_frame->addressField(0));
    EXPECT_FALSE(m_frame->deliveryDateField());
    EXPECT_FALSE(m_frame->dateField()->isEnabledFlag());
    fillRequired(Kind::transfer);
    m_frame->applyVatBox()->setChecked(false);
    saveDraft(QStringLiteral("Discard Stock Transfer?"));
    EXPECT_EQ(document->status, 0);
    EXPECT_FALSE(document->createdAt);
    EXPECT_EQ(document->sendingLocationGuid, "s2");
    EXPECT_EQ(document->receivingLocationGuid, "s3");
    EXPECT_EQ(document->docNumber, "REF-9");
    // The totals are those of p-1 and p-2 together, 1.50 + 0.60 and 10.00 + 4.00, in spite of the
    // unticked box. The lines keep their own 1.50 and 0.60 as well.
    EXPECT_DOUBLE_EQ(document->vat.value(), 2.1);
    EXPECT_DOUBLE_EQ(document->excl.value(), 14.0);
    EXPECT_FALSE(document->address1);
    EXPECT_FALSE(document->deliveryDate);
    EXPECT_EQ(document->supplierGuid, "sup-1");
    EXPECT_DOUBLE_EQ(lines()[0]->vat.value(), 1.5);
    EXPECT_DOUBLE_EQ(lines()[1]->vat.value(), 0.6);
    EXPECT_TRUE(writes().empty());
    closeEditor();

    open(Kind::transfer, document);
    EXPECT_TRUE(m_frame->isEditable());
    EXPECT_EQ(transferEditor().fromDropdown()->dropdown().hint(), "Harbour");
    EXPECT_EQ(transferEditor().toDropdown()->dropdown().hint(), "Hilltop");
    EXPECT_TRUE(m_frame->applyVatBox()->isChecked());
    // Read before Process so it can be compared with the stored creation date: the document takes
    // the time shown in the field, to the second.
    const QString date = m_frame->dateField()->text();
    m_frame->applyVatBox()->setChecked(false);
    processAndWait();
    EXPECT_EQ(writes(), (Calls{kLinePost, kLinePost, kHeaderPost, kProcessPost}));
    EXPECT_EQ(document->status, 1);
    ASSERT_TRUE(document->createdAt);
    EXPECT_EQ(document->createdAt->toString("yyyy-MM-dd HH:mm:ss"), date);
    EXPECT_EQ(document->vat, 0.0);
    for (const auto &line : lines())
        EXPECT_EQ(line->vat, 0.0);
    const RecordedRequest header = backend.requests("POST", "/supplierorder").at(0);
    EXPECT_EQ(header.formValue("sending_location_guid"), "s2");
    EXPECT_EQ(header.formValue("receiving_location_guid"), "s3");
    EXPECT_EQ(header.formValue("type"), "4");
}

TEST_F(ReturnTransferEditorTest, ATransferWithoutLinesSendsTheHeaderAndTheProcessRequestOnly) {
    auto document = newTransfer();
    open(Kind::transfer, document);
    fillRequired(Kind::transfer);
    // With no lines the totals must read as zero and not be blank; after Process they are stored
    // as 0.0 too.
    EXPECT_EQ(control<QLabel>("transferExclusive")->text(), "0.00");
    EXPECT_EQ(control<QLabel>("transferVat")->text(), "0.00");
    EXPECT_EQ(control<QLabel>("transferInclusive")->text(), "0.00");
    processAndWait();
    // There is no line request to wait for, so the header goes out first and the process request
    // follows it.
    EXPECT_EQ(writes(), (Calls{kHeaderPost, kProcessPost}));
    EXPECT_EQ(document->status, 1);
    EXPECT_EQ(document->excl, 0.0);
    EXPECT_EQ(document->vat, 0.0);
}

// ---- Scans ----

TEST_F(ReturnTransferEditorTest, AWeighedCodeAddsTheProductOfTheSkuInsideIt) {
    // The SKU matches digits two to seven of the scanned code: 2 | 123456 | 012345.
    storeProduct(QStringLiteral("p-w"), QStringLiteral("123456"), 5.0, 15.0);
    // Guards the premise: with no barcodes stored, the product can be found only through the SKU
    // inside the code.
    ASSERT_TRUE(box<Barcode>("barcodeBox").values().empty());
    for (const Kind kind : {Kind::supplierReturn, Kind::transfer}) {
        SCOPED_TRACE(kindName(kind));
        open(kind, newDocument(kind));
        scan(QStringLiteral("2123456012345"));
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0]->productGuid, "p-w");
        // The same code again must raise the quantity of the existing line to 2.0 and not add a
        // second line.
        scan(QStringLiteral("2123456012345"));
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0]->qty, 2.0);
        closeEditor();
    }
}

// ---- Read-only documents and their prints ----

TEST_F(ReturnTransferEditorTest, AReadOnlyTransferChangesNothingAndPrintsWithAllowReprint) {
    auto document = newTransfer();
    auto line = addLine(document, QStringLiteral("p-1"));
    document->sendingLocationGuid = QStringLiteral("s2");
    document->receivingLocationGuid = QStringLiteral("gone"); // names no stored site
    markProcessed(document);
    open(Kind::transfer, document);
    EXPECT_FALSE(m_frame->isEditable());
    EXPECT_FALSE(transferEditor().fromDropdown()->isEnabledFlag());
    EXPECT_FALSE(transferEditor().toDropdown()->isEnabledFlag());
    EXPECT_EQ(transferEditor().fromDropdown()->dropdown().hint(), "Harbour");
    // The dropdown falls back to its prompt for a guid it can't name, whereas the printed document
    // below says "Unknown Location".
    EXPECT_EQ(transferEditor().toDropdown()->dropdown().hint(), "Select...");
    EXPECT_FALSE(m_frame->referenceField()->isEnabled());
    EXPECT_FALSE(m_frame->noteField()->isEnabled());
    EXPECT_FALSE(m_frame->applyVatBox()->isVisible());
    EXPECT_FALSE(stack.findChild<VDropdownProductCost *>()->isVisible());
    EXPECT_FALSE(control("transferProcess")->isVisible());
    EXPECT_FALSE(control("transferSendAgain")->isVisible());
    // Hidden because the user doesn't hold Allow Reprint yet; the permission is granted further
    // down and the document opened again.
    EXPECT_FALSE(control("transferPrint")->isVisible());
    OrderLine *row = m_frame->row(line->guid.value());
    ASSERT_TRUE(row);
    // The quantity is visible only in an expanded row. On a read-only document it is plain text,
    // with the stepper hidden.
    row->toggleExpanded();
    TRY_VERIFY_WITH_TIMEOUT(row->quantityText()->isVisible(), 5000);
    EXPECT_FALSE(row->stepper()->isVisible());
    EXPECT_EQ(row->quantityText()->text(), "1.0");
    // Cleared so that the empty writes below speak only for the attempts that follow.
    backend.clearRequests();
    row->removeButton()->click();
    // The two scans cover both ways a scan could change the document: SKU1 is already on it and
    // would raise the quantity, SKU2 would add a line.
    m_frame->handleScan(QStringLiteral("SKU1"));
    m_frame->handleScan(QStringLiteral("SKU2"));
    // There is no event to wait for when nothing should happen, so a short fixed wait gives a late
    // change the chance to show itself.
    QTest::qWait(50);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0]->qty, 1.0);
    EXPECT_TRUE(writes().empty());
    closeEditor();

    grant(QStringLiteral("Allow Reprint"));
    open(Kind::transfer, document);
    ASSERT_TRUE(control("transferPrint")->isVisible());
    const QString text = printedText("transferPrint", "stock_transfer_" + document->name.value() + ".pdf");
    EXPECT_TRUE(text.contains("Harbour")) << text.toStdString();
    EXPECT_TRUE(text.contains("Unknown Location")) << text.toStdString();
    EXPECT_TRUE(text.contains("Product SKU1")) << text.toStdString();
    click("transferBack");
    // Exactly one: closing the editor earlier in this test didn't count as going back.
    EXPECT_EQ(backs, 1);
}

TEST_F(ReturnTransferEditorTest, AProcessedReturnPrintsItsSupplierAndTheLocationItLeft) {
    grant(QStringLiteral("Allow Reprint"));
    auto document = newReturn();
    addLine(document, QStringLiteral("p-2"));
    document->supplierGuid = QStringLiteral("sup-1");
    // Hilltop is set as the sending location, since that is the side a return leaves from and the
    // name the print has to show.
    document->sendingLocationGuid = QStringLiteral("s3");
    markProcessed(document);
    open(Kind::supplierReturn, document);
    EXPECT_FALSE(returnEditor().locationDropdown()->isEnabledFlag());
    EXPECT_FALSE(returnEditor().supplierDropdown()->isEnabledFlag());
    EXPECT_FALSE(m_frame->addressField(0)->isEnabled());
    const QString text = printedText("returnPrint", "stock_return_" + document->name.value() + ".pdf");
    EXPECT_TRUE(text.contains("Acme Wholesale")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hilltop")) << text.toStdString();
    EXPECT_TRUE(text.contains("Product SKU2")) << text.toStdString();
}

TEST_F(ReturnTransferEditorTest, ALocationThatNamesNoStoredSiteShowsSelectAndIsKept) {
    auto document = newReturn();
    // The guid matches no stored site, so the editor can't show a name for it. The test then fills
    // in other fields but never touches the location, and saving must not replace the guid with an
    // empty choice.
    document->sendingLocationGuid = QStringLiteral("gone");
    document->save();
    open(Kind::supplierReturn, document);
    EXPECT_EQ(returnEditor().locationDropdown()->dropdown().hint(), "Select...");
    m_frame->referenceField()->setText(QStringLiteral("R-2"));
    returnEditor().chooseSupplier(QStringLiteral("sup-1"));
    saveDraft(QStringLiteral("Discard Stock Return?"));
    EXPECT_EQ(document->sendingLocationGuid, "gone");
}

// The titles by mode, shown whole at the window's widths: a narrow window gives the title a line of
// its own under the header's buttons.
TEST_F(ReturnTransferEditorTest, TheTitlesFollowTheModeAndShowWhole) {
    // The name is optional because a missing and an empty one must both fall back to the
    // document's kind inside the brackets. A draft's title ignores its name: "RE-X" appears only
    // once the document is processed.
    struct Case {
        Kind kind;
        std::optional<QString> name;
        bool processed;
        QString title;
        QString heading;
    };
    const std::vector<Case> cases{
        {Kind::supplierReturn, "RE-X", false, "New Stock Return", "Add Products to Return"},
        {Kind::supplierReturn, "RE-X", true, "Stock Return (RE-X)", "Products Returned"},
        {Kind::supplierReturn, std::nullopt, true, "Stock Return (Stock Return)", "Products Returned"},
        {Kind::transfer, "TR-X", false, "New Stock Transfer", "Add Products to Transfer"},
        {Kind::transfer, "TR-X", true, "Stock Transfer (TR-X)", "Products Transferred"},
        {Kind::transfer, "", true, "Stock Transfer (Stock Transfer)", "Products Transferred"},
    };
    for (const int width : {1400, 560}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.title.toStdString() + " at " + std::to_string(width));
            auto document = newDocument(c.kind);
            document->name = c.name;
            if (c.processed)
                markProcessed(document);
            open(c.kind, document, width);
            EXPECT_EQ(m_frame->titleText(), c.title);
            // Lets pending layout work run before the label is read. titleText() is the title
            // meant to be shown and the label's text is what it really holds, so the second check
            // fails if the title was shortened to fit, which matters most at 560.
            QCoreApplication::processEvents();
            EXPECT_EQ(m_frame->titleLabel()->text(), c.title);
            const QString heading = QString::fromLatin1(kindName(c.kind)) + QStringLiteral("ProductsHeading");
            EXPECT_EQ(stack.findChild<QLabel *>(heading)->text(), c.heading);
            closeEditor();
        }
    }
}

// ---- The stop and Send Again ----

TEST_F(ReturnTransferEditorTest, ARefusedHeaderSendsNoProcessRequestAndSendAgainCompletesIt) {
    for (const Kind kind : {Kind::supplierReturn, Kind::transfer}) {
        SCOPED_TRACE(kindName(kind));
        backend.clearRequests();
        sink.toasts.clear();
        auto document = newDocument(kind);
        addLine(document, QStringLiteral("p-1"));
        open(kind, document);
        fillRequired(kind);
        // The last argument limits the refusal to one header request, so the one sent by Send
        // Again gets through.
        backend.failWith("POST", "/supplierorder", Answer::json(500, "busy"), 1);
        processAndWait();
        // The line had already gone out when the header was refused, and the process request must
        // not follow. The document still counts as processed on the till, with status 1.
        EXPECT_EQ(writes(), (Calls{kLinePost, kHeaderPost}));
        EXPECT_TRUE(
            toastShown("Document not sent", "It is complete on this till. Open it and press Send Again."));
        EXPECT_EQ(document->status, 1);
        closeEditor();

        backend.clearRequests();
        open(kind, document);
        const QString again = QString::fromLatin1(kindName(kind)) + QStringLiteral("SendAgain");
        // Looked up again after reopening, as the earlier editor and its buttons are gone.
        auto *button = stack.findChild<VButton *>(again);
        ASSERT_TRUE(button && button->isVisible());
        button->click();
        waitForProcess();
        // The line accepted the first time isn't sent again; only the header and the process
        // request remain. Once both succeed the document is marked uploaded and synced, and the
        // button hides.
        EXPECT_EQ(writes(), (Calls{kHeaderPost, kProcessPost}));
        EXPECT_TRUE(document->isUploaded && document->isSynced);
        EXPECT_FALSE(button->isVisible());
        closeEditor();
    }
}

} // namespace
