// Loaders, a fake record search and a window to open searchable dropdowns in, offscreen.
#pragma once

#include "components/searchable_dropdown/custom_search_bar.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "platform/durations.h"
#include "platform/qt_waits.h"
#include "support/async.h"
#include "support/wait.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace vantro::test {

// Entries whose value is "g-" followed by the label.
inline DropdownItems entriesOf(const QStringList &labels) {
    DropdownItems items;
    for (const QString &label : labels)
        items.push_back({label, QStringLiteral("g-") + label, std::nullopt, {}});
    return items;
}

inline QStringList labelsOf(const DropdownItems &items) {
    QStringList labels;
    for (const auto &item : items)
        labels.append(item.label);
    return labels;
}

inline QStringList shownLabels(const SearchableDropdownController &controller) {
    return labelsOf(controller.shownItems().toList());
}

// A loader that delivers its list at once, counting its calls. The list may change between calls.
struct CountingLoader {
    std::shared_ptr<std::optional<DropdownItems>> items = std::make_shared<std::optional<DropdownItems>>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    SearchableDropdownController::Loader loader() const {
        return [items = items, calls = calls]() { return deliver(items, calls); };
    }

private:
    static QCoro::Task<std::optional<DropdownItems>>
    deliver(std::shared_ptr<std::optional<DropdownItems>> items, std::shared_ptr<int> calls) {
        ++*calls;
        // A copy: QCoro moves from a non-const lvalue that is co_returned.
        std::optional<DropdownItems> delivered = *items;
        co_return delivered;
    }
};

// A loader that waits until the test lets one load through (open() lets one more through). Every
// gated load must be let through before the test ends, or its coroutine is never finished.
struct GatedLoader {
    std::shared_ptr<int> passes = std::make_shared<int>(0);
    DropdownItems items;

    SearchableDropdownController::Loader loader() const {
        return [passes = passes, items = items]() { return wait(passes, items); };
    }
    void open() const { ++*passes; }

private:
    static QCoro::Task<std::optional<DropdownItems>> wait(std::shared_ptr<int> passes, DropdownItems items) {
        while (*passes == 0)
            co_await pauseFor(2);
        --*passes;
        co_return items;
    }
};

// The record filters over a fixed table of guid and name; it answers in reverse name order so
// that a test sees the dropdown keep its loaded order.
class FakeRecordSearch final : public DropdownRecordSearch {
public:
    explicit FakeRecordSearch(std::vector<std::pair<QString, QString>> records)
        : m_records(std::move(records)) {}

    void filterProducts(const QString &text, const Receiver &receiver) const override {
        answer(QStringLiteral("products"), text, receiver);
    }
    void filterProductsWithVariants(const QString &text, const Receiver &receiver) const override {
        answer(QStringLiteral("productsWithVariants"), text, receiver);
    }
    void filterCustomers(const QString &text, const Receiver &receiver) const override {
        answer(QStringLiteral("customers"), text, receiver);
    }

    mutable QStringList calls; // "filter:text"

private:
    void answer(const QString &filter, const QString &text, const Receiver &receiver) const {
        calls.append(filter + QLatin1Char(':') + text);
        QStringList guids;
        for (const auto &[guid, name] : m_records)
            if (name.toLower().contains(text.toLower()))
                guids.prepend(guid);
        receiver(guids);
    }
    std::vector<std::pair<QString, QString>> m_records;
};

// A window 400 wide and 1000 high holding one dropdown at the given height.
class DropdownWindow {
public:
    explicit DropdownWindow(int height = 1000) {
        window.resize(400, height);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    template <class W> W *place(W *widget, int y, int width = 300) {
        widget->setParent(&window);
        widget->setGeometry(20, y, width, 40);
        widget->show();
        return widget;
    }
    QWidget window;
};

inline void tap(QWidget *widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Taps the n-th shown entry of the open popup.
inline void tapEntry(DropdownPopup *popup, qsizetype n) {
    QListView *list = popup->listView();
    const QModelIndex index = popup->model()->index(popup->model()->rowOfEntry(n));
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// The texts of the open popup's rows, top to bottom.
inline QStringList rowTexts(DropdownPopup *popup) {
    QStringList texts;
    for (int row = 0; row < popup->model()->rowCount(); ++row)
        texts.append(popup->model()->index(row).data().toString());
    return texts;
}

// Types into the popup's search field and waits for the text to settle.
[[nodiscard]] inline bool search(DropdownPopup *popup, const QString &text) {
    QLineEdit *edit = popup->searchBar()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
    return test::waitFor([popup] { return !popup->searchBar()->isSettling(); }, kAsyncTimeoutMs);
}

} // namespace vantro::test
