/*
 * Lets the cashier e-mail a basket's tax invoice or pro forma to a customer as a PDF.
 * showReceiptEmailModal puts the form on the till's dialog layer; its button starts
 * sendResetEmail, which has prepareDocument render the PDF and then posts it through HttpUtility.
 * Success closes the dialog through the closed signal, while a failure shows a toast and leaves
 * the form open for another try. The dialog may be closed while a send runs, so both coroutines
 * copy what the send needs from the screen before their first await.
 */
#include "till/till_payment_email.h"

#include "blocs/basket_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/basket.h"
#include "models/site.h"
#include "pdfs/document_sources.h"
#include "pdfs/sale_documents.h"
#include "pdfs/tax_invoice_data.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "sync/http_utility.h"
#include "till/email_receipt_screen.h"
#include "till/till_payment.h"
#include "till/till_payment_sources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace till_payment_email_detail {

// These words also act as keys: the caller's document type is compared with them exactly, and
// another value leads to a dialog that closes without sending.
const QString kTaxInvoice = QStringLiteral("Tax Invoice");
const QString kProForma = QStringLiteral("Pro Forma");

// Gives the first site marked as signed in, or an empty string; prepareDocument refuses the pro
// forma on an empty result.
QString signedInSiteGuid(StoreRegistry &registry) {
    for (const auto &site : registry.get<SiteBloc>().siteBox().values())
        if (site && site->isSignedIn == true)
            return site->guid.value_or(QString());
    return QString();
}

// The dialog's scroll area asks for the whole height of its form, so that the card is as tall as
// the form where the window has the room (Qt's own hint stops at some 24 lines, a pixel short of
// this form) and scrolls only where the window is lower.
class WholeFormScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // With the frame switched off by the constructor frameWidth() is 0, so a form that wants 620
    // pixels makes the hint 620 high; the doubled frame width keeps it right if a frame is set.
    QSize sizeHint() const override {
        const QSize own = QScrollArea::sizeHint();
        return widget() ? QSize(own.width(), widget()->sizeHint().height() + 2 * frameWidth()) : own;
    }
};

} // namespace till_payment_email_detail

namespace tped = till_payment_email_detail;

// prepareDocument fills guid for a tax invoice and sguid for a pro forma, and leaves the other one
// unset.
struct EmailReceiptScreen::Outgoing {
    bool send = false; // false: a document type that is not e-mailed
    QByteArray pdf;
    QString report;
    std::optional<QString> guid;
    std::optional<QString> sguid;
};

EmailReceiptScreen::EmailReceiptScreen(ScreenContext &context, QString documentType, std::shared_ptr<Basket> basket,
                                       QString customerName, QString customerEmail, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_documentType(std::move(documentType))
    , m_basket(std::move(basket)) {
    setObjectName(QStringLiteral("EmailReceiptScreen"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new tped::WholeFormScroll(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(30, 20, 30, 30);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    // Closing does not cancel a send that is running; sendResetEmail goes on without the screen.
    auto *close = new VBackIcon([this] { Q_EMIT closed(); }, body);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIconName(icons::close);
    top->addWidget(close);
    column->addLayout(top);

    const Theme &theme = ThemeService::current();
    auto *mail = new QLabel(body);
    mail->setObjectName(QStringLiteral("mailIcon"));
    mail->setPixmap(iconPixmap(QStringLiteral("mail"), theme.primary, 48));
    mail->setAlignment(Qt::AlignCenter);
    column->addWidget(mail);
    auto *title = sign_in_parts::heading(
        m_documentType == tped::kTaxInvoice ? QStringLiteral("Email Receipt") : QStringLiteral("Email Pro Forma"), 22,
        body);
    title->setObjectName(QStringLiteral("emailTitle"));
    column->addWidget(title);

    column->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Customer Name"), body));
    m_name = new VTextField(body);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setText(customerName);
    column->addWidget(m_name);

    column->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Customer Email Address *"), body));
    m_email = new VTextField(body);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setKeyboard(VTextField::Keyboard::Email);
    m_email->setPlaceholderText(QStringLiteral("Enter email..."));
    m_email->setText(customerEmail);
    column->addWidget(m_email);

    column->addSpacing(8);
    m_sendButton = new VButtonPrimaryLarge(
        QStringLiteral("Send Email"), [this] { fireAndForget(sendResetEmail()); }, body);
    m_sendButton->setObjectName(QStringLiteral("sendEmailButton"));
    column->addWidget(m_sendButton);
}

EmailReceiptScreen::~EmailReceiptScreen() = default;

void EmailReceiptScreen::setSending(bool sending) {
    if (m_sending == sending)
        return;
    m_sending = sending;
    sign_in_parts::showButtonBusy(m_sendButton, sending);
}

QCoro::Task<EmailReceiptScreen::Outgoing> EmailReceiptScreen::prepareDocument() {
    // The screen, the basket and the stores are read before the first co_await and locals are used
    // afterwards, because the dialog can be destroyed while the PDF is made. A member used after
    // an await could then be read from freed memory.
    StoreRegistry &registry = m_context.registry;
    const QString documentType = m_documentType;
    const Basket sale = *m_basket;
    const BasketBloc::Lines lines = registry.get<BasketBloc>().basketLines(sale.guid.value_or(QString()));
    std::shared_ptr<const DocumentListSources> sources = saleDocumentSources(registry);
    const QString siteGuid = tped::signedInSiteGuid(registry);
    // Both documents are rendered from the tax invoice's data.
    const auto documentStores = sources->stores();
    TaxInvoiceDTO data = co_await prepareTaxInvoiceData(sale, lines, documentStores);
    Outgoing outgoing;
    if (documentType == tped::kTaxInvoice) {
        outgoing.pdf = co_await generateTaxInvoicePdf(std::move(data));
        // An amount above 0 is reported as a tax invoice, otherwise as a refund: 45 gives Tax
        // Invoice, -45 gives Refund. An unset amount counts as 0.
        outgoing.report = sale.excl.value_or(0) > 0 ? QStringLiteral("Tax Invoice") : QStringLiteral("Refund");
        const QString guid = sale.guid.value_or(QString());
        outgoing.guid = guid.isEmpty() ? QStringLiteral("0000") : guid;
        outgoing.send = true;
    } else if (documentType == tped::kProForma) {
        outgoing.pdf = co_await generatePdfProForma(std::move(data));
        // The throw is caught in sendResetEmail like a rendering failure, so nothing is posted and
        // the cashier sees the toast.
        if (siteGuid.isEmpty())
            throw Error(QStringLiteral("No signed-in site to send the pro forma for"));
        outgoing.report = QStringLiteral("Pro Forma");
        outgoing.sguid = siteGuid;
        outgoing.send = true;
    }
    co_return outgoing;
}

QCoro::Task<> EmailReceiptScreen::sendResetEmail() {
    // Turns null when the screen is destroyed, which is checked below before a member is used
    // again.
    QPointer<EmailReceiptScreen> self(this);
    ToastPresenter &toasts = m_context.toasts;
    // Copied now, so that typing during the send does not change where it goes.
    const QString email = m_email->text();
    const QString name = m_name->text();
    // Spaces alone count as no address. This return comes before the counter is raised, so there
    // is nothing to count down.
    if (email.trimmed().isEmpty()) {
        VToastError::showToast(toasts, QStringLiteral("Enter the customer's email address."),
                               QStringLiteral("Email Required"));
        co_return;
    }
    // A counter, since sends can overlap: with two running, the first to end brings it from 2 to 1
    // and the button stays busy, the second brings it to 0 and frees it.
    ++m_sendsRunning;
    setSending(true);
    const QString documentType = m_documentType;

    Outgoing outgoing;
    bool prepared = false;
    QString error;
    try {
        outgoing = co_await prepareDocument();
        prepared = true;
    } catch (...) {
        // No return here: the counter below must still be lowered, or the button would stay busy.
        error = errorText(std::current_exception());
    }
    if (!prepared)
        debugLog(QStringLiteral("Error preparing the e-mailed document: ") + error);
    bool sent = false;
    // The screen is not checked before posting, so a dialog closed while the PDF was made still
    // gets its document sent.
    if (prepared && outgoing.send) {
        HttpUtility http;
        sent = co_await http.sendPdfToApi(std::move(outgoing.pdf), outgoing.guid, email, name, outgoing.report,
                                          outgoing.sguid);
    }
    // Closed during the send: the posting has happened, nothing more is shown.
    if (!self)
        co_return;
    --m_sendsRunning;
    setSending(m_sendsRunning > 0);
    // A document that could not be made stops the send with the kit's error toast; the dialog stays
    // usable.
    if (!prepared) {
        ToastOptions options;
        options.type = ToastType::Error;
        VToastError::showToast(toasts, QStringLiteral("The document could not be made, so nothing was sent."),
                               QStringLiteral("Email Not Sent"), options);
        co_return;
    }
    if (!outgoing.send) {
        Q_EMIT closed();
        co_return;
    }
    if (!sent) {
        ToastOptions options;
        options.type = ToastType::Error;
        VToastError::showToast(toasts, QStringLiteral("Something went wrong, please try again."),
                               QStringLiteral("Email Not Sent"), options);
        co_return;
    }
    VToastError::showSuccessToast(toasts,
                                  documentType == tped::kTaxInvoice
                                      ? QStringLiteral("Successfully emailed the receipt to the customer")
                                      : QStringLiteral("Successfully emailed the pro-forma to the customer"),
                                  QStringLiteral("Email Sent"));
    // Comes last, since the signal makes the layer finish the dialog; the screen is not touched
    // afterwards.
    Q_EMIT closed();
}

void fitEmailCard(QWidget &card, QSize host) {
    // No taller than the window leaves it: below that the form scrolls.
    card.setMaximumHeight(std::max(host.height() - 30, 0));
}

void showReceiptEmailModal(ScreenContext &context, std::shared_ptr<Basket> basket, const QString &documentType,
                           const QString &customerName, const QString &customerEmail) {
    QWidget *host = tillDialogHost(context);
    // The basket is checked here because prepareDocument dereferences it without a test.
    if (!host || !basket) {
        debugLog(QStringLiteral("No sale or page to show the e-mail dialog on"));
        return;
    }
    auto *screen = new EmailReceiptScreen(context, documentType, std::move(basket), customerName, customerEmail);
    screen->setFixedWidth(sign_in_parts::cardWidth(host, 700));
    const auto fit = [screen](QSize size) { fitEmailCard(*screen, size); };
    fit(host->size());
    DialogLayer *layer = DialogLayer::present(host, screen);
    // screen is the connection's context object, so Qt drops the connection with it and fit is not
    // called on a destroyed screen.
    QObject::connect(layer, &DialogLayer::hostResized, screen, fit);
    QObject::connect(screen, &EmailReceiptScreen::closed, layer, [layer] { layer->finish(0); });
}

} // namespace vantro
