// Reading replies: which element counts, what its value is, and what is refused.
#include "cardterminal/soap_reply.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(SoapReply, ElementsAreFoundByQualifiedNameAtAnyDepth) {
    struct Case {
        const char *what;
        const char *xml;
        const char *element;
        // No value means that no such element exists, while an empty string means that it exists
        // without content. QString compares null and empty as equal, so the table does not tell
        // those two apart.
        std::optional<QString> value;
    };
    // Names are compared as written, prefix included: eft:ResponseCode is not found as
    // ResponseCode, and a prefix needs no declaration. The first element to open wins, and its
    // value is all the text inside it. In <X>1<X>2</X></X><X>3</X> that is the outer X, giving
    // "12", and the 3 is never looked at.
    const Case cases[] = {
        {"nested in body and result",
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><eft:Res "
         "xmlns:eft=\"urn:e\"><Result><ResponseCode>00</ResponseCode></Result></eft:Res></soap:Body>"
         "</soap:Envelope>",
         "ResponseCode", QStringLiteral("00")},
        {"only a prefixed one", "<R xmlns:eft=\"urn:e\"><eft:ResponseCode>00</eft:ResponseCode></R>",
         "ResponseCode", std::nullopt},
        {"prefixed one first", "<R xmlns:eft=\"urn:e\"><eft:RRN>1</eft:RRN><RRN>2</RRN></R>", "RRN",
         QStringLiteral("2")},
        {"found by its prefix", "<R xmlns:eft=\"urn:e\"><eft:ResponseCode>05</eft:ResponseCode></R>",
         "eft:ResponseCode", QStringLiteral("05")},
        {"undeclared prefix", "<eft:Reply><ResponseCode>00</ResponseCode></eft:Reply>", "ResponseCode",
         QStringLiteral("00")},
        {"default namespace ignored", "<R xmlns=\"urn:x\"><ResponseCode>10</ResponseCode></R>",
         "ResponseCode", QStringLiteral("10")},
        {"first of two", "<R><ResponseCode>05</ResponseCode><ResponseCode>00</ResponseCode></R>",
         "ResponseCode", QStringLiteral("05")},
        {"first is the outer one", "<R><X>1<X>2</X></X><X>3</X></R>", "X", QStringLiteral("12")},
        {"CDATA", "<R><ResponseDesc><![CDATA[Declined <by bank> & co]]></ResponseDesc></R>", "ResponseDesc",
         QStringLiteral("Declined <by bank> & co")},
        {"text at every depth", "<R><CardNoMasked>4111<b>****</b><![CDATA[1111]]></CardNoMasked></R>",
         "CardNoMasked", QStringLiteral("4111****1111")},
        {"entities resolved", "<R><ResponseDesc>A &amp; B &lt;C&gt; &#233;</ResponseDesc></R>",
         "ResponseDesc", QStringLiteral("A & B <C> é")},
        {"blanks kept", "<R><ResponseCode> 00 </ResponseCode></R>", "ResponseCode", QStringLiteral(" 00 ")},
        {"comments left out", "<R><ResponseDesc>Ap<!-- x -->proved</ResponseDesc></R>", "ResponseDesc",
         QStringLiteral("Approved")},
        {"empty element", "<R><AuthID/></R>", "AuthID", QString()},
        {"root itself", "<ResponseCode>00</ResponseCode>", "ResponseCode", QStringLiteral("00")},
        {"with a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R><RRN>7</RRN></R>\n", "RRN",
         QStringLiteral("7")},
        {"missing", "<R><ResponseDesc>x</ResponseDesc></R>", "ResponseCode", std::nullopt},
    };
    for (const Case &c : cases) {
        const SoapDocument document = SoapDocument::parse(QString::fromUtf8(c.xml));
        // Uses value() and not text(), because the rows without a result need to see that the
        // element is missing.
        EXPECT_EQ(document.value(QString::fromLatin1(c.element)), c.value) << c.what;
    }
}

TEST(SoapReply, AnythingButOneWellFormedDocumentWithoutDtdIsRefused) {
    struct Case {
        const char *what;
        QString xml;
    };
    // The first rows break the form of a document, the later ones bring a DTD. A doctype is
    // refused even when it declares nothing or only a harmless entity, so no entity is ever
    // expanded: the "expansion" row would make just forty letters and must fail all the same.
    const Case cases[] = {
        {"empty", QString()},
        {"plain text", QStringLiteral("00")},
        {"two roots", QStringLiteral("<R>1</R><R>2</R>")},
        {"unclosed", QStringLiteral("<R><ResponseCode>00</ResponseCode>")},
        {"mismatched", QStringLiteral("<R><ResponseCode>00</Code></R>")},
        {"text after the root", QStringLiteral("<R/>trailing")},
        {"undeclared entity", QStringLiteral("<R><ResponseCode>&zero;</ResponseCode></R>")},
        {"internal entity",
         QStringLiteral("<!DOCTYPE R [<!ENTITY ok \"00\">]><R><ResponseCode>&ok;</ResponseCode></R>")},
        {"entity expansion",
         QStringLiteral("<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                        "<R><ResponseCode>&b;</ResponseCode></R>")},
        {"external entity",
         QStringLiteral("<!DOCTYPE R [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><R>&x;</R>")},
        {"bare doctype", QStringLiteral("<!DOCTYPE R><R><ResponseCode>00</ResponseCode></R>")},
    };
    // Each text must fail while being parsed. A parser that stopped as soon as it had found the
    // wanted element would let "two roots" and "text after the root" through.
    for (const Case &c : cases)
        EXPECT_THROW(SoapDocument::parse(c.xml), FormatError) << c.what;
}

TEST(SoapReply, RepliesAreCappedAtOneMebibyteOfUtf8) {
    // Head and tail are plain ASCII, 39 and 10 characters, so their sizes are also their byte
    // counts. The ResponseCode sits before the padding, to be read back at the cap.
    const QString head = QStringLiteral("<R><ResponseCode>00</ResponseCode><Pad>");
    const QString tail = QStringLiteral("</Pad></R>");
    // The padding that makes the document exactly as long as the cap, which is the cap less 49.
    // The letter é takes two bytes in UTF-8, so room / 2 + 1 of them come to more than room bytes
    // although they are far fewer characters.
    const qsizetype room = SoapDocument::kMaxReplyBytes - head.size() - tail.size();

    const QString atTheCap = head + QString(room, QLatin1Char('x')) + tail;
    // The cap itself is still allowed; one more byte is not.
    EXPECT_EQ(SoapDocument::parse(atTheCap).text(u"ResponseCode"), "00");

    EXPECT_THROW(SoapDocument::parse(head + QString(room + 1, QLatin1Char('x')) + tail), FormatError);
    // Fewer characters than the cap, but more bytes once written as UTF-8.
    EXPECT_THROW(SoapDocument::parse(head + QString(room / 2 + 1, QChar(0xE9)) + tail), FormatError);
}

} // namespace
} // namespace vantro
