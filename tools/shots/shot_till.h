// A small till for the screens' shots: a temporary box directory with a signed-in company, site
// and cashier, four tender types (Cash, Card, Account, PAX) and one open sale. Health checks go to
// a closed port on 127.0.0.1.
#pragma once

#include "blocs/store_registry.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/store_toasts.h"
#include "shot_records.h"
#include "support/platform_fakes.h"

#include <QObject>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace vantro::shots {

// A till's stores and services for one shot; it goes with the shot's widget.
class ShotTill : public QObject {
public:
    explicit ShotTill(ToastPresenter &toasts)
        : analyticsLayer(dir.filePath(QStringLiteral("analytics.jsonl")))
        , analytics(analyticsLayer)
        , storeToasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, storeToasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, fakes.platform});
        seed();
    }
    ~ShotTill() override {
        context.reset();
        router.reset();
        registry.reset();
    }

    void seed() {
        storeSignedInTill(database);
        qint64 category = 0;
        for (const char *name : {"Cash", "Card", "Account", "PAX"}) {
            auto type = std::make_shared<TenderType>();
            type->guid = QStringLiteral("tt-") + QLatin1String(name);
            type->name = QLatin1String(name);
            type->category = category == 3 ? 13 : category;
            ++category;
            database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(type);
        }
        sale = std::make_shared<Basket>();
        sale->guid = QStringLiteral("b-1");
        sale->status = 1;
        sale->documentNumber = QStringLiteral("B-MA-L-1");
        sale->cashierGuid = QStringLiteral("u-1");
        sale->excl = 86.96;
        sale->vat = 13.04;
        sale->incl = 100.0;
        database.box<Basket>(QStringLiteral("basketBox")).add(sale);
    }

    QTemporaryDir dir;
    LocalAnalyticsLayer analyticsLayer;
    AnalyticsService analytics;
    StoreToasts storeToasts;
    test::FakePlatformServices fakes{dir.path()};
    db::BoxDatabase database;
    QStackedWidget stack;
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    std::shared_ptr<Basket> sale;
};

// The frame a shot shows: the dialog first, then the till it reads, so the dialog goes first.
inline QWidget *framed(QWidget *dialog, ShotTill *till, QSize size) {
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    dialog->setParent(frame);
    layout->addWidget(dialog);
    till->setParent(frame);
    frame->resize(size);
    return frame;
}

} // namespace vantro::shots
