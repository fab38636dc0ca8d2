// The requests as the service receives them, byte for byte, and the error documents.
#include "cardterminal/soap_messages.h"
#include "cardterminal/soap_reply.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Built without a zone, so it is local time, the clock the messages are written in. The expected
// texts below repeat it as 09:30:05, 2025-03-14 and, as an RRN, 250314093005.
const QDateTime kMarch14 = QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5));

// The tests compare whole strings, so the order of the attributes, the self-closed Header and the
// absence of line breaks are all part of what is checked. The eft prefix is declared here once and
// the body elements rely on it.
const QString kEnvelopeStart = QStringLiteral(
    R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" xmlns:eft="http://nueft.example/EFT"><soapenv:Header/><soapenv:Body>)");
const QString kEnvelopeEnd = QStringLiteral("</soapenv:Body></soapenv:Envelope>");

// The expected purchase in full. The table test below makes its other cases from this text by
// swapping two elements, so both must stay findable exactly as written here. The merchant ID is
// M1234 followed by ten blanks, fifteen characters in all.
QString purchaseOf1050() {
    return kEnvelopeStart +
           QStringLiteral(
               "<eft:eftAuthReq><Time>09:30:05</Time><Date>2025-03-14</Date>"
               "<Merchant><MerchantID>M1234          </MerchantID><TerminalID>T77</TerminalID></Merchant>"
               "<TransID><RRN>250314093005</RRN><EchoData>VantroPOS</EchoData></TransID>"
               "<TransDetail><Condition>00</Condition><Type>00</Type><Currency>710</Currency>"
               "<AmountTotal>1050</AmountTotal></TransDetail>"
               "<CardDetail><POSEntry>000</POSEntry><AccountType>00</AccountType></CardDetail>"
               "</eft:eftAuthReq>") +
           kEnvelopeEnd;
}

// Goes the same way as a real amount text: authAmount splits it into transaction type and unsigned
// amount, and both go into the request, so they cannot disagree. An amount text that authAmount
// refuses throws before anything is built.
QString authRequestFor(const QString &amountText, const QString &merchantId) {
    const AuthAmount amount = authAmount(amountText);
    return buildAuthReq({amount.amountText, padMerchantId(merchantId), QStringLiteral("T77"),
                         amount.transactionType, QStringLiteral("710")},
                        kMarch14)
        .toXmlString();
}

// Only the time is passed in, so STAN, EchoData and NWReqType come from the builder itself. A
// change to one of those values shows up here.
TEST(SoapMessages, NetworkCheckIsWrittenExactly) {
    EXPECT_EQ(buildNetworkReq(kMarch14).toXmlString(),
              kEnvelopeStart +
                  QStringLiteral("<eft:eftNetworkReq><Time>09:30:05</Time><Date>2025-03-14</Date>"
                                 "<STAN>123456</STAN><EchoData>VantroPOS</EchoData><NWReqType>301</NWReqType>"
                                 "</eft:eftNetworkReq>") +
                  kEnvelopeEnd);
}

TEST(SoapMessages, AuthorisationCarriesTypeAndAmountByTheAmountText) {
    EXPECT_EQ(authRequestFor(QStringLiteral("1050"), QStringLiteral("M1234")), purchaseOf1050());

    struct Case {
        const char *amountText;
        const char *type;
        const char *amountTotal;
    };
    // The sign picks the type: a positive text gives 00, while a minus or a zero gives 20. So
    // "-1050" becomes type 20 with amount 1050, and a plain "0" is type 20 as well. Leading zeros
    // survive in a positive text ("0100" stays "0100") but not after a minus ("-0200" becomes
    // "200").
    const Case cases[] = {
        {"1050", "00", "1050"}, {"-1050", "20", "1050"}, {"0", "20", "0"}, {"-0", "20", "0"},
        {"0100", "00", "0100"}, {"-0200", "20", "200"},  {"1", "00", "1"}, {"-1", "20", "1"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy, because the replacements below look for the values
        // of the 1050 purchase and would find nothing in a text already changed.
        QString expected = purchaseOf1050();
        // The search text begins with the opening bracket, so it does not match inside
        // AccountType, which also holds 00.
        expected.replace(QStringLiteral("<Type>00</Type>"), QStringLiteral("<Type>%1</Type>").arg(c.type));
        expected.replace(QStringLiteral("<AmountTotal>1050</AmountTotal>"),
                         QStringLiteral("<AmountTotal>%1</AmountTotal>").arg(c.amountTotal));
        EXPECT_EQ(authRequestFor(QLatin1String(c.amountText), QStringLiteral("M1234")), expected)
            << c.amountText;
    }
}

TEST(SoapMessages, AmountTextsThatAreNotWholeCentsAreRefused) {
    // Besides signs, blanks and separators in the wrong place, the list holds digits that are not
    // ASCII and a number of twenty nines, which is more than 64 bits can hold. Both would slip
    // past a check that only asks whether each character is a digit.
    for (const char *text :
         {"", "-", "10.50", "1,050", "+100", " 100", "100 ", "1e3", "--5", "١٠٠", "99999999999999999999"}) {
        // Read as UTF-8 because one of the texts is not ASCII. As Latin-1 it would turn into other
        // characters and no longer test foreign digits.
        EXPECT_THROW(authAmount(QString::fromUtf8(text)), FormatError) << text;
    }
}

TEST(SoapMessages, MerchantIdIsPaddedToFifteenButNeverCut) {
    struct Case {
        const char *given;
        const char *sent;
    };
    // Fifteen is a minimum, not a limit: M123 gains eleven blanks, an empty ID becomes fifteen
    // blanks, fifteen characters stay as they are, and sixteen go out whole.
    const Case cases[] = {
        {"M123", "M123           "},
        {"", "               "},
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "1234567890123456"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(padMerchantId(QLatin1String(c.given)), QLatin1String(c.sent)) << c.given;
        // The padded ID is also sent through a request and parsed again, since the blanks must
        // survive in the XML. The empty ID is the hardest case: its element holds nothing but
        // blanks, which a reader that drops white space would lose.
        const SoapDocument sent =
            SoapDocument::parse(authRequestFor(QStringLiteral("5"), QLatin1String(c.given)));
        EXPECT_EQ(sent.text(u"MerchantID"), QLatin1String(c.sent)) << c.given;
    }
}

TEST(SoapMessages, RrnTimeAndDateFollowTheLocalClock) {
    struct Case {
        QDateTime at;
        const char *rrn;
        const char *time;
        const char *date;
    };
    // The RRN is year, month, day, hour, minute and second with two digits each, so five seconds
    // past midnight on 1 January 2030 gives 300101000005. The early and late times show that zeros
    // are kept and that the date does not slip. The last row holds only when the tests run in a
    // zone two hours ahead of UTC.
    const Case cases[] = {
        {QDateTime(QDate(2030, 1, 1), QTime(0, 0, 5)), "300101000005", "00:00:05", "2030-01-01"},
        {kMarch14, "250314093005", "09:30:05", "2025-03-14"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "241231235959", "23:59:59", "2024-12-31"},
        // A UTC time is written on the till's clock (two hours ahead here).
        {QDateTime(QDate(2025, 3, 14), QTime(7, 30, 5), Qt::UTC), "250314093005", "09:30:05", "2025-03-14"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(generateRRN(c.at), QLatin1String(c.rrn));
        const SoapDocument network = SoapDocument::parse(buildNetworkReq(c.at).toXmlString());
        EXPECT_EQ(network.text(u"Time"), QLatin1String(c.time));
        EXPECT_EQ(network.text(u"Date"), QLatin1String(c.date));
    }
}

TEST(SoapMessages, ReversalBuiltFromTheRequestKeepsItsRrnAndAmountWithAnEmptyAuthId) {
    const SoapDocument request =
        SoapDocument::parse(authRequestFor(QStringLiteral("1050"), QStringLiteral("M1234")));
    // 65 seconds after the request. Time and Date must follow this clock while the RRN stays that
    // of the request, which is how the two sources are told apart.
    const QDateTime later(QDate(2025, 3, 14), QTime(9, 31, 10));

    // The request has no AuthID, so the advice carries an empty one, written as an opening and a
    // closing tag. The request's own Type of 00 must not leak through: the advice says Reverse.
    // The response code comes from the argument, as a request has none.
    EXPECT_EQ(buildAdviseReq(AdvType::reverse, request, QStringLiteral("68"), later).toXmlString(),
              kEnvelopeStart +
                  QStringLiteral(
                      "<eft:eftAdvReq><Time>09:31:10</Time><Date>2025-03-14</Date>"
                      "<Merchant><MerchantID>M1234          </MerchantID><TerminalID>T77</TerminalID>"
                      "</Merchant><TransID><RRN>250314093005</RRN><EchoData>VantroPOS</EchoData></TransID>"
                      "<TransDetail><Type>Reverse</Type><RepeatCount>0</RepeatCount><AuthID></AuthID>"
                      "<ResponseCode>68</ResponseCode><AmountTotal>1050</AmountTotal></TransDetail>"
                      "</eft:eftAdvReq>") +
                  kEnvelopeEnd);
}

TEST(SoapMessages, FinalisingAdviceTakesTheFirstValuesOfTheReply) {
    // The values lie directly under the reply's root element, without the Merchant or TransDetail
    // groups of a request, so they must be found by name and not by path. The second RRN, nested
    // in Extra, must lose to the first.
    const SoapDocument reply = SoapDocument::parse(QStringLiteral(
        "<s:Envelope xmlns:s=\"x\"><s:Body><eftAuthRes><ResponseCode>00</ResponseCode>"
        "<MerchantID>M9             </MerchantID><TerminalID>T9</TerminalID><RRN>250314093005</RRN>"
        "<AuthID>A&amp;1</AuthID><AmountTotal>700</AmountTotal><Extra><RRN>999999999999</RRN></Extra>"
        "</eftAuthRes></s:Body></s:Envelope>"));
    // With no response code passed in, the advice takes the 00 of the reply. The reversal above
    // passes its own instead.
    const SoapDocument advice =
        SoapDocument::parse(buildAdviseReq(AdvType::finalise, reply, std::nullopt, kMarch14).toXmlString());

    EXPECT_EQ(advice.text(u"Type"), "Final");
    EXPECT_EQ(advice.text(u"MerchantID"), "M9             ");
    EXPECT_EQ(advice.text(u"TerminalID"), "T9");
    EXPECT_EQ(advice.text(u"RRN"), "250314093005");
    EXPECT_EQ(advice.text(u"AuthID"), "A&1");
    EXPECT_EQ(advice.text(u"ResponseCode"), "00");
    EXPECT_EQ(advice.text(u"AmountTotal"), "700");
    EXPECT_EQ(advice.text(u"RepeatCount"), "0");
    EXPECT_EQ(advice.text(u"EchoData"), "VantroPOS");
    // Reading through text() resolves entities, so only the raw XML shows that the ampersand was
    // escaped again on writing.
    EXPECT_TRUE(advice.xml().contains(QLatin1String("<AuthID>A&amp;1</AuthID>")));
}

TEST(SoapMessages, ContentIsEscapedAndReadsBackUnchanged) {
    // Thirteen characters chosen for the rules of XML text: & and < must be escaped, > only where
    // it ends "]]>", and the quote and the accented letter stay as they are.
    const QString awkward = QStringLiteral("A&B<C>D]]>E\"é");
    // Calls the builder directly, without padMerchantId. The thirteen characters come back as
    // thirteen, so padding is left to the caller.
    const QString xml =
        buildAuthReq({QStringLiteral("5"), awkward, awkward, QStringLiteral("00"), QStringLiteral("710")},
                     kMarch14)
            .toXmlString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<TerminalID>A&amp;B&lt;C>D]]&gt;E\"é</TerminalID>")));
    const SoapDocument read = SoapDocument::parse(xml);
    EXPECT_EQ(read.text(u"MerchantID"), awkward);
    EXPECT_EQ(read.text(u"TerminalID"), awkward);
}

TEST(SoapMessages, ErrorDocumentsCarryTheirCodeAndText) {
    struct Case {
        SoapFailure failure;
        int status;
        const char *code;
        const char *description;
    };
    // The status only matters for httpStatus, where it ends up in the description; the other rows
    // pass 0. A late response is the one failure here that gets code 68 instead of 91.
    const Case cases[] = {
        {SoapFailure::urlNotConfigured, 0, "91", "EFT URL not configured"},
        {SoapFailure::httpStatus, 500, "91", "HTTP Error: 500"},
        {SoapFailure::httpStatus, 404, "91", "HTTP Error: 404"},
        {SoapFailure::connection, 0, "91", "Connection Error"},
        {SoapFailure::tooLate, 0, "68", "Response received too late"},
        {SoapFailure::unexpected, 0, "91", "An Unexpected Error Occurred"},
    };
    for (const Case &c : cases) {
        const QString document = soapErrorDocument(c.failure, c.status);
        EXPECT_EQ(document,
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><ResponseCode>%1"
                                 "</ResponseCode><ResponseDesc>%2</ResponseDesc></Response>")
                      .arg(QLatin1String(c.code), QLatin1String(c.description)));
        // Parsing the error document the way a reply is parsed shows that a caller can read the
        // code of a failure and of a real answer alike.
        const SoapDocument read = SoapDocument::parse(document);
        EXPECT_EQ(read.text(u"ResponseCode"), QLatin1String(c.code));
        EXPECT_EQ(read.text(u"ResponseDesc"), QLatin1String(c.description));
    }
}

} // namespace
} // namespace vantro
