// The e-mail dialog of a sale's document: the form as the back end receives it for each document,
// the outcomes of the posting, the refused empty address, a document that cannot be made, the
// dialog as the payment-complete screen opens it, and its height in a tall and a low window.
#include "payment_fixture.h"
#include "support/wait.h"
#include "till/email_receipt_screen.h"
#include "till/till_payment_email.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace vantro;

namespace {

// Opens the e-mail dialog on a stored sale, presses its send button and compares what the back end
// received with the toast and the state of the dialog. Sending runs on after the click: the
// document is made, then posted as a form with the PDF attached, and success closes the dialog
// while a failure leaves it open for another try. Tests therefore wait for the dialog to go, for a
// toast or for the sending flag before they check. The sale is shared with the dialog as an
// object, so a test may change it in memory before opening.
class EmailReceiptTest : public test::PaymentFixture {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        backend.addMailEndpoints();
        sale = storeSale(92);
        sale->status = 3;
        sale->save();
    }

    // Null when there is no dialog, when the top one is already finished though its layer still
    // exists, and when it shows another screen. Waiting for null therefore means closed for the
    // user, not yet destroyed.
    EmailReceiptScreen *dialog() {
        DialogLayer *layer = topDialog(host);
        return layer && !layer->isFinished() ? qobject_cast<EmailReceiptScreen *>(layer->content()) : nullptr;
    }
    // Expects the dialog on the layer stack as soon as the call returns. The reference is valid
    // only while the dialog lives, so tests do not use it after a close.
    EmailReceiptScreen &open(const QString &documentType, const QString &name, const QString &email) {
        showReceiptEmailModal(*context, sale, documentType, name, email);
        EmailReceiptScreen *screen = dialog();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    static QLineEdit *field(EmailReceiptScreen &screen, const char *name) {
        return screen.findChild<QLineEdit *>(QLatin1String(name));
    }
    // Just clicks and does not wait for the result, which lets a test look at the dialog during
    // the sending or close it.
    static void send(EmailReceiptScreen &screen) {
        screen.findChild<QAbstractButton *>(QStringLiteral("sendEmailButton"))->click();
    }
    // The indicator is looked up by existence, not by visibility, so the dialog has to create it
    // for the sending and remove it afterwards.
    static bool showsBusy(EmailReceiptScreen &screen) {
        return screen.findChild<QWidget *>(QStringLiteral("busyIndicator")) != nullptr;
    }
    std::vector<test::RecordedRequest> mails() const { return backend.requests("POST", "/invoice_email"); }

    std::shared_ptr<Basket> sale;
};

// One document and the form it has to produce. The net amount and the guid are optional because a
// sale may lack either, and both change what is sent.
struct FormCase {
    const char *name;
    const char *documentType;
    std::optional<double> excl;
    std::optional<QString> guid;
    const char *title;
    test::TextPairs form; // without the address and name, which every case sends
    // The pro forma has its own wording, so the text is part of the case and not fixed in the
    // test.
    const char *toast;
};

class EmailFormTest : public EmailReceiptTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(EmailFormTest, TheBackEndReceivesTheDocumentAndItsFields) {
    const FormCase &c = GetParam();
    // Changed in memory and not saved: the dialog is handed this same object, so it sees the
    // values of the case.
    sale->excl = c.excl;
    sale->guid = c.guid;
    EmailReceiptScreen &screen = open(QString::fromLatin1(c.documentType), QStringLiteral("Cara Client"),
                                      QStringLiteral("cara@example.test"));
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("emailTitle"))->text(), QString::fromLatin1(c.title));
    send(screen);
    // No events run between the click and this check, so the flag and the indicator have to be set
    // within the click itself. That closes the gap in which a second click could start another
    // posting.
    EXPECT_TRUE(screen.isSending());
    EXPECT_TRUE(showsBusy(screen));
    TRY_VERIFY_WITH_TIMEOUT(dialog() == nullptr, 20000);
    const auto sent = mails();
    ASSERT_EQ(sent.size(), 1u);
    test::TextPairs expected = c.form;
    // Text fields in the order the back end reads them: guid, email, name, report, sguid.
    const int at = expected.value(0).first == QLatin1String("guid") ? 1 : 0;
    // The lists are compared in order, so the two common fields go in at their place. For a sale,
    // guid and report become guid, email, name, report. The pro forma has no guid, so they go to
    // the front: email, name, report, sguid.
    expected.insert(at, {QStringLiteral("email"), QStringLiteral("cara@example.test")});
    expected.insert(at + 1, {QStringLiteral("name"), QStringLiteral("Cara Client")});
    EXPECT_EQ(sent[0].form, expected);
    ASSERT_EQ(sent[0].files.size(), 1);
    EXPECT_EQ(sent[0].files[0].fieldName, QStringLiteral("pdf"));
    EXPECT_EQ(sent[0].files[0].fileName, QStringLiteral("invoice.pdf"));
    // The bytes every PDF starts with. This shows that a document was attached and not an empty or
    // failed one, without tying the test to its layout.
    EXPECT_TRUE(sent[0].files[0].bytes.startsWith("%PDF"));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Email Sent"));
    EXPECT_EQ(sink.toasts[0].message, QString::fromLatin1(c.toast));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Success);
}

// Shared by the five receipt cases; a refund has the same text as an invoice.
const char *const kReceiptSent = "Successfully emailed the receipt to the customer";

// The report name follows the net amount and not the document type asked for: 80 stays a Tax
// Invoice, while 0, an empty net and -50 all become a Refund. A sale without a guid sends 0000 in
// its place, so the field is never left out for a receipt.
INSTANTIATE_TEST_SUITE_P(Documents, EmailFormTest,
                         ::testing::Values(FormCase{"sale",
                                                    "Tax Invoice",
                                                    80,
                                                    QStringLiteral("b-1"),
                                                    "Email Receipt",
                                                    {{"guid", "b-1"}, {"report", "Tax Invoice"}},
                                                    kReceiptSent},
                                           FormCase{"zeroNet",
                                                    "Tax Invoice",
                                                    0,
                                                    QStringLiteral("b-1"),
                                                    "Email Receipt",
                                                    {{"guid", "b-1"}, {"report", "Refund"}},
                                                    kReceiptSent},
                                           FormCase{"emptyNet",
                                                    "Tax Invoice",
                                                    std::nullopt,
                                                    QStringLiteral("b-1"),
                                                    "Email Receipt",
                                                    {{"guid", "b-1"}, {"report", "Refund"}},
                                                    kReceiptSent},
                                           FormCase{"refund",
                                                    "Tax Invoice",
                                                    -50,
                                                    QStringLiteral("b-1"),
                                                    "Email Receipt",
                                                    {{"guid", "b-1"}, {"report", "Refund"}},
                                                    kReceiptSent},
                                           FormCase{"noGuid",
                                                    "Tax Invoice",
                                                    80,
                                                    std::nullopt,
                                                    "Email Receipt",
                                                    {{"guid", "0000"}, {"report", "Tax Invoice"}},
                                                    kReceiptSent},
                                           // The pro forma names the signed-in site and no sale.
                                           FormCase{"proForma",
                                                    "Pro Forma",
                                                    80,
                                                    QStringLiteral("b-1"),
                                                    "Email Pro Forma",
                                                    {{"report", "Pro Forma"}, {"sguid", "Main"}},
                                                    "Successfully emailed the pro-forma to the customer"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase {
    const char *name;
    test::Answer answer;
};

class EmailRefusedTest : public EmailReceiptTest, public ::testing::WithParamInterface<RefusalCase> {};

// Goes through a failure and a second try on the same dialog, so it also covers that the first
// attempt resets the flag and the indicator. A flag left set would block the button.
TEST_P(EmailRefusedTest, AFailedPostingIsShownAndTheDialogStaysForAnotherTry) {
    backend.failWith("POST", "/invoice_email", GetParam().answer);
    EmailReceiptScreen &screen =
        open(QStringLiteral("Tax Invoice"), QString(), QStringLiteral("cara@example.test"));
    QPointer<EmailReceiptScreen> alive(&screen);
    send(screen);
    TRY_VERIFY_WITH_TIMEOUT(!sink.toasts.empty(), 20000);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Email Not Sent"));
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("Something went wrong, please try again."));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Error);
    ASSERT_EQ(dialog(), alive.data());
    EXPECT_FALSE(screen.isSending());
    EXPECT_FALSE(showsBusy(screen));

    // Only the back end is put right. The address is not typed again, so the second sending shows
    // that the form kept it.
    backend.clearTrouble();
    send(screen);
    TRY_VERIFY_WITH_TIMEOUT(dialog() == nullptr, 20000);
    // The toast of the failure is still first in the list, so the new one is read from the end.
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Email Sent"));
}

// An answer of 201 is refused like a 500 or a lost connection: not every 2xx status counts as
// sent.
INSTANTIATE_TEST_SUITE_P(Outcomes, EmailRefusedTest,
                         ::testing::Values(RefusalCase{"serverError", test::Answer::json(500, "{}")},
                                           RefusalCase{"created", test::Answer::json(201, "{}")},
                                           RefusalCase{"dropped", test::Answer::drop()}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EmailReceiptTest, AnEmptyAddressIsRefusedBeforeAnythingIsMade) {
    EmailReceiptScreen &screen = open(QStringLiteral("Tax Invoice"), QStringLiteral("Cara"), QString());
    EXPECT_EQ(field(screen, "emailField")->placeholderText(), QStringLiteral("Enter email..."));
    // Blanks count as empty, so the address has to be trimmed before it is tested. Each of the two
    // tries brings its own toast, hence the count of two below.
    for (const char *typed : {"", "   "}) {
        field(screen, "emailField")->setText(QString::fromLatin1(typed));
        send(screen);
        EXPECT_FALSE(screen.isSending());
    }
    // That nothing arrives cannot be waited for, so a posting started by mistake gets a moment to
    // reach the back end before the list is checked.
    QTest::qWait(200);
    EXPECT_TRUE(mails().empty());
    ASSERT_EQ(sink.toasts.size(), 2u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Email Required"));
    EXPECT_EQ(dialog(), &screen);
}

TEST_F(EmailReceiptTest, ADocumentThatCannotBeMadeIsNotPostedAndTheDialogStaysUsable) {
    // The site's logo is no image, so the document cannot be laid out.
    backend.route("GET", "/logo.png", test::Answer::text(200, "not an image"));
    auto site = box<Site>(QStringLiteral("siteBox")).values().front();
    // Points the logo at the test back end, which answers with status 200 and plain text. The
    // download succeeds and the failure comes when the bytes are used as an image.
    site->imagePath = backend.baseUrl() + QStringLiteral("/logo.png");
    site->save();
    EmailReceiptScreen &screen =
        open(QStringLiteral("Tax Invoice"), QString(), QStringLiteral("cara@example.test"));
    send(screen);
    // The dialog stays open here, so its closing cannot be the signal. The flag is set within the
    // click, so this wait does not end before the attempt has begun.
    TRY_VERIFY_WITH_TIMEOUT(!screen.isSending(), 20000);
    EXPECT_TRUE(mails().empty());
    EXPECT_FALSE(showsBusy(screen));
    EXPECT_EQ(dialog(), &screen);
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Email Not Sent"));
    // Differs from the text for a failed posting: here the user learns that nothing left the till.
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("The document could not be made, so nothing was sent."));
}

TEST_F(EmailReceiptTest, ClosedDuringTheSendThePostingGoesOnWithoutAToast) {
    // Holds the answer back for half a second, so that it comes when the dialog is long closed.
    backend.slowDown("POST", "/invoice_email", 500);
    EmailReceiptScreen &screen =
        open(QStringLiteral("Tax Invoice"), QString(), QStringLiteral("cara@example.test"));
    send(screen);
    // Pressed with no events run since the send, so the dialog goes while its document is still on
    // the way. The rest of the sending must not touch the screen after this.
    screen.findChild<QAbstractButton *>(QStringLiteral("closeButton"))->click();
    TRY_VERIFY_WITH_TIMEOUT(dialog() == nullptr, 10000);
    // The request still arrives once: closing the dialog does not cancel the posting.
    TRY_COMPARE_WITH_TIMEOUT(int(mails().size()), 1, 20000);
    QTest::qWait(1000); // the delayed answer arrives
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(EmailReceiptTest, ThePaymentCompleteScreenOpensItWithTheCustomersAddressOnly) {
    auto user = box<User>(QStringLiteral("userBox")).values().front();
    user->technician = true; // holds "Allow Reprint"
    user->save();
    storeCustomer(QStringLiteral("cu-1"), 0);
    // The link from the sale to its customer, from whom the address in the form is taken.
    sale->communityGuid = QStringLiteral("cu-1");
    sale->excl = 80;
    sale->save();
    fireAndForget(showPaymentCompleteModal(*context, sale, false));
    ASSERT_NE(completeScreen(), nullptr);
    completeScreen()->findChild<QAbstractButton *>(QStringLiteral("emailReceipt"))->click();
    EmailReceiptScreen *screen = dialog();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->documentType(), QStringLiteral("Tax Invoice"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("emailTitle"))->text(),
              QStringLiteral("Email Receipt"));
    // The name stays empty though the address is filled in, and it goes out empty in the posting
    // below as well.
    EXPECT_EQ(field(*screen, "nameField")->text(), QString());
    EXPECT_EQ(field(*screen, "emailField")->text(), QStringLiteral("cara@example.test"));
    send(*screen);
    TRY_VERIFY_WITH_TIMEOUT(dialog() == nullptr, 20000);
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails()[0].formValue(QStringLiteral("name")), QString());
    TRY_VERIFY_WITH_TIMEOUT(completeScreen() != nullptr, 10000); // the payment-complete screen stays
}

// As tall as its form where the window has the room, without a scroll bar; in a low window no
// taller than the window, its form scrolling.
TEST_F(EmailReceiptTest, TheDialogIsAsTallAsItsFormAndScrollsOnlyInALowWindow) {
    stack.resize(1280, 800);
    QTest::qWait(20);
    // Opened in the tall window first; the same dialog is then measured at both heights, so it has
    // to follow a change of the window while it is open.
    EmailReceiptScreen &screen =
        open(QStringLiteral("Pro Forma"), QStringLiteral("Cara Client"), QStringLiteral("cara@example.test"));
    auto *scroll = screen.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && scroll->widget());
    // At 800 the whole form has room, at 300 it does not. The low window comes second, so the
    // dialog has to shrink from its full height.
    for (const auto &[height, scrolls] : {std::pair{800, false}, std::pair{300, true}}) {
        stack.resize(1280, height);
        // A resize takes effect through layout events, so they need time to run before the heights
        // are read.
        QTest::qWait(50);
        EXPECT_LE(screen.height(), host->height()) << height;
        // A scroll bar with a maximum of 0 has nothing to scroll, which is a firmer sign than
        // whether the bar is visible.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, scrolls) << height;
        // Without a scroll bar the form could still be squashed, so the visible area must also be
        // at least as high as the form's minimum.
        if (!scrolls)
            EXPECT_GE(scroll->viewport()->height(), scroll->widget()->minimumSizeHint().height());
    }
}

} // namespace
