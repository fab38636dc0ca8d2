// The brands list over 10,000 brands, in release mode, offscreen, at 1400 x 900; its refresh is
// held back by a long pause.
//
//   FirstPage:       the list made (the box read, sorted, the first 50 listed) and drawn once.
//   PageChange:      the forward arrow (back at the last page), and the table drawn.
//   SearchKeystroke: one settled search (the debounce over): the box filtered and sorted and the
//                    first page of the result drawn. The texts cycle, each a fresh search.
//
// The attributes list and editor over 2,000 attributes with 40,000 options (20 each; the edited
// one has 50):
//   AttributePageChange:  the forward arrow, each row's options read, and the table drawn.
//   AttributeEditorRedraw: the editor brought up to its stores after an option changed (as the
//                          option store notifies) and drawn.
//
// The promotion editor over 100,000 products, one promotion with 200 override rules (made once,
// on the first promotion benchmark):
//   PromotionNameKeystroke: a keystroke in the name field: the promotion written and saved, the
//                           summary sentence made again from its rules, and the editor drawn.
//   PromotionPickerOffer:   the products the picker offers collected, alone.
//   PromotionPickerOpen:    the rule picker opened: the products it offers collected (live,
//                           undeleted, no parents, not yet ruled), made into rows, and the list
//                           shown and drawn.
#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "catalogue/attributes_main_editor_screen.h"
#include "catalogue/attributes_manage_screen.h"
#include "catalogue/brands_manage_screen.h"
#include "catalogue/promotion_editor_screen.h"
#include "catalogue/v_table_attributes.h"
#include "catalogue/v_table_brands.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "manage/list_frame.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/brand.h"
#include "models/company.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/record_types.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/durations.h"
#include "platform/uncaught.h"
#include "list_bench_world.h"
#include "root/app_main.h"
#include "shell/local_database.h"
#include "shell/product_pickers.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "support/platform_fakes.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kBrands = 10000;
constexpr int kAttributes = 2000;
constexpr int kOptionsEach = 20;
constexpr int kEditedOptions = 50;

struct BenchCatalogue : bench::ListBenchWorld {
    BenchCatalogue()
        : ListBenchWorld(QStringLiteral("manage-bench")) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c-1");
        company->isSignedIn = true;
        database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->isSignedIn = true;
        user->technician = true;
        database.box<User>(QStringLiteral("userBox")).add(user);
        const char *words[] = {"Acme", "north", "Blue", "river", "Golden", "oak", "Summit", "delta"};
        std::vector<std::shared_ptr<Brand>> brands;
        for (int b = 0; b < kBrands; ++b) {
            auto brand = std::make_shared<Brand>();
            brand->guid = QStringLiteral("brand-%1").arg(b);
            brand->cguid = company->guid;
            brand->name =
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromLatin1(words[b % 8]), QString::fromLatin1(words[(b * 7 + 3) % 8]))
                    .arg(qint64(b) * 7919 % kBrands);
            brand->live = b % 9 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            brand->createdAt = QDateTime::currentDateTime();
            brand->isSynced = brand->isUploaded = true;
            brands.push_back(brand);
        }
        database.box<Brand>(QStringLiteral("brandBox")).addAll(brands);
        std::vector<std::shared_ptr<Attribute>> attributes;
        std::vector<std::shared_ptr<AttributeLine>> lines;
        for (int a = 0; a < kAttributes; ++a) {
            auto attribute = std::make_shared<Attribute>();
            attribute->guid = QStringLiteral("attribute-%1").arg(a);
            attribute->cguid = company->guid;
            attribute->name = QStringLiteral("%1 %2").arg(QString::fromLatin1(words[a % 8])).arg(a);
            attribute->live = QStringLiteral("1");
            attribute->createdAt = QDateTime::currentDateTime();
            attribute->isSynced = attribute->isUploaded = true;
            attributes.push_back(attribute);
            // 40,000 options in all: the first attribute takes 50 of them.
            const int count = a == 0 ? kEditedOptions : a <= 3 ? kOptionsEach / 2 : kOptionsEach;
            for (int o = 0; o < count; ++o) {
                auto line = std::make_shared<AttributeLine>();
                line->guid = QStringLiteral("line-%1-%2").arg(a).arg(o);
                line->cguid = company->guid;
                line->attributeGuid = attribute->guid;
                line->name = QStringLiteral("Option %1").arg(o);
                line->live = QStringLiteral("1");
                line->createdAt = attribute->createdAt;
                line->isSynced = line->isUploaded = true;
                lines.push_back(line);
            }
        }
        database.box<Attribute>(QStringLiteral("attributeBox")).addAll(attributes);
        database.box<AttributeLine>(QStringLiteral("attributeLineBox")).addAll(lines);
        start();
    }
};

BenchCatalogue &catalogue() {
    static BenchCatalogue *instance = new BenchCatalogue; // lives for the run
    return *instance;
}

BrandsManageScreen *openBrands() {
    return bench::openListScreen<BrandsManageScreen>(catalogue());
}

void BM_FirstPage(benchmark::State &state) {
    bench::measureOpening<BrandsManageScreen>(state, catalogue(), [](BrandsManageScreen &screen) {
        return screen.table().brands().size() != size_t(kListPageSize) ? "the first page is not full" : nullptr;
    });
}

void BM_PageChange(benchmark::State &state) {
    BrandsManageScreen *screen = openBrands();
    bench::drainEvents();
    bench::pageThrough(state, screen);
    delete screen;
    bench::drainEvents();
}

void BM_SearchKeystroke(benchmark::State &state) {
    BrandsManageScreen *screen = openBrands();
    bench::drainEvents();
    const QStringList searches{QStringLiteral("a"), QStringLiteral("ac"),     QStringLiteral("acme r"),
                               QStringLiteral("7"), QStringLiteral("OAK 12"), QStringLiteral("")};
    qsizetype next = 0;
    qint64 listed = 0;
    for (auto _ : state) {
        const QString text = searches[next++ % searches.size()];
        screen->filterBrands(text); // what the debounce timer runs
        screen->table().viewport()->grab();
        listed += qint64(screen->shownBrands().size());
    }
    state.counters["listed"] = benchmark::Counter(double(listed), benchmark::Counter::kAvgIterations);
    delete screen;
    bench::drainEvents();
}

void BM_AttributePageChange(benchmark::State &state) {
    auto *screen = new AttributesManageScreen(*catalogue().context, {}, {});
    catalogue().stack.addWidget(screen);
    catalogue().stack.setCurrentWidget(screen);
    bench::drainEvents();
    bench::pageThrough(state, screen);
    delete screen;
    bench::drainEvents();
}

void BM_AttributeEditorRedraw(benchmark::State &state) {
    std::shared_ptr<Attribute> attribute;
    for (const auto &each : catalogue().registry->get<AttributeBloc>().attributeBox().values())
        if (each->guid == QLatin1String("attribute-0"))
            attribute = each;
    auto *screen = new AttributesMainEditorScreen(
        *catalogue().context, attribute, [] {}, [] {});
    catalogue().stack.addWidget(screen);
    catalogue().stack.setCurrentWidget(screen);
    bench::drainEvents();
    if (screen->shownOptions().size() != kEditedOptions)
        state.SkipWithError("the editor does not show its 50 options");
    const auto line =
        catalogue().registry->get<AttributeLineBloc>().linesOfAttribute(*attribute->guid).front();

    AttributeLineBloc &lines = catalogue().registry->get<AttributeLineBloc>();
    int round = 0;
    for (auto _ : state) {
        // A keystroke in an option's field: the store renames it and notifies; the editor redraws.
        fireAndForget(lines.updateAttributeLine(line, QStringLiteral("Option %1").arg(round++)));
        screen->grab();
    }
    delete screen;
    bench::drainEvents();
}

constexpr int kPromotionProducts = 100000;
constexpr int kPromotionRules = 200;

// The products and the promotion, added to the catalogue's boxes on first use.
std::shared_ptr<Promotion> benchPromotion() {
    static std::shared_ptr<Promotion> promotion = [] {
        db::BoxDatabase &database = catalogue().database;
        std::vector<std::shared_ptr<Product>> products;
        products.reserve(kPromotionProducts);
        for (int p = 0; p < kPromotionProducts; ++p) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("product-%1").arg(p);
            product->name = QStringLiteral("Product %1").arg(p);
            product->sku = QStringLiteral("SKU%1").arg(p);
            product->sell = 10.0 + p % 90;
            product->live = p % 17 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            product->type = p % 23 == 0 ? 3 : 1;
            products.push_back(std::move(product));
        }
        database.box<Product>(QStringLiteral("productBox")).addAll(products);
        auto made = std::make_shared<Promotion>();
        made->guid = QStringLiteral("promotion-1");
        made->cguid = QStringLiteral("c-1");
        made->name = QStringLiteral("Winter Sale");
        made->discountValue = 10.0;
        made->active = 1;
        database.box<Promotion>(QStringLiteral("promotionBox")).add(made);
        std::vector<std::shared_ptr<PromotionProduct>> rules;
        for (int r = 0; r < kPromotionRules; ++r) {
            auto rule = std::make_shared<PromotionProduct>();
            rule->promotionGuid = made->guid;
            rule->productGuid = QStringLiteral("product-%1").arg(r * 97 + 1);
            rule->discountPercentage = r % 3 == 0 ? 15.0 : 10.0;
            rules.push_back(std::move(rule));
        }
        database.box<PromotionProduct>(QStringLiteral("promotionProductBox")).addAll(rules);
        return made;
    }();
    return promotion;
}

PromotionEditorScreen *openPromotionEditor() {
    auto *screen = new PromotionEditorScreen(
        *catalogue().context, benchPromotion(), [] {}, [] {});
    catalogue().stack.addWidget(screen);
    catalogue().stack.setCurrentWidget(screen);
    bench::drainEvents();
    return screen;
}

// Opening the editor of a promotion with 200 rules: every rule row is made.
void BM_PromotionEditorOpen(benchmark::State &state) {
    benchPromotion(); // the catalogue is filled before the timing
    for (auto _ : state) {
        PromotionEditorScreen *screen = openPromotionEditor();
        screen->grab();
        state.PauseTiming();
        delete screen;
        bench::drainEvents();
        state.ResumeTiming();
    }
}
void BM_PromotionNameKeystroke(benchmark::State &state) {
    PromotionEditorScreen *screen = openPromotionEditor();
    if (screen->rules().size() != size_t(kPromotionRules))
        state.SkipWithError("the promotion does not have its 200 rules");
    int round = 0;
    for (auto _ : state) {
        screen->nameField()->setText(QStringLiteral("Winter Sale %1").arg(round++));
        screen->grab();
    }
    delete screen;
    bench::drainEvents();
}

void BM_PromotionPickerOffer(benchmark::State &state) {
    PromotionEditorScreen *screen = openPromotionEditor();
    for (auto _ : state)
        benchmark::DoNotOptimize(screen->pickableProducts().size());
    delete screen;
    bench::drainEvents();
}

void BM_PromotionPickerOpen(benchmark::State &state) {
    PromotionEditorScreen *screen = openPromotionEditor();
    SearchableDropdown &dropdown = screen->picker().dropdown();
    qint64 offered = 0;
    for (auto _ : state) {
        dropdown.showDropdownDialog();
        while (!dropdown.popup() || dropdown.popup()->content() != DropdownPopup::Content::list)
            bench::drainEvents();
        dropdown.popup()->listView()->viewport()->grab();
        offered += dropdown.popup()->model()->rowCount();
        state.PauseTiming();
        dropdown.closePopup();
        bench::drainEvents();
        state.ResumeTiming();
    }
    state.counters["offered"] = benchmark::Counter(double(offered), benchmark::Counter::kAvgIterations);
    delete screen;
    bench::drainEvents();
}

} // namespace

BENCHMARK(BM_PromotionEditorOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PromotionNameKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PromotionPickerOffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PromotionPickerOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributePageChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeEditorRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemZoneFile(); // as the App does when it starts
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    catalogue();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
