#include "till/sales_history_index.h"

#include "net/text_form.h"

#include <algorithm>

namespace vantro {

// What the conditions read of a basket, kept here so that a filter run does not visit the records:
// the time and status when the index is made, the rest with the search texts.
struct SalesHistoryIndex::Entry {
    std::shared_ptr<Basket> basket;
    qint64 when = 0; // msecs since the epoch; a basket without updatedAt: the epoch's start, local time
    std::optional<qint64> status;
    bool hasWhen = false;
    bool hasCashier = false;
    bool hasSite = false;
    bool hasCustomer = false;
    QString cashier;  // lower-cased
    QString customer; // lower-cased
};

namespace sales_history_index_detail {

// Closes each searchable text in the buffer; a search never contains it.
constexpr char16_t kTextEnd = u'\x1f';

void putDigits(QChar *out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
}

void appendText(QString &texts, const QString &text) {
    const qsizetype at = texts.size();
    texts += text;
    // A separator inside a record's own text would join two texts for the search.
    for (qsizetype i = at; i < texts.size(); ++i)
        if (texts.at(i) == QChar(kTextEnd))
            texts[i] = u' ';
    texts += QChar(kTextEnd);
}

} // namespace sales_history_index_detail

SalesHistoryIndex::SalesHistoryIndex(db::Box<Basket> box)
    : m_box(std::move(box)) {}

SalesHistoryIndex::~SalesHistoryIndex() = default;

QString SalesHistoryIndex::searchDate(const QDateTime &dateTime) {
    const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (date.year() < 0 || date.year() > 9999) // outside the fixed four digits: the slow way
        return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(19).replace(u' ', QStringLiteral(" at"));
    // "yyyy-MM-dd atHH:mm:ss", written digit by digit: this runs for every basket of the box.
    QString text(21, Qt::Uninitialized);
    QChar *out = text.data();
    using sales_history_index_detail::putDigits;
    putDigits(out, date.year(), 4);
    out[4] = u'-';
    putDigits(out + 5, date.month(), 2);
    out[7] = u'-';
    putDigits(out + 8, date.day(), 2);
    out[10] = u' ';
    out[11] = u'a';
    out[12] = u't';
    putDigits(out + 13, time.hour(), 2);
    out[15] = u':';
    putDigits(out + 16, time.minute(), 2);
    out[18] = u':';
    putDigits(out + 19, time.second(), 2);
    return text;
}

void SalesHistoryIndex::refresh() {
    if (m_box.changeCount() == m_seen)
        return;
    m_seen = m_box.changeCount();
    m_entries.clear();
    m_textsMade = false;
    m_texts.clear();
    m_textStarts.clear();
    m_lastFilter.reset();
    m_lastMatches.clear();
    const qint64 epochStart = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // Each record is read once, in box order; then the times and positions are sorted and the
    // entries moved into that order.
    std::vector<Entry> unsorted;
    std::vector<std::pair<qint64, quint32>> order;
    unsorted.reserve(size_t(m_box.length()));
    order.reserve(size_t(m_box.length()));
    m_box.base().forEach([&](const db::Key &, const db::Value &value) {
        auto basket = db::detail::recordOf<Basket>(value, m_box.name());
        if (!basket || basket->status == 1 || basket->status == 2)
            return;
        Entry entry;
        entry.hasWhen = basket->updatedAt.has_value() && basket->updatedAt->isValid();
        entry.when = entry.hasWhen ? basket->updatedAt->toMSecsSinceEpoch() : epochStart;
        entry.status = basket->status;
        entry.basket = std::move(basket);
        order.emplace_back(entry.when, quint32(unsorted.size()));
        unsorted.push_back(std::move(entry));
    });
    // Latest first; baskets of the same time keep their box order.
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    m_entries.reserve(order.size());
    for (const auto &[when, position] : order)
        m_entries.push_back(std::move(unsorted[position]));
}

void SalesHistoryIndex::prepareSearch() {
    prepareSome(m_entries.size() + size_t(m_box.length()));
}

bool SalesHistoryIndex::prepareSome(size_t count) {
    refresh();
    if (m_textsMade)
        return true;
    using sales_history_index_detail::appendText;
    if (m_textStarts.empty()) {
        m_texts.reserve(qsizetype(m_entries.size()) * 40);
        m_textStarts.reserve(m_entries.size() + 1);
    }
    const size_t from = m_textStarts.size();
    const size_t to = std::min(m_entries.size(), from + count);
    for (size_t position = from; position < to; ++position) {
        Entry &entry = m_entries[position];
        const Basket &basket = *entry.basket;
        entry.hasCashier = basket.cashierGuid.has_value();
        entry.cashier = basket.cashierGuid ? basket.cashierGuid->toLower() : QString();
        entry.hasSite = basket.sguid.has_value();
        entry.hasCustomer = basket.communityGuid.has_value();
        entry.customer = basket.communityGuid ? basket.communityGuid->toLower() : QString();
        m_textStarts.push_back(m_texts.size());
        appendText(m_texts, basket.documentNumber.value_or(QString()).toLower());
        appendText(m_texts, entry.hasWhen ? searchDate(*basket.updatedAt) : QString());
        // A basket without incl is not found by its total.
        appendText(m_texts, basket.incl ? textForm(*basket.incl).toLower() : QString());
    }
    if (to < m_entries.size())
        return false;
    m_textStarts.push_back(m_texts.size());
    m_textsMade = true;
    return true;
}

SalesHistoryIndex::Baskets SalesHistoryIndex::listed() {
    refresh();
    Baskets out;
    out.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        out.push_back(entry.basket);
    return out;
}

SalesHistoryIndex::Baskets SalesHistoryIndex::filtered(const SalesHistoryFilter &filter) {
    prepareSearch();
    const QString search = filter.search.toLower();
    const QString user = filter.userGuid.toLower();
    const QString customer = filter.customerGuid.toLower();
    const bool ranged = filter.rangeStart && filter.rangeEnd;
    const qint64 after = ranged ? filter.rangeStart->toMSecsSinceEpoch() - 1000 : 0;
    const qint64 before = ranged ? filter.rangeEnd->toMSecsSinceEpoch() + 1000 : 0;

    // Every condition but the search.
    const auto keepsOthers = [&](const Entry &entry) {
        if (ranged && entry.hasWhen && !(entry.when > after && entry.when < before))
            return false;
        if (filter.status != 0 && entry.status != filter.status)
            return false;
        if (!entry.hasCashier || !(user.isEmpty() || entry.cashier.contains(user)))
            return false;
        if (!entry.hasSite)
            return false;
        return !entry.hasCustomer || customer.isEmpty() || entry.customer.contains(customer);
    };
    const auto textsOf = [this](size_t position) {
        return QStringView(m_texts).mid(m_textStarts[position], m_textStarts[position + 1] - m_textStarts[position]);
    };

    SalesHistoryFilter others = filter;
    others.search.clear();
    std::vector<quint32> matches;
    if (search.contains(QChar(sales_history_index_detail::kTextEnd))) {
        // No text holds the separator.
    } else if (m_lastFilter && *m_lastFilter == others && search.contains(m_lastSearch)) {
        // A longer search under the same other conditions can only keep some of the previous matches.
        for (quint32 position : m_lastMatches)
            if (search.isEmpty() || textsOf(position).contains(search))
                matches.push_back(position);
    } else if (search.isEmpty()) {
        for (size_t position = 0; position < m_entries.size(); ++position)
            if (keepsOthers(m_entries[position]))
                matches.push_back(quint32(position));
    } else {
        // One pass over the buffer: each hit names its entry, whose remaining texts are skipped.
        const QStringView texts(m_texts);
        qsizetype from = 0;
        while ((from = texts.indexOf(search, from)) >= 0) {
            const auto next = std::upper_bound(m_textStarts.begin(), m_textStarts.end(), from);
            const size_t position = size_t(next - m_textStarts.begin()) - 1;
            if (keepsOthers(m_entries[position]))
                matches.push_back(quint32(position));
            from = *next;
        }
    }
    Baskets out;
    out.reserve(matches.size());
    for (quint32 position : matches)
        out.push_back(m_entries[position].basket);
    m_lastFilter = std::move(others);
    m_lastSearch = search;
    m_lastMatches = std::move(matches);
    return out;
}

} // namespace vantro
