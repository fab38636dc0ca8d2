// The data side of every searchable dropdown: the whole entry list, loaded once from an
// asynchronous loader; the entries the popup list shows, narrowed by the search text; the chosen
// entry; the load status; and the closed field the popup is placed against.
//
// A controller belongs to whoever made it and serves one dropdown at a time. The dropdown takes it
// when it starts (take()): that sets the loader and clears the loaded and shown entries, but keeps
// the choice, the status and the last search text, so a controller handed from one dropdown to the
// next keeps its selection. Loading and searching before a dropdown took the controller are
// programming errors: they fail an assertion, and do nothing in a build without assertions.
//
// Two searches: the local one matches the entries' labels after folding case and six Turkish
// letters, at once; the store-backed ones wait for a pause in typing (one pause shared by all
// three), run one of the record filters over the stores and show the loaded entries whose value is
// the guid of a matching record, in loaded order.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QTimer;
class QWidget;

namespace vantro {

// One entry of a dropdown.
struct SearchableDropdownMenuItem {
    QString label;                  // what the local search matches; the closed field's fallback text
    std::optional<QString> value;   // what onChanged receives; a record's guid for record entries
    std::optional<QString> display; // the text the list and the closed field show; none: the label
    QVariant data;                  // whatever a richer row's delegate draws besides the text

    QString shownText() const { return display ? *display : label; }
    bool operator==(const SearchableDropdownMenuItem &) const = default;
};

using DropdownItems = std::vector<SearchableDropdownMenuItem>;
// A delivered list. It is never changed once delivered, so lists of shown rows can refer into it.
using DropdownItemList = std::shared_ptr<const DropdownItems>;

enum class SearchableDropdownStatus { initial, busy, loaded };

// What the popup list shows: none (the list shows a progress indicator), or some rows of one
// delivered list in that list's order.
class DropdownShownItems {
public:
    DropdownShownItems() = default; // none
    static DropdownShownItems all(DropdownItemList list);
    static DropdownShownItems rows(DropdownItemList list, std::vector<int> rows);

    bool isNone() const { return !m_shown; }
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const SearchableDropdownMenuItem &at(qsizetype index) const;
    // The rows shown, as copies (tests, small lists).
    DropdownItems toList() const;

private:
    DropdownItemList m_list;
    std::shared_ptr<const std::vector<int>> m_rows; // none: every row of m_list
    bool m_shown = false;
};

// The store-backed searches of the dropdowns: the shell's product, product-with-variants and
// customer filters over the record stores. Each hands the receiver, once and before it returns,
// the guids of the matching records.
class DropdownRecordSearch {
public:
    using Receiver = std::function<void(const QStringList &guids)>;
    virtual ~DropdownRecordSearch() = default;
    virtual void filterProducts(const QString &text, const Receiver &receiver) const = 0;
    virtual void filterProductsWithVariants(const QString &text, const Receiver &receiver) const = 0;
    virtual void filterCustomers(const QString &text, const Receiver &receiver) const = 0;
};

// The search text folded for the local search: lower case, then ş, ı, ğ, ç, ö and ü replaced by
// s, i, g, c, o and u.
QString replaceTurkishChars(const QString &text);
// True when the folded text contains the folded query.
bool containsWithTurkishChars(const QString &text, const QString &query);

// The rectangle of the widget in its window's coordinates, or none when there is no widget (the
// window is what the dropdown's popup is laid over).
std::optional<QRect> globalPaintBounds(const QWidget *widget);

class SearchableDropdownController : public QObject {
    Q_OBJECT
public:
    // Delivers the whole entry list; none leaves the controller as it was, its status busy.
    using Loader = std::function<QCoro::Task<std::optional<DropdownItems>>()>;

    explicit SearchableDropdownController(QObject *parent = nullptr);
    ~SearchableDropdownController() override;

    // What a dropdown does when it starts: its loader in, the loaded and shown entries out.
    void take(Loader futureRequest);
    bool isTaken() const { return static_cast<bool>(m_futureRequest); }

    // The full list as last delivered; null when not loaded (again).
    const DropdownItemList &items() const { return m_items; }
    void clearItems();

    const DropdownShownItems &shownItems() const { return m_shownItems; }
    void setShownItems(DropdownShownItems shown);
    // Shows the whole loaded list (nothing loaded: none).
    void showAllItems();

    const std::optional<SearchableDropdownMenuItem> &chosenItem() const { return m_chosenItem; }
    void setChosenItem(std::optional<SearchableDropdownMenuItem> item);

    SearchableDropdownStatus loadStatus() const { return m_loadStatus; }

    const QString &query() const { return m_query; }
    void setQuery(const QString &query) { m_query = query; }

    // The dropdown's closed field: where the popup is placed, and whether a store-backed search
    // that comes due still has a dropdown on screen.
    QWidget *field() const { return m_field; }
    void setField(QWidget *field) { m_field = field; }

    // The searches the store-backed routines run; none drops them.
    void setRecordSearch(std::shared_ptr<const DropdownRecordSearch> search) {
        m_recordSearch = std::move(search);
    }

    // Loads the whole list; the dropdowns start it without waiting. A loader that throws leaves the
    // status busy and its error reaches whoever awaits this (the uncaught-error handler).
    QCoro::Task<> getItemsWithFutureRequest();

    // The local search, at once: the loaded entries whose folded label contains the folded text.
    void fillSearchedList(const QString &text);
    // The store-backed searches: an empty text shows the whole list at once; any other text waits
    // for the pause and then runs the filter.
    void fillProductSearchedList(const QString &text);
    void fillCustomerSearchedList(const QString &text);
    void fillProductsWithVariantsSearchedList(const QString &text);
    bool isSearchPending() const;

    // Cancels a pending store-backed search; the destructor does it too.
    void dispose();

Q_SIGNALS:
    void shownItemsChanged();
    void chosenItemChanged();
    void loadStatusChanged();

private:
    enum class RecordFilter { products, productsWithVariants, customers };

    void setLoadStatus(SearchableDropdownStatus status);
    void deliver(DropdownItems items);
    void scheduleStoreSearch(RecordFilter filter, const QString &text);
    void runStoreSearch();
    void showMatches(const QStringList &guids);
    bool checkTaken(const char *operation) const;

    Loader m_futureRequest;
    DropdownItemList m_items;
    std::shared_ptr<const std::vector<QString>> m_foldedLabels; // of m_items, folded at the first local search of a load
    DropdownShownItems m_shownItems;
    std::optional<SearchableDropdownMenuItem> m_chosenItem;
    SearchableDropdownStatus m_loadStatus = SearchableDropdownStatus::initial;
    QString m_query;
    QPointer<QWidget> m_field;
    std::shared_ptr<const DropdownRecordSearch> m_recordSearch;
    QTimer *m_searchDebounce;
    RecordFilter m_pendingFilter = RecordFilter::products;
    QString m_pendingText;
};

} // namespace vantro
