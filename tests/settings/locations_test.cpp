// The locations list (box order, the count, the empty panel, the tiles, the refresh offline) and the
// location editor: the required inputs, a new location's POST and change stamps and its later
// PATCH, a refused or unanswered POST, the status word and switch, Delete and discard, the logo.
#include "blocs/site_bloc.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/list_frame.h"
#include "manage/record_picture.h"
#include "models/local_config.h"
#include "models/site.h"
#include "settings/locations/location_editor_screen.h"
#include "settings/locations/locations_manage_screen.h"
#include "settings/locations/v_table_locations.h"
#include "settings/settings_screen.h"
#include "settings_fixture.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QBuffer>

using namespace vantro;

namespace {

using Field = LocationEditorScreen::Field;

// Puts the locations list and the location editor in front of a test back end, with one signed-in
// location, Main, held both in the till's box and at the back end. Tests add more with storeSite,
// which writes to both sides, or blankSite, which goes through the bloc. The shown screens are
// kept in QPointers, which turn null when a screen is deleted, whoever deletes it. A list starts
// refreshing when it opens, so a test reads it before waitForRefresh to see the stored state and
// after it to see the fetched one.
class LocationsTest : public test::SettingsFixture {
protected:
    void SetUp() override {
        // Has to run first: the box read below must already hold the signed-in location, as
        // front() on an empty list is undefined.
        SettingsFixture::SetUp();
        // The location this till signed into, as sign-in stored it.
        signedIn = box<Site>(QStringLiteral("siteBox")).values().front();
        describe(*signedIn, QStringLiteral("Main"));
        signedIn->save();
        // Goes last because it copies the fields as they stand at this moment; called before
        // describe, it would send values other than those the till ends up with.
        holdAtBackEnd(*signedIn);
    }
    void TearDown() override {
        // Passes at once when no list was opened or the list is already deleted. The lambda
        // confines any return the wait macro makes, so the base TearDown still runs after a
        // timeout.
        [this] { TRY_VERIFY_WITH_TIMEOUT(!m_list || !m_list->isRefreshing(), 20000); }();
        SettingsFixture::TearDown();
    }

    // Fills a location with every input the editor requires and sets createdAt, which is what
    // makes the editor treat it as an existing location and not a new one. It leaves the guid and
    // deletedAt alone and does not save.
    static void describe(Site &site, const QString &name) {
        site.cguid = QStringLiteral("c1");
        site.name = name;
        site.live = 1;
        site.address1 = QStringLiteral("12 Long Street");
        site.address2 = QStringLiteral("Gardens");
        site.city = QStringLiteral("Cape Town");
        site.states = QStringLiteral("Western Cape");
        site.zip = QStringLiteral("8001");
        site.countryCode = QStringLiteral("ZA");
        site.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    }
    // The back end's copy of a location, so that the list's fetch finds what the till holds.
    void holdAtBackEnd(const Site &site) {
        // The guid is dereferenced unchecked, so the location must have one. A missing live is
        // sent as 0.
        Json record{{"guid", site.guid->toStdString()}, {"cguid", "c1"}, {"live", site.live.value_or(0)}};
        const std::pair<const char *, std::optional<QString>> texts[] = {{"name", site.name},
                                                                         {"address1", site.address1},
                                                                         {"address2", site.address2},
                                                                         {"city", site.city},
                                                                         {"states", site.states},
                                                                         {"zip", site.zip},
                                                                         {"country_code", site.countryCode}};
        // A missing text goes in as an explicit JSON null, not as an empty string, so a location
        // without a name is still without one when fetched.
        for (const auto &[key, value] : texts)
            record[key] = value ? Json(value->toStdString()) : Json();
        backend.data().put(QStringLiteral("sites"), std::move(record));
        // The record is put first and then removed, so a location deleted on the till is deleted
        // at the back end as well.
        if (site.deletedAt)
            backend.data().remove(QStringLiteral("sites"), *site.guid);
    }
    // A stored location of company c1, as the fetch stores it.
    std::shared_ptr<Site> storeSite(const QString &guid, std::optional<QString> name,
                                    const std::function<void(Site &)> &more = {}) {
        // The order matters: describe takes a plain string, so the optional name is set again
        // after it to keep a null name null, and more runs last so that a test can override any of
        // these values, such as live or deletedAt.
        auto site = test::makeRecord<Site>([&](Site &s) {
            s.guid = guid;
            describe(s, name.value_or(QString()));
            s.name = name;
            s.isSignedIn = false;
            if (more)
                more(s);
        });
        box<Site>(QStringLiteral("siteBox")).add(site);
        holdAtBackEnd(*site);
        return site;
    }
    // A blank location as "Add Location" makes it.
    std::shared_ptr<Site> blankSite() {
        // Waits for the bloc's task to end. The result is in the box with cguid c1 and live 1 but
        // no createdAt, the mark of a location the back end has not accepted yet.
        return test::runTask(registry->get<SiteBloc>().createAndRetreiveSite());
    }

    // Replaces a list that is still open, so a test can call it again to see the box afresh. It
    // returns while the refresh may still be running; locations picked on the screen are appended
    // to selected.
    LocationsManageScreen &openList(int width = 1300) {
        if (m_list)
            closeList();
        m_list = show(new LocationsManageScreen(
                          *context, [this](const std::shared_ptr<Site> &s) { selected.push_back(s); }, [] {}),
                      width);
        return *m_list;
    }
    void waitForRefresh() { TRY_VERIFY_WITH_TIMEOUT(!m_list->isRefreshing(), 20000); }
    void closeList() {
        // Lets the running refresh end before the screen it reports to is deleted.
        waitForRefresh();
        delete m_list;
    }
    // A location without a name gives an empty string, so it still takes its place in the compared
    // list.
    QStringList shownNames() const {
        QStringList names;
        for (const auto &s : m_list->shownLocations())
            names << s->name.value_or(QString());
        return names;
    }
    QString cell(int row, int column, int role = Qt::DisplayRole) const {
        const auto &model = m_list->table().tableModel();
        return model.data(model.index(row, column), role).toString();
    }

    // Unlike openList, this does not close an earlier editor; call closeEditor first, or m_editor
    // loses track of it. The last callback counts in backs how often the editor asks to be left,
    // which happens after a save, a delete and a discard alike.
    LocationEditorScreen &openEditor(std::shared_ptr<Site> site, int width = 1300) {
        m_editor = show(new LocationEditorScreen(
                            *context, std::move(site), [] {}, [this] { ++backs; }),
                        width);
        return *m_editor;
    }
    void closeEditor() {
        // A save still under way works on this editor, so it has to end before the delete.
        TRY_VERIFY_WITH_TIMEOUT(!m_editor->isSaving(), 20000);
        delete m_editor;
    }
    // Every required input filled.
    static void fill(LocationEditorScreen &editor) {
        const std::pair<Field, const char *> values[] = {
            {Field::name, "Harbour Road"},       {Field::address1, "3 Dock Road"},
            {Field::address2, "V&A Waterfront"}, {Field::city, "Cape Town"},
            {Field::states, "Western Cape"},     {Field::zip, "8001"},
            {Field::countryCode, "ZA"},
        };
        // Sets just the required inputs; phone number and third street stay as they were, which
        // lets the tests show that they may be empty.
        for (const auto &[which, text] : values)
            editor.field(which)->setText(QString::fromUtf8(text));
    }

    // The same object the box holds, so a change followed by save() is what the list reads.
    std::shared_ptr<Site> signedIn;
    QPointer<LocationsManageScreen> m_list;
    QPointer<LocationEditorScreen> m_editor;
    std::vector<std::shared_ptr<Site>> selected;
    // Not reset by openEditor: a test that opens several editors either sets it to 0 itself or
    // expects the running total.
    int backs = 0;
};

// ---- The list ----

TEST_F(LocationsTest, ListsTheUndeletedLocationsInBoxOrderWithTheirTilesAndPills) {
    storeSite("s2", QStringLiteral("harbour road"), [](Site &s) { s.live = 0; });
    // Stored but deleted, so it must be missing from the names and from the count: five locations
    // in the box, four listed.
    storeSite("s3", QStringLiteral("Old Depot"),
              [](Site &s) { s.deletedAt = QDateTime(QDate(2024, 6, 1), QTime(8, 0)); });
    storeSite("s4", QStringLiteral("k"));
    storeSite("s5", std::nullopt);
    openList();
    waitForRefresh();
    // Box order, not alphabetical order: "harbour road" stays ahead of "k", and the nameless
    // location keeps its row as an empty string.
    EXPECT_EQ(shownNames(), (QStringList{"Main", "harbour road", "k", ""}));
    EXPECT_EQ(text("locationsCount"), "Count: 4");
    struct Row {
        const char *name;
        const char *letters;
        const char *status;
    };
    // The letters are the upper-cased first letters of the words: "harbour road" gives HR, the
    // single letter "k" gives K, and a missing name gives none.
    const Row rows[] = {{"Main", "M", "Active"},
                        {"harbour road", "HR", "Inactive"},
                        {"k", "K", "Active"},
                        {"", "", "Active"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(i, 0), rows[i].name);
        EXPECT_EQ(cell(i, 0, ManageTableModel::InitialsRole), rows[i].letters);
        EXPECT_EQ(cell(i, 1), rows[i].status);
    }
    auto &table = m_list->table();
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click lands in the middle of row 1, the row of s2.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(1, 0)).center());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->guid, "s2");
}

TEST_F(LocationsTest, TheEmptyPanelOnlyForABoxWithoutAnyLocation) {
    // Deleted on the till alone; the back end still holds Main undeleted from SetUp.
    signedIn->deletedAt = QDateTime(QDate(2024, 6, 1), QTime(8, 0));
    signedIn->save();
    storeSite("s2", QStringLiteral("Harbour"),
              [](Site &s) { s.deletedAt = QDateTime(QDate(2024, 6, 2), QTime(8, 0)); });
    // With the fetch refused, the refresh cannot bring Main back, so both lists below show what
    // the box holds.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sites"), test::Answer::json(500, "{}"));
    openList();
    waitForRefresh();
    EXPECT_EQ(text("locationsCount"), "Count: 0");
    // Two deleted locations are still in the box, so the table stays, with no rows, and the empty
    // panel stays hidden although the count is 0.
    EXPECT_FALSE(shown("locationsEmpty"));
    EXPECT_TRUE(m_list->table().isVisible());
    EXPECT_EQ(m_list->table().model()->rowCount(), 0);

    // Now the box itself is empty, which is the condition for the panel; the count reads 0 as
    // before.
    box<Site>(QStringLiteral("siteBox")).clear();
    openList();
    waitForRefresh();
    EXPECT_TRUE(shown("locationsEmpty"));
    EXPECT_EQ(text("locationsEmptyTitle"), "No Locations Yet");
    EXPECT_EQ(text("locationsCount"), "Count: 0");
}

TEST_F(LocationsTest, OpeningWithTheBackEndDownListsWhatIsStored) {
    storeSite("s2", QStringLiteral("Harbour"));
    // Both the health check and the fetch are dropped, so a fetch made in spite of the failed
    // check would show up among the recorded requests below.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::drop());
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/sites"), test::Answer::drop());
    auto config = box<VLocalConfig>(QStringLiteral("localConfigBox")).values().front();
    // Starts the till in the belief that it is online, so that the false expected later can be put
    // down to the check made by the refresh.
    config->isOnline = true;
    config->save();
    openList();
    // Read before the refresh is waited for: the stored locations are listed without any answer
    // from the back end.
    EXPECT_EQ(shownNames(), (QStringList{"Main", "Harbour"}));
    waitForRefresh();
    EXPECT_FALSE(config->isOnline);
    // The check found the back end away: nothing is fetched that would wait out its time limit.
    EXPECT_TRUE(backend.requests(QStringLiteral("GET"), QStringLiteral("/sites")).empty());
    EXPECT_EQ(shownNames(), (QStringList{"Main", "Harbour"}));
    // The loading state has to end on the failed path too, or the list would stay covered.
    EXPECT_FALSE(m_list->frame().isLoading());
}

TEST_F(LocationsTest, TheRefreshAddsTheBackEndsNewLocationsAndTheirLogos) {
    const QString logo = backend.baseUrl() + QStringLiteral("/uploads?name=s9.png");
    // Put at the back end alone, so the till can learn of s9 through the refresh and in no other
    // way.
    backend.data().put(QStringLiteral("sites"),
                       Json{{"guid", "s9"}, {"cguid", "c1"}, {"name", "Airport Kiosk"}, {"live", 1}});
    // The image carries the guid of the location it belongs to, which is how the logo finds its
    // row.
    backend.data().put(QStringLiteral("images"), Json{{"guid", "s9"},
                                                      {"cguid", "c1"},
                                                      {"type", "Site"},
                                                      {"url", logo.toStdString()},
                                                      {"live", 1},
                                                      // Images carry their dates in ISO form.
                                                      {"created_at", "2024-03-01T09:00:00.000Z"},
                                                      {"updated_at", "2024-03-01T09:00:00.000Z"},
                                                      {"deleted_at", nullptr}});
    openList();
    // Before the refresh ends the list shows the box as it was; the new location joins it without
    // the screen being reopened.
    EXPECT_EQ(shownNames(), QStringList{"Main"});
    waitForRefresh();
    EXPECT_EQ(shownNames(), (QStringList{"Main", "Airport Kiosk"}));
    EXPECT_EQ(text("locationsCount"), "Count: 2");
    EXPECT_EQ(cell(1, 0, ManageTableModel::ImagePathRole), logo);
    const auto images = backend.requests(QStringLiteral("GET"), QStringLiteral("/images"));
    ASSERT_FALSE(images.empty());
    // The last image request asks for the logos of locations of this company, not for every image.
    EXPECT_EQ(images.back().queryValue(QStringLiteral("type")), "Site");
    EXPECT_EQ(images.back().queryValue(QStringLiteral("cguid")), "c1");
}

TEST_F(LocationsTest, AddOpensABlankLocationAndDiscardRemovesIt) {
    storeSite("s2", QStringLiteral("Harbour"));
    openList();
    click(QStringLiteral("locationsAdd"));
    // Add makes the blank location in a task, so the selection arrives some time after the click.
    TRY_COMPARE(selected.size(), 1u);
    const std::shared_ptr<Site> blank = selected[0];
    EXPECT_TRUE(blank->isInBox());
    EXPECT_EQ(blank->cguid, "c1");
    EXPECT_EQ(blank->live, 1);
    // Without createdAt the editor below shows "New Location", offers no Delete and turns Back
    // into a question about discarding.
    EXPECT_FALSE(blank->createdAt);
    openList();
    // Main, Harbour and the blank one: a new location is listed before it is saved, with neither
    // name nor letters.
    EXPECT_EQ(text("locationsCount"), "Count: 3");
    EXPECT_EQ(cell(2, 0), "");
    EXPECT_EQ(cell(2, 0, ManageTableModel::InitialsRole), "");
    closeList();

    auto &editor = openEditor(blank);
    EXPECT_EQ(text("locationTitle"), "New Location");
    EXPECT_FALSE(editor.offersDelete());
    click(QStringLiteral("locationBack"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Discard Location?");
    click(QStringLiteral("deleteDialogDelete"));
    TRY_COMPARE(backs, 1);
    // A discard takes the location out of the box altogether, while the delete of an existing one
    // keeps it there with deletedAt set. Nothing is sent, as the back end has not been told of it.
    EXPECT_FALSE(blank->isInBox());
    EXPECT_TRUE(writes().empty());
    closeEditor();
    openList();
    EXPECT_EQ(text("locationsCount"), "Count: 2");
}

TEST_F(LocationsTest, TheSettingsSectionOpensTheEditorAndReturnsToTheList) {
    // The permission comes before the settings screen is made, so that the locations section may
    // be shown.
    grant(QStringLiteral("Allow Locations"));
    auto *settings = show(new SettingsScreen(*context, SettingsScreen::locations), 1300);
    // Asks for the section's screen anew on each call, because opening the editor and returning to
    // the list change which screen that is.
    const auto section = [settings] { return settings->sectionScreen()->objectName(); };
    ASSERT_EQ(section(), "LocationsManageScreen");
    // Kept in m_list so that TearDown waits for this list's refresh and shownNames can read it.
    m_list = qobject_cast<LocationsManageScreen *>(settings->sectionScreen());
    click(QStringLiteral("locationsAdd"));
    TRY_COMPARE(section(), QStringLiteral("LocationEditorScreen"));
    auto *editor = qobject_cast<LocationEditorScreen *>(settings->sectionScreen());
    ASSERT_TRUE(editor);
    fill(*editor);
    editor->save();
    TRY_COMPARE(section(), QStringLiteral("LocationsManageScreen"));
    // Taken again, since the list shown after the save need not be the one that was left.
    m_list = qobject_cast<LocationsManageScreen *>(settings->sectionScreen());
    EXPECT_EQ(shownNames(), (QStringList{"Main", "Harbour Road"}));
    EXPECT_EQ(writeLines(), (QStringList{"POST /sites", "POST /checksums"}));
}

// ---- The editor ----

TEST_F(LocationsTest, TheRequiredInputsAsATable) {
    struct Case {
        const char *name;
        Field field;
        QString value;
        bool saves;
    };
    // Each case fills in a complete location and then replaces one input with its value, so that
    // one input alone decides whether the save goes through.
    const Case cases[] = {
        {"an empty phone", Field::phoneNumber, "", true},
        {"an empty third street", Field::address3, "", true},
        // As the field holds it, untrimmed (the kit's fields take no leading blanks).
        {"a trailing blank", Field::city, "Cape Town ", true},
        {"an empty second street", Field::address2, "", false},
        {"an empty country", Field::countryCode, "", false},
        {"an empty ZIP", Field::zip, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.toasts.clear();
        backend.clearRequests();
        backs = 0;
        // A fresh blank location per case: one that had been saved before would be sent as a
        // PATCH, and its name would already be set.
        auto site = blankSite();
        auto &editor = openEditor(site);
        fill(editor);
        editor.field(c.field)->setText(c.value);
        editor.save();
        if (c.saves) {
            TRY_COMPARE(backs, 1);
            EXPECT_EQ(writeLines(), (QStringList{"POST /sites", "POST /checksums"}));
            // For the trailing blank both sides hold "Cape Town " with the blank, so the value is
            // stored just as the field has it.
            EXPECT_EQ(site->city, editor.field(Field::city)->text());
        } else {
            ASSERT_EQ(sink.toasts.size(), 1u);
            EXPECT_EQ(sink.toasts[0].title, "Validation Error");
            EXPECT_EQ(sink.toasts[0].message, "Check that all required fields are filled, and try again.");
            EXPECT_EQ(backs, 0);
            EXPECT_TRUE(writes().empty());
            // The inputs are checked before they are copied into the location, so a refused save
            // leaves its name unset, not half of the inputs filled in.
            EXPECT_FALSE(site->name);
        }
        closeEditor();
    }
}

TEST_F(LocationsTest, ANewLocationIsPostedWithItsStampsTwoHoursEarlierThenPatched) {
    struct Case {
        const char *name;
        QDateTime now;
        const char *stamp;
    };
    // The stamps are the clock's time less two hours, with three digits of milliseconds: 10:15:30
    // gives 08:15:30.000, and 01:05:07.123 on the 14th falls back over midnight to 23:05:07.123 on
    // the 13th.
    const Case cases[] = {
        {"whole seconds", QDateTime(QDate(2026, 3, 14), QTime(10, 15, 30)), "2026-03-14 08:15:30.000"},
        {"milliseconds, over midnight", QDateTime(QDate(2026, 3, 14), QTime(1, 5, 7, 123)),
         "2026-03-13 23:05:07.123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backs = 0;
        auto site = blankSite();
        auto &editor = openEditor(site);
        // Set before the save, which reads the time. The lambda holds a reference to the case,
        // which outlives the editor because closeEditor runs within the same pass of the loop.
        editor.setClock([&c] { return c.now; });
        fill(editor);
        editor.field(Field::phoneNumber)->setText(QStringLiteral("021 555 0101"));
        editor.save();
        TRY_COMPARE(backs, 1);
        const auto sent = writes();
        ASSERT_EQ(writeLines(), (QStringList{"POST /sites", "POST /checksums"}));
        // Compared as an ordered list, so a key that is added, dropped or moved fails here.
        EXPECT_EQ(sent[0].formKeys(),
                  (QStringList{"guid", "cguid", "name", "phone_number", "email", "tax_number",
                               "registration_number", "address1", "address2", "address3", "latitude",
                               "longitude", "states", "zip", "country_code", "city", "live"}));
        EXPECT_EQ(sent[0].formValue("guid"), site->guid);
        EXPECT_EQ(sent[0].formValue("cguid"), "c1");
        EXPECT_EQ(sent[0].formValue("phone_number"), "021 555 0101");
        // Coordinates that were not set go out as the word null, not as an empty value.
        EXPECT_EQ(sent[0].formValue("latitude"), "null");
        EXPECT_EQ(sent[0].formValue("longitude"), "null");
        EXPECT_EQ(sent[0].formValue("live"), "1");
        EXPECT_EQ(sent[1].formKeys(), (QStringList{"sguid", "baskets", "cashups", "movements", "stocktakes",
                                                   "supplier_orders", "tenders", "onhand"}));
        EXPECT_EQ(sent[1].formValue("sguid"), site->guid);
        // Skips sguid, the first key; the other seven all carry the same stamp.
        for (const QString &key : sent[1].formKeys().mid(1))
            EXPECT_EQ(sent[1].formValue(key), QString::fromLatin1(c.stamp)) << key.toStdString();
        // Set once the POST is accepted; from here on the location counts as existing.
        EXPECT_TRUE(site->createdAt);
        // The map beside the address never touches the coordinates.
        EXPECT_FALSE(site->lat);
        EXPECT_FALSE(site->long_);
        closeEditor();

        // Accepted: an existing location now, sent as a change.
        backend.clearRequests();
        auto &again = openEditor(site);
        EXPECT_EQ(text("locationTitle"), "Edit Harbour Road");
        again.field(Field::address3)->setText(QStringLiteral("Unit 4"));
        again.save();
        // Two, as backs still holds the 1 from the first save of this case.
        TRY_COMPARE(backs, 2);
        // The stamps belong to the creation: a later change sends the PATCH without a second POST
        // to checksums.
        ASSERT_EQ(writeLines(), QStringList{"PATCH /sites"});
        EXPECT_EQ(writes()[0].formValue("address3"), "Unit 4");
        closeEditor();
    }
}

TEST_F(LocationsTest, ARefusedOrUnansweredPostLeavesTheLocationNewAndAddPostsAgain) {
    struct Case {
        const char *name;
        test::Answer answer;
        const char *toastTitle;
    };
    const Case cases[] = {
        {"refused", test::Answer::json(500, "{\"message\":\"Server error\"}"), "Something went wrong"},
        {"unanswered", test::Answer::drop(), "Offline"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        sink.toasts.clear();
        backs = 0;
        auto site = blankSite();
        auto &editor = openEditor(site);
        fill(editor);
        // The final 1 limits the failure to one request, so the second save below is answered
        // normally.
        backend.failWith(QStringLiteral("POST"), QStringLiteral("/sites"), c.answer, 1);
        editor.save();
        TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
        EXPECT_FALSE(editor.isSaving());
        EXPECT_EQ(sink.toasts.back().title, c.toastTitle);
        EXPECT_EQ(sink.toasts.back().type, ToastType::Warning);
        // The stamps follow an accepted location, so a failed POST must not be followed by one to
        // checksums.
        EXPECT_EQ(writeLines(), QStringList{"POST /sites"});
        // This is what makes the next save a POST again; were it set on failure, the location
        // would be sent as a PATCH to a back end that does not know it.
        EXPECT_FALSE(site->createdAt);
        EXPECT_EQ(site->name, "Harbour Road"); // kept locally
        EXPECT_EQ(text("locationTitle"), "New Location");
        EXPECT_EQ(backs, 0);
        EXPECT_TRUE(editor.isVisible());

        click(QStringLiteral("locationSave"));
        TRY_COMPARE(backs, 1);
        // The requests are not cleared between the two attempts, so the failed POST is still first
        // in the list.
        EXPECT_EQ(writeLines(), (QStringList{"POST /sites", "POST /sites", "POST /checksums"}));
        EXPECT_TRUE(site->createdAt);
        closeEditor();
    }
}

TEST_F(LocationsTest, AnUnansweredPatchClearsTheBusyStateAndKeepsTheChange) {
    // Has a createdAt from describe, so saving it sends a PATCH.
    auto site = storeSite("s2", QStringLiteral("Harbour"));
    auto &editor = openEditor(site);
    editor.field(Field::name)->setText(QStringLiteral("Harbour Road"));
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/sites"), test::Answer::drop(), 1);
    click(QStringLiteral("locationSave"));
    TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
    EXPECT_FALSE(editor.isSaving());
    EXPECT_EQ(sink.toasts.back().title, "Offline");
    EXPECT_EQ(backs, 0);
    // The change is written to the location although the back end gave no answer, and the title
    // follows the new name.
    EXPECT_EQ(site->name, "Harbour Road");
    EXPECT_EQ(text("locationTitle"), "Edit Harbour Road");
    // A refusal is only logged: the editor closes.
    backend.failWith(QStringLiteral("PATCH"), QStringLiteral("/sites"), test::Answer::json(500, "{}"), 1);
    click(QStringLiteral("locationSave"));
    TRY_COMPARE(backs, 1);
    // Still the one toast from the unanswered attempt; the refused one added none.
    EXPECT_EQ(sink.toasts.size(), 1u);
}

TEST_F(LocationsTest, TheSwitchLeavesTheStatusWordUntilSavedAndTheListShowsTheNewStatus) {
    auto site = storeSite("s2", QStringLiteral("Harbour"));
    auto &editor = openEditor(site);
    EXPECT_EQ(editor.statusWord()->text(), "Active");
    EXPECT_TRUE(editor.liveSwitch()->value());
    // Changes the switch and nothing else: the word and the location keep their old status until
    // the save.
    click(QStringLiteral("locationLive"));
    EXPECT_FALSE(editor.liveSwitch()->value());
    EXPECT_EQ(editor.statusWord()->text(), "Active");
    EXPECT_EQ(site->live, 1);
    click(QStringLiteral("locationSave"));
    TRY_COMPARE(backs, 1);
    ASSERT_EQ(writeLines(), QStringList{"PATCH /sites"});
    // The switch's boolean is sent as 0 or 1, here 0.
    EXPECT_EQ(writes()[0].formValue("live"), "0");
    EXPECT_EQ(site->live, 0);
    closeEditor();
    openList();
    waitForRefresh();
    EXPECT_EQ(cell(1, 0), "Harbour");
    EXPECT_EQ(cell(1, 1), "Inactive");
}

TEST_F(LocationsTest, TheSignedInLocationOffersNoDeleteAndAnotherIsDeletedSoftly) {
    auto other = storeSite("s2", QStringLiteral("Harbour"));
    struct Case {
        std::shared_ptr<Site> site;
        bool deletable;
    };
    // One width on each side of 580, where the layout changes: at 1300 Delete is a button, at 560
    // it is an entry of the compact menu.
    for (const int width : {1300, 560}) {
        for (const Case &c : {Case{signedIn, false}, Case{other, true}}) {
            SCOPED_TRACE(testing::Message() << width << ' ' << c.site->name->toStdString());
            auto &editor = openEditor(c.site, width);
            EXPECT_EQ(editor.offersDelete(), c.deletable);
            EXPECT_EQ(shown("locationDelete"), c.deletable && width >= 580);
            EXPECT_EQ(shown("locationCompactMenu"), width < 580);
            // The entry exists at both widths. isHidden tells whether it was hidden itself, so it
            // can be asked while the menu around it is closed, when isVisible would be false in
            // either case.
            EXPECT_EQ(!control("locationDeleteEntry")->isHidden(), c.deletable);
            closeEditor();
        }
    }
    // Asked for anyway, the signed-in location stays.
    openEditor(signedIn).askToDelete();
    // Gives a dialog the chance to appear; without it the next check could pass just because
    // nothing had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(control("deleteDialogDelete"));
    closeEditor();

    openEditor(other);
    click(QStringLiteral("locationDelete"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Delete \"Harbour\"?");
    click(QStringLiteral("deleteDialogDelete"));
    TRY_COMPARE(backs, 1);
    // A soft delete: the location gets deletedAt and live 0 and stays in the box, and the lists
    // leave it out.
    EXPECT_TRUE(other->deletedAt);
    EXPECT_EQ(other->live, 0);
    EXPECT_TRUE(other->isInBox());
    ASSERT_EQ(writeLines(), QStringList{"DELETE /sites"});
    EXPECT_EQ(writes()[0].formValue("guid"), "s2");
    EXPECT_EQ(writes()[0].formKeys(), QStringList{"guid"});
    closeEditor();
    openList();
    waitForRefresh();
    EXPECT_EQ(shownNames(), QStringList{"Main"});
    EXPECT_TRUE(other->isInBox());
}

TEST_F(LocationsTest, AnUnansweredDeleteIsLoggedAndTheLocationStaysDeleted) {
    // Without a name the editor falls back to "Edit Location" and the dialog to "Delete site?",
    // where a named one is quoted.
    auto other = storeSite("s2", std::nullopt);
    openEditor(other);
    EXPECT_EQ(text("locationTitle"), "Edit Location");
    backend.failWith(QStringLiteral("DELETE"), QStringLiteral("/sites"), test::Answer::drop(), 1);
    // Starts before the click, so the line logged when the delete fails is caught.
    test::LogCapture log;
    click(QStringLiteral("locationDelete"));
    TRY_VERIFY(control("deleteDialogDelete"));
    EXPECT_EQ(text("deleteDialogTitle"), "Delete site?");
    click(QStringLiteral("deleteDialogDelete"));
    // The editor is left even though the delete got no answer.
    TRY_COMPARE(backs, 1);
    const QStringList lines = log.lines();
    // Just the beginning is compared, as the rest of the line depends on the error.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QLatin1String("Error deleting in cloud: "));
    }));
    EXPECT_TRUE(other->deletedAt);
    EXPECT_EQ(other->live, 0);
}

TEST_F(LocationsTest, ThePickedLogoIsSentAtOnceAndACancelLeavesTheBox) {
    backend.addDeviceStoreEndpoints(); // the image uploads
    auto site = blankSite();
    auto &editor = openEditor(site);
    // An empty optional stands for the user cancelling the picker.
    imagePicker.image.reset();
    editor.picture().pick();
    TRY_COMPARE(imagePicker.requests, 1);
    // A cancel has to end the busy state as well, or the picture could not be picked again.
    TRY_VERIFY(!editor.picture().isBusy());
    EXPECT_TRUE(editor.picture().panel().showsPlaceholder());
    EXPECT_TRUE(writes().empty());

    // A real image encoded to PNG in memory, so that what the picker hands over can be decoded.
    QImage logo(100, 50, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    imagePicker.image = png;
    editor.picture().pick();
    // The path is set when the upload has been answered, which is why the requests are read after
    // this wait.
    TRY_VERIFY_WITH_TIMEOUT(site->imagePath.has_value(), 20000);
    const auto uploads = backend.requests(QStringLiteral("POST"), QStringLiteral("/images"));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].formValue("guid"), site->guid);
    EXPECT_EQ(uploads[0].formValue("cguid"), "c1");
    EXPECT_EQ(uploads[0].formValue("type"), "Site");
    EXPECT_TRUE(site->imagePath->contains(QLatin1String("/uploads?name=")));
    // Stored at once, before any save: the location is still new.
    EXPECT_FALSE(site->createdAt);
    // Waits for the last of the work, so that the picture is idle before the fixture goes.
    TRY_VERIFY(!editor.picture().isBusy());
}

} // namespace
