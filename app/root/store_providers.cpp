// The till's list of stores. The registry itself sits with the stores; the list names stores of
// the printing and card-terminal layers too, so it is written here, where the App is put together.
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
#include "blocs/store_registry.h"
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
#include "printing/socket_mobile_bloc.h"

namespace vantro {

namespace {
// Makes one entry of the list from a store type and its name. The type is given as the template
// argument and the name as text, and nothing ties the two together, so they have to be kept equal
// by hand when a store is added or renamed. For example, tillProvider<SiteBloc>("SiteBloc") gives
// the name "SiteBloc", the type index of SiteBloc and a factory for SiteBloc.
template <class S> StoreRegistry::Provider tillProvider(const char *name) {
    // typeid needs the complete class, so a store's header has to be included above; a forward
    // declaration would not compile. std::type_index wraps the type's identity in a value that can
    // be copied, compared and used as a key. fromLatin1() copies the text, so the entry does not
    // depend on the pointer passed in.
    return {QString::fromLatin1(name), std::type_index(typeid(S)), StoreRegistry::factory<S>()};
}
} // namespace

// A new store needs its include and one entry here. Each type stands in the list once, which keeps
// a type index tied to a single name and factory.
const std::vector<StoreRegistry::Provider> &StoreRegistry::providers() {
    // Built on the first call and not again; the language makes that first initialization
    // thread-safe. Being local to the function, the list is also ready for a caller that runs
    // during the start-up of another file's static objects. Building it only records the
    // factories.
    static const std::vector<Provider> list{
        tillProvider<CompanyBloc>("CompanyBloc"),
        tillProvider<SiteBloc>("SiteBloc"),
        tillProvider<UserBloc>("UserBloc"),
        tillProvider<CommunityBloc>("CommunityBloc"),
        tillProvider<ProductBloc>("ProductBloc"),
        tillProvider<CategoryBloc>("CategoryBloc"),
        tillProvider<BrandBloc>("BrandBloc"),
        tillProvider<ProductTagBloc>("ProductTagBloc"),
        tillProvider<TenderBloc>("TenderBloc"),
        tillProvider<TenderTypeBloc>("TenderTypeBloc"),
        tillProvider<BasketBloc>("BasketBloc"),
        tillProvider<ProductVariantAttributeJoinBloc>("ProductVariantAttributeJoinBloc"),
        tillProvider<AttributeBloc>("AttributeBloc"),
        tillProvider<AttributeLineBloc>("AttributeLineBloc"),
        tillProvider<TaxTypeBloc>("TaxTypeBloc"),
        tillProvider<SNSProfileBloc>("SNSProfileBloc"),
        tillProvider<CashUpBloc>("CashUpBloc"),
        tillProvider<StockTakeBloc>("StockTakeBloc"),
        tillProvider<SupplierOrderBloc>("SupplierOrderBloc"),
        tillProvider<CheckSumBloc>("CheckSumBloc"),
        tillProvider<ProductTagJoinBloc>("ProductTagJoinBloc"),
        tillProvider<RoleBloc>("RoleBloc"),
        tillProvider<PermissionBloc>("PermissionBloc"),
        tillProvider<RoleBuiltBloc>("RoleBuiltBloc"),
        tillProvider<UserPermissionBloc>("UserPermissionBloc"),
        tillProvider<OnhandBloc>("OnhandBloc"),
        tillProvider<CurrencyBloc>("CurrencyBloc"),
        tillProvider<VImageBloc>("VImageBloc"),
        tillProvider<LocalConfigBloc>("LocalConfigBloc"),
        tillProvider<ReceiptPrinterBloc>("ReceiptPrinterBloc"),
        tillProvider<ReceiptLineBloc>("ReceiptLineBloc"),
        tillProvider<BarcodeBloc>("BarcodeBloc"),
        tillProvider<GeneralSettingBloc>("GeneralSettingBloc"),
        tillProvider<SocketMobileBloc>("SocketMobileBloc"),
        tillProvider<NUEFTBloc>("NUEFTBloc"),
        tillProvider<NUEFTSafBlock>("NUEFTSafBlock"),
        tillProvider<PromotionBloc>("PromotionBloc"),
        tillProvider<PromotionProductBloc>("PromotionProductBloc"),
        tillProvider<VariantBloc>("VariantBloc"),
    };
    // The caller gets a reference to the one shared list. It stays valid until static objects are
    // destroyed at exit, and since the list is const, its entries do not move or change in
    // between.
    return list;
}

} // namespace vantro
