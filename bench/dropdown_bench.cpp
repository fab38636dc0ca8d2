// A searchable dropdown over a catalogue of 100,000 products, in release mode, offscreen:
//
//   Load:          the controller takes the whole list from its loader (entries made from product
//                  records, labels folded for the local search).
//   Open:          a tap's work: the popup placed over the window with the whole loaded list and
//                  laid out, up to the first paint of the list (the entries are loaded already).
//   FirstOpen:     the same, with the load of the first opening.
//   Filter:        one settled search text over the whole list, with the open popup's list redrawn.
//   StoreMatch:    the matching of a store-backed search's 10,000 hits back onto the loaded entries,
//                  with the list redrawn (the record filter itself is the shell's and is left out);
//                  the pause is shrunk to its 1 ms minimum, which the figure includes.
#include "platform/durations.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "models/product.h"
#include "platform/memory_arenas.h"

#include <QApplication>
#include <QListView>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace vantro;

namespace {

constexpr int kProducts = 100000;

const std::vector<std::shared_ptr<Product>> &catalogue() {
    static const std::vector<std::shared_ptr<Product>> products = [] {
        const char *words[] = {"Coffee", "Tea",   "Çay",  "Muffin", "Bagel",
                               "Juice",  "Water", "Cola", "Scone",  "Işık"};
        std::vector<std::shared_ptr<Product>> out;
        out.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            auto product = std::make_shared<Product>();
            product->guid = QStringLiteral("p-%1").arg(i);
            product->name =
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(words[i % 10]), QString::fromUtf8(words[(i / 10) % 10]))
                    .arg(i);
            out.push_back(product);
        }
        return out;
    }();
    return products;
}

QCoro::Task<std::optional<DropdownItems>> productEntries() {
    DropdownItems items;
    items.reserve(catalogue().size());
    for (const auto &product : catalogue())
        items.push_back({product->name.value_or(QString()), product->guid, product->name, {}});
    co_return items;
}

void drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The list as a person sees it: laid out and painted once.
void paintList(SearchableDropdown &dropdown) {
    QListView *list = dropdown.popup()->listView();
    list->doItemsLayout();
    list->viewport()->repaint();
}

class HitsSearch final : public DropdownRecordSearch {
public:
    void filterProducts(const QString &, const Receiver &receiver) const override {
        ++calls;
        receiver(hits);
    }
    void filterProductsWithVariants(const QString &text, const Receiver &receiver) const override {
        filterProducts(text, receiver);
    }
    void filterCustomers(const QString &text, const Receiver &receiver) const override {
        filterProducts(text, receiver);
    }
    QStringList hits;
    mutable int calls = 0;
};

struct Screen {
    Screen() {
        window.resize(800, 1000);
        dropdown = new SearchableDropdown(SearchableDropdownSettings::of(SearchableDropdownVariant::product),
                                          productEntries, &window);
        dropdown->setGeometry(20, 100, 400, 40);
        window.show();
        drain();
    }
    QWidget window;
    SearchableDropdown *dropdown;
};

void BM_Load(benchmark::State &state) {
    for (auto _ : state) {
        SearchableDropdownController controller;
        controller.take(productEntries);
        QCoro::waitFor(controller.getItemsWithFutureRequest());
        benchmark::DoNotOptimize(controller.items()->size());
    }
}

void BM_Open(benchmark::State &state) {
    Screen screen;
    screen.dropdown->showDropdownDialog();
    drain();
    for (auto _ : state) {
        screen.dropdown->closePopup();
        screen.dropdown->showDropdownDialog();
        paintList(*screen.dropdown);
    }
    state.counters["rows"] = double(screen.dropdown->popup()->model()->rowCount());
}

void BM_FirstOpen(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        screen->dropdown->showDropdownDialog();
        paintList(*screen->dropdown);
        state.PauseTiming();
        screen.reset();
        drain();
        state.ResumeTiming();
    }
}

void BM_Filter(benchmark::State &state) {
    Screen screen;
    screen.dropdown->showDropdownDialog();
    drain();
    const QStringList texts{QStringLiteral("c"),      QStringLiteral("co"),     QStringLiteral("cof"),
                            QStringLiteral("çay te"), QStringLiteral("isik 9"), QStringLiteral("zzz")};
    qsizetype n = 0;
    for (auto _ : state) {
        screen.dropdown->controller().fillSearchedList(texts[n++ % texts.size()]);
        paintList(*screen.dropdown);
    }
}

void BM_StoreMatch(benchmark::State &state) {
    ScopedDurationScale instant(0.0);
    Screen screen;
    auto search = std::make_shared<HitsSearch>();
    for (int i = 0; i < kProducts; i += 10)
        search->hits.append(QStringLiteral("p-%1").arg(i));
    screen.dropdown->setRecordSearch(search);
    screen.dropdown->showDropdownDialog();
    drain();
    SearchableDropdownController &controller = screen.dropdown->controller();
    for (auto _ : state) {
        const int before = search->calls;
        controller.fillProductSearchedList(QStringLiteral("co"));
        // The filter's answer is matched in the timer's turn of the event loop.
        while (search->calls == before)
            QCoreApplication::processEvents();
        if (search->calls == before)
            state.SkipWithError("the search did not run");
        paintList(*screen.dropdown);
    }
}

} // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StoreMatch)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    catalogue(); // the records exist before any timing, as they do in the product box
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
