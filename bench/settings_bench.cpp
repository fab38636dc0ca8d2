// The user editor over 200 users with the whole catalogue of 64 permissions each (12,800 links),
// in release mode, offscreen, at 1400 x 900.
//
//   PermissionTick: a tick or untick of one permission in the editor: the link made or removed, the
//                   store's notification, the permissions editor's lookups rebuilt and its boxes
//                   set, and the editor drawn.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "models/company.h"
#include "models/permission.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "quiet_services.h"
#include "run_folder.h"
#include "root/app_main.h"
#include "settings/users/permission_groups.h"
#include "settings/users/permissions_editor.h"
#include "settings/users/user_editor_screen.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kUsers = 200;

class SilentToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};

struct BenchTill {
    BenchTill() {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->isSignedIn = true;
        database.box<Site>(QStringLiteral("siteBox")).add(site);
        std::vector<std::shared_ptr<Permission>> permissions;
        for (const PermissionEntry &entry : permissionEntries()) {
            if (entry.kind != PermissionEntry::Kind::row)
                continue;
            auto permission = std::make_shared<Permission>();
            permission->guid = QStringLiteral("p-%1").arg(permissions.size());
            permission->name = QString::fromUtf8(entry.text);
            permissions.push_back(permission);
        }
        database.box<Permission>(QStringLiteral("permissionBox")).addAll(permissions);
        std::vector<std::shared_ptr<User>> users;
        std::vector<std::shared_ptr<UserPermission>> links;
        for (int u = 0; u < kUsers; ++u) {
            auto user = std::make_shared<User>();
            user->guid = QStringLiteral("u-%1").arg(u);
            user->cguid = company->guid;
            user->fname = QStringLiteral("User");
            user->sname = QString::number(u);
            user->email = QStringLiteral("user%1@example.com").arg(u);
            user->live = true;
            user->isSignedIn = u == 0;
            user->isUploaded = user->isSynced = true;
            users.push_back(user);
            for (const auto &permission : permissions) {
                auto link = std::make_shared<UserPermission>();
                link->guid = QStringLiteral("l-%1-%2").arg(u).arg(*permission->guid);
                link->userGuid = user->guid;
                link->permissionGuid = permission->guid;
                links.push_back(link);
            }
        }
        database.box<User>(QStringLiteral("userBox")).addAll(users);
        database.box<UserPermission>(QStringLiteral("userPermissionBox")).addAll(links);
        edited = users[kUsers / 2];
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(
            ScreenContext{*registry, *router, toastPresenter, fakes.platform});
        router->setContext(context.get());
        stack.resize(1400, 900);
        stack.show();
    }

    ScopedDurationScale quick{0.001}; // the opening fetch to the silent address ends at once
    bench::RunFolder dir{QStringLiteral("settings-bench")};
    db::BoxDatabase database;
    bench::QuietAnalytics silent;
    AnalyticsService analytics{silent};
    bench::QuietToasts toasts;
    SilentToastSink sink;
    ToastPresenter toastPresenter{sink};
    QStackedWidget stack;
    test::FakePlatformServices fakes{dir.path()};
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
    std::shared_ptr<User> edited;
};

BenchTill &till() {
    static BenchTill *instance = new BenchTill; // lives for the run
    return *instance;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_PermissionTick(benchmark::State &state) {
    auto *editor = new UserEditorScreen(
        *till().context, till().edited, [] {}, [] {});
    till().stack.addWidget(editor);
    till().stack.setCurrentWidget(editor);
    // The opening fetch fails at once against the silent address and keeps the box as it is.
    while (editor->permissions().isLoading())
        drain();
    QCheckBox *box = editor->permissions().box(QStringLiteral("Allow Reprint"));
    if (!box || !box->isChecked())
        state.SkipWithError("the editor does not show the user's links");
    for (auto _ : state) {
        box->click();
        drain();
        editor->grab();
    }
    // An odd number of clicks leaves the link removed: the next run starts from the stored links.
    if (!box->isChecked()) {
        box->click();
        drain();
    }
    delete editor;
    drain();
}

} // namespace

BENCHMARK(BM_PermissionTick)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    till();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
