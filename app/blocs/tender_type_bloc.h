// The company's tender types (payment methods): the four built-in ones, custom ones, and those
// fetched from the back end. Tender types have no sync marking: a write leaves the record as it is.
#pragma once

#include "blocs/bloc.h"
#include "models/company.h"
#include "models/tender_type.h"

namespace vantro {

// The cash tender type: the first of the box, in box order, whose kind is cash (a type without a
// category counts as cash); none when there is none. Change tenders and the counted cash of a
// cash-up go to this type. A type before it whose category is no kind throws ArgumentError.
std::shared_ptr<TenderType> firstCashTenderType(const db::Box<TenderType> &tenderTypeBox);

class TenderTypeBloc : public Bloc {
    Q_OBJECT
public:
    explicit TenderTypeBloc(const StoreServices &services);

    db::Box<TenderType> tenderTypeBox() const { return m_tenderTypeBox; }

    // The built-in types ("Cash" 0/0, "Card" 1/1, "Account" 2/2, "PAX" 13/13): stored, sent and
    // returned; listeners are not told. Any failure is logged with the creator's text and fails to
    // the caller; a record already stored stays.
    QCoro::Task<std::shared_ptr<TenderType>> createCashTenderType();
    QCoro::Task<std::shared_ptr<TenderType>> createCardTenderType();
    QCoro::Task<std::shared_ptr<TenderType>> createAccountTenderType();
    QCoro::Task<std::shared_ptr<TenderType>> createEftTenderType();
    // As the built-in ones, then notifies.
    QCoro::Task<std::shared_ptr<TenderType>> createCustomTenderType(QString name, qint64 category,
                                                                    qint64 index);

    // Writes to /tender_types; the category goes as its kind's text. A record without category
    // fails before anything is sent. Any status up to 299 is a success.
    QCoro::Task<> insertTenderTypeTransporter(std::shared_ptr<TenderType> tenderType);
    // The POST of the Account type, whose category goes as "account".
    QCoro::Task<> insertAccountTenderTypeTransporter(std::shared_ptr<TenderType> tenderType);
    QCoro::Task<> updateTenderTypeTransporter(std::shared_ptr<TenderType> tenderType);
    QCoro::Task<> deleteTenderTypeTransporter(std::shared_ptr<TenderType> tenderType);

    // Fetched-record upserts; neither notifies. The update sets index, category and name and
    // starts the save.
    QCoro::Task<> createTenderType(std::shared_ptr<TenderType> tenderType);
    QCoro::Task<> updateTenderType(qint64 category, qint64 index, QString name,
                                   std::shared_ptr<TenderType> tenderType);

private:
    static void markTaken(const std::shared_ptr<TenderType> &tenderType);
    struct Creation;
    static const Creation &builtIn(TenderTypeEnum kind);
    QCoro::Task<std::shared_ptr<TenderType>> create(const Creation &creation);

    db::Box<TenderType> m_tenderTypeBox;
    db::Box<Company> m_companyBox;
};

} // namespace vantro
