#include "blocs/doc_numbers.h"

#include "blocs/basket_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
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
#include <algorithm>
#include <array>
#include <set>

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

namespace doc_numbers_detail {

const DocKind *kindNamed(const QString &kind) {
    for (const auto &k : kKinds)
        if (kind == QLatin1String(k.kind))
            return &k;
    return nullptr;
}

struct Next {
    QString number;
    qint64 trailing = 0;
};

Next nextNumber(StoreRegistry &registry, const DocKind &found) {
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
    if (found.platformLetter)
        initials += platformLetter();

    // The count of stored documents of the kind, as it always was, is the floor. Above it: every
    // number stored for the kind, whatever its initials (another user's, another till's), every
    // number printed for a sale still open (BasketBloc::reserveSaleNumber), and every number this
    // till has ever given for the kind (LocalConfigBloc::highestNumberGiven).
    qint64 count = 0;
    qint64 highest = registry.get<LocalConfigBloc>().highestNumberGiven(QLatin1String(found.kind));
    const auto note = [&highest](const std::optional<QString> &number) {
        if (number)
            highest = std::max(highest, trailingNumber(*number));
    };
    if (found.supplierDocument) {
        const auto box = registry.services().database.box<SupplierOrder>(QStringLiteral("supplierOrderBox"));
        for (const auto &order : box.values())
            if (order && matches(order->type, found.codes)) {
                ++count;
                note(order->name);
            }
    } else {
        BasketBloc &baskets = registry.get<BasketBloc>();
        if (QLatin1String(found.kind) == QLatin1String("Sale"))
            for (const QString &reserved : baskets.reservedSaleNumbers())
                highest = std::max(highest, trailingNumber(reserved));
        // The baskets' store keeps the count and highest number of each status as the box changes.
        for (const qint64 status : std::set<qint64>(found.codes.begin(), found.codes.end())) {
            const BasketBloc::StatusNumbers numbers = baskets.numbersOfStatus(status);
            count += numbers.count;
            highest = std::max(highest, numbers.highest);
        }
        count += documentsACutMayHaveDropped(registry, found.codes);
    }
    const QString prefix = found.prefix ? QString::fromLatin1(found.prefix) : salePrefix(registry);
    const qint64 next = std::max(count, highest) + 1;
    return {prefix + QLatin1Char('-') + initials + QLatin1Char('-') + QString::number(next), next};
}

} // namespace doc_numbers_detail

qint64 trailingNumber(QStringView number) {
    const qsizetype dash = number.lastIndexOf(QLatin1Char('-'));
    const QStringView digits = number.mid(dash + 1);
    if (digits.isEmpty() || digits.size() > 18)
        return 0;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QString nextDocNumber(StoreRegistry &registry, const QString &kind) {
    const doc_numbers_detail::DocKind *found = doc_numbers_detail::kindNamed(kind);
    return found ? doc_numbers_detail::nextNumber(registry, *found).number : QString();
}

QString generateDocNumber(StoreRegistry &registry, const QString &kind) {
    const doc_numbers_detail::DocKind *found = doc_numbers_detail::kindNamed(kind);
    if (!found)
        return {};
    doc_numbers_detail::Next next = doc_numbers_detail::nextNumber(registry, *found);
    registry.get<LocalConfigBloc>().noteNumberGiven(kind, next.trailing);
    return std::move(next.number);
}

} // namespace vantro
