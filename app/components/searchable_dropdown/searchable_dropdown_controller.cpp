/*
 * Turns a loader's delivery into the entries a dropdown shows, and narrows them as the search text
 * changes. Shown entries are row numbers into one shared, unchanging list, so narrowing copies no
 * entry. take() must come first; getItemsWithFutureRequest() then runs the loader, and deliver()
 * publishes its list. A local search answers within the call, while a store-backed one leaves its
 * filter and text in the pending members until the timer reaches runStoreSearch(), whose guids
 * come back through showMatches(). Every route ends in setShownItems(), which signals the popup
 * side.
 */
#include "components/searchable_dropdown/searchable_dropdown_controller.h"

#include "platform/durations.h"
#include "platform/log.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

namespace vantro {

namespace searchable_dropdown_controller_detail {

// Only ş, ı, ğ, ç, ö and ü are folded beyond lower case; every other letter stays as lower-casing
// leaves it.
QChar foldedTurkishLetter(QChar c) {
    switch (c.unicode()) {
    case 0x015F: // ş
        return QLatin1Char('s');
    case 0x0131: // ı
        return QLatin1Char('i');
    case 0x011F: // ğ
        return QLatin1Char('g');
    case 0x00E7: // ç
        return QLatin1Char('c');
    case 0x00F6: // ö
        return QLatin1Char('o');
    case 0x00FC: // ü
        return QLatin1Char('u');
    default:
        return c;
    }
}

} // namespace searchable_dropdown_controller_detail

// Labels and queries must both pass through here, or they stop matching. "Çilek" first becomes
// "çilek" by lower-casing, then "cilek" by the letter table, which therefore needs only the
// lower-case forms.
QString replaceTurkishChars(const QString &text) {
    // Labels are folded once per load, so a large list folds quickly: plain ASCII skips Unicode
    // lower-casing.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QString folded = text;
        for (QChar &c : folded)
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(c.unicode() + ('a' - 'A'));
        return folded;
    }
    QString folded = text.toLower();
    for (QChar &c : folded)
        c = searchable_dropdown_controller_detail::foldedTurkishLetter(c);
    return folded;
}

// "IŞIK" and "ışık" both fold to "isik" and so match. An empty query is contained in every text.
bool containsWithTurkishChars(const QString &text, const QString &query) {
    return replaceTurkishChars(text).contains(replaceTurkishChars(query));
}

// A widget that is itself a window gives a rectangle starting at (0, 0).
std::optional<QRect> globalPaintBounds(const QWidget *widget) {
    if (!widget)
        return std::nullopt;
    const QWidget *window = widget->window();
    const QPoint topLeft = widget->mapTo(window, QPoint(0, 0));
    return QRect(topLeft, widget->size());
}

// --- DropdownShownItems ----------------------------------------------------------------------

DropdownShownItems DropdownShownItems::all(DropdownItemList list) {
    // A null list is replaced by an empty one, so m_list is never null once m_shown is set; size()
    // and at() dereference it on that ground.
    DropdownShownItems shown;
    shown.m_list = list ? std::move(list) : std::make_shared<const DropdownItems>();
    shown.m_shown = true;
    return shown;
}

// Every row number must be a valid index into the list, as at() checks only the position among the
// shown rows. An empty vector means "shown, but nothing matches", which differs from none.
DropdownShownItems DropdownShownItems::rows(DropdownItemList list, std::vector<int> rows) {
    DropdownShownItems shown = all(std::move(list));
    shown.m_rows = std::make_shared<const std::vector<int>>(std::move(rows));
    return shown;
}

qsizetype DropdownShownItems::size() const {
    if (!m_shown)
        return 0;
    return m_rows ? qsizetype(m_rows->size()) : qsizetype(m_list->size());
}

// With rows {2, 5}, at(1) gives entry 5 of the list; without rows the index is used directly. The
// reference is valid only while something still holds the list.
const SearchableDropdownMenuItem &DropdownShownItems::at(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    return (*m_list)[m_rows ? size_t((*m_rows)[size_t(index)]) : size_t(index)];
}

DropdownItems DropdownShownItems::toList() const {
    DropdownItems out;
    out.reserve(size_t(size()));
    for (qsizetype i = 0; i < size(); ++i)
        out.push_back(at(i));
    return out;
}

// --- SearchableDropdownController ------------------------------------------------------------

SearchableDropdownController::SearchableDropdownController(QObject *parent)
    : QObject(parent)
    , m_searchDebounce(new QTimer(this)) {
    m_searchDebounce->setSingleShot(true);
    connect(m_searchDebounce, &QTimer::timeout, this, &SearchableDropdownController::runStoreSearch);
}

SearchableDropdownController::~SearchableDropdownController() {
    dispose();
}

void SearchableDropdownController::dispose() {
    m_searchDebounce->stop();
}

void SearchableDropdownController::take(Loader futureRequest) {
    m_futureRequest = std::move(futureRequest);
    // clearItems() sends no signal, so it runs first: whoever reacts to shownItemsChanged already
    // finds items() null.
    clearItems();
    setShownItems({});
}

// The folded labels match m_items by index, so the two are dropped together. Shown rows hold their
// own share of the list and remain readable until they are replaced.
void SearchableDropdownController::clearItems() {
    m_items.reset();
    m_foldedLabels.reset();
}

void SearchableDropdownController::setShownItems(DropdownShownItems shown) {
    // Only none after none is skipped. Any other list signals even if its rows are the same, since
    // the contents are not compared.
    if (shown.isNone() && m_shownItems.isNone())
        return;
    m_shownItems = std::move(shown);
    Q_EMIT shownItemsChanged();
}

void SearchableDropdownController::showAllItems() {
    setShownItems(m_items ? DropdownShownItems::all(m_items) : DropdownShownItems());
}

void SearchableDropdownController::setChosenItem(std::optional<SearchableDropdownMenuItem> item) {
    // All four fields are compared, so the same value with a new label or data still counts as a
    // change.
    if (item == m_chosenItem)
        return;
    m_chosenItem = std::move(item);
    Q_EMIT chosenItemChanged();
}

void SearchableDropdownController::setLoadStatus(SearchableDropdownStatus status) {
    if (status == m_loadStatus)
        return;
    m_loadStatus = status;
    Q_EMIT loadStatusChanged();
}

bool SearchableDropdownController::checkTaken(const char *operation) const {
    Q_ASSERT_X(isTaken(), operation, "the controller was not taken by a dropdown");
    if (!isTaken()) {
        debugLog(QStringLiteral("Searchable dropdown: %1 before a dropdown took the controller")
                     .arg(QLatin1String(operation)));
        return false;
    }
    return true;
}

QCoro::Task<> SearchableDropdownController::getItemsWithFutureRequest() {
    if (!checkTaken("getItemsWithFutureRequest"))
        co_return;
    QPointer<SearchableDropdownController> self(this);
    // The loader is copied so that it outlives a controller that goes while it runs.
    const Loader loader = m_futureRequest;
    setLoadStatus(SearchableDropdownStatus::busy);
    std::optional<DropdownItems> delivered = co_await loader();
    // The controller may be destroyed while the loader is suspended, so self is tested before any
    // member is touched.
    if (!self || !delivered)
        co_return;
    deliver(std::move(*delivered));
}

void SearchableDropdownController::deliver(DropdownItems items) {
    m_items = std::make_shared<const DropdownItems>(std::move(items));
    // Folded at the first local search: a list searched in the stores never needs them.
    m_foldedLabels.reset();
    // Entries are set before the status, so a listener to loadStatusChanged already sees the full
    // list.
    setShownItems(DropdownShownItems::all(m_items));
    setLoadStatus(SearchableDropdownStatus::loaded);
}

void SearchableDropdownController::fillSearchedList(const QString &text) {
    if (!checkTaken("fillSearchedList"))
        return;
    if (!m_items) {
        // Shows an empty list rather than none, which would stand for a progress indicator.
        setShownItems(DropdownShownItems::rows(nullptr, {}));
        return;
    }
    if (!m_foldedLabels) {
        auto folded = std::make_shared<std::vector<QString>>();
        folded->reserve(m_items->size());
        for (const SearchableDropdownMenuItem &item : *m_items)
            folded->push_back(replaceTurkishChars(item.label));
        m_foldedLabels = std::move(folded);
    }
    const QString query = replaceTurkishChars(text);
    std::vector<int> kept;
    const std::vector<QString> &labels = *m_foldedLabels;
    // Rows are gathered in ascending order, which keeps the loaded order. For labels "Çay",
    // "Kahve" and "Çilek", the text "ç" folds to "c" and keeps rows 0 and 2.
    for (size_t row = 0; row < labels.size(); ++row)
        if (labels[row].contains(query))
            kept.push_back(int(row));
    setShownItems(DropdownShownItems::rows(m_items, std::move(kept)));
}

void SearchableDropdownController::fillProductSearchedList(const QString &text) {
    scheduleStoreSearch(RecordFilter::products, text);
}

void SearchableDropdownController::fillCustomerSearchedList(const QString &text) {
    scheduleStoreSearch(RecordFilter::customers, text);
}

void SearchableDropdownController::fillProductsWithVariantsSearchedList(const QString &text) {
    scheduleStoreSearch(RecordFilter::productsWithVariants, text);
}

bool SearchableDropdownController::isSearchPending() const {
    return m_searchDebounce->isActive();
}

void SearchableDropdownController::scheduleStoreSearch(RecordFilter filter, const QString &text) {
    if (!checkTaken("store-backed search"))
        return;
    // Stopped before the empty check, as an earlier search coming due would otherwise replace the
    // whole list just shown. Typing "a" and then "ab" within the pause runs only "ab".
    m_searchDebounce->stop();
    if (text.isEmpty()) {
        showAllItems();
        return;
    }
    m_pendingFilter = filter;
    m_pendingText = text;
    m_searchDebounce->start(scaledMs(durations().dropdownStoreSearchMs));
}

void SearchableDropdownController::runStoreSearch() {
    // A dropdown that left the screen meanwhile has nobody to show the matches to.
    if (!m_field || !m_recordSearch)
        return;
    QPointer<SearchableDropdownController> self(this);
    const auto receiver = [self](const QStringList &guids) {
        if (self)
            self->showMatches(guids);
    };
    // This share keeps the search object alive until its filter returns, even if a listener to
    // shownItemsChanged sets another one meanwhile.
    const std::shared_ptr<const DropdownRecordSearch> search = m_recordSearch;
    switch (m_pendingFilter) {
    case RecordFilter::products:
        search->filterProducts(m_pendingText, receiver);
        break;
    case RecordFilter::productsWithVariants:
        search->filterProductsWithVariants(m_pendingText, receiver);
        break;
    case RecordFilter::customers:
        search->filterCustomers(m_pendingText, receiver);
        break;
    }
}

// Guids with no loaded entry are ignored, and entries without a value never match. Guids c, a and
// x against entries a, b and c keep rows 0 and 2.
void SearchableDropdownController::showMatches(const QStringList &guids) {
    const QSet<QString> matching(guids.begin(), guids.end());
    std::vector<int> kept;
    if (m_items) {
        for (size_t row = 0; row < m_items->size(); ++row) {
            const std::optional<QString> &value = (*m_items)[row].value;
            if (value && matching.contains(*value))
                kept.push_back(int(row));
        }
    }
    setShownItems(DropdownShownItems::rows(m_items, std::move(kept)));
}

} // namespace vantro
