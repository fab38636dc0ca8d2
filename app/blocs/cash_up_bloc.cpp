/*
 * Works out which tenders a cash-up answers for, writes its lines per tender type, and sends
 * cash-ups and lines to the back end. A cash-up's createdAt closes its window of tenders, and the
 * createdAt of the one before it opens the window, so those stamps must not shift once set. Type 0
 * covers the store and type 1 a single cashier; the store's window leaves out what completed
 * cashier cash-ups have already counted. populateCashUpValues turns the window into sums and
 * lines, and holdsLineSet tells whether the set is whole. Fetched records are written locally
 * without a notification.
 */
#include "blocs/cash_up_bloc.h"

#include "blocs/send_claim.h"
#include "models/number_bounds.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QHash>
#include <algorithm>

namespace vantro {

namespace {
using CashUpList = std::vector<std::shared_ptr<CashUp>>;

const QString kCashUpsPath = QStringLiteral("/cashups");
const QString kCashUpLinesPath = QStringLiteral("/cashuplines");

// An optional can hold an invalid QDateTime. Treating that as no stamp keeps it out of the
// comparisons that set the windows.
bool isStamped(const std::optional<QDateTime> &stamp) {
    return stamp && stamp->isValid();
}

// The cash-ups that `keep` takes and that have createdAt, newest first (equal stamps in box order).
template <class Keep> CashUpList newestFirst(const CashUpList &all, Keep keep) {
    CashUpList list;
    for (const auto &cashUp : all)
        if (cashUp && isStamped(cashUp->createdAt) && keep(*cashUp))
            list.push_back(cashUp);
    // The loop above let through stamped entries only, so the comparator may dereference
    // createdAt.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return *a->createdAt > *b->createdAt; });
    return list;
}

// createdAt of the cash-up created just before `cashUp` in the list; none when it is not listed or
// the oldest.
std::optional<QDateTime> predecessorStamp(const CashUpList &list, const CashUp *cashUp) {
    // Matches by address, not by guid, so `cashUp` must be the very object in the list; an equal
    // copy is not found. In a list stamped 18:00, 12:00 and 09:00, the 12:00 entry yields 09:00
    // and the 09:00 entry yields none.
    const auto found =
        std::find_if(list.begin(), list.end(), [cashUp](const auto &entry) { return entry.get() == cashUp; });
    if (found == list.end() || std::next(found) == list.end())
        return std::nullopt;
    return (*std::next(found))->createdAt;
}

void logWindowStart(const std::optional<QDateTime> &start) {
    debugLog(QStringLiteral("Previous cashup date found: ") +
             (start ? textForm(*start) : QStringLiteral("null")));
}

// The cashier of each basket guid, from the first basket of that guid in box order.
QHash<QString, std::optional<QString>> basketCashiers(const db::Box<Basket> &basketBox) {
    QHash<QString, std::optional<QString>> cashiers;
    cashiers.reserve(basketBox.length());
    // A basket without a cashier is stored with an empty value, which keeps it apart from a guid
    // that has no basket at all.
    for (const auto &basket : basketBox.values())
        if (basket && basket->guid && !cashiers.contains(*basket->guid))
            cashiers.insert(*basket->guid, basket->cashierGuid);
    return cashiers;
}

// The cashier of a tender's basket; null when the tender has no basket.
const std::optional<QString> *cashierOfTender(const QHash<QString, std::optional<QString>> &cashiers,
                                              const Tender &tender) {
    // There are three outcomes: null for no known basket, a pointer to an empty value for a basket
    // without a cashier, and a pointer to the cashier's guid. The pointer leads into `cashiers`,
    // so the hash must outlive it and stay unchanged while it is in use.
    if (!tender.basketGuid)
        return nullptr;
    const auto found = cashiers.constFind(*tender.basketGuid);
    return found == cashiers.cend() ? nullptr : &*found;
}

// The spans of time that completed cashier cash-ups counted, per cashier, as disjoint open
// intervals sorted by start, so each tender is looked up in logarithmic time.
class CountedSpans {
public:
    explicit CountedSpans(const CashUpList &all) {
        QHash<QString, CashUpList> byCashier;
        // Step 3 is required here: a cashier cash-up still at an earlier step takes nothing away
        // from the store's window.
        for (const auto &cashUp : all)
            if (cashUp && cashUp->step == 3 && cashUp->cashupType == 1 && cashUp->userGuid &&
                isStamped(cashUp->createdAt))
                byCashier[*cashUp->userGuid].push_back(cashUp);
        for (auto it = byCashier.cbegin(); it != byCashier.cend(); ++it) {
            const QString &cashier = it.key();
            // This filter must stay the same as the one in getCashUpTendersCashier. If the two
            // drift apart, a tender could be counted by both the cashier and the store, or by
            // neither.
            const CashUpList list = newestFirst(all, [&cashier](const CashUp &c) {
                return c.cashupType == 0 || (c.cashupType == 1 && c.userGuid == cashier);
            });
            std::vector<Span> spans;
            // With a store cash-up at 08:00 and the cashier's completed one at 12:00, the span is
            // 08:00 to 12:00. With nothing earlier in the list, it has no start.
            for (const auto &counted : it.value())
                spans.push_back({predecessorStamp(list, counted.get()), *counted->createdAt});
            m_spans.insert(cashier, merged(std::move(spans)));
        }
    }

    bool counts(const QString &cashier, const QDateTime &at) const {
        const auto found = m_spans.constFind(cashier);
        if (found == m_spans.cend())
            return false;
        const std::vector<Span> &spans = *found;
        // Finds the first span that does not start before `at`; since the spans are sorted and
        // disjoint, the one just before it is the sole candidate. With spans 08:00 to 12:00 and
        // 14:00 to 18:00, a tender at 13:00 lands on the first, whose end is already past, so it
        // is not counted. Both ends are exclusive: 12:00 and 14:00 are not counted either.
        const auto after = std::partition_point(
            spans.begin(), spans.end(), [&at](const Span &span) { return !span.start || *span.start < at; });
        return after != spans.begin() && at < std::prev(after)->end;
    }

private:
    struct Span {
        std::optional<QDateTime> start; // none: from the beginning
        QDateTime end;
    };

    // Joins overlapping spans, which the search in counts() depends on. Spans 08:00 to 12:00 and
    // 10:00 to 15:00 become 08:00 to 15:00, whereas 08:00 to 12:00 and 12:00 to 15:00 stay two.
    static std::vector<Span> merged(std::vector<Span> spans) {
        // A span without a start sorts first. Two such spans compare as equal, which std::sort
        // needs for a valid ordering.
        std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
            return !a.start ? bool(b.start) : (b.start && *a.start < *b.start);
        });
        std::vector<Span> out;
        for (Span &span : spans) {
            // Open intervals that only touch leave their common point uncounted.
            if (!out.empty() && (!span.start || *span.start < out.back().end))
                out.back().end = std::max(out.back().end, span.end);
            else
                out.push_back(std::move(span));
        }
        return out;
    }

    QHash<QString, std::vector<Span>> m_spans;
};

// Whether the type is of the cash kind; a category of no known kind is not, and leaves its error.
bool isCashKind(const TenderType &type, std::exception_ptr &error) {
    try {
        return type.tenderType() == TenderTypeEnum::cash;
    } catch (...) {
        error = std::current_exception();
        return false;
    }
}

// Throws while the form is being built, which is before the request, so a record lacking a
// required value is never sent. The transporters do not catch it: the error reaches their caller.
QString requiredText(const std::optional<QString> &text, const char *key) {
    if (!text)
        throw ArgumentError(QStringLiteral("Missing value for ") + QLatin1String(key));
    return *text;
}

// The three identifying texts must be present or the form is not built. Amounts go through
// inCents, as in the line form, so both state money in the same way.
const FormTable<CashUp> &cashUpForm() {
    static const FormTable<CashUp> form{
        {QStringLiteral("guid"), [](const CashUp &c) { return requiredText(c.guid, "guid"); }},
        {QStringLiteral("sguid"), [](const CashUp &c) { return requiredText(c.sguid, "sguid"); }},
        {QStringLiteral("user_id"), [](const CashUp &c) { return requiredText(c.userGuid, "user_id"); }},
        {QStringLiteral("cashup_type"), &CashUp::cashupType},
        {QStringLiteral("difference"), inCents(&CashUp::difference)},
        {QStringLiteral("total"), inCents(&CashUp::total)},
        {QStringLiteral("checked"), &CashUp::checked},
        {QStringLiteral("devicename"), &CashUp::deviceName},
        {QStringLiteral("deviceguid"), &CashUp::deviceGuid},
        {QStringLiteral("note"), &CashUp::note},
        {QStringLiteral("step"), &CashUp::step},
        // The start the till recorded: the boundary of the tender windows on every till, so the
        // back end keeps it rather than the time the cash-up reached it.
        {QStringLiteral("created_at"), &CashUp::createdAt, WhenEmpty::leaveOut()},
    };
    return form;
}

// Shared by the create and the update of a line. The four texts are required, while the amounts
// and the index may be empty.
const FormTable<CashUpLine> &cashUpLineForm() {
    static const FormTable<CashUpLine> form{
        {QStringLiteral("guid"), [](const CashUpLine &l) { return requiredText(l.guid, "guid"); }},
        {QStringLiteral("cashup_guid"),
         [](const CashUpLine &l) { return requiredText(l.cashupGuid, "cashup_guid"); }},
        {QStringLiteral("tender_type_guid"),
         [](const CashUpLine &l) { return requiredText(l.tenderTypeGuid, "tender_type_guid"); }},
        {QStringLiteral("tender_name"),
         [](const CashUpLine &l) { return requiredText(l.tenderName, "tender_name"); }},
        {QStringLiteral("declared"), inCents(&CashUpLine::declared)},
        {QStringLiteral("calculated"), inCents(&CashUpLine::calculated)},
        {QStringLiteral("index"), &CashUpLine::index},
    };
    return form;
}
} // namespace

CashUpBloc::CashUpBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_cashUpBox(lookUpBox<CashUp>(QStringLiteral("cashUpBox")))
    , m_cashUpLineBox(lookUpBox<CashUpLine>(QStringLiteral("cashUpLineBox")))
    , m_tenderBox(lookUpBox<Tender>(QStringLiteral("tenderBox")))
    , m_tenderTypeBox(lookUpBox<TenderType>(QStringLiteral("tenderTypeBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_basketBox(lookUpBox<Basket>(QStringLiteral("basketBox"))) {
    notifyListeners();
}

QCoro::Task<> CashUpBloc::createCashUpBoilerplate(QString userGuid, qint64 cashupType) {
    try {
        // The record is filled completely before it is added. With no site signed in,
        // currentSiteGuid throws, the error is logged and nothing is stored; the caller is not
        // told.
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = newGuid();
        cashUp->sguid = currentSiteGuid(m_siteBox);
        cashUp->userGuid = std::move(userGuid);
        cashUp->cashupType = cashupType;
        cashUp->checked = 0;
        cashUp->deviceName = QStringLiteral("0000");
        cashUp->deviceGuid = QStringLiteral("0000");
        // Read once, so that both stamps are identical.
        const QDateTime now = storeNow();
        cashUp->createdAt = now;
        cashUp->updatedAt = now;
        m_cashUpBox.add(cashUp);
        logEvent(QStringLiteral("cashUpBox_created"));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating cashUpBox: "), std::current_exception());
    }
    co_return;
}

// Gives the first cash-up in box order that is at step 1 or 2, whatever its type or user, and a
// null pointer when there is none.
QCoro::Task<std::shared_ptr<CashUp>> CashUpBloc::getInProgressCashUp() {
    for (const auto &cashUp : m_cashUpBox.values())
        if (cashUp && (cashUp->step == 1 || cashUp->step == 2))
            co_return cashUp;
    co_return std::shared_ptr<CashUp>();
}

CashUpBloc::Tenders CashUpBloc::getCashUpTenders(const CashUp &cashUp) const {
    // Any type other than 1, an empty one included, is treated as a store cash-up.
    return cashUp.cashupType == 1 ? getCashUpTendersCashier(cashUp) : getCashUpTendersStore(cashUp);
}

// Takes the tenders strictly between the previous store cash-up and this one, less those a
// completed cashier cash-up has counted. Say the store closed at 18:00 yesterday and closes at
// 18:00 today, and a cashier completed a cash-up at 12:00: that cashier's tender from 11:00 is
// left out and the one from 13:00 is taken.
CashUpBloc::Tenders CashUpBloc::getCashUpTendersStore(const CashUp &cashUp) const {
    // A cash-up without a stamp runs up to now. It is not in the list of stamped ones either, so
    // it gets no start.
    const QDateTime end = isStamped(cashUp.createdAt) ? *cashUp.createdAt : storeNow();
    const CashUpList all = m_cashUpBox.values();
    const std::optional<QDateTime> start =
        predecessorStamp(newestFirst(all, [](const CashUp &c) { return c.cashupType == 0; }), &cashUp);
    logWindowStart(start);

    Tenders window;
    const auto tenders = m_tenderBox.values();
    if (!start) {
        // The first store cash-up answers for everything before it.
        for (const auto &tender : tenders)
            if (tender && isStamped(tender->updatedAt) && *tender->updatedAt < end)
                window.push_back(tender);
        return window;
    }
    // Both look-ups are built once ahead of the loop, so that a tender costs a hash look-up and a
    // binary search instead of a walk through baskets and cash-ups.
    const auto cashiers = basketCashiers(m_basketBox);
    const CountedSpans counted(all);
    for (const auto &tender : tenders) {
        if (!tender || !isStamped(tender->updatedAt))
            continue;
        const QDateTime &at = *tender->updatedAt;
        // Tenders are placed by updatedAt, and one falling exactly on either boundary is outside
        // the window.
        if (!(*start < at && at < end))
            continue;
        // A tender whose basket is not in the box is left out of this window.
        const std::optional<QString> *cashier = cashierOfTender(cashiers, *tender);
        if (!cashier)
            continue;
        // A basket without a cashier cannot belong to a cashier's cash-up, so its tender stays
        // with the store.
        if (*cashier && counted.counts(**cashier, at))
            continue;
        window.push_back(tender);
    }
    return window;
}

CashUpBloc::Tenders CashUpBloc::getCashUpTendersCashier(const CashUp &cashUp) const {
    const std::optional<QString> &user = cashUp.userGuid;
    const QDateTime end = isStamped(cashUp.createdAt) ? *cashUp.createdAt : storeNow();
    // The window opens at the later of the last store cash-up and this cashier's own last one.
    // With the store at 08:00, this cashier at 12:00 and a colleague at 15:00, a cash-up at 17:00
    // covers 12:00 to 17:00; the colleague's does not cut it.
    const std::optional<QDateTime> start = predecessorStamp(
        newestFirst(m_cashUpBox.values(),
                    [&user](const CashUp &c) {
                        return c.cashupType == 0 || (c.cashupType == 1 && c.userGuid == user);
                    }),
        &cashUp);
    logWindowStart(start);

    const auto cashiers = basketCashiers(m_basketBox);
    // Stands in for a missing basket, so such a tender matches only a cash-up that has no user
    // itself. Being static, it lets the comparison below work on references without copying the
    // text.
    static const std::optional<QString> kNoCashier;
    Tenders window;
    for (const auto &tender : m_tenderBox.values()) {
        if (!tender || !isStamped(tender->updatedAt))
            continue;
        const QDateTime &at = *tender->updatedAt;
        if ((start && !(*start < at)) || !(at < end))
            continue;
        const std::optional<QString> *cashier = cashierOfTender(cashiers, *tender);
        if ((cashier ? *cashier : kNoCashier) == user)
            window.push_back(tender);
    }
    return window;
}

QCoro::Task<> CashUpBloc::populateCashUpValues(std::shared_ptr<CashUp> cashUp, double countedCash) {
    // Other types, and an empty one, get no lines; holdsLineSet accepts them without lines to
    // match.
    if (cashUp->cashupType != 0 && cashUp->cashupType != 1)
        co_return;
    const bool cashier = cashUp->cashupType == 1;
    // Lines are added without looking for existing ones, so a second run would give each tender
    // type two. Clear the first set with deleteCashUpLines before filling again.
    try {
        const Tenders covered = cashier ? getCashUpTendersCashier(*cashUp) : getCashUpTendersStore(*cashUp);
        // Tenders of 10.00 and 5.50 with the same type guid sum to 15.50. A missing amount counts
        // as zero, and a tender without a type guid enters no sum.
        QHash<QString, double> sums;
        for (const auto &tender : covered)
            if (tender->tenderTypeGuid)
                sums[*tender->tenderTypeGuid] += tender->amount.value_or(0.0);
        // The counted cash belongs to the one cash type that change tenders use: the first one.
        bool cashDeclared = false;
        for (const auto &tenderType : m_tenderTypeBox.values()) {
            if (!tenderType)
                continue;
            const double calculated = tenderType->guid ? sums.value(*tenderType->guid, 0.0) : 0.0;
            // A type of no known kind cannot be the cash type; it still gets its line, so the
            // types after it are not left without one.
            std::exception_ptr unknownKind;
            const bool isCash = isCashKind(*tenderType, unknownKind);
            if (unknownKind)
                logFailure(cashier ? QStringLiteral("Error populating cashier cash-up values: ")
                                   : QStringLiteral("Error populating cash-up values: "),
                           unknownKind);
            // If 150.00 was calculated and 148.50 counted, the first cash type's line declares
            // 148.50 against 150.00. A further cash type is handled like the rest and declares
            // what was calculated.
            if (isCash && !cashDeclared) {
                cashDeclared = true;
                co_await createCashUpLine(cashUp, tenderType, calculated, countedCash);
            } else {
                // createCashUpLine logs its own failures and does not throw them, so one line that
                // cannot be stored does not stop the following ones.
                co_await createCashUpLine(cashUp, tenderType, calculated);
            }
        }
    } catch (...) {
        logFailure(cashier ? QStringLiteral("Error populating cashier cash-up values: ")
                           : QStringLiteral("Error populating cash-up values: "),
                   std::current_exception());
    }
}

// Demands exactly one line per tender type in the box: a type with none, or with two after a
// repeated fill, makes the set incomplete. Lines for types no longer in the box are not held
// against it.
bool CashUpBloc::holdsLineSet(const CashUp &cashUp) const {
    if (cashUp.cashupType != 0 && cashUp.cashupType != 1)
        return true;
    QHash<QString, int> lines;
    // Two empty optionals compare equal, so without this check a cash-up lacking a guid would
    // claim the lines that lack a cash-up guid.
    if (cashUp.guid)
        for (const auto &line : m_cashUpLineBox.values())
            if (line && line->cashupGuid == cashUp.guid)
                ++lines[line->tenderTypeGuid.value_or(QString())];
    for (const auto &tenderType : m_tenderTypeBox.values())
        if (tenderType && lines.value(tenderType->guid.value_or(QString())) != 1)
            return false;
    return true;
}

void CashUpBloc::saveCashUp(const std::shared_ptr<CashUp> &cashUp) {
    // A failing save throws to the caller, and listeners are not notified of a change that was not
    // stored.
    cashUp->save();
    notifyListeners();
}

void CashUpBloc::saveCashUpLine(const std::shared_ptr<CashUpLine> &line) {
    line->save();
    notifyListeners();
}

void CashUpBloc::deleteCashUpLines(const CashUp &cashUp) {
    // Without this guard a cash-up lacking a guid would match, and delete, the lines whose
    // cashupGuid is empty too.
    if (cashUp.guid) {
        for (const auto &line : m_cashUpLineBox.values())
            if (line && line->cashupGuid == cashUp.guid && line->isInBox())
                line->remove();
    }
    notifyListeners();
}

void CashUpBloc::deleteCashUp(const std::shared_ptr<CashUp> &cashUp) {
    // The lines go before the cash-up, so if removing one throws, the cash-up is still there to
    // try again with. This works on the local boxes; deleteCashupTransporter handles the back end.
    if (cashUp->guid) {
        for (const auto &line : m_cashUpLineBox.values())
            if (line && line->cashupGuid == cashUp->guid && line->isInBox())
                line->remove();
    }
    // A cash-up that was never stored, or is already removed, has nothing to remove; its lines are
    // cleared all the same.
    if (cashUp->isInBox())
        cashUp->remove();
    notifyListeners();
}

QCoro::Task<> CashUpBloc::createCashUpLine(std::shared_ptr<CashUp> cashUp,
                                           std::shared_ptr<TenderType> tenderType, double calculated,
                                           std::optional<double> declaredCash) {
    try {
        auto line = std::make_shared<CashUpLine>();
        line->guid = newGuid();
        line->cashupGuid = cashUp->guid;
        line->tenderTypeGuid = tenderType->guid;
        line->tenderName = tenderType->name;
        // A counted value of 0.0 is still a value and is declared as zero; the calculated sum
        // steps in only when no count was passed.
        line->declared = declaredCash.value_or(calculated);
        line->calculated = calculated;
        line->index = tenderType->index;
        line->updatedAt = storeNow();
        m_cashUpLineBox.add(line);
        notifyListeners();
    } catch (...) {
        logFailure(declaredCash ? QStringLiteral("Error creating cash cash up line: ")
                                : QStringLiteral("Error creating other cash up line: "),
                   std::current_exception());
    }
    co_return;
}

QCoro::Task<> CashUpBloc::insertCashUpTransporter(std::shared_ptr<CashUp> cashUp) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("cashUpBox");
    // The claim is held until this coroutine ends, so it also covers the sync marking. With no
    // claim the routine returns without sending.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_cashUpBox, cashUp, SendOf::create);
    if (!claim)
        co_return;
    auto fields = cashUpForm().fields(*cashUp);
    const BackEndAnswer answer = co_await sendCreate(kCashUpsPath, std::move(fields));
    if (answer.success)
        co_await updateCashUpSync(cashUp);
}

QCoro::Task<> CashUpBloc::insertCashUpLineTransporter(std::shared_ptr<CashUpLine> line) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("cashUpLineBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_cashUpLineBox, line, SendOf::create);
    if (!claim)
        co_return;
    // Read after the wait for the claim, so the form carries the line as it stands when it is
    // sent.
    auto fields = cashUpLineForm().fields(*line);
    const BackEndAnswer answer = co_await sendCreate(kCashUpLinesPath, std::move(fields));
    if (answer.success)
        co_await updateCashUpLineSync(line);
}

QCoro::Task<> CashUpBloc::updateCashUpLineTransporter(std::shared_ptr<CashUpLine> line) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("cashUpLineBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_cashUpLineBox, line, SendOf::update);
    if (!claim)
        co_return;
    auto fields = cashUpLineForm().fields(*line);
    const BackEndAnswer answer = co_await sendUpdate(kCashUpLinesPath, std::move(fields));
    // Without acceptance the line's sync flags are left as they were.
    if (answer.success)
        co_await updateCashUpLineSync(line);
}

QCoro::Task<> CashUpBloc::deleteCashupTransporter(std::shared_ptr<CashUp> cashUp) {
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), cashUp->guid);
    const BackEndAnswer answer =
        co_await sendDelete(kCashUpsPath, std::move(formBuilder), DeleteSuccess::only200,
                            DeleteClient::oneOff, AnswerLog::statusLine);
    if (!answer.success)
        debugLog(QStringLiteral("Error deleting cashup in database"));
}

QCoro::Task<> CashUpBloc::updateCashUpSync(std::shared_ptr<CashUp> cashUp) {
    const QString prefix = QStringLiteral("Error updating cashup after cloud sync: ");
    // Sets the flags alone because createdAt bounds the tender windows. Restamping it on
    // acceptance would move the boundary to the time of sending and shift tenders between this
    // cash-up and the next.
    co_await markSynced<SyncMarking::flagsOnly>(cashUp, prefix);
}

QCoro::Task<> CashUpBloc::updateCashUpLineSync(std::shared_ptr<CashUpLine> line) {
    const QString prefix = QStringLiteral("Error updating cashupLine after cloud sync: ");
    // No window is measured from a line, so its createdAt may take the time of acceptance.
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(line, prefix);
}

QCoro::Task<> CashUpBloc::createCashUpFromDB(std::shared_ptr<CashUp> cashUp) {
    try {
        m_cashUpBox.add(std::move(cashUp));
    } catch (...) {
        logFailure(QStringLiteral("Error creating cashUp from DB: "), std::current_exception());
    }
    co_return;
}

// Overwrites the listed fields with the fetched values, and an empty value clears what was there.
// The guid, the site, the stamps and the sync flags are kept. The flags are not consulted either,
// so sparing a cash-up with unsent changes is up to the caller.
QCoro::Task<> CashUpBloc::updateCashupFromDB(std::shared_ptr<CashUp> cashUp, std::optional<QString> userGuid,
                                             std::optional<qint64> cashupType,
                                             std::optional<double> difference, std::optional<double> total,
                                             std::optional<qint64> checked, std::optional<QString> deviceName,
                                             std::optional<QString> deviceGuid, std::optional<QString> note,
                                             qint64 step) {
    try {
        // A null record becomes a logged error here and does not reach the caller.
        if (!cashUp)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        cashUp->userGuid = std::move(userGuid);
        cashUp->cashupType = cashupType;
        cashUp->difference = difference;
        cashUp->total = total;
        cashUp->checked = checked;
        cashUp->deviceName = std::move(deviceName);
        cashUp->deviceGuid = std::move(deviceGuid);
        cashUp->note = std::move(note);
        cashUp->step = step;
        // Started, not awaited: the new values are in memory at once, and a failing write does not
        // come back to the catch below.
        startSave(cashUp);
    } catch (...) {
        logFailure(QStringLiteral("Error updating cashup from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CashUpBloc::createCashUpLineFromDB(std::shared_ptr<CashUpLine> line) {
    try {
        m_cashUpLineBox.add(std::move(line));
    } catch (...) {
        logFailure(QStringLiteral("Error creating cash up line from DB: "), std::current_exception());
    }
    co_return;
}

// Works like updateCashupFromDB, for a line: the fetched values replace the old ones, empty ones
// included, while the guid, stamps and flags stay as they are.
QCoro::Task<>
CashUpBloc::updateCashupLineFromDB(std::shared_ptr<CashUpLine> line, std::optional<QString> cashupGuid,
                                   std::optional<QString> tenderTypeGuid, std::optional<QString> tenderName,
                                   std::optional<double> declared, std::optional<double> calculated,
                                   std::optional<qint64> index) {
    try {
        if (!line)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        line->cashupGuid = std::move(cashupGuid);
        line->tenderTypeGuid = std::move(tenderTypeGuid);
        line->tenderName = std::move(tenderName);
        line->declared = declared;
        line->calculated = calculated;
        line->index = index;
        startSave(line);
    } catch (...) {
        logFailure(QStringLiteral("Error updating cashup line from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
