// The brands list and editor over a signed-in till's stores and the stand-in back end: the opening
// clean-up and refresh, sorting, search and paging, permissions, write-as-typed edits, saving,
// cancelling and deleting; and the clean-up rule that every catalogue list shares.
#include "blocs/brand_bloc.h"
#include "catalogue/brand_editor_screen.h"
#include "catalogue/brands_manage_screen.h"
#include "catalogue/v_table_brands.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/v_category.h"
#include "support/backend_data.h"
#include "support/wait.h"
#include "sync/clean_up_utility.h"
#include "sync/sync_context.h"

#include <QLabel>
#include <QTimer>
#include <QUuid>

using namespace vantro;

namespace {

// Brands are put straight into the box, and the screens' callbacks are recorded in selected,
// toggles and backs. Because the box and the screens share the record objects, a test can watch an
// edit through the pointer it stored; reopenedBrands is there for checks that must not rely on
// that sharing.
class BrandsTest : public test::ManageFixture {
protected:
    // A list may still be refreshing over the fixture's stores when a test ends, so the wait comes
    // before the base class takes them down.
    void TearDown() override {
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
        }
        ManageFixture::TearDown();
    }

    std::shared_ptr<Brand> storeBrand(const QString &guid, std::optional<QString> name,
                                      const std::function<void(Brand &)> &more = {}) {
        // The defaults give an active brand that is accepted and synced. The more callback runs
        // last and can override any of them.
        auto brand = test::makeRecord<Brand>([&](Brand &b) {
            b.guid = guid;
            b.cguid = QStringLiteral("c1");
            b.name = name;
            b.live = QStringLiteral("1");
            b.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            b.isSynced = true;
            b.isUploaded = true;
            if (more)
                more(b);
        });
        box<Brand>(QStringLiteral("brandBox")).add(brand);
        return brand;
    }

    BrandsManageScreen &openList(int width = 1400) {
        auto *screen = new BrandsManageScreen(
            *context, [this](const std::shared_ptr<Brand> &brand) { selected.push_back(brand); },
            [this] { ++toggles; });
        m_list = screen;
        return *show(screen, width);
    }
    // Waits for the refresh before deleting, so the list's work is complete. A test about closing
    // a list in the middle of its refresh has to delete m_list directly.
    void closeList() {
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
            delete m_list;
        }
    }
    BrandEditorScreen &openEditor(std::shared_ptr<Brand> brand, int width = 1400) {
        return *show(new BrandEditorScreen(
                         *context, std::move(brand), [] {}, [this] { ++backs; }),
                     width);
    }
    // What the brand file holds, read by a database opened afresh.
    std::vector<std::shared_ptr<Brand>> reopenedBrands() {
        // The order matters: the screens use the registry and the registry uses the database, so
        // they go in that order, and the boxes are set up again before a new registry is built on
        // them. The brands returned are new objects read from storage. Screen references and the
        // context taken earlier must not be used afterwards.
        while (stack.count() > 0)
            delete stack.widget(0);
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        return box<Brand>(QStringLiteral("brandBox")).values();
    }
    QStringList shownNames() const {
        QStringList names;
        for (const auto &brand : m_list->shownBrands())
            names << brand->name.value_or(QStringLiteral("<none>"));
        return names;
    }
    // Reads the box itself, so it includes soft-deleted brands and those the list has not taken
    // in, unlike shownNames.
    QStringList brandNames() {
        QStringList names;
        for (const auto &brand : box<Brand>(QStringLiteral("brandBox")).values())
            names << brand->name.value_or(QStringLiteral("<none>"));
        return names;
    }
    // Types the text and waits until the debounce has run the filter.
    void search(const QString &text) {
        m_list->frame().searchField()->setText(text);
        // An empty name matches any object name, so this finds the frame's first timer. Searching
        // direct children only keeps out timers that belong to widgets deeper inside.
        auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(debounce);
        // The filter runs when the timer fires, so results read before it goes inactive would
        // still be those of the previous search.
        ASSERT_TRUE(test::waitFor([&] { return !debounce->isActive(); }, 5000));
    }
    template <class W = QWidget> W *control(const char *name) const {
        return stack.findChild<W *>(QLatin1String(name));
    }
    // A missing button ends only this helper. The failure is recorded and the test goes on.
    void click(const char *name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        button->click();
    }

    std::vector<std::shared_ptr<Brand>> selected;
    int toggles = 0;
    int backs = 0;
    QPointer<BrandsManageScreen> m_list;
};

// ---- The list ----

TEST_F(BrandsTest, ListsByNameInCodeUnitOrderAndSearchesWithoutCase) {
    storeBrand("b1", QStringLiteral("apple"));
    storeBrand("b2", QStringLiteral("Zulu"));
    storeBrand("b3", QStringLiteral("Mango"));
    storeBrand("b4", QStringLiteral("Gone"), [](Brand &b) { b.deletedAt = QDateTime::currentDateTime(); });
    openList();
    // Capitals come first in code unit order: 'M' is 0x4D, 'Z' 0x5A and 'a' 0x61. The soft-deleted
    // brand is neither listed nor counted.
    EXPECT_EQ(shownNames(), (QStringList{"Mango", "Zulu", "apple"}));
    EXPECT_EQ(control<QLabel>("brandsCount")->text(), "Count: 3");
    search("APP");
    EXPECT_EQ(shownNames(), QStringList{"apple"});
    search("");
    EXPECT_EQ(shownNames(), (QStringList{"Mango", "Zulu", "apple"}));
    EXPECT_EQ(m_list->table().brands().size(), 3u);
}

TEST_F(BrandsTest, PagesOfFiftyAndEverySearchReturnsToTheFirst) {
    // 51 is one more than a page holds, so the second page has exactly one row. The numbers are
    // padded to two digits because names sort as text: without padding "Brand 10" would come
    // before "Brand 2".
    for (int i = 0; i < 51; ++i)
        storeBrand(QStringLiteral("b%1").arg(i), QStringLiteral("Brand %1").arg(i, 2, 10, QLatin1Char('0')));
    openList();
    EXPECT_EQ(control<QLabel>("brandsPageText")->text(), "Page 1 of 2");
    EXPECT_EQ(m_list->table().brands().size(), 50u);
    click("brandsNextPage");
    EXPECT_EQ(control<QLabel>("brandsPageText")->text(), "Page 2 of 2");
    ASSERT_EQ(m_list->table().brands().size(), 1u);
    EXPECT_EQ(m_list->table().brands()[0]->name, "Brand 50");
    // The text matches all 51 brands, so there are still two pages and the only thing that can
    // change is the current one.
    search("brand");
    EXPECT_EQ(control<QLabel>("brandsPageText")->text(), "Page 1 of 2");
}

TEST_F(BrandsTest, AnEmptyBoxShowsThePanel) {
    openList();
    EXPECT_TRUE(control("brandsEmpty")->isVisible());
    EXPECT_EQ(control<QLabel>("brandsEmptyTitle")->text(), "No Brands Yet");
    EXPECT_EQ(control<QLabel>("brandsEmptyHint")->text(),
              "Create your first Brand, or reload the Till to get the latest data.");
    // The panel replaces the table and the paging controls; they exist but are hidden.
    EXPECT_FALSE(control("VTableBrands")->isVisible());
    EXPECT_FALSE(control("brandsNextPage")->isVisible());
}

TEST_F(BrandsTest, TheRefreshChecksWaitsThenFetchesAndShowsFetchedChangesInPlace) {
    auto brand = storeBrand("b1", QStringLiteral("Old"));
    backend.data().put("companies", Json{{"guid", "c1"}, {"name", "Acme Trading"}});
    // The back end's copy of b1 has a new name and is inactive, while b9 exists only there. One
    // fetch therefore brings both an update and an addition.
    backend.data().put("brands", Json{{"guid", "b1"}, {"cguid", "c1"}, {"name", "New"}, {"live", 0}});
    backend.data().put("brands", Json{{"guid", "b9"}, {"cguid", "c1"}, {"name", "Fetched"}, {"live", 1}});
    // Requests made while the till was signed in are dropped, so the order checked below is that
    // of the list's refresh alone.
    backend.clearRequests();
    openList();
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isRefreshing(); }, 20000));
    const auto got = paths("GET");
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front(), "/health");
    EXPECT_EQ(got.back(), "/brands");
    // If "/validation" had not been requested, its find would return end(), which lies after
    // "/brands", so the comparison checks its presence as well as its place.
    EXPECT_LT(std::find(got.begin(), got.end(), "/validation"), std::find(got.begin(), got.end(), "/brands"));
    // The fetch updates the existing object and does not replace it, so a pointer taken before the
    // refresh sees the new name.
    EXPECT_EQ(brand->name, "New");
    // Changed in place: shown; added: only at the next search.
    EXPECT_EQ(m_list->table().brands()[0]->name, "New");
    EXPECT_EQ(shownNames(), QStringList{"New"});
    // "e" occurs in both names, so this search is only a way to filter the box again. Inactive
    // brands are listed too: "New" has live 0.
    search("e");
    EXPECT_EQ(shownNames(), (QStringList{"Fetched", "New"}));
}

TEST_F(BrandsTest, AListClosedWithinItsPauseFetchesNothing) {
    // Runs the pause at full length for this test, leaving enough time to close the list inside
    // it.
    ScopedDurationScale slow(1.0);
    storeBrand("b1", QStringLiteral("Acme"));
    backend.clearRequests();
    openList();
    ASSERT_TRUE(test::waitFor([&] { return !paths("GET").empty(); }, 5000));
    // Deleted directly, because closeList would wait for the refresh to end and miss the pause.
    delete m_list;
    QTest::qWait(300);
    // The checks made before the pause may have gone out. A request for any other path would mean
    // that the refresh outlived its screen.
    for (const QString &path : paths("GET"))
        EXPECT_TRUE(path == "/health" || path == "/validation") << path.toStdString();
}

// ---- Permissions ----

struct BrandPermissionCase {
    bool add;
    bool edit;
};

class BrandPermissionTest : public BrandsTest, public ::testing::WithParamInterface<BrandPermissionCase> {};

TEST_P(BrandPermissionTest, AddControlAndRowTapsFollowTheRights) {
    // Rights are granted before the list is built, since the add control is created or left out at
    // that point.
    if (GetParam().add)
        grant("Allow Add Brands");
    if (GetParam().edit)
        grant("Allow Edit or Delete Brands");
    storeBrand("b1", QStringLiteral("Acme"));
    openList();
    // Without the right the control does not exist at all; it is not just hidden or disabled.
    EXPECT_EQ(control("brandsAdd") != nullptr, GetParam().add);
    auto &table = m_list->table();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(0, 0)).center());
    // A tap without the edit right does nothing and shows no toast.
    EXPECT_EQ(selected.size(), GetParam().edit ? 1u : 0u);
    EXPECT_TRUE(sink.toasts.empty());
}

// The four combinations show that the two rights are independent: adding does not allow opening,
// and opening does not allow adding.
INSTANTIATE_TEST_SUITE_P(Rights, BrandPermissionTest,
                         ::testing::Values(BrandPermissionCase{false, false},
                                           BrandPermissionCase{true, false}, BrandPermissionCase{false, true},
                                           BrandPermissionCase{true, true}));

// ---- Creating, editing and leaving ----

TEST_F(BrandsTest, CreateThenCancelLeavesNothing) {
    grant("Allow Add Brands");
    openList();
    click("brandsAdd");
    ASSERT_EQ(selected.size(), 1u);
    // The cast compares only the data fields. A created brand has all of them at their defaults,
    // with no guid and no name, which is what lets a cancel or the clean-up treat it as blank.
    EXPECT_EQ(static_cast<const BrandFields &>(*selected[0]), BrandFields{});
    closeList();
    openEditor(selected[0]);
    EXPECT_EQ(control<QLabel>("brandTitle")->text(), "Add Brand");
    click("brandCancel");
    EXPECT_EQ(backs, 1);
    // Cancelling a new brand takes it out of the box, so nothing waits for the next clean-up.
    EXPECT_TRUE(brandNames().isEmpty());
}

TEST_F(BrandsTest, ABrandLeftByCreateIsGoneNextTimeOnlyWhenNameless) {
    grant("Allow Add Brands");
    openList();
    // Created once the opening's upload pass is over, as a user would.
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isRefreshing(); }, 20000));
    click("brandsAdd");
    click("brandsAdd");
    ASSERT_EQ(selected.size(), 2u);
    closeList();
    // The second one gets a name before its editor is left by the sidebar.
    auto *editor = &openEditor(selected[1]);
    editor->nameField()->setText(QStringLiteral("Typed"));
    // Deleting the editor skips its cancel, as leaving by the sidebar does, so the brand stays in
    // the box as it was typed.
    delete editor;
    openList();
    // Opening the list again cleans up the nameless brand. The typed one is kept although it has
    // no guid and was never sent.
    EXPECT_EQ(brandNames(), QStringList{"Typed"});
    EXPECT_EQ(shownNames(), QStringList{"Typed"});
    EXPECT_FALSE(selected[1]->guid);
    closeList();
    openEditor(selected[1]);
    // A name alone does not turn a new brand into an update: the title still says "Add Brand".
    EXPECT_EQ(control<QLabel>("brandTitle")->text(), "Add Brand");
}

TEST_F(BrandsTest, TypingSavesAStoredBrandWithItsFlagsClearAndCancelKeepsIt) {
    auto brand = storeBrand("b1", QStringLiteral("Acme"));
    auto &editor = openEditor(brand);
    EXPECT_EQ(control<QLabel>("brandTitle")->text(), "Update Brand");
    EXPECT_EQ(editor.nameField()->text(), "Acme");
    EXPECT_TRUE(brand->isSynced); // filling the field was no edit
    editor.nameField()->setText(QStringLiteral("Acme Ltd"));
    // The switch writes at once, like the name field. Both changes are therefore stored before
    // Cancel, which does not roll them back for a brand the back end already holds.
    editor.liveSwitch()->click();
    EXPECT_EQ(control<QLabel>("brandLiveLabel")->text(), "Inactive");
    click("brandCancel");
    EXPECT_EQ(backs, 1);
    // Reading through a fresh database shows that the edits reached storage and not only the
    // shared object. It also destroys the editor, so that reference is dead from here.
    const auto stored = reopenedBrands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->name, "Acme Ltd");
    EXPECT_EQ(stored[0]->live, "0");
    // With both flags clear the brand is marked as still to be sent, although leaving the editor
    // sends nothing itself.
    EXPECT_FALSE(stored[0]->isSynced);
    EXPECT_FALSE(stored[0]->isUploaded);
    EXPECT_TRUE(paths("PATCH").empty());
}

// ---- Saving ----

TEST_F(BrandsTest, AddCreatesTheBrandAtTheBackEndAndUpdatePatchesIt) {
    // runTask drives the coroutine to its end, so the blank brand is stored before the editor
    // opens on it.
    auto blank = test::runTask(registry->get<BrandBloc>().createAndRetrieveBrand());
    auto &editor = openEditor(blank);
    editor.nameField()->setText(QStringLiteral("Acme"));
    click("brandSave");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 10000));
    const auto posts = backend.requests("POST", "/brands");
    ASSERT_EQ(posts.size(), 1u);
    QStringList keys;
    for (const auto &[key, value] : posts[0].form)
        keys << key;
    // The form has exactly these four fields in this order. Stamps and sync flags are not part of
    // it.
    EXPECT_EQ(keys, (QStringList{"guid", "cguid", "name", "live"}));
    EXPECT_EQ(posts[0].formValue("guid"), blank->guid);
    // The guid is made at the first save, since a created brand has none, and it is a random
    // (version 4) UUID.
    EXPECT_EQ(QUuid::fromString(*blank->guid).version(), QUuid::Random);
    EXPECT_EQ(posts[0].formValue("cguid"), "c1");
    EXPECT_EQ(posts[0].formValue("live"), "1");
    EXPECT_TRUE(blank->isSynced && blank->isUploaded && blank->createdAt && blank->updatedAt);

    // The same record is opened again. It now has the stamp from the first answer, so this save
    // goes out as a PATCH and not as a second POST.
    auto &update = openEditor(blank);
    update.nameField()->setText(QStringLiteral("Acme Ltd"));
    click("brandSave");
    ASSERT_TRUE(test::waitFor([&] { return backs == 2; }, 10000));
    const auto patches = backend.requests("PATCH", "/brands");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].formValue("name"), "Acme Ltd");
    EXPECT_TRUE(blank->isSynced);
}

TEST_F(BrandsTest, ADroppedConnectionLeavesTheNewBrandStoredAndUnsynced) {
    // The connection is dropped, which ends the request quickly as a failure.
    backend.failWith("POST", "/brands", test::Answer::drop());
    auto blank = test::runTask(registry->get<BrandBloc>().createAndRetrieveBrand());
    auto &editor = openEditor(blank);
    editor.nameField()->setText(QStringLiteral("Acme"));
    click("brandSave");
    EXPECT_TRUE(editor.isSaving());
    EXPECT_TRUE(control("processingIndicator")->isVisible());
    // The editor closes in spite of the failure and the brand stays stored. The only trace is the
    // log line checked below, with no toast for the user.
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    // The guid given before sending is kept, while the missing stamp and the clear flags show that
    // the brand was not accepted.
    EXPECT_TRUE(blank->guid);
    EXPECT_FALSE(blank->createdAt);
    EXPECT_FALSE(blank->isSynced || blank->isUploaded);
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith("Error saving brand to cloud: ");
    }));
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(BrandsTest, AnEmptyNameIsRefusedWithTheValidationToast) {
    auto brand = storeBrand("b1", QStringLiteral("Acme"));
    // The compact layout is used at this width, and its save control is an icon with its own name.
    auto &editor = openEditor(brand, 560);
    editor.nameField()->clear();
    click("brandSaveIcon");
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Validation Error");
    EXPECT_EQ(sink.toasts[0].message, "Please check that all required fields are filled.");
    // Leaves time for a save started by mistake to show itself before the checks that nothing
    // happened.
    QTest::qWait(50);
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(backend.requests("PATCH", "/brands").empty());
}

// ---- Deleting ----

TEST_F(BrandsTest, DeleteIsSoftSendsTheGuidAndWorksOffline) {
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        // Each pass gets its own guid, because the brand from the first pass stays in the box as a
        // soft-deleted record.
        const QString guid = offline ? QStringLiteral("b-off") : QStringLiteral("b-on");
        auto brand = storeBrand(guid, QStringLiteral("Acme"));
        if (offline)
            backend.failWith("DELETE", "/brands", test::Answer::drop());
        // backs keeps counting across both passes, so the wait compares with the value at the
        // start of this pass.
        const int before = backs;
        auto *editor = &openEditor(brand);
        click("brandDelete");
        ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
        EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Delete \"Acme\"?");
        // The wrapped text gets the height of all its lines.
        auto *text = control<QLabel>("deleteDialogText");
        // heightForWidth gives the height the wrapped text needs at its present width; a smaller
        // label would cut off the last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        click("deleteDialogDelete");
        ASSERT_TRUE(test::waitFor([&] { return backs == before + 1; }, 20000));
        // The local result is the same online and offline: the brand is marked inactive and
        // stamped as deleted whatever happens to the request.
        EXPECT_EQ(brand->live, "0");
        EXPECT_TRUE(brand->deletedAt);
        EXPECT_TRUE(brand->isSynced); // the flags stay
        const auto deletes = backend.requests("DELETE", "/brands");
        ASSERT_FALSE(deletes.empty());
        // Requests add up over the passes, so the last one belongs to this brand.
        EXPECT_EQ(deletes.back().formValue("guid"), guid);
        // Removes this editor's controls before the next pass looks them up by the same names. The
        // short wait then lets pending events run.
        delete editor;
        QTest::qWait(20);
    }
    openList();
    EXPECT_TRUE(shownNames().isEmpty());
}

// ---- The clean-up rule of the catalogue lists ----

struct CleanUpCase {
    const char *name;
    std::optional<QString> recordName;
    bool createdAt;
    bool isSynced;
    bool isUploaded;
    // The expected outcome, which is the same for each record type the test covers.
    bool removed;
};

class CatalogueCleanUpTest : public test::ManageFixture, public ::testing::WithParamInterface<CleanUpCase> {
protected:
    // One body serves all the record types: the box name and the CleanUpUtility method are passed
    // in, and T needs only the fields set here. The method is a coroutine taking a SyncContext.
    template <class T>
    bool removedFrom(const char *boxName, QCoro::Task<> (CleanUpUtility::*clean)(SyncContext)) {
        const CleanUpCase &c = GetParam();
        // The record is made with its type's own defaults and only the fields that the rule looks
        // at are set, so nothing else can affect the outcome.
        auto record = std::make_shared<T>();
        record->guid = QStringLiteral("r1");
        record->name = c.recordName;
        if (c.createdAt)
            record->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        record->isSynced = c.isSynced;
        record->isUploaded = c.isUploaded;
        auto records = box<T>(QString::fromLatin1(boxName));
        records.add(record);
        CleanUpUtility utility;
        test::runTask((utility.*clean)(SyncContext(*registry)));
        const bool removed = records.isEmpty();
        // The same test calls this several times, twice with the brand box, so a record that was
        // kept must not remain for the next call.
        records.clear();
        return removed;
    }
};

TEST_P(CatalogueCleanUpTest, RemovesOnlyBlanksTheBackEndNeverAccepted) {
    const bool removed = GetParam().removed;
    EXPECT_EQ(removedFrom<Brand>("brandBox", &CleanUpUtility::cleanBrands), removed);
    EXPECT_EQ(removedFrom<VCategory>("categoryBox", &CleanUpUtility::cleanCategories), removed);
    EXPECT_EQ(removedFrom<Attribute>("attributeBox", &CleanUpUtility::cleanAttributes), removed);
    EXPECT_EQ(removedFrom<AttributeLine>("attributeLineBox", &CleanUpUtility::cleanAttributeLines), removed);
    EXPECT_EQ(removedFrom<Community>("communityBox", &CleanUpUtility::cleanCommunities), removed);
    // The loading screen's pass applies the same rule.
    EXPECT_EQ(removedFrom<Brand>("brandBox", &CleanUpUtility::cleanAll), removed);
}

// A record is removed only when its name is missing or empty, it has no createdAt and both flags
// are clear. The last four cases each keep an empty name but set at least one sign that the back
// end knows the record, and any one of those is enough to keep it.
INSTANTIATE_TEST_SUITE_P(
    Records, CatalogueCleanUpTest,
    ::testing::Values(CleanUpCase{"abandonedMissing", std::nullopt, false, false, false, true},
                      CleanUpCase{"abandonedEmpty", QString(), false, false, false, true},
                      CleanUpCase{"named", QStringLiteral("Acme"), false, false, false, false},
                      CleanUpCase{"acceptedThenCleared", QString(), true, true, true, false},
                      CleanUpCase{"clearedAndEdited", QString(), true, false, false, false},
                      CleanUpCase{"syncedWithoutStamp", QString(), false, true, false, false},
                      CleanUpCase{"uploadedWithoutStamp", QString(), false, false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
