#include "blocs/doc_numbers.h"

#include "blocs/basket_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/user_bloc.h"
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/general_setting.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/tender.h"
#include "models/user.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <array>

namespace vantro {

namespace doc_numbers_detail {

struct DocKind {
    const char *kind;
    const char *prefix; // none: the sale prefix
    bool platformLetter;
    bool supplierDocument; // counts supplier documents of `type`, else baskets of `statuses`
    std::array<qint64, 2> codes;
};

constexpr std::array<DocKind, 8> kKinds{{
    {"Basket", nullptr, false, false, {1, 2}},
    // A voided sale keeps its number, so it still counts: two tax invoices never share one.
    {"Sale", nullptr, true, false, {3, 4}},
    {"Account Payment", "CP", true, false, {5, 5}},
    {"Petty Cash", "PO", true, false, {6, 6}},
    {"Order", "SO", true, true, {1, 1}},
    {"Received", "IN", true, true, {2, 2}},
    {"Return", "RE", true, true, {3, 3}},
    {"Transfer", "TR", true, true, {4, 4}},
}};

QString salePrefix(StoreRegistry &registry) {
    for (const auto &setting : registry.get<GeneralSettingBloc>().generalSettingBox().values()) {
        if (setting && setting->setting == QLatin1String("doc_no_prefix"))
            return setting->value && !setting->value->isEmpty() ? *setting->value : QStringLiteral("S");
    }
    return QStringLiteral("S");
}

bool matches(const std::optional<qint64> &value, const std::array<qint64, 2> &codes) {
    return value && (*value == codes[0] || *value == codes[1]);
}

// While a copy of a damaged basket box waits in the recovery folder, the documents that its cut
// dropped no longer count, and their numbers would be given again. Each of them left its lines or
// tenders behind (their boxes were not cut), under a basket that is not stored or no longer reads as
// of the kind: every such basket counts as one more document of the kind. The numbers may skip some
// then, but none is given twice.
qint64 documentsACutMayHaveDropped(StoreRegistry &registry, const std::array<qint64, 2> &codes) {
    if (!registry.services().database.hasKeptCopy(QStringLiteral("basketBox")))
        return 0;
    BasketBloc &baskets = registry.get<BasketBloc>();
    QSet<QString> ofKind;
    for (const auto &basket : baskets.basketBox().values())
        if (basket && basket->guid && matches(basket->status, codes))
            ofKind.insert(*basket->guid);
    QSet<QString> others;
    const auto note = [&](const std::optional<QString> &guid) {
        if (guid && !ofKind.contains(*guid))
            others.insert(*guid);
    };
    for (const auto &line : baskets.basketLineBox().values())
        if (line)
            note(line->basketGuid);
    for (const auto &tender : registry.get<TenderBloc>().tenderBox().values())
        if (tender)
            note(tender->basketGuid);
    return others.size();
}

} // namespace doc_numbers_detail

QString firstGrapheme(const QString *text, QChar fallback) {
    if (!text || text->isEmpty())
        return QString(fallback);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text->left(end) : text->left(1);
}

QChar platformLetter() {
#if defined(Q_OS_MACOS)
    return QLatin1Char('M');
#elif defined(Q_OS_IOS)
    return QLatin1Char('I');
#elif defined(Q_OS_ANDROID)
    return QLatin1Char('A');
#elif defined(Q_OS_WIN)
    return QLatin1Char('W');
#elif defined(Q_OS_LINUX)
    return QLatin1Char('L');
#else
    return QLatin1Char('U');
#endif
}

QString generateDocNumber(StoreRegistry &registry, const QString &kind) {
    using namespace doc_numbers_detail;
    const DocKind *found = nullptr;
    for (const auto &k : kKinds)
        if (kind == QLatin1String(k.kind))
            found = &k;
    if (!found)
        return {};

    std::shared_ptr<Site> site;
    for (const auto &s : registry.get<SiteBloc>().siteBox().values())
        if (s && s->isSignedIn == true) {
            site = s;
            break;
        }
    std::shared_ptr<User> user;
    for (const auto &u : registry.get<UserBloc>().userBox().values())
        if (u && u->isSignedIn == true) {
            user = u;
            break;
        }

    QString initials;
    if (site)
        initials += firstGrapheme(site->name ? &*site->name : nullptr, QLatin1Char('A'));
    else
        initials += QLatin1Char('S');
    if (user) {
        initials += firstGrapheme(user->fname ? &*user->fname : nullptr, QLatin1Char('B'));
        initials += firstGrapheme(user->sname ? &*user->sname : nullptr, QLatin1Char('C'));
    } else {
        initials += QStringLiteral("AB");
    }
    if (found->platformLetter)
        initials += platformLetter();

    // A number already printed for a sale still open (see BasketBloc::reserveSaleNumber) is not
    // handed out again, nor then one a sale completed under since. Without such a number the count
    // alone decides, as it always did.
    QSet<QString> taken;
    if (kind == QLatin1String("Sale"))
        for (const QString &reserved : registry.get<BasketBloc>().reservedSaleNumbers())
            taken.insert(reserved);
    qint64 count = 0;
    if (found->supplierDocument) {
        const auto box = registry.services().database.box<SupplierOrder>(QStringLiteral("supplierOrderBox"));
        for (const auto &order : box.values())
            if (order && matches(order->type, found->codes))
                ++count;
    } else {
        const bool reserved = !taken.isEmpty();
        for (const auto &basket : registry.get<BasketBloc>().basketBox().values())
            if (basket && matches(basket->status, found->codes)) {
                ++count;
                if (reserved && basket->documentNumber)
                    taken.insert(*basket->documentNumber);
            }
        count += documentsACutMayHaveDropped(registry, found->codes);
    }
    const QString prefix = found->prefix ? QString::fromLatin1(found->prefix) : salePrefix(registry);
    const QString stem = prefix + QLatin1Char('-') + initials + QLatin1Char('-');
    qint64 next = count + 1;
    while (taken.contains(stem + QString::number(next)))
        ++next;
    return stem + QString::number(next);
}

} // namespace vantro
