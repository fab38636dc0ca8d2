// The payment dialogs over a till's stores: a signed-in company, site and cashier, the four tender
// types the till knows by name (Cash, Card, Account, PAX), an open sale, the stand-in back end with
// its write side, a network printer double on 127.0.0.1 and, when a test asks, the card-terminal
// double with the terminal's nine settings.
#pragma once

#include "blocs/basket_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "models/advise.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/receipt_printer.h"
#include "platform/channels/binary_messenger.h"
#include "platform/durations.h"
#include "printing/extension_service.h"
#include "signin/signin_fixture.h"
#include "support/fake_printer.h"
#include "support/fake_terminal.h"
#include "support/wait.h"
#include "till/sale_completion.h"
#include "till/sale_detail.h"
#include "till/sale_detail_screen.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace vantro::test {

// Dialogs still open are closed, so that the routines awaiting them end.
inline void finishOpenDialogs() {
    // One pass isn't enough: finishing a layer resumes the routine awaiting it, and that routine
    // may open another dialog. Layers already finished but not yet deleted still show up in
    // allWidgets(), hence the isFinished() check.
    for (int i = 0; i < 5; ++i) {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *layer = qobject_cast<DialogLayer *>(widget); layer && !layer->isFinished())
                layer->finish(0);
        }
        QTest::qWait(10);
        // Carries out pending deleteLater() calls now, so the next pass doesn't meet those widgets
        // again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A test stores its records first, then goes through openPayment(), choose() and pay(), and reads
// the outcome from completeScreen(), tendersOf(), adviceKinds() and the toasts. The dialogs run as
// coroutines on the test's own thread, so they advance only while a helper spins the event loop.
// Several of them hold a raw pointer to the fixture, which is why TearDown() ends them before
// anything else.
class PaymentFixture : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        for (const char *name : {"/host", "/sign-out"}) {
            // The lambda keeps the bare pointer, which stays valid after the loop because it
            // points to a string literal.
            router->addRoute(QString::fromLatin1(name), [name](const ScreenContext &) -> QWidget * {
                return new PlaceholderScreen(QString::fromLatin1(name));
            });
        }
        // Dialogs are later looked up with topDialog(host), so this screen has to be pushed before
        // one is opened.
        host = router->pushNamed(QStringLiteral("/host"));
        stack.show();
        printers.network.port = printer.port();
        printers.network.connectTimeoutMs = 2000;
        platform.printers = &printers;

        backend.addWriteEndpoints();
        backend.route("GET", "/health", Answer::json(200, "{}"));
        // openPayment() takes a request to this route as the sign that the health check has got
        // this far.
        backend.route("GET", "/validation", Answer::json(200, "{}"));

        auto company = storeCompany(QStringLiteral("c-1"));
        company->isSignedIn = true;
        company->save();
        auto site = storeSite(QStringLiteral("Main"), true);
        auto cashier = storeUser(QStringLiteral("u-1"), true);
        cashier->fname = QStringLiteral("Ann");
        cashier->sname = QStringLiteral("Till");
        cashier->live = true;
        cashier->save();
        box<VLocalConfig>(QStringLiteral("localConfigBox")).add(std::make_shared<VLocalConfig>());
        cash = tenderType(QStringLiteral("Cash"), 0);
        card = tenderType(QStringLiteral("Card"), 1);
        account = tenderType(QStringLiteral("Account"), 2);
        pax = tenderType(QStringLiteral("PAX"), 13);
    }

    void TearDown() override {
        // Has to come before the base class tears down: the routine started in openPayment() still
        // writes modalDone and uses the context when its dialog closes.
        finishOpenDialogs();
        if (registry->isCreated<NUEFTSafBlock>())
            registry->get<NUEFTSafBlock>().stopPrintingMap();
        // Lets the resumed routines and queued events run out while the stores are still there.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        SignInFixture::TearDown();
    }

    // The guid follows from the name, "Cash" giving "tt-cash", so each name should be stored once
    // per test. The name is also what tile() and field() are asked for.
    std::shared_ptr<TenderType> tenderType(const QString &name, qint64 category) {
        auto type = makeRecord<TenderType>([&](TenderType &t) {
            t.guid = QStringLiteral("tt-") + name.toLower();
            t.name = name;
            t.category = category;
            t.live = QStringLiteral("1");
        });
        box<TenderType>(QStringLiteral("tenderTypeBox")).add(type);
        return type;
    }

    void setSetting(const QString &key, const QString &value) {
        auto settings = box<GeneralSetting>(QStringLiteral("generalSettingBox"));
        // An existing record with this key is changed in place, so setting a key twice leaves one
        // record holding the later value.
        for (const auto &record : settings.values()) {
            if (record->setting == key) {
                record->value = value;
                record->save();
                return;
            }
        }
        settings.add(makeRecord<GeneralSetting>([&](GeneralSetting &s) {
            s.guid = QStringLiteral("g-") + key;
            s.setting = key;
            s.value = value;
            s.active = 1;
            s.isUploaded = s.isSynced = true; // as the fetch stores it
        }));
    }

    // Until this is called, terminal is null and none of these settings is stored by the fixture.
    // The returned reference is good until the next call, which replaces the double, or the end of
    // the test.
    FakeTerminal &startTerminal() {
        terminal = std::make_unique<FakeTerminal>(FakeTerminal::Mode::http);
        setSetting(QStringLiteral("merchant_id"), QStringLiteral("M1"));
        setSetting(QStringLiteral("terminal_id"), QStringLiteral("T1"));
        setSetting(QStringLiteral("nueft_url"), terminal->url());
        setSetting(QStringLiteral("nueft_timeout"), QStringLiteral("20000"));
        setSetting(QStringLiteral("nueft_auth_approve_codes"), QStringLiteral("00"));
        setSetting(QStringLiteral("nueft_auth_reverse_codes"), QStringLiteral("68"));
        setSetting(QStringLiteral("nueft_adv_approve_codes"), QStringLiteral("00,25"));
        setSetting(QStringLiteral("nueft_currency_code"), QStringLiteral("ZAR"));
        setSetting(QStringLiteral("nueft_client_type"), terminal->clientType());
        return *terminal;
    }

    std::shared_ptr<ReceiptPrinter> storePrinter(const QString &description, const QString &address,
                                                 bool kitchen = false) {
        auto stored = makeRecord<ReceiptPrinter>([&](ReceiptPrinter &p) {
            // Built from the description, so two printers in one test need different descriptions
            // to get different guids.
            p.guid = QStringLiteral("p-") + description;
            p.description = description;
            p.type = QStringLiteral("ip");
            p.address = address;
            p.isKitchenPrinter = kitchen;
        });
        box<ReceiptPrinter>(QStringLiteral("receiptPrinterBox")).add(stored);
        return stored;
    }

    std::shared_ptr<Community> storeCustomer(const QString &guid, double balance,
                                             std::optional<double> limit = {}) {
        auto customer = makeRecord<Community>([&](Community &c) {
            c.guid = guid;
            c.fname = QStringLiteral("Cara");
            c.sname = QStringLiteral("Client");
            c.email = QStringLiteral("cara@example.test");
            c.type = QStringLiteral("0");
            c.live = QStringLiteral("1");
            c.currentBalance = balance;
            // No limit and a limit of zero are different customers: without one both fields are 0,
            // while a limit of 0 gives dailyLimit 1 and creditLimit 0, and a limit of 500 gives 1
            // and 500.
            c.dailyLimit = limit ? 1.0 : 0.0;
            c.creditLimit = limit.value_or(0);
            c.isSynced = c.isUploaded = true;
        });
        box<Community>(QStringLiteral("communityBox")).add(customer);
        return customer;
    }

    // The open sale: excl is the subtotal, VAT 15 % on top.
    std::shared_ptr<Basket> storeSale(double incl) {
        auto sale = makeRecord<Basket>([&](Basket &b) {
            // The guid is fixed, so a test has one such sale, and its tenders are found with
            // tendersOf("b-1").
            b.guid = QStringLiteral("b-1");
            b.sguid = QStringLiteral("Main");
            b.status = 1;
            b.documentNumber = QStringLiteral("B-MAT-1");
            b.cashierGuid = QStringLiteral("u-1");
            b.incl = incl;
            // Neither part is rounded: 186 gives about 161.7391 here and 24.2609 for the VAT.
            // Taking the VAT as the remainder keeps the two adding up to incl.
            b.excl = incl / 1.15;
            b.vat = incl - incl / 1.15;
        });
        box<Basket>(QStringLiteral("basketBox")).add(sale);
        return sale;
    }

    SaleFigures figuresOf(const std::shared_ptr<Basket> &sale) {
        SaleFigures figures;
        figures.basket = sale;
        // The amounts are copied at this point, so a later change to the sale's totals doesn't
        // reach these figures, though the basket itself is shared. A missing amount counts as 0.
        figures.subtotal = sale->excl.value_or(0);
        figures.vat = sale->vat.value_or(0);
        figures.total = sale->incl.value_or(0);
        figures.onComplete = [this] { ++completions; };
        return figures;
    }

    // Opens the payment dialog and waits until its health check has ended.
    TillPaymentScreen &openPayment(const std::shared_ptr<Basket> &sale) {
        return openPayment(figuresOf(sale));
    }
    TillPaymentScreen &openPayment(SaleFigures figures) {
        modalDone = false;
        // The fixture and figures go in as parameters, not captures: a coroutine copies its
        // parameters into its frame, whereas captures live in the lambda object, which is gone at
        // the end of this statement while the dialog is still open.
        fireAndForget([](PaymentFixture *self, SaleFigures figures) -> QCoro::Task<> {
            co_await showSaleModal(*self->context, std::move(figures));
            self->modalDone = true;
        }(this, std::move(figures)));
        // The routine has already run to its first suspension, so the dialog is expected on top
        // without waiting.
        auto *screen = qobject_cast<TillPaymentScreen *>(topDialog(host)->content());
        // ASSERT_ macros need a void function, so here a failure is recorded and the helper
        // carries on.
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(
            test::waitFor([this] { return !backend.requests("GET", "/validation").empty(); }, 15000));
        // The request is recorded before the dialog has handled its answer; these rounds let the
        // answer arrive.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        return *screen;
    }

    static QPushButton *tile(TillPaymentScreen &screen, const QString &name) {
        for (auto *button : screen.findChildren<QPushButton *>(QStringLiteral("tenderTile")))
            if (button->property("tenderName").toString() == name)
                return button;
        return nullptr;
    }
    // Returns null when the dialog has no amount field for that type, as tile() does for a missing
    // tile.
    static VTextFieldCurrency *field(TillPaymentScreen &screen, const QString &name) {
        for (auto *edit : screen.findChildren<VTextFieldCurrency *>(QStringLiteral("amountField")))
            if (edit->property("tenderName").toString() == name)
                return edit;
        return nullptr;
    }
    // Taps the tile and, when given, types the amount.
    static void choose(TillPaymentScreen &screen, const QString &name, std::optional<QString> amount = {}) {
        QPushButton *button = tile(screen, name);
        // A failure here leaves only choose(), not the test that called it.
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        // Looked up after the click, so it is the field as the tap left it. Without an amount its
        // text is not touched.
        if (amount)
            field(screen, name)->setText(*amount);
    }
    // Runs one payment attempt to its end.
    static void pay(TillPaymentScreen &screen) {
        // A successful attempt may close and delete the dialog. The pointer then turns null, which
        // counts as the end of the attempt, and the caller's reference must not be used again.
        QPointer<TillPaymentScreen> alive(&screen);
        screen.findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
        TRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isProcessing(), 20000);
    }

    // Opens the sale detail the way the sales table does and waits until its opening fetch has ended.
    SaleDetailScreen &openSaleDetail(const std::shared_ptr<Basket> &basket) {
        showSaleDetailModal(*context, basket);
        DialogLayer *layer = topDialog(host);
        EXPECT_NE(layer, nullptr);
        auto *screen = qobject_cast<SaleDetailScreen *>(layer->content());
        EXPECT_NE(screen, nullptr);
        // Waits on the screen's own flag rather than on a request to the back end.
        EXPECT_TRUE(test::waitFor([screen] { return !screen->isFetching(); }, 15000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return *screen;
    }

    TillPaymentCompleteScreen *completeScreen() {
        DialogLayer *layer = topDialog(host);
        // Null both when no dialog is open and when the top one is of another kind, so a test can
        // use it to check that a failed attempt did not complete the sale.
        return layer ? qobject_cast<TillPaymentCompleteScreen *>(layer->content()) : nullptr;
    }

    // Keeps box order and includes the change tender, so 200 in cash on a sale of 186 reads as
    // 200, -14 through amounts().
    std::vector<std::shared_ptr<Tender>> tendersOf(const QString &basketGuid) {
        std::vector<std::shared_ptr<Tender>> found;
        for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
            if (tender->basketGuid == basketGuid)
                found.push_back(tender);
        return found;
    }
    static std::vector<double> amounts(const std::vector<std::shared_ptr<Tender>> &tenders) {
        std::vector<double> list;
        for (const auto &tender : tenders)
            list.push_back(tender->amount.value_or(0));
        return list;
    }
    // The advices queued for the card terminal, in box order, as "Final" or "Reverse".
    QStringList adviceKinds() {
        QStringList kinds;
        // Only the text ">Reverse<" in the XML marks a reversal; an advice without it is listed as
        // "Final", whatever else it holds.
        for (const auto &advice : box<Advise>(QStringLiteral("adviseBox")).values())
            kinds << (advice->xml.contains(QStringLiteral(">Reverse<")) ? QStringLiteral("Reverse")
                                                                        : QStringLiteral("Final"));
        return kinds;
    }
    QStringList toastTitles() const {
        QStringList titles;
        for (const auto &toast : sink.toasts)
            titles << toast.title;
        return titles;
    }

    FakePrinter printer{QStringLiteral("127.0.0.1")};
    BinaryMessenger messenger;
    // Initialised from messenger, so it must stay declared after it.
    PrinterEnvironment printers{messenger};
    std::unique_ptr<FakeTerminal> terminal;
    QWidget *host = nullptr;
    std::shared_ptr<TenderType> cash, card, account, pax;
    // Counts onComplete calls over the whole test; unlike modalDone, it is not reset by
    // openPayment().
    int completions = 0;
    bool modalDone = false;
};

} // namespace vantro::test
