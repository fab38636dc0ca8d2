// The supplier list: what it lists and in which order, paging and search, the refresh with the
// pictures, the header actions by right and connection, row taps, the picture or the initials, and
// the supplier file's import and export.
#include "components/picker_images.h"
#include "models/local_config.h"
#include "platform/file_saver.h"
#include "suppliers/v_table_suppliers.h"
#include "suppliers_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QBuffer>
#include <QHeaderView>
#include <QRegularExpression>

using namespace vantro;

namespace {

// Follows stored suppliers through the list to what the table, counters, buttons and back-end
// requests show. A test stores its records, grants rights and sets the back end's answers, then
// opens the list, which starts a refresh, and then searches, pages or taps. Tests that count
// requests or need the connection state wait for the refresh first, and those that open several
// lists close each before the next. The exchange tests add a written file, a picker and a saver
// that records what it gets.
class SuppliersListTest : public test::SuppliersFixture {};

// ---- Listing, paging, search ----

TEST_F(SuppliersListTest, ListsLiveSuppliersOnlyByNameInCodeUnitOrder) {
    storeSupplier("s1", QStringLiteral("apple Farms"));
    storeSupplier("s2", QStringLiteral("Zulu Meats"));
    storeSupplier("s3", QStringLiteral("Mango Traders"));
    storeSupplier("s4", QStringLiteral("Gone"),
                  [](Community &c) { c.deletedAt = QDateTime::currentDateTime(); });
    storeSupplier("cu1", QStringLiteral("A Customer"), [](Community &c) { c.type = QStringLiteral("0"); });
    storeSupplier("cu2", QStringLiteral("B Walk-in"), [](Community &c) { c.type = QStringLiteral("2"); });
    openList();
    // Code units put capitals before small letters: M (77), Z (90), a (97). So "apple Farms" comes
    // last, where an order that ignored case would put it first.
    EXPECT_EQ(shownNames(), (QStringList{"Mango Traders", "Zulu Meats", "apple Farms"}));
    EXPECT_EQ(text("suppliersCount"), "Count: 3");
    EXPECT_EQ(text("suppliersTitle"), "Suppliers");
    // A search never brings the customers or the deleted one in either.
    search("");
    EXPECT_EQ(shownNames().size(), 3);
    // The deleted supplier would match "a" through its default surname Dlamini, and the customer
    // through its name, so their absence comes from the list's own filter.
    search("a");
    EXPECT_FALSE(shownNames().contains("A Customer"));
    EXPECT_FALSE(shownNames().contains("Gone"));
}

TEST_F(SuppliersListTest, FiftyFitOnePageAndFiftyOneMakeTwo) {
    struct Case {
        int count;
        const char *pageText;
        bool forward;
        size_t lastPageRows;
    };
    for (const Case &c : {Case{50, "Page 1 of 1", false, 50}, Case{51, "Page 1 of 2", true, 1}}) {
        SCOPED_TRACE(c.count);
        box<Community>(QStringLiteral("communityBox")).clear();
        // Two-digit numbers make the name order equal the number order: "Supplier 02" sorts before
        // "Supplier 10". With 51 records the last one, "Supplier 50", is therefore alone on page
        // two.
        for (int i = 0; i < c.count; ++i)
            storeSupplier(QStringLiteral("s%1").arg(i),
                          QStringLiteral("Supplier %1").arg(i, 2, 10, QLatin1Char('0')));
        openList();
        EXPECT_EQ(text("suppliersPageText"), c.pageText);
        EXPECT_EQ(m_list->table().suppliers().size(), 50u);
        EXPECT_FALSE(control<QAbstractButton>("suppliersPreviousPage")->isEnabled());
        EXPECT_EQ(control<QAbstractButton>("suppliersNextPage")->isEnabled(), c.forward);
        // Called in both cases: with 50 suppliers there is no second page, so the step must leave
        // the full first page in place.
        m_list->frame().nextPage();
        EXPECT_EQ(m_list->table().suppliers().size(), c.lastPageRows);
        if (c.forward) {
            EXPECT_EQ(m_list->table().suppliers()[0]->name, "Supplier 50");
        }
        // The next round finds its controls by name across the whole stack, so this list has to be
        // gone by then.
        closeList();
    }
}

TEST_F(SuppliersListTest, ASearchOnPageThreeShowsTheFirstPageOfItsMatches) {
    // 160 suppliers at 50 a page make four pages. The odd numbers get the surname Naidoo, which
    // gives 80 matches on two pages.
    for (int i = 0; i < 160; ++i)
        storeSupplier(QStringLiteral("s%1").arg(i),
                      QStringLiteral("Supplier %1").arg(i, 3, 10, QLatin1Char('0')), [i](Community &c) {
                          c.email = QStringLiteral("orders%1@example.com").arg(i);
                          c.number = QStringLiteral("0821%1").arg(i, 3, 10, QLatin1Char('0'));
                          if (i % 2)
                              c.sname = QStringLiteral("Naidoo");
                      });
    openList();
    m_list->frame().nextPage();
    m_list->frame().nextPage();
    EXPECT_EQ(text("suppliersPageText"), "Page 3 of 4");
    // Capitals on purpose: the stored surname is "Naidoo", so the match has to ignore case.
    search("NAIDOO");
    EXPECT_EQ(text("suppliersPageText"), "Page 1 of 2");
    EXPECT_EQ(text("suppliersCount"), "Count: 80");
    // Each searched field: name, first name, last name, e-mail, phone.
    struct Case {
        const char *text;
        int count;
    };
    // "supplier 15" finds 150 to 159, since 15 itself is written "015". "orders7@" finds only
    // number 7, because the @ must follow the digit, and "0821042" only number 42. "sipho" is the
    // first name of all 160.
    for (const Case &c :
         {Case{"supplier 15", 10}, Case{"sipho", 160}, Case{"orders7@", 1}, Case{"0821042", 1}}) {
        SCOPED_TRACE(c.text);
        search(QString::fromLatin1(c.text));
        // shownSuppliers holds the matches of all pages, 160 for "sipho", while the table holds at
        // most 50 of them.
        EXPECT_EQ(m_list->shownSuppliers().size(), size_t(c.count));
    }
    search("nobody by that name");
    EXPECT_EQ(text("suppliersCount"), "Count: 0");
    // A search without a match shows the same empty text as a list without suppliers, and the
    // paging control goes with the rows.
    EXPECT_TRUE(control("suppliersEmpty")->isVisible());
    EXPECT_EQ(text("suppliersEmptyTitle"), "No Suppliers Yet");
    EXPECT_EQ(text("suppliersEmptyHint"),
              "Create your first Supplier, or reload the Till to get the latest data.");
    EXPECT_FALSE(control("suppliersNextPage")->isVisible());
}

// ---- The refresh ----

TEST_F(SuppliersListTest, TheRefreshCleansFetchesTheCommunitiesAndThenTheirPictures) {
    storeSupplier("s1", QStringLiteral("Old Name"));
    // A nameless supplier never accepted goes; one the back end holds stays.
    storeSupplier("blank", std::nullopt, [](Community &c) {
        // The clean-up case needs all of this together: no name, no creation time and neither flag
        // set.
        c.createdAt.reset();
        c.isSynced = c.isUploaded = false;
    });
    // The name is present but empty and both flags are set, so this one must outlive the clean-up.
    storeSupplier("kept", QString());
    backend.data().put("companies", Json{{"guid", "c1"}, {"name", "Acme Trading"}});
    // The guid s1 is already stored, so the fetch meets an existing record, while s9 below is new
    // to the till. The back end sends type and live as numbers, where the stored records hold them
    // as text.
    backend.data().put("communities", Json{{"guid", "s1"},
                                           {"cguid", "c1"},
                                           {"type", 1},
                                           {"name", "New Name"},
                                           {"fname", "Sipho"},
                                           {"live", 1}});
    backend.data().put("communities",
                       Json{{"guid", "s9"}, {"cguid", "c1"}, {"type", 1}, {"name", "Fetched"}, {"live", 1}});
    // The picture carries the supplier's own guid, s1, and by that its address ends up in that
    // supplier's imagePath.
    backend.data().put("images", Json{{"guid", "s1"},
                                      {"cguid", "c1"},
                                      {"type", "Community"},
                                      {"url", "http://127.0.0.1:9/s1.png"},
                                      {"live", 1},
                                      {"created_at", "2024-03-01T09:00:00.000Z"},
                                      {"updated_at", "2024-03-01T09:00:00.000Z"}});
    // Only requests made by the opened list should count in the order checked below.
    backend.clearRequests();
    openList();
    const auto storedGuids = [this] {
        QStringList guids;
        for (const auto &each : stored())
            guids << each->guid.value_or(QString());
        return guids;
    };
    // The clean-up reads the box a slice a turn: it may still be going when the list is open.
    TRY_VERIFY(!storedGuids().contains("blank"));
    EXPECT_TRUE(storedGuids().contains("kept"));
    waitForRefresh();
    const auto got = paths("GET");
    // Three is the least: the health check, the communities and the pictures. Other reads may lie
    // between them, so only the first, the last and the presence of the communities are fixed.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "/health");
    const auto communities = std::find(got.begin(), got.end(), "/communities");
    ASSERT_NE(communities, got.end());
    // The pictures come last, once the communities they belong to have been fetched.
    EXPECT_EQ(got.back(), "/images");
    const auto images = backend.requests("GET", "/images");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].queryValue("cguid"), "c1");
    EXPECT_EQ(images[0].queryValue("type"), "Community");
    // A single copy is searched: stored() returns a new vector at each call, so begin and end must
    // not come from two calls.
    const auto all = stored();
    const auto s1 = std::find_if(all.begin(), all.end(), [](const auto &c) { return c->guid == "s1"; });
    ASSERT_NE(s1, all.end());
    EXPECT_EQ((*s1)->imagePath, "http://127.0.0.1:9/s1.png");
    // Added by the fetch: listed only at the next search.
    EXPECT_FALSE(shownNames().contains("Fetched"));
    // "Fetched" contains an "e", and the search reads the stored suppliers anew, which brings it
    // in.
    search("e");
    EXPECT_TRUE(shownNames().contains("Fetched"));
}

// ---- Header actions and row taps ----

struct ActionCase {
    bool exchangeRight;
    bool online;
    bool addRight;
    bool editRight;
};

class SupplierActionsTest : public test::SuppliersFixture,
                            public ::testing::WithParamInterface<ActionCase> {};

TEST_P(SupplierActionsTest, ActionsFollowTheRightsAndTheConnection) {
    const ActionCase c = GetParam();
    if (c.exchangeRight)
        grant("Allow Supplier Import and Export");
    if (c.addRight)
        grant("Allow Add Suppliers");
    if (c.editRight)
        grant("Allow Edit or Delete Suppliers");
    // The till counts as offline when the health check fails, so the bad answer is in place before
    // the list opens and asks.
    if (!c.online)
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(503, "{}"));
    storeSupplier("s1", QStringLiteral("Acme Meats"));
    for (const int width : {1400, 560}) {
        SCOPED_TRACE(width);
        openList(width);
        waitForRefresh();
        const bool exchange = c.exchangeRight && c.online;
        // Of the two widths only 560 lies below 580; there the menu replaces the import and export
        // buttons, and an icon replaces the add button.
        const bool compact = width < 580;
        EXPECT_EQ(control("suppliersImport")->isVisible(), exchange && !compact);
        EXPECT_EQ(control("suppliersExport")->isVisible(), exchange && !compact);
        EXPECT_EQ(control("suppliersCompactMenu")->isVisible(), exchange && compact);
        // The add controls may not exist at all without the right, so the pointer is tested first.
        // The exchange controls above are read directly, as they exist in each case and are only
        // hidden.
        EXPECT_EQ(control("suppliersAdd") && control("suppliersAdd")->isVisible(), c.addRight && !compact);
        EXPECT_EQ(control("suppliersAddIcon") && control("suppliersAddIcon")->isVisible(),
                  c.addRight && compact);
        auto &table = m_list->table();
        // The click goes to the viewport, because visualRect gives the row's place in viewport
        // coordinates.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          table.visualRect(table.model()->index(0, 0)).center());
        // Without the edit right a row tap reports nothing, so selected stays empty until the add
        // control is used.
        EXPECT_EQ(selected.size(), c.editRight ? 1u : 0u);
        if (c.addRight) {
            click(compact ? "suppliersAddIcon" : "suppliersAdd");
            ASSERT_FALSE(selected.empty());
            // Add reports a null supplier, which is how a new one is told from a tapped row.
            EXPECT_EQ(selected.back(), nullptr);
        }
        // Emptied so that the count at the next width starts from zero.
        selected.clear();
        closeList();
    }
}

// The second case holds the exchange right but is offline: import and export hide while add
// remains. The third is online without that right, so the connection alone does not show them
// either.
INSTANTIATE_TEST_SUITE_P(RightsAndConnection, SupplierActionsTest,
                         ::testing::Values(ActionCase{true, true, true, true},
                                           ActionCase{true, false, true, false},
                                           ActionCase{false, true, false, true},
                                           ActionCase{false, false, false, false}));

// ---- The table ----

TEST_F(SuppliersListTest, APictureAddressShowsThePictureOtherwiseTheInitials) {
    // The picture is made in memory and sent as PNG, which loses nothing, so the pixel read back
    // can be compared with pure red.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.route(QStringLiteral("GET"), QStringLiteral("/pictures/s1.png"),
                  test::Answer{test::Answer::Kind::reply, 200, png, "image/png", {}});
    const QString address = backend.baseUrl() + QStringLiteral("/pictures/s1.png");
    storeSupplier("s1", QStringLiteral("With Picture"), [&](Community &c) { c.imagePath = address; });
    struct Case {
        std::optional<QString> fname;
        std::optional<QString> sname;
        const char *initials;
    };
    // Initials are the capitalised first letters of the names that are there. An empty name and a
    // missing one are both passed over, so ("", "Botha") gives "B" and two missing names give an
    // empty text.
    for (const Case &c :
         {Case{QStringLiteral("sipho"), QStringLiteral("dlamini"), "SD"},
          Case{QStringLiteral("Thandi"), std::nullopt, "T"}, Case{QString(), QStringLiteral("Botha"), "B"},
          Case{std::nullopt, std::nullopt, ""}}) {
        Community supplier;
        supplier.fname = c.fname;
        supplier.sname = c.sname;
        EXPECT_EQ(supplierInitials(supplier), QString::fromLatin1(c.initials));
    }
    openList();
    // The table asks the picture cache for the address as it paints the row.
    QImage loaded;
    // repaint draws at once instead of queueing, so each poll makes the table ask for its picture
    // again. The image is read only after the cache has reported it ready.
    ASSERT_TRUE(test::waitFor(
        [&] {
            m_list->table().viewport()->repaint();
            return PickerImageCache::shared().request(address, &loaded) == PickerImageCache::State::ready;
        },
        10000));
    EXPECT_EQ(QColor(loaded.pixel(0, 0)), QColor(Qt::red));
    EXPECT_FALSE(backend.requests("GET", "/pictures/s1.png").empty());
}

TEST_F(SuppliersListTest, NarrowTablesPutTheContactAndStatusUnderTheNameInTheWholeWidth) {
    storeSupplier("s1", QStringLiteral("Acme Meats"));
    // The widths lie on both sides of the change, and the expected layout is worked out from the
    // table's own width, not the screen's.
    for (const int width : {1400, 640, 599, 560}) {
        SCOPED_TRACE(width);
        openList(width);
        auto &table = m_list->table();
        const bool stacked = table.width() < VTableSuppliers::kWideTableWidth;
        EXPECT_EQ(table.isStacked(), stacked);
        EXPECT_EQ(table.isColumnHidden(1), stacked);
        EXPECT_EQ(table.isColumnHidden(2), stacked);
        EXPECT_EQ(table.model()->headerData(1, Qt::Horizontal).toString(), "Contact Person");
        // The model still answers for columns 1 and 2 when they are hidden, so these values hold
        // in both layouts. "Active" comes from the stored live value "1".
        EXPECT_EQ(table.model()->index(0, 1).data().toString(), "Sipho Dlamini");
        EXPECT_EQ(table.model()->index(0, 2).data().toString(), "Active");
        // The shown columns take the table's whole width, also when it has just stacked.
        int shown = 0;
        // Hidden columns add nothing, so the visible ones must fill the viewport exactly, with
        // neither a gap nor an overflow.
        for (int column = 0; column < table.model()->columnCount(); ++column)
            shown += table.isColumnHidden(column) ? 0 : table.columnWidth(column);
        EXPECT_EQ(shown, table.viewport()->width());
        closeList();
    }
}

// ---- Import and export ----

class SupplierExchangeTest : public test::SuppliersFixture {
protected:
    void SetUp() override {
        SuppliersFixture::SetUp();
        // Granted here so that each list opened by these tests already has the exchange right.
        grant("Allow Supplier Import and Export");
    }
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString file = path() + QLatin1Char('/') + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The bytes reach the disk when the QFile is destroyed on return, so the file is complete
        // before a test hands it to the picker.
        out.write(bytes);
        return file;
    }
    // Counts what has gathered in the sink, so a test that waits for a fresh message empties the
    // toasts first.
    void waitForSnackBar(size_t count = 1) {
        ASSERT_TRUE(test::waitFor([&] { return snackBars().size() >= count; }, 20000));
    }
};

TEST_F(SupplierExchangeTest, ImportSendsThePickedFileAndTellsTheOutcome) {
    struct Case {
        const char *name;
        bool picked;
        std::optional<test::Answer> answer;
        const char *message;
    };
    // With no answer set, the back end's own import endpoint replies. In the refused case the
    // reply's body is shown whole after "Error: ", not just the message inside it.
    const Case cases[] = {
        {"accepted", true, std::nullopt, "File imported successfully"},
        {"refused", true, test::Answer::json(400, R"({"message":"Bad sheet"})"),
         R"(Error: {"message":"Bad sheet"})"},
        {"cancelled", false, std::nullopt, "File selection cancelled"},
    };
    const QString file = writeFile(
        QStringLiteral("suppliers.csv"),
        "guid,name,fname,sname,email,number\n,Karoo Farms,Anna,Botha,anna@karoo.example,0215550101\n");
    openList();
    waitForRefresh();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's message must go, or the wait below would end at once on the old one.
        sink.toasts.clear();
        backend.clearRequests();
        backend.clearTrouble();
        // No chosen file stands for a picker that the user closed.
        filePicker.chosen = c.picked ? std::optional<QString>(file) : std::nullopt;
        if (c.answer)
            backend.failWith(QStringLiteral("POST"), QStringLiteral("/impex"), *c.answer);
        click("suppliersImport");
        waitForSnackBar();
        // The next case taps import again, so the exchange itself must be over, not just its
        // message shown.
        ASSERT_TRUE(test::waitFor([&] { return !m_list->isExchanging(); }, 5000));
        EXPECT_EQ(snackBars().back().message, c.message);
        // The health check comes first.
        const auto got = paths("GET");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "/health");
        const auto posts = backend.requests("POST", "/impex");
        // A cancelled choice sends nothing, though the health check has run by then.
        ASSERT_EQ(posts.size(), c.picked ? 1u : 0u);
        if (c.picked) {
            // The form names the company, the location and the kind of record; the file travels as
            // a separate part named "impex".
            EXPECT_EQ(posts[0].formKeys(), (QStringList{"cguid", "sguid", "type"}));
            EXPECT_EQ(posts[0].formValue("cguid"), "c1");
            EXPECT_EQ(posts[0].formValue("sguid"), "s1");
            EXPECT_EQ(posts[0].formValue("type"), "Suppliers");
            ASSERT_EQ(posts[0].files.size(), 1);
            EXPECT_EQ(posts[0].files[0].fieldName, "impex");
            EXPECT_EQ(posts[0].files[0].fileName, "suppliers.csv");
        }
    }
    ASSERT_FALSE(filePicker.requests.empty());
    // The picker also offers workbooks, although the file used here is a CSV.
    EXPECT_TRUE(filePicker.requests.back().second.join(' ').contains("*.xlsx"));
    // The list does not change after an import.
    EXPECT_TRUE(shownNames().isEmpty());
}

TEST_F(SupplierExchangeTest, ExportSavesTheWorkbookInTheDocumentsFolderAndOpensIt) {
    storeSupplier("s1", QStringLiteral("Acme Meats"));
    backend.data().put("communities",
                       Json{{"guid", "s1"}, {"cguid", "c1"}, {"type", 1}, {"name", "Acme Meats"}});
    openList();
    waitForRefresh();
    click("suppliersExport");
    ASSERT_TRUE(test::waitFor([&] { return !fileSaver.saved.empty(); }, 20000));
    const auto exports = backend.requests("GET", "/impex");
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].queryValue("type"), "Suppliers");
    EXPECT_EQ(exports[0].queryValue("file"), "XLSX");
    EXPECT_EQ(exports[0].queryValue("cguid"), "c1");
    EXPECT_EQ(exports[0].queryValue("sguid"), "s1");
    const auto &[name, bytes] = fileSaver.saved[0];
    // A workbook is a zip archive, and those begin with the letters PK.
    EXPECT_TRUE(bytes.startsWith("PK"));
    // Named from the type word and the time only; stored with the time as HH_MM_SS.
    EXPECT_TRUE(QRegularExpression(R"(^Suppliers-Export-\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.xlsx$)")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    // The name handed to the saver has colons in its time, and these become underscores for the
    // file system: "09:05:30" is stored as "09_05_30".
    const QString storedName = sanitizedFileName(name);
    EXPECT_TRUE(QRegularExpression(R"(^Suppliers-Export-\d{4}-\d\d-\d\d \d\d_\d\d_\d\d\.xlsx$)")
                    .match(storedName)
                    .hasMatch());

    // The till's own saver writes it into the documents folder and hands it to the opener.
    DocumentsFileSaver saver(documents, fileOpener);
    test::runTask(saver.platformSpecificDownloadFile(bytes, name));
    ASSERT_EQ(fileOpener.opened.size(), 1);
    EXPECT_EQ(fileOpener.opened[0], path() + QLatin1Char('/') + storedName);
    // The contents are those seen at the moment of opening, which proves that the file was fully
    // written before the opener was called.
    EXPECT_EQ(fileOpener.contentsWhenOpened[0], bytes);
}

TEST_F(SupplierExchangeTest, AFailedExportIsToldAndSavesNothing) {
    openList();
    waitForRefresh();
    // Set after the refresh, so the list opens normally and only the export meets the failure.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/impex"), test::Answer::json(500, "{}"));
    click("suppliersExport");
    waitForSnackBar();
    EXPECT_EQ(snackBars().back().message, "Error downloading file: Failed to download the file. Status: 500");
    EXPECT_TRUE(fileSaver.saved.empty());
}

TEST_F(SupplierExchangeTest, ATillFoundOfflineAtTheTapExchangesNothing) {
    // The list opens online, which the visible menu proves. Only then does the health check turn
    // bad, so the till learns of it at the tap.
    openList(560);
    waitForRefresh();
    ASSERT_TRUE(control("suppliersCompactMenu")->isVisible());
    backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(503, "{}"));
    backend.clearRequests();
    // A file stands ready in the picker, so the missing upload below is due to the connection and
    // not to a cancelled choice.
    filePicker.chosen = path() + QStringLiteral("/none.csv");
    m_list->importSuppliers();
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isExchanging(); }, 20000));
    // The connection is checked before the picker opens, so an offline till does not let the user
    // choose a file in vain.
    EXPECT_TRUE(filePicker.requests.empty());
    EXPECT_TRUE(backend.requests("POST", "/impex").empty());
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().title, "Offline");
    // The actions go with the connection.
    EXPECT_FALSE(control("suppliersCompactMenu")->isVisible());
}

} // namespace
