#include "till/till_payment_sources.h"

#include "blocs/basket_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "pdfs/document_sources.h"

namespace vantro {

std::unique_ptr<DocumentListSources> saleDocumentSources(StoreRegistry &registry) {
    DocumentListSources::Lists lists;
    lists.records.sites = registry.get<SiteBloc>().siteBox().values();
    lists.records.users = registry.get<UserBloc>().userBox().values();
    lists.records.communities = registry.get<CommunityBloc>().communityBox().values();
    lists.records.products = registry.get<ProductBloc>().productBox().values();
    lists.records.tenders = registry.get<TenderBloc>().tenderBox().values();
    lists.records.receiptLines = registry.get<ReceiptLineBloc>().receiptLineBox().values();
    lists.records.generalSettings = registry.get<GeneralSettingBloc>().generalSettingBox().values();
    lists.records.categories = registry.get<CategoryBloc>().categoryBox().values();
    lists.companies = registry.get<CompanyBloc>().companyBox().values();
    lists.tenderTypes = registry.get<TenderTypeBloc>().tenderTypeBox().values();
    lists.baskets = registry.get<BasketBloc>().basketBox().values();
    return std::make_unique<DocumentListSources>(std::move(lists));
}

} // namespace vantro

#include "models/receipt_printer.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/extension_service.h"

namespace vantro {

QCoro::Task<> printOnEachPrinter(PrinterEnvironment *environment,
                                 std::vector<std::shared_ptr<ReceiptPrinter>> printers,
                                 PrinterStreamBuilder build, QString errorPrefix) {
    if (!environment) {
        debugLog(errorPrefix + QStringLiteral("no printer connection on this till"));
        co_return;
    }
    ExtensionService service(*environment);
    for (const auto &printer : printers) {
        bool failed = false;
        QString error;
        try {
            QByteArray bytes = build(*printer);
            co_await service.printReceipt(*printer, std::move(bytes));
        } catch (...) {
            failed = true;
            error = errorText(std::current_exception());
        }
        if (failed)
            debugLog(errorPrefix + error);
    }
}

} // namespace vantro
