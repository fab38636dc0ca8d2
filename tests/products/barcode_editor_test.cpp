// The barcode section of the product editors and the label preview it opens, over a signed-in
// till's boxes and the stand-in back end: rows, typing, the duplicate warnings, adding and deleting,
// what "Print" previews, the tiles of each barcode type and label size, and printing through the
// recorded file opener.
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_fixture.h"
#include "models/barcode.h"
#include "models/product.h"
#include "pdfs/label_symbologies.h"
#include "platform/url_opener.h"
#include "products/barcode_editor.h"
#include "products/barcode_preview_modal.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace vantro;

namespace {

// Takes the place of the platform's opener: it keeps the URLs it is handed and answers with
// `found`, so one test can play both a launch and a refusal without a browser. A test that
// installs it in `platform.urlOpener` has to take it out again before the object goes out of
// scope.
class RecordingUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> launch(QString url) override {
        // The URL is recorded before the answer is given, so a refused launch is listed as well as
        // a successful one.
        launched << url;
        co_return found;
    }
    QStringList launched;
    bool found = true;
};

// Sets up two stored products: `product` is the one whose editor is opened, `other` owns the
// barcodes that must stay out of its rows but still count as duplicates. The helpers write
// straight into the boxes, so a test decides what is stored before a screen opens.
class BarcodeEditorTest : public test::ManageFixture {
protected:
    // The base set-up has to run first, because `storeProduct` adds to a box of the fixture's
    // database.
    void SetUp() override {
        ManageFixture::SetUp();
        product =
            storeProduct(QStringLiteral("p-tea"), QStringLiteral("Rooibos Tea"), QStringLiteral("TEA-80"));
        other = storeProduct(QStringLiteral("p-coffee"), QStringLiteral("Coffee"), QStringLiteral("COF-1"));
    }

    std::shared_ptr<Product> storeProduct(const QString &guid, std::optional<QString> name,
                                          std::optional<QString> sku) {
        auto record = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = std::move(name);
            p.sku = std::move(sku);
            p.sell = 23.5;
            p.type = 1;
        });
        box<Product>(QStringLiteral("productBox")).add(record);
        return record;
    }

    // A barcode as the back end sent it: accepted, synced, also held by the stand-in.
    std::shared_ptr<Barcode> storeBarcode(const Product &owner, const QString &code,
                                          const QString &guid = {}) {
        // Without a guid the barcode gets the next "b-1", "b-2" and so on. The counter is not
        // reset within a test, so the table of duplicate cases, which stores barcodes again and
        // again, never reuses a guid.
        const QString key = guid.isEmpty() ? QStringLiteral("b-%1").arg(++m_next) : guid;
        auto record = test::makeRecord<Barcode>([&](Barcode &b) {
            b.guid = key;
            b.cguid = QStringLiteral("c1");
            b.sguid = QStringLiteral("s1");
            b.productGuid = owner.guid;
            b.barcode = code;
            // The stored barcodes share one creation time, so that time cannot tell two of them
            // apart.
            b.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            // Both flags start true so that a later write shows: a test sees an edit by `isSynced`
            // turning false.
            b.isSynced = b.isUploaded = true;
        });
        barcodes().barcodeBox().add(record);
        // The back end's copy carries just the guid and the code. It has to be there for a DELETE
        // to find something to mark, as the deletion test checks.
        backend.data().put(QStringLiteral("barcodes"),
                           Json{{"guid", key.toStdString()}, {"barcode", code.toStdString()}});
        return record;
    }

    BarcodeBloc &barcodes() { return registry->get<BarcodeBloc>(); }

    // What the barcode file holds, read by a database opened afresh (the screens go first).
    std::vector<std::shared_ptr<Barcode>> reopenedBarcodes() {
        // Order matters here: the widgets work on the context and its records, so they go before
        // the registry, and the registry before the database it was built over. Deleting a page
        // takes it out of the stack, which ends the loop. References to an editor, a preview or a
        // bloc taken earlier are dead once this returns; copy what is still needed first.
        while (stack.count() > 0)
            delete stack.widget(0);
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        return box<Barcode>(QStringLiteral("barcodeBox")).values();
    }

    // The editor reads the fixture's `product`, so changes to that record, such as clearing its
    // SKU, belong before this call. The page owns the editor, and the returned reference lasts
    // only as long as the page stays on the stack. The stretch takes the spare height below the
    // editor.
    BarcodeEditor &openEditor(int width = 1000) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *editor = new BarcodeEditor(*context, product, page);
        layout->addWidget(editor);
        layout->addStretch(1);
        show(page, width);
        return *editor;
    }

    // The one preview open over the stack, or none.
    BarcodePreviewModal *preview() {
        // Gives null both when no dialog is open and when the top dialog holds something else than
        // a barcode preview, so tests can use it for "closed" as well as "open".
        DialogLayer *layer = topDialog(&stack);
        return layer ? qobject_cast<BarcodePreviewModal *>(layer->content()) : nullptr;
    }

    // Opens the modal directly, without an editor. A null `of` means the fixture's own product.
    // Pending events are run before returning, so that a test measures and searches the dialog
    // after its posted layout work.
    BarcodePreviewModal &openPreview(QStringList values, const Product *of = nullptr, int width = 1000) {
        auto *page = show(new QWidget, width);
        DialogLayer *layer = showBarcodePreviewModal(page, *context, of ? *of : *product, std::move(values));
        EXPECT_TRUE(layer);
        QCoreApplication::processEvents();
        return *qobject_cast<BarcodePreviewModal *>(layer->content());
    }

    static QString labelText(QWidget *parent, const char *name) {
        auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Toasts of other kinds are left out. The sink keeps adding up over a test, so a second error
    // is expected at index 1, not 0.
    QStringList snackBars() const {
        QStringList out;
        for (const Toast &toast : sink.toasts)
            if (toast.kind == Toast::Kind::SnackBar)
                out << toast.message;
        return out;
    }

    // A record without a guid still counts, as an empty string, so the size of the result equals
    // the number of records in the box.
    std::vector<QString> barcodeGuidsInBox() {
        std::vector<QString> out;
        for (const auto &b : barcodes().barcodeBox().values())
            out.push_back(b->guid.value_or(QString()));
        return out;
    }

    std::shared_ptr<Product> product;
    std::shared_ptr<Product> other;

private:
    int m_next = 0;
};

// ---- The rows and typing ----

TEST_F(BarcodeEditorTest, RowsAreTheStoredBarcodesThenTheAddedOnesAndTypingWritesTheRecord) {
    // The 999 between the two belongs to the other product: it must give no row, yet it takes a
    // place in the box, which matters for the indexes read after the restart below.
    storeBarcode(*product, QStringLiteral("111"), QStringLiteral("b-first"));
    storeBarcode(*other, QStringLiteral("999"));
    const auto second = storeBarcode(*product, QString(), QStringLiteral("b-second"));
    second->barcode.reset(); // a stored record without a code shows an empty row
    second->save();
    BarcodeEditor &editor = openEditor();

    ASSERT_EQ(editor.rowCount(), 2);
    EXPECT_EQ(editor.rowKeys(), QStringList({QStringLiteral("b-first"), QStringLiteral("b-second")}));
    EXPECT_EQ(editor.field(0)->text(), QStringLiteral("111"));
    EXPECT_EQ(editor.field(1)->text(), QString());
    EXPECT_EQ(editor.addButton()->text(), QStringLiteral("Add another"));
    // Showing the stored codes wrote nothing.
    EXPECT_TRUE(editor.barcodeOf(0)->isSynced);

    // The new row goes to the end and its record is bound to the edited product and to the
    // signed-in till's `cguid`. Both flags start false, unlike those of a barcode the back end has
    // sent.
    test::runTask(editor.addBarcode());
    ASSERT_EQ(editor.rowCount(), 3);
    const auto added = editor.barcodeOf(2);
    EXPECT_EQ(added->productGuid, product->guid);
    EXPECT_EQ(added->cguid, QStringLiteral("c1"));
    EXPECT_FALSE(added->isSynced || added->isUploaded);
    EXPECT_EQ(editor.rowKeys().back(), *added->guid);

    // Typed as it stands, blanks kept; the record is marked changed but keeps isUploaded.
    editor.field(0)->setFocus();
    // Puts the cursor behind the text without selecting it, so the keys are appended: "111" and "2
    // " give "1112 ". Typing over a selection would replace the code instead.
    editor.field(0)->end(false);
    QTest::keyClicks(editor.field(0), QStringLiteral("2 "));
    EXPECT_EQ(editor.barcodeOf(0)->barcode, QStringLiteral("1112 "));
    EXPECT_FALSE(editor.barcodeOf(0)->isSynced);
    EXPECT_TRUE(editor.barcodeOf(0)->isUploaded);
    // Moving the cursor changes no code and writes nothing.
    editor.barcodeOf(0)->isSynced = true;
    // `isSynced` was set back to true by hand just before, because a write by the field would turn
    // it false again; that makes an unwanted write visible.
    editor.field(0)->home(false);
    EXPECT_TRUE(editor.barcodeOf(0)->isSynced);

    // What the file holds after a restart (the kit's field trims on leaving, which is a write too).
    const auto typed = editor.barcodeOf(0)->barcode;
    // The typed code was copied above because this call destroys the editor and the registry
    // behind it.
    const auto stored = reopenedBarcodes();
    // Four records in the order they were stored: b-first, the other product's 999, b-second and
    // the added one. Hence index 0 is the typed row and index 2 the one without a code, which is
    // still null and was not turned into an empty string by being shown.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0]->barcode, typed);
    EXPECT_EQ(stored[2]->barcode, std::nullopt);
}

TEST_F(BarcodeEditorTest, AProductWithoutBarcodesOffersToAddOneAndPreviewsItsSku) {
    BarcodeEditor &editor = openEditor();
    EXPECT_EQ(editor.rowCount(), 0);
    EXPECT_EQ(editor.addButton()->text(), QStringLiteral("Add barcode"));
    EXPECT_TRUE(editor.warnings().isEmpty());
    // With no rows to print, the values fall back to the product's SKU. As soon as one row exists,
    // the rows are printed instead, even if the first of them is empty.
    EXPECT_EQ(editor.printValues(), QStringList(QStringLiteral("TEA-80")));
    ASSERT_TRUE(editor.print());
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->values(), QStringList(QStringLiteral("TEA-80")));
    EXPECT_EQ(preview()->productName(), QStringLiteral("Rooibos Tea"));
    EXPECT_EQ(preview()->priceText(), QStringLiteral("23.50"));
}

// ---- The duplicate rule ----

TEST_F(BarcodeEditorTest, DuplicateWarningsCountTheTrimmedRowTextAgainstEveryStoredCode) {
    // One row of the table. `warned` holds the bare codes in the order expected; the full
    // sentences are built from them in the loop.
    struct Case {
        const char *name;
        QStringList rows;      // the product's own barcodes, as stored
        QStringList elsewhere; // barcodes of another product
        QStringList warned;
    };
    // A row's text is trimmed, then compared with the stored codes as they stand, and two or more
    // matches give a warning. So " 600500" becomes "600500" and finds only the other product's,
    // one match, no warning; "600600 " finds two and warns; two rows of " 600700" find none, since
    // the stored codes keep their blank. Text that is empty after trimming is passed over. A code
    // is listed once, at the place of its first row.
    const std::vector<Case> cases = {
        {"two rows alike give one line", {"600100", "600100", "600200"}, {}, {"600100"}},
        {"a code another product holds", {"600300"}, {"600300"}, {"600300"}},
        {"a code held once is no duplicate", {"600400"}, {"600401"}, {}},
        {"a blank row against one stored code", {" 600500"}, {"600500"}, {}},
        {"a blank row against two stored codes", {"600600 "}, {"600600", "600600"}, {"600600"}},
        {"two rows with the same blank", {" 600700", " 600700"}, {}, {}},
        {"letter case counts", {"abc"}, {"ABC"}, {}},
        {"rows of blanks", {"   ", "   "}, {}, {}},
        {"empty rows", {"", ""}, {""}, {}},
        {"first rows first", {"700200", "700100", "700200", "700100"}, {}, {"700200", "700100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs over the barcodes of both products, so leftovers from the previous case
        // would turn a single code into a duplicate. The whole box is emptied, not just the edited
        // product's part.
        for (const auto &barcode : barcodes().barcodeBox().values())
            barcodes().removeBarcode(barcode);
        for (const QString &code : c.rows)
            storeBarcode(*product, code);
        for (const QString &code : c.elsewhere)
            storeBarcode(*other, code);
        BarcodeEditor &editor = openEditor();
        QStringList lines;
        // `duplicateBarcodes` gives bare codes and `warnings` the sentences shown to the user, so
        // the expected sentences are made from the same list and both are checked for content and
        // order.
        for (const QString &code : c.warned)
            lines << QStringLiteral("Barcode \"%1\" already exists").arg(code);
        EXPECT_EQ(editor.duplicateBarcodes(), c.warned);
        EXPECT_EQ(editor.warnings(), lines);
        // Takes this case's page away before the next case empties the box, so no older editor is
        // left working on removed records.
        delete stack.currentWidget();
    }
}

TEST_F(BarcodeEditorTest, WarningsFollowEveryKeystrokeAndBlockNothing) {
    storeBarcode(*other, QStringLiteral("6001"));
    storeBarcode(*product, QStringLiteral("60"));
    BarcodeEditor &editor = openEditor();
    EXPECT_TRUE(editor.warnings().isEmpty());
    editor.field(0)->setFocus();
    editor.field(0)->end(false);
    // The code passes through "600", which matches nothing, before it reaches "6001", which the
    // other product holds. With the row's own record already rewritten, that makes two matches and
    // so the warning.
    QTest::keyClicks(editor.field(0), QStringLiteral("01"));
    EXPECT_EQ(editor.warnings(), QStringList(QStringLiteral("Barcode \"6001\" already exists")));
    auto shown = editor.findChildren<QLabel *>(QStringLiteral("barcodeWarning"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("Barcode \"6001\" already exists"));
    // Back at "600" only this row holds the code, so the warning goes. The record followed the
    // keys the whole time, which shows that a warning does not hold back the write.
    QTest::keyClick(editor.field(0), Qt::Key_Backspace);
    EXPECT_TRUE(editor.warnings().isEmpty());
    EXPECT_EQ(editor.barcodeOf(0)->barcode, QStringLiteral("600"));
}

// ---- Adding and deleting against the stand-in ----

TEST_F(BarcodeEditorTest, DeletingSendsTheDeleteThenTakesTheRecordAndRowAway) {
    const auto held = storeBarcode(*product, QStringLiteral("111"), QStringLiteral("b-held"));
    BarcodeEditor &editor = openEditor();
    test::runTask(editor.addBarcode()); // never sent
    // Copied now, because the row and its record are gone by the time the guid is compared with
    // the requests.
    const QString fresh = *editor.barcodeOf(1)->guid;
    QTest::keyClicks(editor.field(1), QStringLiteral("222"));
    ASSERT_EQ(barcodeGuidsInBox().size(), 2u);

    QTest::mouseClick(editor.deleteButton(0), Qt::LeftButton);
    // The click only starts the deletion; the row goes after the back end's answer, so the test
    // has to poll instead of checking at once.
    ASSERT_TRUE(test::waitFor([&] { return editor.rowCount() == 1; }, 10000)) << "the row never went";
    EXPECT_EQ(editor.rowKeys(), QStringList(fresh));
    const Json *gone = backend.data().find(QStringLiteral("barcodes"), QStringLiteral("b-held"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(test::recordDate(*gone, "deleted_at")) << "the stand-in marks what it deletes";

    // The never-sent one: the DELETE still goes (the stand-in has none: 404), the record goes too.
    test::runTask(editor.deleteRow(fresh));
    EXPECT_EQ(editor.rowCount(), 0);
    EXPECT_EQ(editor.addButton()->text(), QStringLiteral("Add barcode"));
    // The requests are filtered by method and path and read in order of arrival, so this proves
    // one DELETE for each barcode, including the one the back end never knew.
    QStringList deletes;
    for (const auto &request : backend.requests())
        if (request.method == QLatin1String("DELETE") && request.path == QLatin1String("/barcodes"))
            deletes << request.formValue(QStringLiteral("guid"));
    EXPECT_EQ(deletes, QStringList({QStringLiteral("b-held"), fresh}));
    EXPECT_TRUE(barcodeGuidsInBox().empty());
    // Checked in a freshly opened database, since an empty box in memory would not show that the
    // file lost the records too. The editor must not be touched after this.
    EXPECT_TRUE(reopenedBarcodes().empty()) << "removed for good, not marked";
    Q_UNUSED(held);
}

TEST_F(BarcodeEditorTest, ADeleteTheBackEndNeverAnswersStillRemovesTheBarcode) {
    storeBarcode(*product, QStringLiteral("111"), QStringLiteral("b-lost"));
    // The request is accepted but left open until `dropHeld`, which gives the test time to look at
    // the row and press the button again in between.
    backend.route(QStringLiteral("DELETE"), QStringLiteral("/barcodes"), test::Answer::hold());
    BarcodeEditor &editor = openEditor();
    VButton *remove = editor.deleteButton(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return backend.heldCount() == 1; }, 10000)) << "no DELETE arrived";
    // The row waits for the answer, and a second press meanwhile sends nothing more.
    EXPECT_EQ(editor.rowCount(), 1);
    QTest::mouseClick(remove, Qt::LeftButton);
    // A second DELETE would need a moment to arrive; counting straight after the press could miss
    // it.
    QTest::qWait(50);
    EXPECT_EQ(paths(QStringLiteral("DELETE")).size(), 1u);
    // The held request ends without an answer. The barcode is then removed from the till all the
    // same, so a lost connection does not leave a row that cannot be deleted.
    backend.dropHeld();
    ASSERT_TRUE(test::waitFor([&] { return editor.rowCount() == 0; }, 20000)) << "the row never went";
    EXPECT_TRUE(barcodeGuidsInBox().empty());
}

// ---- What "Print" previews ----

TEST_F(BarcodeEditorTest, PrintPreviewsEveryRowAsTypedWithTheEmptyFirstRowFirst) {
    // Stored first and empty on purpose: `printValues` keeps such a row as an empty string in its
    // place, where a filter would shorten the list to one value.
    storeBarcode(*product, QString());
    storeBarcode(*product, QStringLiteral("600100"));
    BarcodeEditor &editor = openEditor();
    EXPECT_EQ(editor.printValues(), QStringList({QString(), QStringLiteral("600100")}));
    QTest::mouseClick(editor.printButton(), Qt::LeftButton);
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->values(), QStringList({QString(), QStringLiteral("600100")}));
    // Two values: the plural title, one tile (the empty value has none) with its own button.
    EXPECT_EQ(labelText(preview(), "barcodePreviewTitle"), QStringLiteral("Print Barcodes"));
    // The title and the "Print All" text go by the number of values, here two, while tiles are
    // made only for values that are not empty, here one. The two counts must not be mixed up.
    ASSERT_EQ(preview()->tiles().size(), 1u);
    EXPECT_EQ(preview()->findChildren<VButton *>(QStringLiteral("barcodeTilePrint")).size(), 1);
    EXPECT_EQ(preview()->findChild<VButton *>(QStringLiteral("barcodePrintAll"))->text(),
              QStringLiteral("Print All"));
}

TEST_F(BarcodeEditorTest, AnEmptySkuPreviewsOneEmptyValueAndAnEmptyListOpensNothing) {
    // With neither rows nor a SKU the list is one empty string, not an empty list, and so the
    // preview still opens, with the singular title and no tile.
    product->sku.reset();
    BarcodeEditor &editor = openEditor();
    ASSERT_TRUE(editor.print());
    BarcodePreviewModal *modal = preview();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->values(), QStringList(QString()));
    EXPECT_EQ(labelText(modal, "barcodePreviewTitle"), QStringLiteral("Print Barcode"));
    EXPECT_TRUE(modal->tiles().empty());
    EXPECT_TRUE(modal->findChildren<VButton *>(QStringLiteral("barcodeTilePrint")).isEmpty());
    EXPECT_EQ(modal->findChild<VButton *>(QStringLiteral("barcodePrintAll"))->text(),
              QStringLiteral("Print"));
    // The back arrow closes it.
    QTest::mouseClick(modal->findChild<VButton *>(QStringLiteral("barcodePreviewBack")), Qt::LeftButton);
    // The dialog may close after the click has returned, hence the wait. `modal` is not to be used
    // from here on.
    ASSERT_TRUE(test::waitFor([&] { return !preview(); }, 10000));

    // An empty list is the one case that opens nothing: the call returns null and no layer is
    // added to the stack.
    EXPECT_FALSE(showBarcodePreviewModal(&editor, *context, *product, {}));
    EXPECT_FALSE(preview());
}

TEST_F(BarcodeEditorTest, AProductWithoutPriceOrNameShowsZeroAndUnknownProduct) {
    auto bare = storeProduct(QStringLiteral("p-bare"), std::nullopt, std::nullopt);
    // `storeProduct` always sets a price, so it is cleared on the record itself, which is the very
    // object handed to the modal.
    bare->sell.reset();
    BarcodePreviewModal &modal = openPreview({QStringLiteral("600100")}, bare.get());
    EXPECT_EQ(modal.productName(), QStringLiteral("Unknown Product"));
    EXPECT_EQ(modal.priceText(), QStringLiteral("0.00"));
    ASSERT_EQ(modal.tiles().size(), 1u);
    EXPECT_EQ(labelText(modal.tiles()[0], "barcodeTilePrice"), QStringLiteral("0.00"));
    EXPECT_EQ(labelText(modal.tiles()[0], "barcodeTileName"), QStringLiteral("Unknown Product"));
}

// ---- The tiles ----

TEST_F(BarcodeEditorTest, TilesDrawWhatTheLabelCarriesUnderEveryBarcodeType) {
    // Four kinds of value: an even count of digits, an odd count, letters mixed with digits, and
    // thirteen digits. Each barcode type below accepts some of them and refuses others.
    BarcodePreviewModal &modal = openPreview({QStringLiteral("12345678"), QStringLiteral("1234567"),
                                              QStringLiteral("ABC123"), QStringLiteral("6001234567899")});
    // Looks the tile up by value at each call, so the test holds no tile pointer across a change
    // of barcode type.
    auto tileFor = [&](const QString &value) -> BarcodeLabelTile * {
        for (BarcodeLabelTile *tile : modal.tiles())
            if (tile->value() == value)
                return tile;
        return nullptr;
    };
    auto compatible = [&](const QString &value) {
        return tileFor(value) && tileFor(value)->symbol().has_value();
    };

    // Code 128 takes them all.
    EXPECT_EQ(modal.symbologyName(), QStringLiteral("Code128 (Standard Barcode)"));
    for (BarcodeLabelTile *tile : modal.tiles())
        EXPECT_TRUE(tile->symbol()) << tile->value().toStdString();

    // ITF encodes digits in pairs: "12345678" makes four pairs, "1234567" leaves one digit over
    // and is refused, and letters cannot be encoded.
    modal.chooseSymbology(QStringLiteral("ITF"));
    ASSERT_TRUE(compatible(QStringLiteral("12345678")));
    // A copy of the bars, kept to compare after the switch. ITF-16 must draw the same ones for
    // eight digits, so its name asks for no sixteen.
    const auto itfBars = tileFor(QStringLiteral("12345678"))->symbol()->bars;
    EXPECT_FALSE(compatible(QStringLiteral("1234567"))) << "an odd count of digits is never padded";
    EXPECT_FALSE(compatible(QStringLiteral("ABC123")));
    modal.chooseSymbology(QStringLiteral("ITF-16"));
    ASSERT_TRUE(compatible(QStringLiteral("12345678")));
    EXPECT_EQ(tileFor(QStringLiteral("12345678"))->symbol()->bars, itfBars);
    EXPECT_FALSE(compatible(QStringLiteral("1234567")));

    // Letters under every EAN and UPC name.
    for (const char *name : {"EAN-13 (Weighted Barcode)", "EAN-8", "EAN-5", "EAN-2", "UPC-A", "UPC-E"}) {
        SCOPED_TRACE(name);
        modal.chooseSymbology(QString::fromLatin1(name));
        EXPECT_FALSE(compatible(QStringLiteral("ABC123")));
    }
    // The value is a complete EAN-13 number: weighting the first twelve digits by 1 and 3 in turn
    // gives 26 + 3 × 25 = 101, and the last digit, 9, brings it to 110, a multiple of ten.
    modal.chooseSymbology(QStringLiteral("EAN-13 (Weighted Barcode)"));
    EXPECT_TRUE(compatible(QStringLiteral("6001234567899")));
    // The incompatible tile says so.
    auto *symbol = tileFor(QStringLiteral("ABC123"))->findChild<QWidget *>(QStringLiteral("barcodeSymbol"));
    // The symbol's area is there at its full 300 by 60 even for a value that has no bars under
    // this type, so the tile keeps its place and shape.
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->size(), QSize(300, 60));

    // No name picks Code 128 again; the choice goes through the dropdown as well.
    modal.chooseSymbology(std::nullopt);
    // The name differs from the "Code128 (Standard Barcode)" the dialog opens with, but both draw
    // Code 128, as ABC123 being accepted shows.
    EXPECT_EQ(modal.symbologyName(), QStringLiteral("Code128"));
    EXPECT_TRUE(compatible(QStringLiteral("ABC123")));
    auto *types = modal.findChild<QComboBox *>(QStringLiteral("barcodeType"));
    ASSERT_TRUE(types);
    EXPECT_EQ(types->count(), 14);
    // `activated` is emitted by hand because Qt sends it only for a choice made by the user, not
    // when code changes the index. The entry is found by its data, not by its shown text.
    Q_EMIT types->activated(types->findData(QStringLiteral("UPC-A")));
    EXPECT_EQ(modal.symbologyName(), QStringLiteral("UPC-A"));
    EXPECT_FALSE(compatible(QStringLiteral("ABC123")));
}

TEST_F(BarcodeEditorTest, TheSmallLabelDropsTheNameAndPriceRowAndTheLargeBringsItBack) {
    BarcodePreviewModal &modal = openPreview({QStringLiteral("600100"), QStringLiteral("600200")});
    // Counts the tiles that carry the row, so 2 means both tiles show it and 0 means neither does.
    auto rows = [&] {
        int n = 0;
        for (BarcodeLabelTile *tile : modal.tiles())
            n += tile->hasNameAndPriceRow() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(modal.labelSizeName(), QStringLiteral("29x90"));
    EXPECT_EQ(rows(), 2);
    auto *sizes = modal.findChild<QComboBox *>(QStringLiteral("barcodeLabelSize"));
    ASSERT_TRUE(sizes);
    Q_EMIT sizes->activated(sizes->findData(QStringLiteral("17x54")));
    // The size name gives the height first: "17x54" is 54 mm wide and 17 mm high. Swapping the two
    // would turn the label on its side.
    EXPECT_EQ(modal.labelWidthMm(), 54);
    EXPECT_EQ(modal.labelHeightMm(), 17);
    EXPECT_EQ(modal.tiles().size(), 2u);
    EXPECT_EQ(rows(), 0);
    modal.chooseLabelSize(QStringLiteral("29x90"));
    EXPECT_EQ(rows(), 2);
    modal.chooseLabelSize(QStringLiteral("40x100")); // any other name is the large label
    EXPECT_EQ(modal.labelSizeName(), QStringLiteral("29x90"));
    EXPECT_EQ(modal.labelWidthMm(), 90);
    EXPECT_EQ(rows(), 2);
}

// ---- Printing ----

TEST_F(BarcodeEditorTest, PrintingWritesOnePagePerValueUnderItsStampedName) {
    // The empty value in the middle is skipped, so three values make a document of two pages.
    BarcodePreviewModal &modal = openPreview({QStringLiteral("600100"), QString(), QStringLiteral("600200")});
    test::runTask(modal.printAll());
    ASSERT_TRUE(test::waitFor([&] { return fileOpener.opened.size() == 1; }, 10000));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^barcodes_\\d{13}\\.pdf$"))
                    .match(QFileInfo(fileOpener.opened[0]).fileName())
                    .hasMatch())
        << fileOpener.opened[0].toStdString();
    // The opener only records the path, so the file is loaded from disk to prove that a readable
    // PDF was written there.
    QPdfDocument all;
    ASSERT_EQ(all.load(fileOpener.opened[0]), QPdfDocument::Error::None);
    EXPECT_EQ(all.pageCount(), 2);

    // One tile's own button prints that value alone.
    auto buttons = modal.findChildren<VButton *>(QStringLiteral("barcodeTilePrint"));
    // Buttons belong to tiles, and the empty value has none, so index 1 is the tile of 600200. A
    // single print is named "barcode_", the print of them all "barcodes_".
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return fileOpener.opened.size() == 2; }, 10000));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^barcode_\\d{13}\\.pdf$"))
                    .match(QFileInfo(fileOpener.opened[1]).fileName())
                    .hasMatch());
    QPdfDocument one;
    ASSERT_EQ(one.load(fileOpener.opened[1]), QPdfDocument::Error::None);
    EXPECT_EQ(one.pageCount(), 1);
    EXPECT_TRUE(snackBars().isEmpty());
}

TEST_F(BarcodeEditorTest, ARefusedValueOrOnlyEmptyOnesShowPdfErrorAndTheDialogStays) {
    {
        BarcodePreviewModal &modal = openPreview({QStringLiteral("1234567")});
        modal.chooseSymbology(QStringLiteral("ITF"));
        // Seven digits cannot be drawn as ITF, so the print ends in an error before any file
        // reaches the opener, and the dialog stays for another choice of type.
        test::runTask(modal.printAll());
        ASSERT_EQ(snackBars().size(), 1);
        EXPECT_TRUE(snackBars()[0].startsWith(QStringLiteral("PDF error: Incompatible barcode type")))
            << snackBars()[0].toStdString();
        EXPECT_TRUE(preview()) << "the dialog stays";
    }
    {
        // Skipping empty values leaves no page at all here, which is reported as an error and not
        // passed over in silence.
        BarcodePreviewModal &modal = openPreview({QString(), QString()});
        test::runTask(modal.printAll());
        ASSERT_EQ(snackBars().size(), 2);
        EXPECT_TRUE(snackBars()[1].startsWith(QStringLiteral("PDF error: "))) << snackBars()[1].toStdString();
    }
    // The opener refusing the file is no print either.
    fileOpener.failure = QStringLiteral("No viewer");
    BarcodePreviewModal &modal = openPreview({QStringLiteral("600100")});
    test::runTask(modal.printAll());
    // The opener lists a path even when it refuses it. A count of exactly one also shows that the
    // two failed prints above never got as far as the opener.
    EXPECT_TRUE(test::waitFor([&] { return fileOpener.opened.size() == 1; }, 10000));
    EXPECT_TRUE(fileOpener.opened.size() == 1);
    EXPECT_TRUE(preview());
}

TEST_F(BarcodeEditorTest, TheHelpLinkOpensTheArticleAndARefusalStaysOutOfSight) {
    RecordingUrlOpener urls;
    // The platform now points at a local object, so the last line of the test must clear the
    // pointer before `urls` is destroyed.
    platform.urlOpener = &urls;
    BarcodePreviewModal &modal = openPreview({QStringLiteral("600100")});
    auto *link = modal.findChild<QLabel *>(QStringLiteral("barcodeHelpLink"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), QStringLiteral("Learn more about label printers and how to set them up."));
    // The hover is played with events sent straight to the label, so the result does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(modal.isLinkHovered());
    EXPECT_TRUE(link->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_FALSE(modal.isLinkHovered());
    EXPECT_FALSE(link->font().underline());

    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(urls.launched.size(), 1);
    EXPECT_TRUE(urls.launched[0].startsWith(QStringLiteral("https://support.vantro.app/")));
    EXPECT_TRUE(uncaught.isEmpty());

    // The opener now answers false, which the modal turns into an error. It ends among the
    // uncaught ones, with the address in its text, and no toast is raised.
    urls.found = false;
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !uncaught.isEmpty(); }, 10000));
    EXPECT_EQ(uncaught.back(), QStringLiteral("Could not launch ") + urls.launched[0]);
    EXPECT_TRUE(sink.toasts.empty()) << "the user sees nothing";
    platform.urlOpener = nullptr;
}

TEST_F(BarcodeEditorTest, TheCardTakesTheWindowLessThirtyBelowSevenHundred) {
    // At 1000 the card has its fixed width of 500; at 600 it is 600 − 30 = 570. The narrower
    // window therefore gets the wider card.
    EXPECT_EQ(openPreview({QStringLiteral("600100")}, nullptr, 1000).width(), 500);
    EXPECT_EQ(openPreview({QStringLiteral("600100")}, nullptr, 600).width(), 570);
}

} // namespace
