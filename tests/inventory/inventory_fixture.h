// The Inventory home over a signed-in till's stores and the stand-in back end. The hosted screens
// are either the real ones, as the root registers them, or stand-ins that record what the home
// handed them (the record and the callbacks), so that a test can play a list or an editor.
#pragma once

#include "blocs/local_config_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "inventory/inventory_screen.h"
#include "manage/manage_fixture.h"
#include "models/product.h"
#include "models/stocktake.h"
#include "root/app_component.h"
#include "shell/hosted_screens.h"
#include "support/async.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <map>

namespace vantro::test {

class InventoryFixture : public ManageFixture {
protected:
    void SetUp() override {
        ManageFixture::SetUp();
        setOnline(true);
    }
    void TearDown() override {
        delete m_home;
        ManageFixture::TearDown();
    }

    // Stand-ins for every hosted screen: a label named after its builder.
    void useStandIns() {
        namespace names = inventory_screens;
        for (const QString &name :
             {names::products, names::productEditor, names::categories, names::categoryEditor, names::brands,
              names::brandEditor, names::promotions, names::promotionEditor, names::attributes,
              names::attributeEditor, names::stockTakes, names::stockTakeCount, names::stockTakeDetail}) {
            addHostedScreen(*router, name, [this, name](const ScreenContext &, const HostedScreenArgs &args) {
                handed[name] = args;
                auto *label = new QLabel(name);
                label->setObjectName(name);
                return label;
            });
        }
    }
    void useRealScreens() { AppComponent::addScreenBuilders(*router); }

    void setOnline(bool online) {
        auto &config = registry->get<LocalConfigBloc>();
        runTask(online ? config.updateConnectionOnline() : config.updateConnectionOffline());
    }
    // Grants the permission through the store, as a permissions editor does (its store notifies).
    void grantLive(const QString &name) {
        const QString guid = QStringLiteral("p-") + name;
        box<Permission>(QStringLiteral("permissionBox")).add(makeRecord<Permission>([&](Permission &p) {
            p.guid = guid;
            p.name = name;
        }));
        runTask(registry->get<UserPermissionBloc>().createUserPermissionEditor(QStringLiteral("u1"), guid));
    }

    // A full stock take as the start dialog makes it (over one countable product), left in `status`.
    std::shared_ptr<StockTake> storeStockTake(qint64 status) {
        if (!box<Product>(QStringLiteral("productBox")).containsKey(QStringLiteral("p1")))
            box<Product>(QStringLiteral("productBox")).add(makeRecord<Product>([](Product &p) {
                p.guid = QStringLiteral("p1");
                p.cguid = QStringLiteral("c1");
                p.name = QStringLiteral("Apple");
                p.sku = QStringLiteral("A1");
                p.type = 1;
                p.isPhysical = 1;
                p.live = QStringLiteral("1");
                p.isSynced = p.isUploaded = true;
            }));
        auto &stocks = registry->get<StockTakeBloc>();
        EXPECT_TRUE(runTask(stocks.createFullStockTake()));
        auto stockTake = stocks.currentStockTake();
        if (stockTake && status != 0) {
            stockTake->status = status;
            stockTake->save();
        }
        return stockTake;
    }

    InventoryScreen &openHome(int width = 1400) {
        m_home = new InventoryScreen(*context, state);
        show(m_home.data(), width);
        return *m_home;
    }
    // The hosted screen's name: a stand-in's builder name, the name of the home's own panel, or a
    // real screen's class.
    QString shown() const {
        QWidget *content = m_home ? m_home->contentScreen() : nullptr;
        if (!content)
            return QStringLiteral("<none>");
        // A stand-in, or a panel of the home's own.
        if (qobject_cast<QLabel *>(content) || content->metaObject() == &QWidget::staticMetaObject)
            return content->objectName();
        return QString::fromLatin1(content->metaObject()->className()).remove(QStringLiteral("vantro::"));
    }
    void tapItem(int section) {
        VSidebarItem *item = m_home->sidebarItem(section);
        ASSERT_TRUE(item) << "no item for section " << section;
        item->click();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<SectionHomeState> state = std::make_shared<SectionHomeState>();
    std::map<QString, HostedScreenArgs> handed;
    QPointer<InventoryScreen> m_home;
};

} // namespace vantro::test
