// The permissions editor: the catalogue's table, rows only for what the till's catalogue holds,
// ticks as local links, "Allow Users" when editing oneself, the role picker's replacement, the
// empty catalogue, and a tick made while the opening fetch is on its way.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "settings/users/permission_groups.h"
#include "support/backend_data.h"
#include "users_fixture.h"

using namespace vantro;

namespace {

class PermissionsEditorTest : public test::UsersFixture {
protected:
    // Waits for the opening fetch to end, so that callers compare settled rows. A timeout records
    // a failure but still returns the editor.
    PermissionsEditor &openFor(std::shared_ptr<User> edited, bool onboarding = false) {
        auto *editor = show(new PermissionsEditor(*context, std::move(edited), onboarding), 1000);
        EXPECT_TRUE(::vantro::test::waitFor([&] { return !editor->isLoading(); }, 20000));
        return *editor;
    }
    // Puts the role itself both on the till and at the back end, but its permissions at the back
    // end alone, so choosing the role has to fetch them. Each permission becomes one rolesbuilt
    // row with a numbered guid: "manager" with two permissions gives "manager1" and "manager2".
    void storeRole(const QString &guid, const QStringList &permissionGuids) {
        box<Role>(QStringLiteral("roleBox")).add(test::makeRecord<Role>([&](Role &r) {
            r.guid = guid;
            r.name = guid;
        }));
        backend.data().put("roles", Json{{"guid", toStd(guid)}, {"sguid", "s1"}, {"name", toStd(guid)}});
        int i = 0;
        for (const QString &permission : permissionGuids)
            backend.data().put("rolesbuilt", Json{{"guid", toStd(guid + QString::number(++i))},
                                                  {"rguid", toStd(guid)},
                                                  {"pguid", toStd(permission)}});
    }
    void chooseRole(PermissionsEditor &editor, const QString &guid) {
        editor.chooseRole(guid);
        // Waits for the fetch to begin before waiting for it to end; otherwise the next check
        // could pass while loading has not yet started.
        TRY_VERIFY(editor.isLoading() || !backend.requests("GET", "/rolesbuilt").empty());
        TRY_VERIFY_WITH_TIMEOUT(!editor.isLoading(), 20000);
        QCoreApplication::processEvents();
    }
    // Goes through the shown names, so the result is in table order and leaves out a link whose
    // row is hidden.
    QStringList ticked(const PermissionsEditor &editor) const {
        QStringList names;
        for (const QString &name : editor.shownNames())
            if (editor.isTicked(name))
                names << name;
        return names;
    }
};

TEST_F(PermissionsEditorTest, TheTableHoldsSixtyFourNamesInSevenGroupsAndFiveReportSubGroups) {
    int rows = 0, groups = 0, subGroups = 0;
    QStringList names;
    for (const PermissionEntry &entry : permissionEntries()) {
        // Each comparison adds 1 when true and 0 when false.
        rows += entry.kind == PermissionEntry::Kind::row;
        groups += entry.kind == PermissionEntry::Kind::group;
        subGroups += entry.kind == PermissionEntry::Kind::subGroup;
        if (entry.kind == PermissionEntry::Kind::row)
            names << QString::fromUtf8(entry.text);
    }
    EXPECT_EQ(rows, 64);
    EXPECT_EQ(groups, 7);
    EXPECT_EQ(subGroups, 5);
    // The size staying 64 after this proves that no name occurs twice.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 64);
}

TEST_F(PermissionsEditorTest, RowsShowOnlyForTheCatalogueInTableOrderAndTicksAreLocalLinks) {
    // Stored in another order than the table's, with a name the table does not know.
    for (const char *name : {"Allow Locations", "Cash Up Emails", "Allow Sale", "Manager Actions"})
        storePermission(QString::fromLatin1(name));
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    link("u2", QStringLiteral("Allow Sale"));
    PermissionsEditor &editor = openFor(pieter);
    // Four names were stored, three appear: "Cash Up Emails" is the one the table lacks, and the
    // rest take the table's order.
    EXPECT_EQ(editor.shownNames(), (QStringList{"Manager Actions", "Allow Sale", "Allow Locations"}));
    // A box exists for a table name outside the catalogue too; it is just not visible.
    EXPECT_FALSE(editor.box(QStringLiteral("Allow Reprint"))->isVisible());
    EXPECT_TRUE(editor.box(QStringLiteral("Allow Sale"))->isVisible());
    EXPECT_EQ(ticked(editor), QStringList{"Allow Sale"});
    EXPECT_FALSE(shown("permissionsFailed"));
    // The fetch asks for the edited user u2, not the signed-in u1.
    EXPECT_EQ(backend.requests("GET", "/userpermissions")[0].queryValue("uguid"), "u2");

    // The links go from {Allow Sale} to both names with this click, then to {Manager Actions} with
    // the next.
    editor.box(QStringLiteral("Manager Actions"))->click();
    editor.box(QStringLiteral("Allow Sale"))->click();
    EXPECT_EQ(linkedNames("u2"), QStringList{"Manager Actions"});
    EXPECT_EQ(ticked(editor), QStringList{"Manager Actions"});
    EXPECT_TRUE(writes().empty()); // nothing is sent from here
}

TEST_F(PermissionsEditorTest, AnEmptyCatalogueSaysSoAndKeepsTheRolePicker) {
    PermissionsEditor &editor = openFor(user);
    EXPECT_TRUE(shown("permissionsFailed"));
    EXPECT_EQ(text("permissionsFailed"), "Failed to load permissions...");
    EXPECT_TRUE(editor.rolePicker().isVisible());
    EXPECT_TRUE(editor.shownNames().isEmpty());
}

TEST_F(PermissionsEditorTest, OneselfNeitherSeesNorLosesAllowUsersOutsideOnboarding) {
    for (const char *name : {"Allow Users", "Allow Sale", "Allow Reprint"})
        storePermission(QString::fromLatin1(name));
    // The signed-in user is u1, so this is the own link that must outlive a role change.
    link("u1", QStringLiteral("Allow Users"));
    link("u1", QStringLiteral("Allow Reprint"));
    storeRole(QStringLiteral("manager"), {QStringLiteral("p-Allow Users"), QStringLiteral("p-Allow Sale")});
    PermissionsEditor &editor = openFor(user);
    EXPECT_EQ(editor.shownNames(), (QStringList{"Allow Sale", "Allow Reprint"}));
    // The links start as Allow Users and Allow Reprint. The role holds Allow Users and Allow Sale,
    // so Reprint goes, Sale comes and Allow Users stays although its row is hidden.
    chooseRole(editor, QStringLiteral("manager"));
    // The role's "Allow Users" is not added a second time; the own link stays.
    TRY_COMPARE(linkedNames("u1"), (QStringList{"Allow Users", "Allow Sale"}));
    EXPECT_EQ(ticked(editor), QStringList{"Allow Sale"});

    // In onboarding the row shows, and a role still keeps the own link once.
    delete &editor;
    PermissionsEditor &onboarding = openFor(user, true);
    EXPECT_EQ(onboarding.shownNames(), (QStringList{"Allow Sale", "Allow Reprint", "Allow Users"}));
    // The links left by the first editor already match this role; a size of 2 shows that choosing
    // it again doubles nothing.
    chooseRole(onboarding, QStringLiteral("manager"));
    TRY_COMPARE(linkedNames("u1").size(), 2);
    EXPECT_EQ(ticked(onboarding), (QStringList{"Allow Sale", "Allow Users"}));
}

TEST_F(PermissionsEditorTest, ARoleReplacesTheTicksByThePermissionsTheCatalogueKnows) {
    for (const char *name : {"Allow Sale", "Allow Reprint", "Allow Reports"})
        storePermission(QString::fromLatin1(name));
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    link("u2", QStringLiteral("Allow Reprint"));
    // "p-Unknown" has no permission in the catalogue, so these three rows yield two links.
    storeRole(QStringLiteral("cashier"), {QStringLiteral("p-Allow Sale"), QStringLiteral("p-Unknown"),
                                          QStringLiteral("p-Allow Reports")});
    storeRole(QStringLiteral("nobody"), {});
    PermissionsEditor &editor = openFor(pieter);
    chooseRole(editor, QStringLiteral("cashier"));
    TRY_COMPARE(linkedNames("u2"), (QStringList{"Allow Sale", "Allow Reports"}));
    EXPECT_EQ(ticked(editor), (QStringList{"Allow Sale", "Allow Reports"}));
    EXPECT_EQ(backend.requests("GET", "/rolesbuilt")[0].queryValue("rguid"), "cashier");
    // A role without rolesbuilt rows still replaces the ticks, which here means clearing both
    // links.
    chooseRole(editor, QStringLiteral("nobody"));
    TRY_VERIFY(linkedNames("u2").isEmpty());
    EXPECT_TRUE(ticked(editor).isEmpty());
}

TEST_F(PermissionsEditorTest, ATickMadeWhileTheOpeningFetchRunsIsKept) {
    storePermission(QStringLiteral("Allow Sale"));
    auto pieter = storeUser("u2", QStringLiteral("Pieter"), QStringLiteral("van Wyk"));
    // Holds the answer back so that the click below falls inside the opening fetch. openFor cannot
    // be used here, as it returns after loading.
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/userpermissions"), 600);
    auto *editor = show(new PermissionsEditor(*context, pieter, false), 1000);
    EXPECT_TRUE(editor->isLoading());
    editor->box(QStringLiteral("Allow Sale"))->click();
    EXPECT_EQ(linkedNames("u2"), QStringList{"Allow Sale"});
    TRY_VERIFY_WITH_TIMEOUT(!editor->isLoading(), 20000);
    // Leaves time for work still queued after loading ends, which could otherwise drop the link
    // unseen. This test gives the back end no link for u2, so taking its answer as the whole truth
    // would lose the tick.
    QTest::qWait(50);
    EXPECT_EQ(linkedNames("u2"), QStringList{"Allow Sale"});
    EXPECT_TRUE(editor->isTicked(QStringLiteral("Allow Sale")));
}

} // namespace
