// The dialog that e-mails a sale's document to a customer: the tax invoice (reported as a refund
// when the net total is not positive) or the pro-forma invoice, rendered here and posted to the
// back end, which sends the mail.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct Basket;
struct ScreenContext;
class VButtonPrimaryLarge;
class VTextField;

class EmailReceiptScreen : public QWidget {
    Q_OBJECT
public:
    // documentType: "Tax Invoice" or "Pro Forma". The context must outlive the screen.
    EmailReceiptScreen(ScreenContext &context, QString documentType, std::shared_ptr<Basket> basket,
                       QString customerName, QString customerEmail, QWidget *parent = nullptr);
    ~EmailReceiptScreen() override;

    bool isSending() const { return m_sending; }
    QString documentType() const { return m_documentType; }

    // "Send Email": renders the document and posts it. Sent (status 200): the success toast and
    // the dialog closes. Not sent, or the document could not be made: the error toast, and the
    // dialog stays open for another try. An empty address is refused before anything is made.
    QCoro::Task<> sendResetEmail();

Q_SIGNALS:
    // The close icon, or the end of a send that went through.
    void closed();

private:
    void setSending(bool sending);
    // The PDF and the report, guid and sguid it is posted with; throws when it cannot be made.
    struct Outgoing;
    QCoro::Task<Outgoing> prepareDocument();

    ScreenContext &m_context;
    QString m_documentType;
    std::shared_ptr<Basket> m_basket;
    VTextField *m_name = nullptr;
    VTextField *m_email = nullptr;
    VButtonPrimaryLarge *m_sendButton = nullptr;
    bool m_sending = false;
    int m_sendsRunning = 0;
};

} // namespace vantro
