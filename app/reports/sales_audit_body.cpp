/*
 * Shows a report's stores or customers, with their baskets, as one scrolled column of rows painted
 * onto the viewport; only the totals tables are child widgets. A set call clears the rows, has
 * makeCards build and measure the baskets' rows (on several threads for a large report), adds the
 * entries' own rows and ends in relayout, which turns heights into running tops. Painting,
 * scrolling and paintedCells find the rows in view from those tops. Rows point into the caller's
 * JSON, so it must stay in place and unchanged while they stand, and sorting belongs before the
 * set call. Texts are read again from the JSON at painting, so the height functions must count the
 * same lines as the text functions.
 */
#include "reports/sales_audit_body.h"

#include "components/column_fit.h"
#include "components/theme/theme_service.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/shares.h"
#include "reports/report_parts.h"
#include "reports/report_screen.h"
#include "reports/report_value_widths.h"
#include "reports/report_values.h"
#include "reports/v_table_purchases.h"
#include "reports/v_table_sales_audit.h"
#include "reports/v_table_sales_audit_totals.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>

namespace vantro {

namespace {

// Used both to work out the height of a basket's header or footer and to step its lines when
// painting, so the two agree.
constexpr int kBodyLineHeight = 20;
constexpr int kBodyCardPadding = 16;
constexpr int kBodySidePadding = 8;

// The two text columns of a basket's header or footer, one string a line. Painting, paintedCells
// and rowTexts all start from this, so they show the same lines.
struct BodySides {
    QStringList left;
    QStringList right;
    int rightGapBefore = -1; // index of the right side's line that has 5 of space above it
};

QString bodyAsSent(const Json &object, const char *key, const QString &absent = QString()) {
    return shownAsSent(reportMember(object, key), absent);
}

// A note that is empty or reads "null" counts as none. Both bodyHeader and bodyHeaderHeight ask
// here, so the note's line and the room for it come and go together.
bool bodyShownNote(const Json &basket) {
    const Json *note = reportMember(basket, "note");
    return note && !shownAsSentIs(note, "") && !shownAsSentIs(note, "null");
}

// The left side has three lines, or four with a note in audit mode; the right side has three lines
// or none, by whether the customer's name is empty. A line added here needs the same change in
// bodyHeaderHeight, which counts lines without making the texts.
BodySides bodyHeader(const Json &basket, bool audit) {
    BodySides sides;
    sides.left << reportText(basket, "document_number")
               << QStringLiteral("Sale Date: ") + bodyAsSent(basket, "created_at")
               << QStringLiteral("Cashier: ") + bodyAsSent(basket, "cashier");
    if (!audit)
        return sides;
    if (bodyShownNote(basket))
        sides.left << QStringLiteral("Note: ") + bodyAsSent(basket, "note");
    if (!bodyAsSent(basket, "customer_name").isEmpty())
        sides.right << QStringLiteral("Customer: ") + bodyAsSent(basket, "customer_name")
                    << QStringLiteral("Phone: ") + bodyAsSent(basket, "customer_number")
                    << QStringLiteral("Email: ") + bodyAsSent(basket, "customer_email");
    return sides;
}

// The right side lists the tenders in the order sent, then the two totals. Absent line totals are
// read as an empty object, so the left side keeps its three lines, and bodyFooterHeight counts on
// that.
BodySides bodyFooter(const Json &basket) {
    BodySides sides;
    static const Json noTotals = Json::object();
    const Json *totals = reportMember(basket, "basket_line_totals");
    const Json &lineTotals = totals ? *totals : noTotals;
    sides.left << QStringLiteral("Discount: ") + formatToTwoDecimals(reportMember(lineTotals, "discount"))
               << QStringLiteral("VAT: ") + bodyAsSent(lineTotals, "vat", QStringLiteral("0.00"))
               << QStringLiteral("Total Incl.: ") + bodyAsSent(basket, "incl", QStringLiteral("0.00"));
    if (const Json *tenders = reportMember(basket, "tenders"))
        for (const Json &tender : *tenders)
            sides.right << bodyAsSent(tender, "title") + QStringLiteral(": ") + bodyAsSent(tender, "amount");
    // Taken before the totals are added, so it is the index of "Tendered Total". With no tenders
    // it is 0, and bodyPaintSides then leaves no gap.
    sides.rightGapBefore = int(sides.right.size());
    sides.right << QStringLiteral("Tendered Total: ") +
                       bodyAsSent(basket, "tender_total", QStringLiteral("0.00"))
                << QStringLiteral("Change: ") + bodyAsSent(basket, "tender_change", QStringLiteral("0.00"));
    return sides;
}

// Must match what bodyFooter lists and bodyPaintSides steps through. Two tenders give four right
// lines: 4 * 20 + 5 = 85, more than the left side's 60, and with the 16 of margin 101. With no
// tenders the left side decides: 60 + 16 = 76.
int bodyFooterHeight(const Json &basket) {
    const Json *tenders = reportMember(basket, "tenders");
    const int rightLines = int(tenders ? tenders->size() : 0) + 2;
    return std::max(3 * kBodyLineHeight,
                    rightLines * kBodyLineHeight + (tenders && !tenders->empty() ? 5 : 0)) +
           16;
}

// The taller side decides: an audit basket with a note and a customer has 4 lines against 3, so 4
// * 20 + 16 = 96; outside audit mode it is 3 * 20 + 16 = 76. The 16 covers the 8 that
// bodyPaintSides leaves above the first line and as much below the last.
int bodyHeaderHeight(const Json &basket, bool audit) {
    int left = 3;
    int right = 0;
    if (audit) {
        left += bodyShownNote(basket) ? 1 : 0;
        right = shownAsSentIs(reportMember(basket, "customer_name"), "") ? 0 : 3;
    }
    return std::max(left, right) * kBodyLineHeight + 16;
}

// Checks the basket's own members first and then its lines in order; a failure leaves as an
// exception, so this order settles which one is met first. An absent list of lines is passed over.
void bodyCheckBasket(const Json &basket) {
    reportTextMember(basket, "document_number", "basket's");
    reportObjectMember(basket, "basket_line_totals", "basket's");
    reportListMember(basket, "tenders", "basket's");
    if (const Json *lines = reportListMember(basket, "basket_lines", "basket's"))
        for (const Json &line : *lines) {
            reportTextMember(line, "sku", "line's");
            reportTextMember(line, "product_name", "line's");
        }
}

// Only a header's first line, the document number, is larger and bold. Measuring in bodyLeftWidth
// and painting must take the font from here, or the split would be worked out for other widths
// than those drawn.
QFont bodySideFont(int line, bool boldFirst) {
    const bool bold = line == 0 && boldFirst;
    return reportFont(bold ? 13 : 12, bold ? QFont::Bold : QFont::Normal);
}

// The width of the left side: half the row, or more (or less) when that shows both sides whole.
int bodyLeftWidth(int width, const BodySides &sides, bool boldFirst) {
    int left = 0;
    for (int i = 0; i < sides.left.size(); ++i)
        left = std::max(left, QFontMetrics(bodySideFont(i, boldFirst)).horizontalAdvance(sides.left[i]));
    int right = 0;
    const QFontMetrics plain(reportFont(12));
    for (const QString &text : sides.right)
        right = std::max(right, plain.horizontalAdvance(text));
    const int half = width / 2;
    // With a width of 400 and sides needing 250 and 100, the half of 200 is raised to 250, leaving
    // 150 for the right. When the two do not fit together it stays at half; that test also keeps
    // the clamp's lower bound from passing its upper one, which std::clamp requires.
    return left + right > width ? half : std::clamp(half, left, width - right);
}

// Paints the two sides from the same top, each with its own running y, as they may differ in their
// number of lines. The left width is worked out once for the whole block, so its lines share one
// edge.
void bodyPaintSides(QPainter &painter, const QRect &rect, const BodySides &sides, bool boldFirst) {
    const Theme &theme = ThemeService::current();
    painter.setPen(theme.onSurface);
    const int leftWidth = bodyLeftWidth(rect.width(), sides, boldFirst);
    int y = rect.top() + 8;
    for (int i = 0; i < sides.left.size(); ++i) {
        painter.setFont(bodySideFont(i, boldFirst));
        painter.drawText(QRect(rect.left(), y, leftWidth, kBodyLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         sides.left[i]);
        y += kBodyLineHeight;
    }
    painter.setFont(reportFont(12));
    y = rect.top() + 8;
    for (int i = 0; i < sides.right.size(); ++i) {
        // The gap is left out when the marked line is the first, as in a footer without tenders;
        // bodyFooterHeight adds its 5 under the same condition.
        if (i == sides.rightGapBefore && i > 0)
            y += 5;
        painter.drawText(QRect(rect.left() + leftWidth, y, rect.width() - leftWidth, kBodyLineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, sides.right[i]);
        y += kBodyLineHeight;
    }
}

} // namespace

SalesAuditBody::SalesAuditBody(QWidget *parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("salesAuditBody"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
}

SalesAuditBody::~SalesAuditBody() = default;

namespace {

// A store's own members; returns its baskets.
const Json *bodyCheckStoreOwn(const Json &store) {
    // Comes first, as the member checks below read the store as an object.
    if (!store.is_object())
        throw TypeError(QStringLiteral("A store of the report is not an object"));
    reportTextMember(store, "site_name", "store's");
    reportObjectMember(store, "site_totals", "store's");
    return reportListMember(store, "baskets", "store's");
}

// A customer's own members; returns its baskets.
const Json *bodyCheckCustomerOwn(const Json &customer) {
    if (!customer.is_object())
        throw TypeError(QStringLiteral("A customer of the report is not an object"));
    reportTextMember(customer, "customer_name", "customer's");
    return reportListMember(customer, "baskets", "customer's");
}

// A year's baskets are worked in runs side by side: a few threads (this one among them), each
// taking the next run that none has taken yet, so that a thread the machine holds back takes
// fewer. Fewer baskets than kBasketsForThreads are worked here alone.
constexpr size_t kBasketsForThreads = 8000;
constexpr size_t kMostThreads = 4;
constexpr size_t kRunsPerThread = 8;

// How many runs `items` are cut into, and on how many threads they are worked.
std::pair<size_t, size_t> bodyRunsOf(size_t items, size_t baskets) {
    // The floor of 1 keeps the count from reaching zero or below before it is turned into an
    // unsigned number.
    const size_t cores = size_t(std::max(1, QThread::idealThreadCount())); // the cores the program may use
    // The answer is at least one run, even for no items at all; makeCards depends on that when it
    // takes the first maker.
    if (baskets < kBasketsForThreads || cores < 2 || items < 2)
        return {1, 1};
    const size_t threads = std::min(cores, kMostThreads);
    // With 8 cores and 10000 baskets as items this gives 4 threads and 32 runs. With 3 lists
    // holding those baskets it gives 3 runs, so no run is empty, and bodyRunEach then starts no
    // more shares than runs.
    return {std::min(items, threads * kRunsPerThread), threads};
}

// Runs work(run) for every run, on `threads` threads; the first failure is thrown on.
void bodyRunEach(size_t runs, size_t threads, const std::function<void(size_t run)> &work) {
    // The shared counter hands out each run number once: taking a number and raising the counter
    // are one atomic step. Runs may finish in any order, so the work must write only to places
    // that belong to its own run.
    std::atomic<size_t> next{0};
    runShares(std::min(runs, threads), [&](size_t) {
        for (size_t run = next++; run < runs; run = next++)
            work(run);
    });
}

// The items [from, to) of run `run` of `runs` over `items`.
std::pair<size_t, size_t> bodyRun(size_t run, size_t runs, size_t items) {
    // Each run ends where the next begins, so nothing is left out or done twice. 10 items in 4
    // runs give [0, 2), [2, 5), [5, 7) and [7, 10); a single run takes the whole, and no items
    // give an empty range.
    return {items * run / runs, items * (run + 1) / runs};
}

// Checks the entries (stores or customers) as a check of one after the other would, each entry's
// own members before its baskets, but with the baskets cut into runs in their order, checked side
// by side: what is thrown is what that check would meet first.
void bodyCheckEntries(const Json &entries, const Json *(*checkOwn)(const Json &entry)) {
    std::vector<const Json *> baskets;
    std::exception_ptr ownFailure; // after every basket gathered before it
    for (const Json &entry : entries) {
        // Gathering stops at the first entry whose own members fail. Its baskets are not gathered,
        // so everything in the list comes before that failure in the order of a plain check.
        try {
            if (const Json *list = checkOwn(entry))
                for (const Json &basket : *list)
                    baskets.push_back(&basket);
        } catch (...) {
            ownFailure = std::current_exception();
            break;
        }
    }
    const auto [runs, threads] = bodyRunsOf(baskets.size(), baskets.size());
    std::vector<std::exception_ptr> failures(runs); // each run's first
    // A run stops at its first failure and keeps it in its own slot instead of throwing, since a
    // failure thrown from a later run could otherwise win over one in an earlier run.
    bodyRunEach(runs, threads, [&](size_t run) {
        const auto [from, to] = bodyRun(run, runs, baskets.size());
        try {
            for (size_t i = from; i < to; ++i)
                bodyCheckBasket(*baskets[i]);
        } catch (...) {
            failures[run] = std::current_exception();
        }
    });
    // The slots are read in run order, which is basket order: if runs 2 and 5 both failed, run 2's
    // failure is thrown, whichever thread finished first. The entry's own failure comes last,
    // being met after the gathered baskets.
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    if (ownFailure)
        std::rethrow_exception(ownFailure);
}

} // namespace

// Checks a single store on the calling thread, in the same order as checkStores: own members, then
// basket after basket, ending at the first failure.
void SalesAuditBody::checkStore(const Json &store) {
    if (const Json *baskets = bodyCheckStoreOwn(store))
        for (const Json &basket : *baskets)
            bodyCheckBasket(basket);
}

void SalesAuditBody::checkCustomer(const Json &customer) {
    if (const Json *baskets = bodyCheckCustomerOwn(customer))
        for (const Json &basket : *baskets)
            bodyCheckBasket(basket);
}

void SalesAuditBody::checkStores(const Json &stores) {
    bodyCheckEntries(stores, &bodyCheckStoreOwn);
}

void SalesAuditBody::checkCustomers(const Json &customers) {
    bodyCheckEntries(customers, &bodyCheckCustomerOwn);
}

// Puts the highest document number key first; baskets with equal keys keep their order, so keys 7,
// 12, 12, 3 become 12, 12, 7, 3. Anything but an array is left as it is. The baskets are moved out
// and back into the same slots, so a pointer taken into the list earlier would then show another
// basket.
void SalesAuditBody::sortBaskets(Json &baskets) {
    if (!baskets.is_array())
        return;
    // Each key is worked out once, not at every comparison.
    std::vector<std::pair<qint64, Json>> keyed;
    keyed.reserve(baskets.size());
    // The key is worked out before the basket is emptied: std::move only marks it, and the move
    // itself happens inside emplace_back, after the arguments are ready.
    for (Json &basket : baskets)
        keyed.emplace_back(documentNumberKey(reportText(basket, "document_number")), std::move(basket));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        baskets[i] = std::move(keyed[i].second);
}

// Sorts each entry's list by itself; entries keep their places. The lists are what is shared out,
// while the number of baskets in them decides whether threads are worth it. One list is sorted by
// one thread only, so the threads never touch the same data.
void SalesAuditBody::sortEntriesBaskets(Json &entries) {
    std::vector<Json *> lists;
    size_t baskets = 0;
    for (Json &entry : entries)
        if (entry.is_object() && entry.contains("baskets")) {
            lists.push_back(&entry["baskets"]);
            baskets += lists.back()->size();
        }
    const auto [runs, threads] = bodyRunsOf(lists.size(), baskets);
    bodyRunEach(runs, threads, [&](size_t run) {
        const auto [from, to] = bodyRun(run, runs, lists.size());
        for (size_t i = from; i < to; ++i)
            sortBaskets(*lists[i]);
    });
}

// The totals boxes are deleted here because the viewport, their parent, lives on. m_totalsWidgets
// holds the same pointers and is only emptied. The heights go back to -1 so that the next purchase
// total of each sort is measured anew.
void SalesAuditBody::clearRows() {
    for (const TotalsBox &entry : m_totals)
        delete entry.box;
    m_totalsWidgets.clear();
    m_totals.clear();
    m_rows.clear();
    m_filledTotalHeight = -1;
    m_emptyTotalHeight = -1;
}

// Keeps the pointer, not a copy of the data. The height is the one the content asks for; relayout
// may limit it for lines and line totals.
void SalesAuditBody::add(AuditRowKind kind, const Json *data, int contentHeight, bool inCard) {
    m_rows.push_back({data, contentHeight, kind, inCard});
}

// Builds the table at once, as its height is needed for the row. Absent totals are given as an
// empty object, and a store without a name is called "Unknown Site".
void SalesAuditBody::addTotals(const Json &store) {
    static const Json noTotals = Json::object();
    const Json *totals = reportMember(store, "site_totals");
    const QString name =
        reportMember(store, "site_name") ? reportText(store, "site_name") : QStringLiteral("Unknown Site");
    addTotalsBox(new VTableSalesAuditTotals(name, totals ? *totals : noTotals), &store);
}

void SalesAuditBody::addTotalsBox(ReportSplitTable *box, const Json *data) {
    box->setParent(viewport());
    box->hide();
    // Recorded before the row is added, while the number of rows is still the index the new row
    // will get. The row is 8 higher than the table; placeWidgets sets the box 4 below the row's
    // top, so 4 is left on either side.
    m_totals.push_back({m_rows.size(), box});
    add(AuditRowKind::siteTotals, data, box->tableHeight() + 8);
}

namespace {

const Json &purchaseTotals(const Json &customer) {
    // Static, because a reference to it is returned and must outlive the call.
    static const Json noTotals = Json::object();
    const Json *totals = reportMember(customer, "totals");
    return totals ? *totals : noTotals;
}

} // namespace

// Building a table for each customer would be costly, so only the first filled one and the first
// empty one are built here and measured. Later ones take the height of their sort and leave the
// box null until totalsBox is asked for it. With 480 filled and 20 empty customers, two boxes are
// built instead of 500. This holds as long as the tables of one sort are equally high.
void SalesAuditBody::addPurchaseTotal(const Json &customer) {
    const Json &totals = purchaseTotals(customer);
    // A reference, so that the height measured below is kept in the member for the customers that
    // follow.
    int &height = totals.is_object() && !totals.empty() ? m_filledTotalHeight : m_emptyTotalHeight;
    if (height < 0) {
        addTotalsBox(new VTablePurchaseDetailedTotal(totals), &customer);
        height = m_rows.back().contentHeight;
        return;
    }
    m_totals.push_back({m_rows.size(), nullptr});
    add(AuditRowKind::siteTotals, &customer, height);
}

// Builds a box left out by addPurchaseTotal on its first use and keeps it. Only purchase rows are
// added without a box, so the row's data is a customer and the table's type is settled. A new box
// starts hidden; placeWidgets shows it.
ReportSplitTable *SalesAuditBody::totalsBox(size_t index) const {
    const TotalsBox &entry = m_totals[index];
    if (!entry.box) {
        entry.box = new VTablePurchaseDetailedTotal(purchaseTotals(*m_rows[entry.row].data));
        entry.box->setParent(viewport());
        entry.box->hide();
    }
    return entry.box;
}

// Builds the boxes still missing, in row order, so a call on a large purchases report makes all of
// its tables. The returned list is filled again by the next call and emptied by clearRows.
const std::vector<ReportSplitTable *> &SalesAuditBody::totalsBoxes() const {
    m_totalsWidgets.clear();
    for (size_t i = 0; i < m_totals.size(); ++i)
        m_totalsWidgets.push_back(totalsBox(i));
    return m_totalsWidgets;
}

namespace {

// Asks for the members of an object ahead of their reading: a year's baskets lie spread over the
// heap, and reading them one after the other waits on memory most of the time.
void bodyPrefetch(const Json &object) {
#if defined(__GNUC__) || defined(__clang__)
    // get_ptr gives null for anything but an object, which is then passed over. The prefetch is
    // only a hint: it covers the member entries themselves, not what they point to, and leaving it
    // out would change the speed but no result.
    if (const auto *members = object.get_ptr<const Json::object_t *>(); members && !members->empty()) {
        const char *first = reinterpret_cast<const char *>(members->data());
        const char *end = reinterpret_cast<const char *>(members->data() + members->size());
        for (const char *at = first; at < end; at += 64)
            __builtin_prefetch(at);
    }
#else
    (void)object;
#endif
}

// Makes the rows of a run of baskets, in order (a divider before each but the first of its entry),
// each entry's apart, and measures their lines: on any thread, reading only the baskets and the
// prepared faces.
struct CardMaker {
    CardMaker(const TextWidths &plainFace, const TextWidths &boldFace, std::vector<int> headings,
              bool auditMode, VTableSalesAudit::Columns lineColumns)
        : plain(plainFace)
        , bold(boldFace)
        , audit(auditMode)
        , columns(lineColumns) {
        // Starting from the headings' widths makes them the least a column needs, even in a run
        // without any lines.
        needs.widths = std::move(headings);
    }

    // Expects a card to be open already; basket() opens one before its first row.
    void add(AuditRowKind kind, const Json *data, int contentHeight) {
        cards.back().second.push_back({data, contentHeight, kind, true});
    }

    void basket(const Json &basket, size_t entry, bool firstOfEntry) {
        // A run can begin in the middle of an entry, so a new card is opened by the change of
        // entry and not by firstOfEntry. The divider goes by firstOfEntry instead: a basket that
        // is first in its run but not in its entry still gets one, and the pieces join without a
        // seam.
        if (cards.empty() || cards.back().first != entry)
            cards.emplace_back(entry, std::vector<AuditRow>());
        if (!firstOfEntry)
            add(AuditRowKind::basketDivider, nullptr, 17);
        add(AuditRowKind::basketHeader, &basket, bodyHeaderHeight(basket, audit));
        add(AuditRowKind::lineHeading, &basket, ReportScreen::kHeadingRowHeight);
        // Each line is read once: its height and its widths.
        if (const Json *lines = reportMember(basket, "basket_lines"))
            for (const Json &line : *lines)
                add(AuditRowKind::line, &line,
                    VTableSalesAudit::measureLine(needs, line, false, columns, plain));
        // Absent or empty totals give no row. The row points at the totals object itself, not at
        // the basket, which is what totalCells is later given. It is measured with the bold face.
        const Json *totals = reportMember(basket, "basket_line_totals");
        if (totals && !totals->empty())
            add(AuditRowKind::lineTotal, totals,
                VTableSalesAudit::measureLine(needs, *totals, true, columns, bold));
        add(AuditRowKind::basketFooter, &basket, bodyFooterHeight(basket));
    }

    ValueWidths plain;
    ValueWidths bold;
    const bool audit;
    const VTableSalesAudit::Columns columns;
    VTableSalesAudit::LineNeeds needs;
    std::vector<std::pair<size_t, std::vector<AuditRow>>> cards; // by entry, in the run's order
};

} // namespace

// Returns one card of rows per entry, by the entry's index, and sets m_lineNeeds. m_mode must be
// set before the call, since the columns and the header heights depend on it.
std::vector<std::vector<AuditRow>> SalesAuditBody::makeCards(const Json &entries) {
    // Every entry's baskets in one line, cut into runs of about as many baskets each.
    struct Basket {
        const Json *basket;
        size_t entry;
        bool first;
    };
    std::vector<Basket> baskets;
    size_t entryCount = 0;
    for (const Json &entry : entries) {
        if (const Json *list = reportMember(entry, "baskets"))
            for (size_t i = 0; i < list->size(); ++i)
                baskets.push_back({&(*list)[i], entryCount, i == 0});
        // Counted for entries without baskets too, so that they get an empty card and the indexes
        // still match the entries that setStores and setCustomerRows walk through.
        ++entryCount;
    }
    const TextWidths plain(reportFont(12));
    const TextWidths bold(reportFont(12, QFont::Bold));
    // Done before the threads start, so that they share faces that are already prepared.
    plain.prepareLatin1();
    bold.prepareLatin1();
    const auto [runs, threads] = bodyRunsOf(baskets.size(), baskets.size());
    const std::vector<int> headings = VTableSalesAudit::headingNeeds(lineColumns());
    std::vector<CardMaker> makers;
    makers.reserve(runs);
    // One maker per run: rows and widths are gathered apart, without locks, and joined once all
    // the runs are done.
    for (size_t run = 0; run < runs; ++run)
        makers.emplace_back(plain, bold, headings, m_mode == Mode::audit, lineColumns());
    bodyRunEach(runs, threads, [&](size_t run) {
        const auto [from, to] = bodyRun(run, runs, baskets.size());
        CardMaker &maker = makers[run];
        for (size_t i = from; i < to; ++i) {
            // Asks for the next basket while this one is being worked, and only within the run, as
            // the basket after it belongs to another.
            if (i + 1 < to)
                bodyPrefetch(*baskets[i + 1].basket);
            maker.basket(*baskets[i].basket, baskets[i].entry, baskets[i].first);
        }
    });
    // Each entry's card: its baskets' rows, run after run.
    std::vector<std::vector<AuditRow>> cards(entryCount);
    // Makers are taken in run order, which is basket order. If an entry's first three baskets fell
    // to run 0 and the next three to run 1, the first rows are moved in and the others are put
    // after them.
    for (CardMaker &maker : makers)
        for (auto &[entry, rows] : maker.cards) {
            std::vector<AuditRow> &card = cards[entry];
            if (card.empty())
                card = std::move(rows);
            else
                card.insert(card.end(), rows.begin(), rows.end());
        }
    // There is at least one maker, even without baskets, so the headings' widths are always there
    // to start from. The needs of all runs become one set, so the columns stand at the same places
    // in every card.
    VTableSalesAudit::LineNeeds needs = std::move(makers.front().needs);
    for (size_t run = 1; run < runs; ++run)
        VTableSalesAudit::mergeNeeds(needs, std::move(makers[run].needs));
    m_lineNeeds = VTableSalesAudit::finishNeeds(std::move(needs), plain, bold);
    return cards;
}

// Saves the row list from growing step by step. perEntry is the most rows an entry adds besides
// its baskets' rows; it affects only the room reserved, not what is shown.
void SalesAuditBody::reserveRows(const std::vector<std::vector<AuditRow>> &cards, size_t perEntry) {
    size_t rows = 0;
    for (const std::vector<AuditRow> &card : cards)
        rows += card.size() + perEntry;
    m_rows.reserve(rows);
}

// The rounded top and bottom are rows of their own, 12 high like the corner radius in paintRow. An
// entry without baskets still gets both, and so shows an empty card.
void SalesAuditBody::addCard(std::vector<AuditRow> &&card) {
    add(AuditRowKind::cardTop, nullptr, 12, true);
    m_rows.insert(m_rows.end(), card.begin(), card.end());
    add(AuditRowKind::cardBottom, nullptr, 12, true);
}

void SalesAuditBody::setStores(const Json &stores) {
    clearRows();
    // Set before makeCards, which chooses the columns and header heights by it.
    m_mode = Mode::audit;
    std::vector<std::vector<AuditRow>> cards = makeCards(stores);
    // At most ten rows a store besides its card's content: a section divider, two titles, two
    // totals, two dividers, the name, and the card's top and bottom.
    reserveRows(cards, 10);
    size_t index = 0;
    for (const Json &store : stores) {
        if (index > 0)
            add(AuditRowKind::sectionDivider, nullptr, 41);
        add(AuditRowKind::siteTotalsTitle, &store, 36);
        // The totals stand above the card and again below it, so a store has two separate boxes;
        // one widget could not be in both places.
        addTotals(store);
        add(AuditRowKind::divider, nullptr, 21);
        add(AuditRowKind::siteName, &store, 36);
        addCard(std::move(cards[index++]));
        add(AuditRowKind::divider, nullptr, 21);
        add(AuditRowKind::siteTotalsTitle, &store, 36);
        addTotals(store);
    }
    relayout();
}

VTableSalesAudit::Columns SalesAuditBody::lineColumns() const {
    return m_mode == Mode::purchases ? VTableSalesAudit::Columns::purchase : VTableSalesAudit::Columns::audit;
}

void SalesAuditBody::setCustomers(const Json &customers) {
    setCustomerRows(customers, Mode::perCustomer);
}

void SalesAuditBody::setPurchases(const Json &customers) {
    setCustomerRows(customers, Mode::purchases);
}

void SalesAuditBody::setCustomerRows(const Json &customers, Mode mode) {
    clearRows();
    m_mode = mode;
    std::vector<std::vector<AuditRow>> cards = makeCards(customers);
    // At most six rows a customer: the section divider, the name, the account total, the card's
    // top and bottom and, for purchases, the totals table.
    reserveRows(cards, 6);
    size_t index = 0;
    for (const Json &customer : customers) {
        if (index > 0)
            add(AuditRowKind::sectionDivider, nullptr, 41);
        add(AuditRowKind::customerName, &customer, 36);
        add(AuditRowKind::accountTotal, &customer, 28);
        addCard(std::move(cards[index++]));
        if (mode == Mode::purchases)
            addPurchaseTotal(customer);
    }
    relayout();
}

// The window's width matters here only through the row height limits, so the rows are laid out
// again only when limits appear, vanish or change their upper bound. A change of the view's own
// size comes through resizeEvent.
void SalesAuditBody::setWindowWidth(int width) {
    if (width == m_windowWidth)
        return;
    const bool same =
        ReportScreen::rowHeightsAt(width).has_value() ==
            ReportScreen::rowHeightsAt(m_windowWidth).has_value() &&
        (!ReportScreen::rowHeightsAt(width) ||
         ReportScreen::rowHeightsAt(width)->most == ReportScreen::rowHeightsAt(m_windowWidth)->most);
    m_windowWidth = width;
    if (!same)
        relayout();
}

// Fills m_tops with one entry more than there are rows, so that a row's height is the next top
// less its own: heights 36, 28 and 12 give 0, 36, 64 and 76. The last entry is the height of the
// whole.
void SalesAuditBody::relayout() {
    const std::optional<ReportScreen::RowHeights> limits = ReportScreen::rowHeightsAt(m_windowWidth);
    m_tops.assign(1, 0);
    m_tops.reserve(m_rows.size() + 1);
    int top = 0;
    for (const AuditRow &row : m_rows) {
        int height = row.contentHeight;
        // Only lines and line totals follow the limits. contentHeight itself is left alone, so a
        // later width can start again from the height the content asked for.
        if (row.kind == AuditRowKind::line || row.kind == AuditRowKind::lineTotal)
            height = limits ? std::clamp(height, limits->least, limits->most)
                            : std::max(height, VTableSalesAudit::kPlainRowHeight);
        top += height;
        m_tops.push_back(top);
    }
    // Set after the tops are complete: a smaller range can move the bar's value, which calls
    // scrollContentsBy and so placeWidgets, and that reads the tops.
    verticalScrollBar()->setRange(0, std::max(0, top - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    placeWidgets();
    viewport()->update();
}

// True when the view is too narrow for the figures even with the product's name at its least
// width. With a minimum of 500 and 16 of padding on each side, that is a view narrower than 532.
bool SalesAuditBody::namesWhole() const {
    return viewport()->width() <
           VTableSalesAudit::minimumWidth(lineColumns(), m_lineNeeds) + 2 * kBodyCardPadding;
}

// The width the rows are painted at. While the columns fit it is the view's own width, which
// leaves the horizontal bar no range; otherwise the rows are wider than the view and relayout
// gives the bar the difference.
int SalesAuditBody::contentWidth() const {
    // Where the figures scroll sideways even beside the product's name at its floor, the name
    // stands whole: cutting it would bring no figure into sight.
    if (!namesWhole())
        return viewport()->width();
    return VTableSalesAudit::wholeWidth(lineColumns(), m_lineNeeds) + 2 * kBodyCardPadding;
}

// Moves the totals boxes to their rows after a layout or a scroll, as they are widgets and do not
// follow the painted rows by themselves.
void SalesAuditBody::placeWidgets() {
    const int y0 = verticalScrollBar()->value();
    for (size_t i = 0; i < m_totals.size(); ++i) {
        const size_t row = m_totals[i].row;
        const int top = m_tops[row] - y0;
        if (top + rowHeight(row) < 0 || top > viewport()->height()) {
            // A box not yet built stays unbuilt while its row is out of view; this is what keeps a
            // long purchases report from making its tables before they are scrolled to.
            if (m_totals[i].box)
                m_totals[i].box->hide();
            continue;
        }
        ReportSplitTable *box = totalsBox(i);
        // The box stays within the view: its figures scroll under its own bar.
        box->setGeometry(0, top + 4, viewport()->width(), box->height());
        box->show();
    }
}

void SalesAuditBody::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The distances are not needed: the boxes' places and the painting are worked out from the bars'
// values, and the whole view is painted again.
void SalesAuditBody::scrollContentsBy(int, int) {
    placeWidgets();
    viewport()->update();
}

// Finds the first top beyond y and goes one back. With tops 0, 36, 64 and 76, y = 40 gives row 1,
// and so does y = 36. At or beyond the end it gives the number of rows, at which the callers'
// loops stop at once.
size_t SalesAuditBody::firstRowAt(int y) const {
    const size_t after = size_t(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin());
    return after == 0 ? 0 : after - 1;
}

void SalesAuditBody::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const int y0 = verticalScrollBar()->value();
    const int x0 = horizontalScrollBar()->value();
    const int width = contentWidth();
    const int bottom = y0 + viewport()->height();
    size_t row = firstRowAt(y0);
    for (; row < m_rows.size() && m_tops[row] < bottom; ++row) {
        // Rows are moved by both bars; the next top always exists, as m_tops has one entry more
        // than there are rows.
        const QRect rect(-x0, m_tops[row] - y0, width, m_tops[row + 1] - m_tops[row]);
        // paintRow changes the clip, pen, brush and font; without the restore, one card row's clip
        // would cut off the rows after it.
        painter.save();
        paintRow(painter, row, rect);
        painter.restore();
    }
}

void SalesAuditBody::paintRow(QPainter &painter, size_t index, const QRect &rect) const {
    const Theme &theme = ThemeService::current();
    const AuditRow &row = m_rows[index];
    QRect content = rect.adjusted(kBodySidePadding, 0, -kBodySidePadding, 0);
    if (row.inCard) {
        // Each row paints its own strip of the card: a rounded box reaching 40 beyond the row
        // above and below, clipped to the row, so that only straight sides show. The card's top
        // and bottom rows do not reach beyond their outer edge, and so show the round corners. The
        // 40 must stay greater than the corner radius of 12, or curves would appear in the middle
        // of a card.
        painter.setClipRect(rect);
        painter.setRenderHint(QPainter::Antialiasing);
        const int above = row.kind == AuditRowKind::cardTop ? 0 : 40;
        const int below = row.kind == AuditRowKind::cardBottom ? 0 : 40;
        painter.setPen(QPen(theme.divider, 1));
        painter.setBrush(theme.cardColor);
        painter.drawRoundedRect(QRectF(rect.adjusted(0, -above, -1, below)).adjusted(0.5, 0.5, -0.5, -0.5),
                                12, 12);
        painter.setRenderHint(QPainter::Antialiasing, false);
        content = rect.adjusted(kBodyCardPadding, 0, -kBodyCardPadding, 0);
    }
    const QStringList texts = rowTexts(index);
    switch (row.kind) {
    case AuditRowKind::siteTotalsTitle:
    case AuditRowKind::siteName:
    case AuditRowKind::customerName:
    case AuditRowKind::accountTotal:
        painter.setPen(theme.onSurface);
        painter.setFont(row.kind == AuditRowKind::customerName   ? reportFont(18, QFont::Bold)
                        : row.kind == AuditRowKind::accountTotal ? reportFont(12)
                                                                 : reportFont(14, QFont::Bold));
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, texts.value(0));
        break;
    case AuditRowKind::divider:
    case AuditRowKind::sectionDivider:
    case AuditRowKind::basketDivider:
        painter.setPen(theme.divider);
        painter.drawLine(content.left(), rect.center().y(), content.right(), rect.center().y());
        break;
    case AuditRowKind::basketHeader:
        bodyPaintSides(painter, content, bodyHeader(*row.data, m_mode == Mode::audit), true);
        break;
    case AuditRowKind::basketFooter:
        bodyPaintSides(painter, content, bodyFooter(*row.data), false);
        break;
    case AuditRowKind::lineHeading:
        VTableSalesAudit::paintHeading(painter, content, lineColumns(), m_lineNeeds);
        break;
    case AuditRowKind::line:
        VTableSalesAudit::paintLine(painter, content, VTableSalesAudit::lineCells(*row.data, lineColumns()),
                                    false, lineColumns(), m_lineNeeds);
        break;
    case AuditRowKind::lineTotal:
        VTableSalesAudit::paintLine(painter, content, VTableSalesAudit::totalCells(*row.data, lineColumns()),
                                    true, lineColumns(), m_lineNeeds);
        break;
    // Nothing more to draw: the totals are a child widget that paints itself, and the card's top
    // and bottom were drawn with the strip above.
    case AuditRowKind::siteTotals:
    case AuditRowKind::cardTop:
    case AuditRowKind::cardBottom:
        break;
    }
}

int SalesAuditBody::paintedViewWidth() const {
    return viewport()->width();
}

// Tells which texts the view shows now, with their boxes and the width each needs. It walks the
// rows as paintEvent does, with the same insets as paintRow, so a change to either must be made
// here too. Titles, dividers and totals tables give no cells.
std::vector<PaintedCell> SalesAuditBody::paintedCells() const {
    std::vector<PaintedCell> out;
    const int y0 = verticalScrollBar()->value();
    const int x0 = horizontalScrollBar()->value();
    const int width = contentWidth();
    const int bottom = y0 + viewport()->height();
    size_t row = firstRowAt(y0);
    // The boxes take their left edge and width from the same split as bodyPaintSides. Vertically
    // they all stand at the content's top, 20 high, whichever line they are, and they carry no
    // column name.
    auto sides = [&out](const QRect &content, const BodySides &texts, bool boldFirst) {
        const int leftWidth = bodyLeftWidth(content.width(), texts, boldFirst);
        for (int i = 0; i < texts.left.size(); ++i) {
            const QFontMetrics metrics(bodySideFont(i, boldFirst));
            out.push_back({QString(), texts.left[i], QRect(content.left(), content.top(), leftWidth, 20),
                           Qt::AlignLeft, metrics.horizontalAdvance(texts.left[i])});
        }
        const QFontMetrics metrics(reportFont(12));
        for (const QString &text : texts.right)
            out.push_back({QString(), text,
                           QRect(content.left() + leftWidth, content.top(), content.width() - leftWidth, 20),
                           Qt::AlignRight, metrics.horizontalAdvance(text)});
    };
    for (; row < m_rows.size() && m_tops[row] < bottom; ++row) {
        const AuditRow &entry = m_rows[row];
        const QRect rect(-x0, m_tops[row] - y0, width, m_tops[row + 1] - m_tops[row]);
        const QRect content = rect.adjusted(entry.inCard ? kBodyCardPadding : kBodySidePadding, 0,
                                            entry.inCard ? -kBodyCardPadding : -kBodySidePadding, 0);
        std::vector<PaintedCell> cells;
        switch (entry.kind) {
        case AuditRowKind::basketHeader:
            sides(content, bodyHeader(*entry.data, m_mode == Mode::audit), true);
            break;
        case AuditRowKind::basketFooter:
            sides(content, bodyFooter(*entry.data), false);
            break;
        case AuditRowKind::lineHeading:
            cells = VTableSalesAudit::headingCells(content, lineColumns(), m_lineNeeds);
            break;
        case AuditRowKind::line:
            cells = VTableSalesAudit::lineCellsAt(
                content, VTableSalesAudit::lineCells(*entry.data, lineColumns()), false, lineColumns(), m_lineNeeds);
            break;
        case AuditRowKind::lineTotal:
            cells = VTableSalesAudit::lineCellsAt(
                content, VTableSalesAudit::totalCells(*entry.data, lineColumns()), true, lineColumns(), m_lineNeeds);
            break;
        default:
            break;
        }
        out.insert(out.end(), cells.begin(), cells.end());
    }
    // A name that stands whole while the figures scroll gives way no more: its column's least is
    // its width.
    if (namesWhole()) {
        // The product is the second heading. Cells marked as cuttable and the cells of that column
        // are set to need their full box.
        const QString product = VTableSalesAudit::headings(lineColumns()).value(1);
        for (PaintedCell &cell : out)
            if (cell.mayCut || (!cell.column.isEmpty() && cell.column == product)) {
                cell.mayCut = false;
                cell.least = cell.box.width();
            }
    }
    return out;
}

// Gives a row's texts in reading order, worked out from the JSON at each call; paintRow takes its
// titles from here. An index beyond the rows throws, as at() checks it.
QStringList SalesAuditBody::rowTexts(size_t index) const {
    const AuditRow &row = m_rows.at(index);
    switch (row.kind) {
    case AuditRowKind::siteTotalsTitle:
        return {QStringLiteral("Site Totals")};
    case AuditRowKind::siteName:
        return {reportMember(*row.data, "site_name") ? reportText(*row.data, "site_name")
                                                     : QStringLiteral("Unknown Site")};
    case AuditRowKind::customerName:
        return {reportMember(*row.data, "customer_name") ? reportText(*row.data, "customer_name")
                                                         : QStringLiteral("Unknown Customer")};
    case AuditRowKind::accountTotal:
        if (m_mode == Mode::purchases)
            return {QStringLiteral("Total Sales: ") +
                    bodyAsSent(*row.data, "sales_total", QStringLiteral("0.00"))};
        return {QStringLiteral("Account Sales Total: ") +
                bodyAsSent(*row.data, "account_sale_total", QStringLiteral("0.00"))};
    case AuditRowKind::siteTotals: {
        // Finds the table that belongs to this row and gives the cells of its first row only.
        // Asking builds the table if it has not been shown yet.
        for (size_t i = 0; i < m_totals.size(); ++i)
            if (m_totals[i].row == index) {
                const auto &rows = totalsBox(i)->model().rows();
                return rows.empty() ? QStringList() : rows.front().cells;
            }
        return {};
    }
    case AuditRowKind::basketHeader: {
        const BodySides sides = bodyHeader(*row.data, m_mode == Mode::audit);
        return sides.left + sides.right;
    }
    case AuditRowKind::basketFooter: {
        const BodySides sides = bodyFooter(*row.data);
        return sides.left + sides.right;
    }
    case AuditRowKind::lineHeading:
        return VTableSalesAudit::headings(lineColumns());
    case AuditRowKind::line:
    case AuditRowKind::lineTotal: {
        const VTableSalesAudit::LineCells cells =
            row.kind == AuditRowKind::line ? VTableSalesAudit::lineCells(*row.data, lineColumns())
                                           : VTableSalesAudit::totalCells(*row.data, lineColumns());
        // The discount and the note are added only when the line has them, so the figures do not
        // start at a fixed index.
        QStringList texts{cells.sku, cells.product};
        if (cells.discount)
            texts << *cells.discount;
        if (cells.note)
            texts << *cells.note;
        return texts + cells.figures;
    }
    default:
        return {};
    }
}

} // namespace vantro
