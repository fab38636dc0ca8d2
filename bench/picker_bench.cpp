// The till's product search over a catalogue of 100,000 products, offscreen:
//
//   BuildEntries: the picker's entries made from the product records (row texts, initials and
//                 category colours looked up in 500 categories), once per loading.
//   ScrollFrame:  one frame of scrolling the open list by a page: the rows of the new page painted
//                 by the row delegate (thumbnails stand in with initials, as while they load).
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "models/product.h"
#include "models/v_category.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

// Measures two costs of a product picker over one shared catalogue: making its entries, and
// painting a page of the open list. The catalogue is built once and then only read. The scrolling
// benchmark opens a real dropdown, which loads its entries through tillEntries, and pumps the
// event loop until the list is up before timing starts.
constexpr int kProducts = 100000;
constexpr int kCategories = 500;

struct Catalogue {
    std::vector<std::shared_ptr<Product>> products;
    std::vector<std::shared_ptr<VCategory>> categories;
};

const Catalogue &catalogue() {
    // A function-local static is built on the first call and kept, so later calls cost next to
    // nothing.
    static const Catalogue made = [] {
        Catalogue c;
        for (int i = 0; i < kCategories; ++i) {
            auto category = std::make_shared<VCategory>();
            category->guid = QStringLiteral("c-%1").arg(i);
            // The unsigned product wraps, and its low 24 bits become six hex digits padded with
            // zeros: category 0 gives "000000", category 1 "3779b1". As the multiplier is odd, no
            // two categories share a colour.
            category->color = QStringLiteral("%1").arg((i * 2654435761u) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            c.categories.push_back(category);
        }
        for (int i = 0; i < kProducts; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("p-%1").arg(i);
            product->name = QStringLiteral("Product %1 with a name").arg(i);
            product->sku = QStringLiteral("SKU-%1").arg(i);
            product->sell = 10.0 + i % 100;
            product->type = 1 + i % 3;
            // Spreads the products evenly, 200 to a category; product 501 falls in c-1.
            product->categoryGuid = QStringLiteral("c-%1").arg(i % kCategories);
            c.products.push_back(product);
        }
        return c;
    }();
    return made;
}

PickerCatalog pickerCatalog() {
    return PickerCatalog(catalogue().categories, {}, {}, {});
}

// Has the coroutine form the dropdown expects of a loader, though it awaits nothing.
QCoro::Task<std::optional<DropdownItems>> tillEntries() {
    co_return picker_entries::tillProducts(catalogue().products, pickerCatalog());
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_BuildEntries(benchmark::State &state) {
    // Made outside the loop, so that only the entries themselves are timed.
    const PickerCatalog catalog = pickerCatalog();
    for (auto _ : state) {
        DropdownItems entries = picker_entries::tillProducts(catalogue().products, catalog);
        benchmark::DoNotOptimize(entries.size());
    }
}

void BM_ScrollFrame(benchmark::State &state) {
    QWidget window;
    window.resize(800, 1000);
    // The window owns the dropdown as its parent and deletes it on leaving the function.
    auto *dropdown = new SearchableDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::clearableProduct),
                                            tillEntries, &window);
    dropdown->setItemDelegateFactory([](QObject *parent) { return new PickerRowDelegate(parent); });
    dropdown->setGeometry(20, 100, 500, 40);
    window.show();
    dropdown->showDropdownDialog();
    // Loading passes through the event loop, so events are pumped until the list is shown; timing
    // an earlier state would not measure rows.
    while (dropdown->popup()->content() != DropdownPopup::Content::list)
        drain();
    QListView *list = dropdown->popup()->listView();
    QScrollBar *bar = list->verticalScrollBar();
    const int page = std::max(1, list->viewport()->height());
    for (auto _ : state) {
        // Wraps round instead of stopping at the end, where nothing new would be painted: with a
        // page of 400 and a maximum of 1000 the values run 0, 400, 800, 200. The lower bound of 1
        // avoids a division by zero when there is nothing to scroll.
        bar->setValue((bar->value() + page) % std::max(1, bar->maximum()));
        // grab() paints at once into a pixmap, so the frame is drawn within the timing and not at
        // some later event.
        benchmark::DoNotOptimize(list->viewport()->grab());
    }
    state.counters["rows"] = double(dropdown->popup()->model()->rowCount());
}

} // namespace

BENCHMARK(BM_BuildEntries)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the catalogue before any benchmark runs, which keeps its cost out of the first one.
    catalogue();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
