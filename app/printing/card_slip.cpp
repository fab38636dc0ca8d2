/*
 * Writes card payment slips as printer commands into a generator the caller owns. Sale slips and
 * declined slips share one layout routine; the slip kind and the copy decide the heading, the
 * extra EMV rows, the signature part and the closing thanks. A sale takes its total from the
 * stored tender, a declined request from the cents text that was sent. The matching helpers serve
 * the signature rule alone.
 */
#include "printing/card_slip.h"

#include "models/basket.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "printing/receipt_command_generator.h"
#include "printing/slip_format.h"

#include <cmath>

namespace vantro {

namespace {

enum class SlipKind { sale, declined };

// A pattern character "*" stands for any one character; the value may run on past the pattern.
bool slipMatchesPattern(const QString &value, const char *pattern) {
    // The pattern's length is the least the value may have: "5E**" accepts "5E0300" but not "5E0".
    const qsizetype length = qsizetype(qstrlen(pattern));
    if (value.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        // Only the value is upper-cased, so a pattern written with small letters would never
        // match.
        if (pattern[i] != '*' && value[i].toUpper() != QLatin1Char(pattern[i]))
            return false;
    }
    return true;
}

bool slipMatchesAny(const QString &value, std::initializer_list<const char *> patterns) {
    for (const char *pattern : patterns) {
        if (slipMatchesPattern(value, pattern))
            return true;
    }
    return false;
}

void printSlipHeading(ReceiptCommandGenerator &generator, SlipKind kind, const Tender &tender) {
    // The order matters. A declined slip gets its heading whatever its type or amount, and type
    // "20" is tested before the sign, so a refund with a negative amount is not headed as a
    // reversal. A missing amount counts as 0 and gives PURCHASE.
    if (kind == SlipKind::declined) {
        generator.printLine(u"TRANSACTION UNSUCCESSFUL");
    } else if (tender.transactionType == QStringLiteral("20")) {
        generator.printLine(u"REFUND");
    } else if (tender.amount.value_or(0.0) >= 0.0) {
        generator.printLine(u"PURCHASE");
    } else {
        generator.printLine(u"REVERSAL");
        generator.printLine(u"Transaction was unsuccessful");
        generator.printLine(u"Reversal Transaction processed");
    }
}

// Lays out one whole slip, from heading to cut. The total is a parameter of its own because a
// declined reply's amount is not what gets printed; the heading, though, still reads the tender's
// own amount for a sale.
void printSlip(ReceiptCommandGenerator &generator, const CardSlipContext &context, SlipKind kind,
               const Tender &tender, double total, bool customerCopy) {
    using slip::textOr;
    const int width = context.width;
    const auto row = [&](const QString &label, const QString &value) {
        generator.printLine(ReceiptCommandGenerator::formatColumns(label, value, width));
    };

    generator.setAlignment(1);
    printSlipHeading(generator, kind, tender);
    generator.printLine(textOr(context.basket.documentNumber));
    generator.printLine(customerCopy ? u"Customer Copy" : u"Merchant Copy");
    generator.printLine(u"--------------------");
    // The alignment holds until it is changed, and the rows below are already padded to the full
    // width, so they need it back at 0.
    generator.setAlignment(0);
    row(QStringLiteral("Date: ") + context.date, QStringLiteral("Time: ") + context.time);

    const QString documentNumber = textOr(context.basket.documentNumber);
    row(QStringLiteral("Merchant ID:"), textOr(tender.mid));
    row(QStringLiteral("Terminal ID:"), textOr(tender.tid));
    row(QStringLiteral("Merchant Name:"), textOr(context.site.name, QStringLiteral("Unknown")));
    row(QStringLiteral("Invoice Number:"), documentNumber);
    row(QStringLiteral("Operator:"), textOr(context.cashier.fname, QStringLiteral("Unkown")) +
                                         QLatin1Char(' ') +
                                         textOr(context.cashier.sname, QStringLiteral("Unkown")));
    row(QStringLiteral("Merchant Ref:"), textOr(tender.rrn));
    row(QStringLiteral("Authorisation:"), textOr(tender.authId));
    row(QStringLiteral("Card Number:"), textOr(tender.cardMasked));
    row(QStringLiteral("UUID:"), textOr(tender.eftuuid));
    row(QStringLiteral("POS Entry Mode:"), textOr(tender.posEntryCode));
    row(QStringLiteral("Status:"), textOr(tender.resCode) + QStringLiteral(" - ") + textOr(tender.resDesc));
    row(QStringLiteral("PIN Statement:"), textOr(tender.cvr));
    row(QStringLiteral("EMV App ID:"), textOr(tender.identifier));
    row(QStringLiteral("EMV TVR:"), textOr(tender.tvr));
    row(QStringLiteral("EMV AID:"), textOr(tender.identifier));
    // These three card details go on the merchant copy alone; the customer's slip is shorter by
    // these rows.
    if (!customerCopy) {
        row(QStringLiteral("EMV TSI:"), textOr(tender.statusinfo));
        row(QStringLiteral("EMV TC:"), textOr(tender.certificate));
        row(QStringLiteral("CVM Results:"), textOr(tender.cvmresults));
    }
    row(QStringLiteral("Budget Plan:"), textOr(tender.budgetperiod));

    generator.setBold(true);
    row(QStringLiteral("TOTAL:"), slip::amount(total));
    generator.setBold(false);

    generator.feedLine();
    // Only a sale's merchant copy can reach the signature rule; a declined slip and a customer
    // copy take the other branch without consulting it.
    if (kind == SlipKind::sale && !customerCopy &&
        signatureRequired(tender.cvmresults, tender.posEntryCode)) {
        row(QStringLiteral("Signature:"), QString(32, QLatin1Char('_')));
    } else {
        generator.setAlignment(1);
        generator.printLine(u"Signature not required");
        generator.setAlignment(0);
    }

    // Both this block and the one above put the alignment back to 0, so what follows in the same
    // stream does not start centred.
    if (kind == SlipKind::sale) {
        generator.feedLine();
        generator.setAlignment(1);
        generator.printLine(u"Thank you!");
        generator.feedLine();
        generator.printLine(u"Powered by merrow Payments");
        generator.setAlignment(0);
    }
    generator.feedLine();
    generator.feedLine();
    generator.cutPaper();
}

} // namespace

// CVM results, when present, decide alone: "1F0302" with entry mode "901" gives false, because the
// entry mode is then not read. Trimming comes before the emptiness test, so a value of blanks
// counts as missing and the entry mode decides.
bool signatureRequired(const std::optional<QString> &cvmResults, const std::optional<QString> &posEntryMode) {
    const QString cvm = cvmResults.value_or(QString()).trimmed();
    if (!cvm.isEmpty())
        return slipMatchesAny(cvm, {"5E**", "1E**", "3F**"});
    const QString entry = posEntryMode.value_or(QString()).trimmed();
    return slipMatchesAny(entry, {"901", "801", "010"});
}

// "-1250" gives -12.5. Empty or non-numeric text fails the conversion and gives 0; the finite test
// is there because Qt also reads "inf" and "nan" as numbers.
double declinedSlipAmount(const QString &amountInCents) {
    bool ok = false;
    const double cents = amountInCents.toDouble(&ok);
    return ok && std::isfinite(cents) ? cents / 100.0 : 0.0;
}

void printMerchantCopy(ReceiptCommandGenerator &generator, const CardSlipContext &context,
                       const RecordList<const Tender> &basketTenders, bool customerCopy) {
    // Null entries and tenders with another title are passed over. A sale split over two "PAX"
    // tenders prints two slips, each with its own total and cut; a tender without an amount prints
    // a total of 0.
    for (const auto &tender : basketTenders) {
        if (tender && tender->title == QStringLiteral("PAX"))
            printSlip(generator, context, SlipKind::sale, *tender, tender->amount.value_or(0.0),
                      customerCopy);
    }
}

void printDeclinedMerchantCopy(ReceiptCommandGenerator &generator, const CardSlipContext &context,
                               const Tender &reply, const QString &amountInCents, bool customerCopy) {
    // The total comes from the text of the request, not from the amount in the reply.
    printSlip(generator, context, SlipKind::declined, reply, declinedSlipAmount(amountInCents), customerCopy);
}

} // namespace vantro
