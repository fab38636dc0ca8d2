#include "blocs/store_registry.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/check_sum_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/currency_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/permission_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_tag_join_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/role_bloc.h"
#include "blocs/role_built_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/sns_profile_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tax_type_bloc.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "blocs/v_image_bloc.h"
#include "blocs/variant_bloc.h"
#include "cardterminal/nueft_bloc.h"
#include "cardterminal/nueft_saf_block.h"
#include "platform/errors.h"
#include "printing/socket_mobile_bloc.h"

#include <algorithm>

namespace vantro {

namespace {
template <class S> StoreRegistry::Provider provider(const char *name) {
    return {QString::fromLatin1(name), std::type_index(typeid(S)), StoreRegistry::factory<S>()};
}
} // namespace

const std::vector<StoreRegistry::Provider> &StoreRegistry::providers() {
    static const std::vector<Provider> list{
        provider<CompanyBloc>("CompanyBloc"),
        provider<SiteBloc>("SiteBloc"),
        provider<UserBloc>("UserBloc"),
        provider<CommunityBloc>("CommunityBloc"),
        provider<ProductBloc>("ProductBloc"),
        provider<CategoryBloc>("CategoryBloc"),
        provider<BrandBloc>("BrandBloc"),
        provider<ProductTagBloc>("ProductTagBloc"),
        provider<TenderBloc>("TenderBloc"),
        provider<TenderTypeBloc>("TenderTypeBloc"),
        provider<BasketBloc>("BasketBloc"),
        provider<ProductVariantAttributeJoinBloc>("ProductVariantAttributeJoinBloc"),
        provider<AttributeBloc>("AttributeBloc"),
        provider<AttributeLineBloc>("AttributeLineBloc"),
        provider<TaxTypeBloc>("TaxTypeBloc"),
        provider<SNSProfileBloc>("SNSProfileBloc"),
        provider<CashUpBloc>("CashUpBloc"),
        provider<StockTakeBloc>("StockTakeBloc"),
        provider<SupplierOrderBloc>("SupplierOrderBloc"),
        provider<CheckSumBloc>("CheckSumBloc"),
        provider<ProductTagJoinBloc>("ProductTagJoinBloc"),
        provider<RoleBloc>("RoleBloc"),
        provider<PermissionBloc>("PermissionBloc"),
        provider<RoleBuiltBloc>("RoleBuiltBloc"),
        provider<UserPermissionBloc>("UserPermissionBloc"),
        provider<OnhandBloc>("OnhandBloc"),
        provider<CurrencyBloc>("CurrencyBloc"),
        provider<VImageBloc>("VImageBloc"),
        provider<LocalConfigBloc>("LocalConfigBloc"),
        provider<ReceiptPrinterBloc>("ReceiptPrinterBloc"),
        provider<ReceiptLineBloc>("ReceiptLineBloc"),
        provider<BarcodeBloc>("BarcodeBloc"),
        provider<GeneralSettingBloc>("GeneralSettingBloc"),
        provider<SocketMobileBloc>("SocketMobileBloc"),
        provider<NUEFTBloc>("NUEFTBloc"),
        provider<NUEFTSafBlock>("NUEFTSafBlock"),
        provider<PromotionBloc>("PromotionBloc"),
        provider<PromotionProductBloc>("PromotionProductBloc"),
        provider<VariantBloc>("VariantBloc"),
    };
    return list;
}

StoreRegistry::StoreRegistry(StoreServices services, std::vector<Provider> list)
    : m_services(services)
    , m_providers(std::move(list)) {
    m_services.registry = this;
}

StoreRegistry::~StoreRegistry() {
    while (!m_created.empty())
        m_created.pop_back();
}

QObject &StoreRegistry::lookUp(std::type_index type) {
    if (const auto found = m_byType.find(type); found != m_byType.end())
        return *found->second;
    for (const Provider &entry : m_providers) {
        if (entry.type != type || !entry.create)
            continue;
        if (std::find(m_constructing.begin(), m_constructing.end(), type) != m_constructing.end())
            throw Error(QStringLiteral("Stores look each other up while they are created: ") +
                        entry.storeName);
        m_constructing.push_back(type);
        std::unique_ptr<QObject> store;
        try {
            store = entry.create(m_services);
        } catch (...) {
            m_constructing.pop_back();
            throw;
        }
        m_constructing.pop_back();
        QObject *created = store.get();
        m_created.push_back(std::move(store));
        m_byType.emplace(type, created);
        return *created;
    }
    throw NoElementError(QStringLiteral("No store is registered for ") + QString::fromLatin1(type.name()));
}

} // namespace vantro
