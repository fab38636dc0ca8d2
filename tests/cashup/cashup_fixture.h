// The cash-up steps over a signed-in till's stores (boxes in a temporary folder), the stand-in
// back end on 127.0.0.1 with its read and write sides, and network printer doubles on loopback
// addresses. Sales are made by the till's own payment and completion, so their baskets and tenders
// are stored as the program stores them.
#pragma once

#include "blocs/cash_up_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "cashup/cashup_cash_screen.h"
#include "cashup/cashup_type_screen.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/local_config.h"
#include "models/permission.h"
#include "models/user_permission.h"
#include "support/async.h"
#include "support/wait.h"
#include "till/payment_fixture.h"

#include <QPointer>

namespace vantro::test {

// Screens are pushed on the router and reached through weak pointers, and their callbacks only
// raise a counter, so a test sees that Continue or Discard was asked for without a next step
// opening. Teardown relies on those pointers to wait for work still running in a screen before the
// screen is deleted.
class CashUpFixture : public PaymentFixture {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
        stack.resize(1300, 800);
    }
    void TearDown() override {
        // The waits come first, while the screens still exist; the dialogs and the pages go next,
        // before the base takes down what they were built on. Deleting widget 0 takes it out of
        // the stack, so the next page becomes widget 0 and the loop ends.
        waitUntilIdle();
        finishOpenDialogs();
        while (stack.count() > 0)
            delete stack.widget(0);
        // Lets deferred deletions and queued events left by the pages run before the base
        // teardown.
        QTest::qWait(20);
        PaymentFixture::TearDown();
    }

    // A sale of `amount` paid with one tender type by the real payment and completion, rung up by
    // the signed-in cashier (or `cashier`).
    std::shared_ptr<Basket> makeSale(const QString &guid, double amount,
                                     const QString &type = QStringLiteral("Cash"),
                                     const QString &cashier = QStringLiteral("u-1"),
                                     std::optional<QString> tendered = {}) {
        auto sale = makeRecord<Basket>([&](Basket &b) {
            b.guid = guid;
            b.sguid = QStringLiteral("Main");
            b.status = 1;
            b.documentNumber = QStringLiteral("B-") + guid;
            b.cashierGuid = cashier;
            b.incl = amount;
            // The amount includes 15 % tax: 115.0 gives excl 100.0 and vat 15.0, and the two add
            // up to incl.
            b.excl = amount / 1.15;
            b.vat = amount - amount / 1.15;
        });
        box<Basket>(QStringLiteral("basketBox")).add(sale);
        // Over whatever page is on top: the host page, or a cash-up step that watches the sale.
        QWidget *page = router->top();
        modalDone = false;
        // An earlier sale's /validation request would satisfy the wait below at once, so the
        // record is emptied before the modal opens.
        backend.clearRequests();
        // The lambda captures nothing and takes its values as parameters: those are kept in the
        // coroutine's frame, while captures would be gone with the temporary lambda once it has
        // suspended.
        fireAndForget([](CashUpFixture *self, SaleFigures figures) -> QCoro::Task<> {
            co_await showSaleModal(*self->context, std::move(figures));
            self->modalDone = true;
        }(this, figuresOf(sale)));
        auto *screen = qobject_cast<TillPaymentScreen *>(topDialog(page)->content());
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(
            test::waitFor([this] { return !backend.requests("GET", "/validation").empty(); }, 15000));
        // The wait above ends when the request has arrived, not when its answer is handled; these
        // rounds give the payment screen time to take the answer in.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        choose(*screen, type, tendered);
        pay(*screen);
        EXPECT_TRUE(test::waitFor(
            [page] {
                // There may be no dialog for a moment while one gives way to the next, so the
                // layer is checked before its content.
                DialogLayer *layer = topDialog(page);
                return layer && qobject_cast<TillPaymentCompleteScreen *>(layer->content());
            },
            15000));
        // Completion works on this same object: its status goes from 1 to 3 without a fresh read
        // from the box.
        EXPECT_EQ(sale->status, 3);
        finishOpenDialogs();
        return sale;
    }

    std::shared_ptr<User> storeCashier(const QString &guid, const QString &fname, bool live = true) {
        auto user = storeUser(guid);
        user->fname = fname;
        user->sname = QStringLiteral("Teller");
        user->live = live;
        user->save();
        return user;
    }

    // Type 0 is a store cash-up and 1 a cashier's; step 1 is the count, 2 the overview and 3
    // complete.
    std::shared_ptr<CashUp> storeCashUp(const QString &guid, qint64 type, qint64 step,
                                        const QDateTime &createdAt,
                                        const QString &user = QStringLiteral("u-1")) {
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = guid;
        cashUp->sguid = QStringLiteral("Main");
        cashUp->userGuid = user;
        cashUp->cashupType = type;
        cashUp->createdAt = createdAt;
        cashUp->updatedAt = createdAt;
        cashUp->step = step;
        // Only a completed cash-up starts as already sent. A test that needs an unsent one clears
        // both flags afterwards and saves.
        cashUp->isSynced = cashUp->isUploaded = step == 3;
        box<CashUp>(QStringLiteral("cashUpBox")).add(cashUp);
        return cashUp;
    }

    std::vector<std::shared_ptr<CashUp>> cashUps() {
        return box<CashUp>(QStringLiteral("cashUpBox")).values();
    }
    std::vector<std::shared_ptr<CashUpLine>> linesOf(const std::shared_ptr<CashUp> &cashUp) {
        std::vector<std::shared_ptr<CashUpLine>> lines;
        for (const auto &line : box<CashUpLine>(QStringLiteral("cashUpLineBox")).values())
            if (line->cashupGuid == cashUp->guid)
                lines.push_back(line);
        return lines;
    }

    // Gives the signed-in cashier (u-1) the permission of that name.
    void grant(const QString &name) {
        // The guid follows from the name, so a second grant of the same name finds the stored
        // record and does not store another.
        const QString guid = QStringLiteral("p-") + name;
        if (!box<Permission>(QStringLiteral("permissionBox")).containsKey(guid))
            box<Permission>(QStringLiteral("permissionBox"))
                .put(guid, makeRecord<Permission>([&](Permission &p) {
                         p.guid = guid;
                         p.name = name;
                     }));
        runTask(registry->get<UserPermissionBloc>().createUserPermissionEditor(QStringLiteral("u-1"), guid));
    }

    void setOnline(bool online) {
        for (const auto &config : box<VLocalConfig>(QStringLiteral("localConfigBox")).values()) {
            config->isOnline = online;
            config->save();
        }
    }

    CashUpTypeScreen &openType(int width = 1300) {
        auto *screen = new CashUpTypeScreen(*context, {[this] { ++menus; }, [this] { ++continues; }});
        m_type = screen;
        router->push(screen);
        stack.resize(width, 800);
        stack.show();
        // The width is set before the events run, so the screen is laid out for it when the test
        // gets it.
        QCoreApplication::processEvents();
        return *screen;
    }
    CashUpCashScreen &openCash(int width = 1300) {
        auto *screen = new CashUpCashScreen(
            *context, {[this] { ++menus; }, [this] { ++continues; }, [this] { ++discards; }});
        m_cash = screen;
        router->push(screen);
        stack.resize(width, 800);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }

    // The type screen's fetches and Continue have ended.
    void waitUntilIdle() {
        if (m_type) {
            // A screen deleted meanwhile counts as idle: the pointer is checked again in each
            // round, before the call.
            EXPECT_TRUE(test::waitFor([this] { return !m_type || !m_type->isBusy(); }, 20000));
        }
        if (m_cash) {
            EXPECT_TRUE(test::waitFor([this] { return !m_cash || !m_cash->isDiscarding(); }, 20000));
        }
    }

    QStringList toastTitlesNow() const {
        QStringList titles;
        for (const auto &toast : sink.toasts)
            titles << toast.title;
        return titles;
    }

    int menus = 0;
    int continues = 0;
    int discards = 0;
    QPointer<CashUpTypeScreen> m_type;
    QPointer<CashUpCashScreen> m_cash;
};

} // namespace vantro::test
