/*
 * Answers whether a cash-up can be started, in two forms that have to agree: the functions in
 * cashup_rules pass over lists handed to them, while CashUpSalesIndex keeps the same answers ready
 * between questions. Each question to the index first goes through catchUp, which brings baskets
 * and then tenders up to date and settles whatever was marked stale before anything is read.
 * Totals per cashier rest on the basket map, so baskets have to be right before a tender is added
 * or taken out. CashUpNewestTenderStamp follows the tender box by its change count in the same
 * way, but for a single stamp and whatever the amount. A rule about amounts, stamps or ties
 * changed in one form has to change in the other.
 */
#include "cashup/cashup_rules.h"

#include "models/basket.h"
#include "models/cashup.h"
#include "models/tender.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro {

CashUpBasketIndex::CashUpBasketIndex(const std::vector<std::shared_ptr<Basket>> &baskets) {
    m_cashiers.reserve(qsizetype(baskets.size()));
    // QHash::insert replaces an existing value, so the contains check is what lets the first
    // basket of a guid win.
    for (const auto &basket : baskets)
        if (basket && basket->guid && !m_cashiers.contains(*basket->guid))
            m_cashiers.insert(*basket->guid, basket->cashierGuid);
}

// Two kinds of "no cashier" stay apart: null means no such basket, a pointer to an empty optional
// means the basket names nobody. The pointer leads into the hash and lasts no longer than the
// index.
const std::optional<QString> *CashUpBasketIndex::cashierOf(const QString &basketGuid) const {
    const auto found = m_cashiers.constFind(basketGuid);
    return found == m_cashiers.cend() ? nullptr : &*found;
}

CashUpNewestTenderStamp::CashUpNewestTenderStamp(db::Box<Tender> tenders)
    : m_tenders(std::move(tenders)) {}

const std::optional<QDateTime> &CashUpNewestTenderStamp::newest() {
    const quint64 count = m_tenders.changeCount();
    if (m_seen == count)
        return m_newest;
    // On the first call nothing has been seen yet, so there is no list of keys and the whole box
    // is scanned.
    const auto written = m_seen ? m_tenders.base().keysWrittenSince(*m_seen) : std::nullopt;
    m_seen = count;
    if (!written) {
        rescan();
        return m_newest;
    }
    for (const auto &key : *written) {
        const auto tender = m_tenders.get(key);
        // The rescan reads every stored tender, the remaining keys included, so the loop can stop
        // here.
        if (!tender) {
            // A tender went: it may have been the newest.
            rescan();
            return m_newest;
        }
        if (tender->updatedAt && tender->updatedAt->isValid() &&
            (!m_newest || *tender->updatedAt > *m_newest))
            m_newest = tender->updatedAt;
    }
    return m_newest;
}

void CashUpNewestTenderStamp::rescan() {
    m_newest.reset();
    for (const auto &tender : m_tenders.values())
        if (tender && tender->updatedAt && tender->updatedAt->isValid() &&
            (!m_newest || *tender->updatedAt > *m_newest))
            m_newest = tender->updatedAt;
}

CashUpSalesIndex::CashUpSalesIndex(db::Box<Tender> tenders, db::Box<Basket> baskets)
    : m_tenders(std::move(tenders))
    , m_baskets(std::move(baskets)) {}

CashUpSalesIndex::TenderEntry CashUpSalesIndex::entryOf(const Tender &tender) {
    TenderEntry entry;
    // A missing amount is read as 1.0 and so counts as an amount; only a stored 0.0 is left out.
    entry.withAmount = tender.amount.value_or(1.0) != 0.0;
    entry.withBasket = tender.basketGuid.has_value();
    if (tender.basketGuid)
        entry.basketGuid = *tender.basketGuid;
    if (tender.updatedAt && tender.updatedAt->isValid())
        entry.stamp = tender.updatedAt->toMSecsSinceEpoch();
    return entry;
}

const QString *CashUpSalesIndex::cashierOf(const TenderEntry &entry) const {
    if (!entry.withBasket)
        return nullptr;
    const auto found = m_basketByGuid.constFind(entry.basketGuid);
    if (found == m_basketByGuid.cend() || !found->cashier)
        return nullptr;
    return &*found->cashier;
}

void CashUpSalesIndex::addToTotals(const TenderEntry &entry) {
    if (!entry.withAmount || !entry.withBasket)
        return;
    const auto basket = m_basketByGuid.constFind(entry.basketGuid);
    // The tender is counted as waiting, so that catchUpBaskets knows a recount is due once a
    // basket of this guid arrives.
    if (basket == m_basketByGuid.cend()) {
        ++m_waitingForBasket[entry.basketGuid];
        return;
    }
    if (!basket->cashier)
        return;
    // A cashier seen for the first time starts at count 0 and kUnstamped, the smallest qint64. An
    // unstamped tender therefore raises the count but leaves newest as it was.
    CashierTotals &totals = m_cashiers[*basket->cashier];
    ++totals.count;
    totals.newest = std::max(totals.newest, entry.stamp);
}

// Ordered as newestTender() picks: a stamped tender before an unstamped one, then the later
// stamp, then the earlier place in the box.
bool CashUpSalesIndex::newerThanNewest(const db::Key &key, const TenderEntry &entry) const {
    if (!entry.withAmount)
        return false;
    if (!m_newest)
        return true;
    const auto current = m_entries.find(*m_newest);
    if (current == m_entries.end())
        return true;
    const TenderEntry &newest = current->second;
    const bool stamped = entry.stamp != kUnstamped;
    const bool newestStamped = newest.stamp != kUnstamped;
    if (stamped != newestStamped)
        return stamped;
    if (entry.stamp != newest.stamp)
        return entry.stamp > newest.stamp;
    // With equal stamps, or two unstamped tenders, the smaller key wins. This matches the free
    // newestTender, which walks in box order and replaces its choice only for a strictly later
    // stamp.
    return db::compareKeys(key, *m_newest) < 0;
}

void CashUpSalesIndex::findNewest() {
    m_newest.reset();
    for (const auto &[key, entry] : m_entries)
        if (newerThanNewest(key, entry))
            m_newest = key;
    m_newestStale = false;
}

// Starts from empty maps, so it also puts right what a catchUpBaskets that gave up halfway left
// behind. recount and findNewest come last because they read the entries and the basket map filled
// here, and they clear both stale flags.
void CashUpSalesIndex::rebuild() {
    ++m_rebuilds;
    m_entries.clear();
    m_basketByGuid.clear();
    m_basketGuidOfKey.clear();
    m_basketByGuid.reserve(m_baskets.length());
    m_baskets.base().forEach([this](const db::Key &key, const db::Value &value) {
        const auto basket = db::detail::recordOf<Basket>(value, m_baskets.name());
        if (!basket || !basket->guid)
            return;
        // forEach runs in key order, so the end is the right hint and each insertion avoids a
        // search of the map.
        m_basketGuidOfKey.emplace_hint(m_basketGuidOfKey.end(), key, *basket->guid);
        // Key order is box order: the first of a guid stays.
        if (!m_basketByGuid.contains(*basket->guid))
            m_basketByGuid.insert(*basket->guid, BasketEntry{key, basket->cashierGuid});
    });
    m_tenders.base().forEach([this](const db::Key &key, const db::Value &value) {
        if (const auto tender = db::detail::recordOf<Tender>(value, m_tenders.name()))
            m_entries.emplace_hint(m_entries.end(), key, entryOf(*tender));
    });
    m_tenderChange = m_tenders.changeCount();
    m_basketChange = m_baskets.changeCount();
    recount();
    findNewest();
}

// Works from m_entries and m_basketByGuid without reading the boxes, so both have to be current
// before it runs.
void CashUpSalesIndex::recount() {
    ++m_recounts;
    m_cashiers.clear();
    m_waitingForBasket.clear();
    for (const auto &[key, entry] : m_entries)
        addToTotals(entry);
    m_totalsStale = false;
}

// False when the baskets can only be put right by a pass over their box.
bool CashUpSalesIndex::catchUpBaskets(const std::vector<db::Key> &keys) {
    for (const db::Key &key : keys) {
        const auto basket = m_baskets.get(key);
        const std::optional<QString> guid =
            basket && basket->guid ? std::optional<QString>(*basket->guid) : std::nullopt;
        const auto before = m_basketGuidOfKey.find(key);
        // Say keys 3 and 7 both hold guid G. If 7 goes, only its own note is erased, as 3 still
        // speaks for G. If 3 goes, the map does not know that 7 comes next, so the caller
        // rebuilds.
        if (before != m_basketGuidOfKey.end() && (!guid || before->second != *guid)) {
            // The basket went or took another guid: which one is now the first of its old guid
            // only the box can say.
            const auto first = m_basketByGuid.constFind(before->second);
            if (first != m_basketByGuid.cend() && db::compareKeys(first->key, key) == 0)
                return false;
            m_basketGuidOfKey.erase(before);
        }
        if (!guid)
            continue;
        m_basketGuidOfKey.insert_or_assign(key, *guid);
        const auto first = m_basketByGuid.find(*guid);
        if (first == m_basketByGuid.end()) {
            m_basketByGuid.insert(*guid, BasketEntry{key, basket->cashierGuid});
            // Tenders already stored for it now have their cashier.
            if (m_waitingForBasket.contains(*guid))
                m_totalsStale = true;
            continue;
        }
        // Zero means the first basket itself was rewritten; below zero, an earlier one now takes
        // its place. In both cases the totals go stale only if the cashier differs, since tenders
        // are counted by cashier and not by basket key.
        const int order = db::compareKeys(key, first->key);
        if (order > 0)
            continue; // a later basket of the guid: the first one still counts
        if (order < 0 || first->cashier != basket->cashierGuid)
            m_totalsStale = m_totalsStale || first->cashier != basket->cashierGuid;
        first->key = key;
        first->cashier = basket->cashierGuid;
    }
    return true;
}

// Undoes what addToTotals did for the old entry, so it has to follow the same branches. It relies
// on the basket map still giving the cashier the tender was counted under; when that changed, the
// totals are already stale and this is not called.
void CashUpSalesIndex::takeFromTotals(const TenderEntry &old, const TenderEntry *now) {
    if (!old.withAmount || !old.withBasket)
        return;
    const auto basket = m_basketByGuid.constFind(old.basketGuid);
    if (basket == m_basketByGuid.cend()) {
        // The entry is erased at zero so that contains() in catchUpBaskets means at least one
        // tender is really waiting.
        if (auto waiting = m_waitingForBasket.find(old.basketGuid);
            waiting != m_waitingForBasket.end() && --*waiting <= 0)
            m_waitingForBasket.erase(waiting);
        return;
    }
    if (!basket->cashier)
        return;
    CashierTotals &totals = m_cashiers[*basket->cashier];
    --totals.count;
    // Below the cashier's newest, lowering the count is enough. At the newest, a move from 900 to
    // 950 is fine, because addToTotals then raises it. A move from 900 to 800 needs a recount,
    // since another tender of theirs may stand at 850.
    if (old.stamp != totals.newest)
        return;
    // The cashier's newest goes, unless the same tender stays theirs and no older.
    const QString *cashier = now && now->withAmount ? cashierOf(*now) : nullptr;
    if (!cashier || *cashier != *basket->cashier || now->stamp < old.stamp)
        m_totalsStale = true;
}

void CashUpSalesIndex::catchUpTenders(const std::vector<db::Key> &keys) {
    for (const db::Key &key : keys) {
        std::optional<TenderEntry> old;
        if (const auto before = m_entries.find(key); before != m_entries.end()) {
            // The old entry is taken out first, as it is the only record of what this tender added
            // to the totals.
            old = std::move(before->second);
            m_entries.erase(before);
        }
        const auto tender = m_tenders.get(key);
        const std::optional<TenderEntry> now =
            tender ? std::optional<TenderEntry>(entryOf(*tender)) : std::nullopt;
        // Once the totals are stale, adding and taking are skipped: recount starts again from
        // m_entries, which is still kept up to date below.
        if (old && !m_totalsStale)
            takeFromTotals(*old, now ? &*now : nullptr);
        if (now && !m_totalsStale)
            addToTotals(*now);
        // The newest rewritten stays the newest while it keeps an amount and gets no older.
        if (old && m_newest && db::compareKeys(*m_newest, key) == 0 &&
            !(now && now->withAmount && now->stamp >= old->stamp))
            m_newestStale = true;
        if (!now)
            continue;
        m_entries.insert_or_assign(key, *now);
        // While the newest is stale, m_newest may name a tender that is gone or has become older,
        // so nothing is compared with it; findNewest goes over all entries afterwards.
        if (!m_newestStale && newerThanNewest(key, *now))
            m_newest = key;
    }
}

// The change counts are read before any catching up and stored only after it, so a write that
// comes later is still found at the next question.
void CashUpSalesIndex::catchUp() {
    const quint64 tenderChange = m_tenders.changeCount();
    const quint64 basketChange = m_baskets.changeCount();
    if (m_tenderChange == tenderChange && m_basketChange == basketChange) {
        if (m_totalsStale)
            recount();
        if (m_newestStale)
            findNewest();
        return;
    }
    if (!m_tenderChange || !m_basketChange) {
        rebuild();
        return;
    }
    const auto basketKeys = m_baskets.base().keysWrittenSince(*m_basketChange);
    const auto tenderKeys = m_tenders.base().keysWrittenSince(*m_tenderChange);
    // A write of many records (a fetch) is put right as quickly by one pass over the boxes.
    const auto many = [](const std::vector<db::Key> &keys, qsizetype length) {
        // With 10,000 records the limit is 1,250 keys, with 1,000 records it is 256; exactly the
        // limit is still handled key by key.
        return qsizetype(keys.size()) > std::max<qsizetype>(256, length / 8);
    };
    // catchUpBaskets stands last because it changes the maps as it goes: it runs only when both
    // key lists are there and short enough.
    if (!basketKeys || !tenderKeys || many(*basketKeys, m_baskets.length()) ||
        many(*tenderKeys, m_tenders.length()) || !catchUpBaskets(*basketKeys)) {
        rebuild();
        return;
    }
    catchUpTenders(*tenderKeys);
    m_tenderChange = tenderChange;
    m_basketChange = basketChange;
    if (m_totalsStale)
        recount();
    if (m_newestStale)
        findNewest();
}

std::shared_ptr<Tender> CashUpSalesIndex::newestTender() {
    catchUp();
    return m_newest ? m_tenders.get(*m_newest) : nullptr;
}

bool CashUpSalesIndex::isCashierCashUpPossible(const std::optional<QString> &userGuid,
                                               const std::vector<std::shared_ptr<CashUp>> &cashUps) {
    try {
        if (!userGuid) {
            debugLog(QStringLiteral("No cashier guid"));
            return false;
        }
        catchUp();
        const std::optional<QDateTime> baseline = cashup_rules::cashierBaseline(userGuid, cashUps);
        const auto totals = m_cashiers.constFind(*userGuid);
        if (totals == m_cashiers.cend() || totals->count <= 0)
            return false;
        // One stamp per cashier is enough, because some tender is newer than the baseline exactly
        // when the newest one is. A stamp equal to the baseline does not count. Without a baseline
        // any counted tender will do, even an unstamped one.
        return !baseline || (totals->newest != kUnstamped && totals->newest > baseline->toMSecsSinceEpoch());
    } catch (...) {
        debugLog(QStringLiteral("Error checking cashier cash-up possibility: ") +
                 errorText(std::current_exception()));
        // A failure answers no, so an error while reading never makes a cash-up look possible.
        return false;
    }
}

namespace cashup_rules {

namespace {
bool stampedRule(const std::optional<QDateTime> &stamp) {
    return stamp && stamp->isValid();
}

// Whether `a` is later than `b`, an unstamped moment being earlier than every stamped one.
bool laterRule(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
    // Of two unstamped moments neither is later, so the loops below keep the one they met first.
    if (!stampedRule(a))
        return false;
    return !stampedRule(b) || *a > *b;
}
} // namespace

std::shared_ptr<CashUp> lastCompletedCashUp(const CashUps &cashUps) {
    std::shared_ptr<CashUp> last;
    // An unstamped cash-up is taken while nothing else has been found, and the first stamped one
    // replaces it. It is returned only when no completed cash-up has a stamp.
    for (const auto &cashUp : cashUps)
        if (cashUp && cashUp->step == 3 && (!last || laterRule(cashUp->createdAt, last->createdAt)))
            last = cashUp;
    return last;
}

std::shared_ptr<Tender> newestTender(const Tenders &tenders) {
    std::shared_ptr<Tender> newest;
    for (const auto &tender : tenders)
        if (tender && tender->amount.value_or(1.0) != 0.0 &&
            (!newest || laterRule(tender->updatedAt, newest->updatedAt)))
            newest = tender;
    return newest;
}

bool isStoreCashUpPossible(const CashUp *lastCashUp, const Tender *newest) {
    // This check comes before the one for a tender: a store that has never completed a cash-up may
    // start one even without any sales.
    if (!lastCashUp)
        return true;
    if (!newest)
        return false;
    return laterRule(newest->updatedAt, lastCashUp->createdAt);
}

std::optional<QDateTime> cashierBaseline(const std::optional<QString> &userGuid, const CashUps &cashUps) {
    std::optional<QDateTime> baseline;
    for (const auto &cashUp : cashUps) {
        if (!cashUp || cashUp->step != 3 || !stampedRule(cashUp->createdAt))
            continue;
        // Type 0 counts for everyone, type 1 only for its own user. With a type 0 at 10:00, the
        // user's own type 1 at 12:00 and a colleague's at 14:00, the baseline is 12:00. Without a
        // user guid only type 0 counts.
        const bool counts =
            cashUp->cashupType == 0 || (cashUp->cashupType == 1 && userGuid && cashUp->userGuid == userGuid);
        if (counts && (!baseline || *cashUp->createdAt > *baseline))
            baseline = cashUp->createdAt;
    }
    return baseline;
}

bool isCashierCashUpPossible(const std::optional<QString> &userGuid, const CashUps &cashUps,
                             const Tenders &tenders, const CashUpBasketIndex &baskets) {
    try {
        if (!userGuid)
            debugLog(QStringLiteral("No cashier guid"));
        const std::optional<QDateTime> baseline = cashierBaseline(userGuid, cashUps);
        if (!userGuid)
            return false;
        for (const auto &tender : tenders) {
            // Comparing an empty optional with 0.0 gives false, so a tender without an amount
            // stays in, as it does in entryOf.
            if (!tender || tender->amount == 0.0 || !tender->basketGuid)
                continue;
            // The stamp first: after a cash-up only the few newer tenders need their basket.
            if (baseline && !(stampedRule(tender->updatedAt) && *tender->updatedAt > *baseline))
                continue;
            const std::optional<QString> *cashier = baskets.cashierOf(*tender->basketGuid);
            // userGuid is known to be set here, so a basket that names no cashier cannot match it.
            if (cashier && *cashier == userGuid)
                return true;
        }
        return false;
    } catch (...) {
        debugLog(QStringLiteral("Error checking cashier cash-up possibility: ") +
                 errorText(std::current_exception()));
        return false;
    }
}

} // namespace cashup_rules
} // namespace vantro
