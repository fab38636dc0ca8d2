// The stores over box files with every box the upload pass reads, the stand-in back end keeping
// what the stores write and answering the health and session checks.
#pragma once

#include "blocs/store_fixture.h"
#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/community.h"
#include "models/composite.h"
#include "models/permission.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "support/wait.h"
#include "sync/cloud_sync_utility.h"

#include <QTest>

namespace vantro::test {

// Gives the sync tests a signed-in till ready to upload: open boxes, a company and a site, one
// settings record, and a back end that takes writes and answers both checks. A test puts a record
// in with stored(), runs an upload pass, waits with waitForUploads(), then compares the record's
// flags with what sentGuids() and linesStartingWith() report. A pass can end while its requests
// are still in flight, so results are read after that wait.
class SyncTest : public StoreTest {
protected:
    void SetUp() override {
        // The base class goes first, as the lines below already use the database and the back end.
        StoreTest::SetUp();
        database->openBox<ProductTag>("productTagBox");
        database->openBox<ProductTagJoin>("productTagJoinBox");
        database->openBox<VCategory>("categoryBox");
        database->openBox<Brand>("brandBox");
        database->openBox<Composite>("compositeBox");
        database->openBox<Attribute>("attributeBox");
        database->openBox<AttributeLine>("attributeLineBox");
        database->openBox<ProductVariantAttributeJoin>("productVariantAttributeJoinBox");
        database->openBox<BasketLine>("basketLineBox");
        database->openBox<Community>("communityBox");
        database->openBox<Advise>("adviseBox");
        database->openBox<UserPermission>("userPermissionBox");
        database->openBox<Role>("roleBox");
        database->openBox<Permission>("permissionBox");
        database->openBox<RoleBuilt>("roleBuiltBox");
        backend.addWriteEndpoints();
        backend.route("GET", "/health", Answer::json(200, "{\"status\":\"ok\"}"));
        backend.route("GET", "/validation", Answer::json(200, "{\"valid\":true}"));
        box<Company>("companyBox").add(makeRecord<Company>([](Company &c) {
            c.guid = QStringLiteral("company-1");
            c.isSignedIn = true;
        }));
        box<Site>("siteBox").add(makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("site-1");
            s.isSignedIn = true;
        }));
        // isOnline() takes the first record of this box, so one has to be there before a test
        // asks.
        box<VLocalConfig>("localConfigBox").add(std::make_shared<VLocalConfig>());
    }

    void TearDown() override {
        // Sends still in flight are counted in the registry, so they end before the base class
        // takes the fixture down.
        waitForUploads();
        StoreTest::TearDown();
    }

    // Adds the record and returns the same object, so a test can keep the pointer and watch
    // isSynced change on it after a pass.
    template <class T, class Setter> std::shared_ptr<T> stored(const QString &boxName, Setter &&set) {
        auto record = makeRecord<T>(std::forward<Setter>(set));
        box<T>(boxName).add(record);
        return record;
    }

    // Every upload request of every pass has ended.
    void waitForUploads() {
        // A send that never ends fails the test after 20 seconds instead of hanging it.
        EXPECT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
        drainEvents();
    }

    // The guids sent to the path with the method, in arrival order.
    QStringList sentGuids(const QString &method, const QString &path) const {
        QStringList guids;
        for (const RecordedRequest &request : backend.requests(method, path))
            guids.append(request.formValue(QStringLiteral("guid")));
        return guids;
    }

    bool isOnline() { return box<VLocalConfig>("localConfigBox").values().front()->isOnline; }

    QStringList linesStartingWith(const QString &prefix) const {
        QStringList found;
        for (const QString &line : log.lines())
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }
};

} // namespace vantro::test
