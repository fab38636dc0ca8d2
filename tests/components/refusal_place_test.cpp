// Where a field's refusal stands: inside the screen that refused (the dialog it is in, or the page
// of the navigation stack), never over the navigation tabs beside the stack nor over the screen's
// own controls along its bottom edge, at the window's sizes.
#include "components/dialog_presenter.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "platform/durations.h"
#include "support/async.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

enum class Screen { DialogWithButtonBelow, PageWithFieldsAtItsFoot, PageWithPanelAndPay };

struct RefusalPlace {
    const char *name;
    int width;
    bool tabsAtBottom; // narrower windows have their tab bar along the bottom edge
    Screen screen;
};

// A window as the shell builds it: the navigation stack beside a bar of tab buttons, one page on
// it, and (for a dialog) a dialog over the page.
class RefusalPlaceTest : public ::testing::TestWithParam<RefusalPlace> {
protected:
    void SetUp() override {
        const RefusalPlace &place = GetParam();
        window.resize(place.width, 800);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        tabs = new QWidget(&window);
        tabs->setFixedHeight(70);
        auto *tabRow = new QHBoxLayout(tabs);
        for (const char *name : {"Till", "Inventory", "Reports", "Settings"})
            tabRow->addWidget(new QPushButton(QString::fromLatin1(name), tabs));
        auto *stack = new PageStack(&window);
        if (!place.tabsAtBottom)
            column->addWidget(tabs);
        column->addWidget(stack, 1);
        if (place.tabsAtBottom)
            column->addWidget(tabs);
        page = new QWidget;
        stack->addWidget(page);
        auto *pageColumn = new QVBoxLayout(page);
        switch (place.screen) {
        case Screen::DialogWithButtonBelow: {
            pageColumn->addStretch(1);
            auto *content = new QWidget;
            content->setFixedSize(std::min(place.width - 30, 900), 700 - 30 - 70);
            auto *dialogColumn = new QVBoxLayout(content);
            field = new VTextFieldCurrency(content);
            field->setNumberKind(NumberKind::Money);
            dialogColumn->addWidget(field);
            dialogColumn->addStretch(1);
            foot = new VButtonPrimaryLarge(QStringLiteral("Complete Sale"), {}, content);
            dialogColumn->addWidget(foot);
            screen = content;
            window.show();
            QCoreApplication::processEvents();
            DialogLayer::present(page, content, DialogOptions{.slideMs = 0});
            ASSERT_TRUE(test::waitFor([&] { return page->rect().contains(content->geometry()); },
                                      test::kAsyncTimeoutMs));
            break;
        }
        case Screen::PageWithFieldsAtItsFoot: {
            // A count: its fields over the lines counted, the step's buttons at the page's foot.
            for (int row = 0; row < 3; ++row) {
                auto *count = new VTextFieldQty(page);
                count->setNumberKind(NumberKind::Count);
                pageColumn->addWidget(count);
                if (row == 1)
                    field = count;
            }
            pageColumn->addWidget(new QTableView(page), 1);
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(new VPrimaryButton(QStringLiteral("Back"), {}, page));
            buttons->addStretch(1);
            foot = new VPrimaryButton(QStringLiteral("Complete"), {}, page);
            buttons->addWidget(foot);
            pageColumn->addLayout(buttons);
            screen = page;
            break;
        }
        case Screen::PageWithPanelAndPay: {
            // The till: the products beside the basket, whose Pay button stands at its foot.
            auto *row = new QHBoxLayout;
            pageColumn->addLayout(row, 1);
            row->addWidget(new QWidget(page), 3);
            auto *basket = new QWidget(page);
            row->addWidget(basket, 2);
            auto *basketColumn = new QVBoxLayout(basket);
            field = new VTextFieldCurrency(basket);
            field->setNumberKind(NumberKind::Money);
            basketColumn->addWidget(field);
            basketColumn->addStretch(1);
            foot = new VButtonPrimaryLarge(QStringLiteral("Pay"), {}, basket);
            basketColumn->addWidget(foot);
            screen = page;
            break;
        }
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    static QRect inWindow(QWidget *widget, QWidget *window) {
        return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
    }

    // Real durations: a bar shortened to a few milliseconds could go while a loaded machine lays
    // the window out, and nothing here waits for one to end.
    ScopedDurationScale real{1.0};
    QWidget window;
    QWidget *tabs = nullptr;
    QWidget *page = nullptr;
    QWidget *screen = nullptr;
    VTextFieldBase *field = nullptr;
    QWidget *foot = nullptr; // the screen's control at its bottom edge
};

TEST_P(RefusalPlaceTest, TheBarStandsInsideItsScreenAndOverNoControl) {
    WidgetToastSink sink(&window);
    ToastPresenter toasts(sink);
    field->setText(QStringLiteral("12345678901234567890"));
    ASSERT_TRUE(field->readNumberForAction(&toasts).refused());
    ASSERT_EQ(sink.cards().size(), 1u);
    QPointer<QWidget> bar = sink.cards().front();
    test::drainEvents();
    ASSERT_TRUE(bar);
    const QRect placed = bar->geometry();
    SCOPED_TRACE(QStringLiteral("bar at %1,%2 %3x%4")
                     .arg(placed.x())
                     .arg(placed.y())
                     .arg(placed.width())
                     .arg(placed.height())
                     .toStdString());
    EXPECT_TRUE(inWindow(screen, &window).contains(placed));
    EXPECT_FALSE(placed.intersects(inWindow(tabs, &window)));
    EXPECT_FALSE(placed.intersects(inWindow(foot, &window)));
    EXPECT_FALSE(placed.intersects(inWindow(field, &window)));
    EXPECT_GE(placed.width(), std::min(280, screen->width() - 32));

    // The window made narrower takes the bar along, still inside its screen.
    window.resize(GetParam().width - 100, 800);
    test::drainEvents();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(inWindow(screen, &window).contains(bar->geometry()));
    EXPECT_FALSE(bar->geometry().intersects(inWindow(tabs, &window)));

    // A message with no control it belongs to keeps the bottom of the window.
    toasts.showSnackBar(QStringLiteral("Saved"), 5000);
    ASSERT_EQ(sink.cards().size(), 2u);
    EXPECT_EQ(sink.cards().back()->geometry().bottom(), window.height() - 16 - 1);
    EXPECT_FALSE(bar->geometry().intersects(sink.cards().back()->geometry()));
}

// The cash-up count's notice that a changed amount tells the store manager stands inside the count,
// as a refusal does, at the window's opening size: not over the tab bar along the window's foot.
TEST(CashUpNoticePlace, TheManagerNoticeStandsInsideTheCountOverNoTab) {
    const ScopedDurationScale real{1.0};
    QWidget window;
    window.resize(1280, 800);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *stack = new PageStack(&window);
    column->addWidget(stack, 1);
    auto *tabs = new QWidget(&window);
    tabs->setFixedHeight(70);
    auto *tabRow = new QHBoxLayout(tabs);
    for (const char *name : {"Till", "Cash Up", "Inventory"})
        tabRow->addWidget(new QPushButton(QString::fromLatin1(name), tabs));
    column->addWidget(tabs);
    auto *page = new QWidget;
    stack->addWidget(page);
    auto *pageColumn = new QVBoxLayout(page);
    WidgetToastSink sink(&window);
    ToastPresenter toasts(sink);
    auto *field = new VTextFieldCurrencyCashup(toasts, page);
    pageColumn->addWidget(field);
    pageColumn->addWidget(new QTableView(page), 1);
    auto *foot = new VPrimaryButton(QStringLiteral("Complete"), {}, page);
    pageColumn->addWidget(foot);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(sink.cards().size(), 1u);
    test::drainEvents();
    const QRect bar = sink.cards().front()->geometry();
    const auto inWindow = [&](QWidget *widget) { return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()); };
    EXPECT_TRUE(inWindow(page).contains(bar));
    EXPECT_FALSE(bar.intersects(inWindow(tabs)));
    EXPECT_FALSE(bar.intersects(inWindow(foot)));
    EXPECT_FALSE(bar.intersects(inWindow(field)));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RefusalPlaceTest,
    ::testing::Values(RefusalPlace{"PaymentAt560", 560, true, Screen::DialogWithButtonBelow},
                      RefusalPlace{"StockTakeAt560", 560, true, Screen::PageWithFieldsAtItsFoot},
                      RefusalPlace{"CashUpCountAt1280", 1280, true, Screen::PageWithFieldsAtItsFoot},
                      RefusalPlace{"BasketAt1440", 1440, false, Screen::PageWithPanelAndPay},
                      RefusalPlace{"PaymentAt1440", 1440, false, Screen::DialogWithButtonBelow}),
    [](const ::testing::TestParamInfo<RefusalPlace> &info) { return std::string(info.param.name); });

} // namespace
