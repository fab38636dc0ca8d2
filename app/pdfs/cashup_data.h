// The prepared data of the cash-up report: per tender type the declared amount against the one
// the till calculated, their totals, the cash breakdown the cash-up screen shows and the tenders
// the cash-up covered.
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct CashUpFields;
struct CashUpLine;

struct CashupLineDTO {
    QString tenderName = QStringLiteral("Unknown Tender");
    double expected = 0;   // the line's declared amount, printed under "COUNTED"
    double actual = 0;     // the line's calculated amount, printed under "ACTUAL"
    double difference = 0; // declared minus calculated: above 0 when more was declared

    bool operator==(const CashupLineDTO &) const = default;
};

struct CashupDTO {
    QString guid;
    QString siteName = QStringLiteral("Unknown Store");
    std::optional<QByteArray> logoBytes;
    QString typeName; // "Store Cash Up" for type 0, "Cashier Cash Up" otherwise
    QDateTime date;
    QString completedBy;
    QString note;
    double expected = 0; // sums of the rows, in row order
    double actual = 0;
    double difference = 0;
    std::vector<CashupLineDTO> lines;
    // The covered tenders as given; the store's records, only read.
    RecordList<const Tender> transactions;
    double salesTotal = 0;
    double tipsTotal = 0;
    double pettyCashTotal = 0;
    double total = 0; // sales plus petty cash; tips are not part of it
};

// The cash breakdown as the cash-up screen shows it.
struct CashBreakdown {
    double salesTotal = 0;
    double tipsTotal = 0;
    double pettyCashTotal = 0;
};

// Reads the site (and fetches its logo) and the user of the cash-up; rows keep the order of the
// given lines and the transactions that of the given tenders.
QCoro::Task<CashupDTO> prepareCashupData(CashUpFields cashup, RecordList<CashUpLine> lines,
                                         DocumentStores stores, RecordList<const Tender> tenders,
                                         CashBreakdown breakdown);

} // namespace vantro
