// Shots of the payment dialog and the payment-complete dialog, over a small till of their own.
#include "components/v_text_fields.h"
#include "gallery.h"
#include "models/general_setting.h"
#include "models/receipt_printer.h"
#include "shell/sign_in_parts.h"
#include "shot_till.h"
#include "till/email_receipt_screen.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"
#include "till/till_payment_email.h"

#include <QAbstractButton>
#include <QDateTime>
#include <functional>

namespace vantro::shots {

namespace {

// The figures of the shots' sale: 100.00 with VAT.
SaleFigures saleOfAHundred(const ShotTill &till) {
    SaleFigures figures;
    figures.basket = till.sale;
    figures.subtotal = 86.96;
    figures.vat = 13.04;
    figures.total = 100;
    return figures;
}

// A till dialog presented over a window of `window`'s size, after `fit` sized it for that window.
QWidget *presentedOver(QWidget *card, ShotTill *till, QSize window, const std::function<void(QWidget *)> &fit) {
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    frame->resize(window);
    fit(frame);
    DialogOptions options;
    options.slideMs = 0;
    DialogLayer::present(frame, card, options);
    till->setParent(frame);
    return frame;
}

// The payment card as the till opens it over a window of `window`'s size.
QWidget *presentedOverWindow(TillPaymentScreen *screen, ShotTill *till, QSize window) {
    return presentedOver(screen, till, window, [screen, window](QWidget *) { fitPaymentCard(*screen, window); });
}

} // namespace

void addPaymentShots(std::vector<Shot> &shots) {
    shots.push_back({QStringLiteral("till_payment_split"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         SaleFigures figures = saleOfAHundred(*till);
                         figures.discount = 5;
                         auto *screen = new TillPaymentScreen(*till->context, figures);
                         const auto &types = screen->availableTenderTypes();
                         screen->toggleTenderType(types[0]);
                         screen->amountField(*types[0])->setText(QStringLiteral("40.00"));
                         screen->toggleTenderType(types[1]);
                         return framed(screen, till, {900, 760});
                     }});
    // The payment of a sale with one tender chosen, as the till opens it over a window of the
    // opening size and over a narrow one: the card as the till sizes it.
    for (const QSize window : {QSize(1280, 800), QSize(560, 800)})
        shots.push_back({QStringLiteral("till_payment_one_tender_%1").arg(window.width()),
                         [window](ToastPresenter &toasts) -> QWidget * {
                             auto *till = new ShotTill(toasts);
                             auto *screen = new TillPaymentScreen(*till->context, saleOfAHundred(*till));
                             screen->toggleTenderType(screen->availableTenderTypes()[0]);
                             return presentedOverWindow(screen, till, window);
                         }});
    // An amount the field refuses ("1e400") on a sale paid in part, over a window of the opening
    // size and over a narrow one: the message stands under its field in the tender's row, the
    // totals and the paid block below it stay clear.
    for (const QSize window : {QSize(1280, 800), QSize(560, 800)})
        shots.push_back({QStringLiteral("till_payment_refused_%1").arg(window.width()),
                         [window](ToastPresenter &toasts) -> QWidget * {
                             auto *till = new ShotTill(toasts);
                             auto paid = std::make_shared<Tender>();
                             paid->guid = QStringLiteral("t-paid");
                             paid->basketGuid = till->sale->guid;
                             paid->tenderTypeGuid = QStringLiteral("tt-Cash");
                             paid->category = QStringLiteral("0");
                             paid->title = QStringLiteral("Cash");
                             paid->amount = 40.0;
                             paid->updatedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 12, 40));
                             till->database.box<Tender>(QStringLiteral("tenderBox")).add(paid);
                             auto *screen = new TillPaymentScreen(*till->context, saleOfAHundred(*till));
                             const auto &types = screen->availableTenderTypes();
                             screen->toggleTenderType(types[1]);
                             QWidget *frame = presentedOverWindow(screen, till, window);
                             screen->amountField(*types[1])->setText(QStringLiteral("1e400"));
                             screen->findChild<QAbstractButton *>(QStringLiteral("completeButton"))->click();
                             return frame;
                         }});
    // The e-mail dialog as the payment-complete screen (address only) and the payment screen (name
    // and address) open it.
    shots.push_back({QStringLiteral("till_email_receipt"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto *screen = new EmailReceiptScreen(*till->context, QStringLiteral("Tax Invoice"),
                                                               till->sale, QString(),
                                                               QStringLiteral("cara@example.test"));
                         return framed(screen, till, {700, 420});
                     }});
    shots.push_back({QStringLiteral("till_email_pro_forma"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         auto *screen = new EmailReceiptScreen(*till->context, QStringLiteral("Pro Forma"),
                                                               till->sale, QStringLiteral("Cara Client"),
                                                               QStringLiteral("cara@example.test"));
                         return framed(screen, till, {700, 420});
                     }});
    // The e-mail dialog as the till sizes it over a window of the opening size and a narrow one:
    // as tall as its form, with no scroll bar.
    for (const QSize window : {QSize(1280, 800), QSize(560, 800)})
        shots.push_back({QStringLiteral("till_email_receipt_%1").arg(window.width()),
                         [window](ToastPresenter &toasts) -> QWidget * {
                             auto *till = new ShotTill(toasts);
                             auto *screen = new EmailReceiptScreen(
                                 *till->context, QStringLiteral("Tax Invoice"), till->sale,
                                 QStringLiteral("Cara Client"), QStringLiteral("cara@example.test"));
                             return presentedOver(screen, till, window, [screen, window](QWidget *frame) {
                                 screen->setFixedWidth(sign_in_parts::cardWidth(frame, 700));
                                 fitEmailCard(*screen, window);
                             });
                         }});
    shots.push_back({QStringLiteral("till_payment_complete_sale"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         till->sale->status = 3;
                         till->sale->tenderTotal = 120;
                         till->sale->tenderChange = -20;
                         auto *screen = new TillPaymentCompleteScreen(*till->context, till->sale, false);
                         return framed(screen, till, {700, 420});
                     }});
    // A sale whose receipt did not print (the till has no printer connection here): the warning
    // toast, and the dialog offers the receipt again; wide and narrow.
    for (const int width : {700, 530}) {
        shots.push_back(
            {QStringLiteral("till_payment_complete_not_printed_%1").arg(width),
             [width](ToastPresenter &toasts) -> QWidget * {
                 auto *till = new ShotTill(toasts);
                 auto printer = std::make_shared<ReceiptPrinter>();
                 printer->guid = QStringLiteral("p-front");
                 printer->description = QStringLiteral("Front Counter");
                 printer->type = QStringLiteral("ip");
                 printer->address = QStringLiteral("127.0.0.91");
                 till->database.box<ReceiptPrinter>(QStringLiteral("receiptPrinterBox")).add(printer);
                 auto setting = std::make_shared<GeneralSetting>();
                 setting->guid = QStringLiteral("g-auto-print");
                 setting->setting = QStringLiteral("auto_print_receipts");
                 setting->value = QStringLiteral("1");
                 setting->active = 1;
                 till->database.box<GeneralSetting>(QStringLiteral("generalSettingBox")).add(setting);
                 till->sale->status = 3;
                 till->sale->tenderTotal = 100;
                 till->sale->tenderChange = 0;
                 auto *screen = new TillPaymentCompleteScreen(*till->context, till->sale, false);
                 return framed(screen, till, {width, 420});
             },
             [](QWidget *built) -> QWidget * {
                 pause(200);
                 return built;
             }});
    }
    shots.push_back({QStringLiteral("till_payment_complete_cancelled"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *till = new ShotTill(toasts);
                         till->sale->tenderTotal = 0;
                         auto *screen = new TillPaymentCompleteScreen(*till->context, till->sale, false, true);
                         return framed(screen, till, {700, 420});
                     }});
}

} // namespace vantro::shots
