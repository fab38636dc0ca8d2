// The stores fixture with the boxes of the community, user, permission and role stores open too.
#pragma once

#include "models/community.h"
#include "models/permission.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/user_permission.h"
#include "sale_store_fixture.h"
#include "store_fixture.h"

#include <QFile>

namespace vantro::test {

class PeopleStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        openPeopleBoxes();
        setCurrentFlavor(Flavor::production); // analytics events are recorded
    }

    void openPeopleBoxes() {
        database->openBox<Community>("communityBox");
        database->openBox<UserPermission>("userPermissionBox");
        database->openBox<Role>("roleBox");
        database->openBox<Permission>("permissionBox");
        database->openBox<RoleBuilt>("roleBuiltBox");
    }

    // What a box file holds: the stores go, the database is closed and opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> reopened(const QString &boxName) {
        registry.reset();
        database.reset();
        openDatabase();
        openPeopleBoxes();
        registry = std::make_unique<StoreRegistry>(services());
        return database->box<T>(boxName).values();
    }

    // The bytes of a box file as they are on disk.
    QByteArray boxFileBytes(const QString &lowerCaseName) const {
        QFile file(db::BoxPaths(path(), lowerCaseName).box);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void signInCompany(std::optional<QString> guid) {
        box<Company>("companyBox").add(makeRecord<Company>([&](Company &c) {
            c.guid = guid;
            c.isSignedIn = true;
        }));
    }
};

} // namespace vantro::test
