// Storing a sale: the sends of the basket and its unsynced lines, and the kitchen tickets.
#include "blocs/basket_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/send_claim.h"
#include "blocs/sends_in_flight.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "models/receipt_printer.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/kitchen_order.h"
#include "printing/print_service.h"
#include "shell/screen_context.h"
#include "till/till_basket.h"
#include "till/till_payment_complete_printing.h"
#include "till/till_payment_sources.h"

#include <QHash>
#include <QPointer>

namespace vantro {

namespace till_basket_store_detail {

// What the kitchen ticket reads, straight from the stores. Categories are few and read once.
class StoreKitchenSources final : public CategorySource, public ProductSource, public SiteSource, public UserSource {
public:
    // Null categories and those without a guid are skipped, and when two share a guid the first
    // one in the box wins.
    explicit StoreKitchenSources(StoreRegistry &registry)
        : m_registry(registry) {
        for (const auto &category : registry.get<CategoryBloc>().categoryBox().values())
            if (category && category->guid && !m_categories.contains(*category->guid))
                m_categories.insert(*category->guid, category);
    }
    // An unknown guid gives a null pointer, as the hash then returns a default value.
    std::shared_ptr<const VCategory> categoryByGuid(const QString &guid) const override {
        return m_categories.value(guid);
    }
    std::shared_ptr<const Product> productByGuid(const QString &guid) const override {
        return m_registry.get<ProductBloc>().productByGuid(guid);
    }
    // Takes the first site in box order whose flag equals true; with none signed in the result is
    // null.
    std::shared_ptr<const Site> signedInSite() const override {
        for (const auto &site : m_registry.get<SiteBloc>().siteBox().values())
            if (site && site->isSignedIn == true)
                return site;
        return nullptr;
    }
    std::shared_ptr<const User> userByGuid(const QString &guid) const override {
        for (const auto &user : m_registry.get<UserBloc>().userBox().values())
            if (user && user->guid == guid)
                return user;
        return nullptr;
    }

private:
    StoreRegistry &m_registry;
    // Filled once by the constructor, so a category changed in the box afterwards is not picked up
    // by a ticket run already under way.
    QHash<QString, std::shared_ptr<VCategory>> m_categories;
};

// One send of postBasket: a refusal is logged by the store, a send that never got through here;
// either way the record stays unsynced for the upload pass and the next send goes ahead.
QCoro::Task<> sendLogged(QCoro::Task<> send) {
    try {
        co_await std::move(send);
    } catch (...) {
        debugLog(QStringLiteral("Error: ") + errorText(std::current_exception()));
    }
}

} // namespace till_basket_store_detail

// Sends the panel's basket and its unsynced lines, first claiming the records, then sending lines
// ahead of the basket. With no lines, an already synced basket or a device known to be offline,
// nothing is sent and just the posting state is raised and lowered.
QCoro::Task<> VTillBasket::postBasket() {
    using namespace till_basket_store_detail;
    // The panel can be destroyed during any of the waits below, so members are touched again only
    // after this pointer has been checked.
    QPointer<VTillBasket> self(this);
    m_isPosting = true;
    scheduleRedraw();
    // The basket is held locally, because m_basket may point to another sale by the time a send
    // returns.
    auto basket = m_basket;
    const auto lines = basketLines();
    auto &store = baskets();
    // The basket and its lines are claimed before the first send, so that a pass started beside
    // this one sends none of them; a send already under way is waited for.
    std::vector<SendsInFlight::Claim> claims;
    // Known offline: the basket and its lines stay unsynced for the next upload pass.
    const bool offline = registry().get<LocalConfigBloc>().knownOffline();
    if (offline)
        debugLog(QStringLiteral("Device offline: the basket waits for the next upload"));
    if (!offline && basket && !lines.empty() && !basket->isSynced) {
        // The claims collected here stay in the vector until the coroutine ends, so they cover the
        // whole run of sends and not just one.
        SendsInFlight &sends = registry().sendsInFlight();
        for (const auto &line : lines) {
            const QString key = inFlightKey(QStringLiteral("basketLineBox"), *line);
            SendsInFlight::Claim claim = co_await sends.claim(key);
            claims.push_back(std::move(claim));
        }
        const QString basketKey = inFlightKey(QStringLiteral("basketBox"), *basket);
        SendsInFlight::Claim basketClaim = co_await sends.claim(basketKey);
        claims.push_back(std::move(basketClaim));
    }
    // The same test is made again because claiming can wait for a send already under way, and that
    // send may have left the basket synced.
    if (!offline && basket && !lines.empty() && !basket->isSynced) {
        // Each send goes under this post's claim of its record.
        if (!basket->createdAt) {
            // A basket without createdAt is inserted, after those of its lines that have no
            // createdAt and are unsynced.
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (!lines[i]->createdAt && !lines[i]->isSynced) {
                    lendClaim(inFlightKey(QStringLiteral("basketLineBox"), *lines[i]));
                    QCoro::Task<> send = store.insertBasketLineWBasketTransporter(lines[i], basket);
                    co_await sendLogged(std::move(send));
                }
            lendClaim(inFlightKey(QStringLiteral("basketBox"), *basket));
            QCoro::Task<> send = store.insertStoredBasketTransporter(basket);
            co_await sendLogged(std::move(send));
        } else {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto &line = lines[i];
                if (line->isSynced)
                    continue;
                lendClaim(inFlightKey(QStringLiteral("basketLineBox"), *line));
                // Insert or update is decided line by line, since a stored sale can gain lines.
                // With two changed lines that carry createdAt and one new line, the first two are
                // updated and the third is inserted.
                QCoro::Task<> send = line->createdAt ? store.updateBasketLineWBasketTransporter(line, basket)
                                                     : store.insertBasketLineWBasketTransporter(line, basket);
                co_await sendLogged(std::move(send));
            }
            lendClaim(inFlightKey(QStringLiteral("basketBox"), *basket));
            QCoro::Task<> send = store.updateStoredBasketTransporter(basket);
            co_await sendLogged(std::move(send));
        }
    }
    if (!self)
        co_return;
    // Reached on the offline and nothing-to-send paths too, so the posting state does not stay up
    // after a skipped post.
    m_isPosting = false;
    scheduleRedraw();
}

// Prints one ticket per kitchen printer, in turn. A null basket means the panel's current one.
// After the first wait only locals are used, not the panel's members, so the loop does not depend
// on the panel still showing this sale.
QCoro::Task<> VTillBasket::printKitchenTickets(std::shared_ptr<Basket> basket) {
    using namespace till_basket_store_detail;
    // Everything is taken now: the panel moves on to the next sale while the printers run.
    auto printers = registry().get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    if (!basket)
        basket = m_basket;
    if (printers.empty() || !basket)
        co_return;
    if (!m_printService) {
        debugLog(QStringLiteral("Error printing receipt: no printer service"));
        co_return;
    }
    PrintService &service = *m_printService;
    StoreRegistry &stores = registry();
    ToastPresenter &toasts = m_context.toasts;
    // The lines are looked up by the basket's own guid rather than taken from the panel, which may
    // already show another sale. A basket without a guid yields no lines.
    const auto lines = basket->guid ? baskets().basketLines(*basket->guid) : std::vector<std::shared_ptr<BasketLine>>{};
    const StoreKitchenSources sources(stores);
    for (const auto &printer : printers) {
        if (!printer || printer->isKitchenPrinter != true)
            continue;
        const QString description = printer->description.value_or(QString());
        debugLog(QStringLiteral("Printing kitchen order for printer: ") + description);
        const QStringList categories = printer->kitchenPrinterCategories.value_or(QStringList());
        // An empty category list means no restriction. A printer with a list is skipped when none
        // of the sale's lines match it.
        if (categories.isEmpty()) {
            debugLog(QStringLiteral("Printing all categories for printer: ") + description);
        } else {
            const QStringList matching = matchingKitchenCategories(sources, lines, categories);
            if (matching.isEmpty()) {
                debugLog(QStringLiteral("No matching categories found for printer: ") + description);
                continue;
            }
            debugLog(QStringLiteral("Matching categories: ") + matching.join(QStringLiteral(", ")));
        }
        std::exception_ptr failure;
        try {
            // One sources object fills four parameters, as it implements the category, product,
            // site and user lookups together.
            QByteArray ticket = buildKitchenOrder(*basket, lines, sources, *printer, sources, sources, sources);
            co_await service.printReceipt(*printer, std::move(ticket));
        } catch (...) {
            // The exception is kept and reported after the handler, and the loop then goes on, so
            // one failing printer does not cost the others their tickets.
            failure = std::current_exception();
        }
        if (failure) {
            const QString error = errorText(failure);
            const QString errorPrefix = QStringLiteral("Error printing receipt: ");
            debugLog(errorPrefix + error);
            reportPrintFailure(toasts, QStringLiteral("kitchen order"), *printer, error);
            reportWhenStopped(failure, errorPrefix, {&toasts, QStringLiteral("kitchen order")}, printer);
        }
    }
}

} // namespace vantro
