/*
 * Ties each record kind of the box database to its type number, class name, box name, encoder
 * factory and flush policy in one table built at compile time. The rows hold the addresses of
 * factory functions, not encoders, so no encoder exists until registerRecordAdapters walks the
 * table and calls them. Other code reads the same rows through recordTypes.
 */
#include "models/record_types.h"

#include "db/type_adapter.h"
#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/check_sum.h"
#include "models/community.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/currency.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/onhand.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/site.h"
#include "models/sns_profile.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tax_type.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "models/v_image.h"

#include <array>

namespace vantro {

namespace {

// Gives the encoder classes one common function signature, so that the address of each instance
// fits the makeAdapter pointer of RecordType. The pointer to the concrete encoder converts to one
// to the base on return.
template <class Adapter> std::shared_ptr<const RecordAdapterBase> makeAdapter() {
    return std::make_shared<const Adapter>();
}

// A row whose number differs from its encoder's does not compile.
template <class Adapter>
consteval RecordType row(int typeId, const char *recordClass, const char *boxName,
                         db::WriteSync sync = db::WriteSync::OnCompaction) {
    // A consteval call must be a constant expression, and reaching a throw ends that, so a
    // mismatch stops the build and never raises at run time. RoleAdapter carries 26, for example:
    // a row giving it 27 would enter this branch. Gaps are allowed, as between 30 and 37.
    if (typeId != Adapter::kTypeId)
        throw "type number differs from the encoder's";
    return {typeId, recordClass, boxName, &makeAdapter<Adapter>, sync};
}

// Passed as the last argument by rows whose boxes must flush every write; a row without it gets
// OnCompaction from the default of row. Tender and Basket pass it, Product and Site do not.
constexpr auto kTrade = db::WriteSync::EveryWrite;

// One line per kind, by type number.
constexpr auto kRecordTypes = std::to_array<RecordType>({
    row<SiteAdapter>(0, "Site", "siteBox"),
    row<UserAdapter>(1, "User", "userBox"),
    row<CommunityAdapter>(2, "Community", "communityBox"),
    row<ProductAdapter>(3, "Product", "productBox"),
    row<CompanyAdapter>(4, "Company", "companyBox"),
    row<VCategoryAdapter>(5, "VCategory", "categoryBox"),
    row<BrandAdapter>(6, "Brand", "brandBox"),
    row<ProductTagAdapter>(7, "ProductTag", "productTagBox"),
    row<TenderAdapter>(8, "Tender", "tenderBox", kTrade),
    row<BasketAdapter>(9, "Basket", "basketBox", kTrade),
    row<BasketLineAdapter>(10, "BasketLine", "basketLineBox", kTrade),
    row<AttributeAdapter>(11, "Attribute", "attributeBox"),
    row<AttributeLineAdapter>(12, "AttributeLine", "attributeLineBox"),
    row<CompositeAdapter>(13, "Composite", "compositeBox"),
    row<ProductVariantAttributeJoinAdapter>(14, "ProductVariantAttributeJoin",
                                            "productVariantAttributeJoinBox"),
    row<TaxTypeAdapter>(15, "TaxType", "taxTypeBox"),
    row<SNSProfileAdapter>(16, "SNSProfile", "snsProfileBox"),
    row<CashUpAdapter>(17, "CashUp", "cashUpBox", kTrade),
    row<TenderTypeAdapter>(18, "TenderType", "tenderTypeBox"),
    row<CashUpLineAdapter>(19, "CashUpLine", "cashUpLineBox", kTrade),
    row<StockTakeAdapter>(20, "StockTake", "stockTakeBox", kTrade),
    row<StockTakeLineAdapter>(21, "StockTakeLine", "stockTakeLineBox", kTrade),
    row<SupplierOrderAdapter>(22, "SupplierOrder", "supplierOrderBox", kTrade),
    row<SupplierOrderLineAdapter>(23, "SupplierOrderLine", "supplierOrderLineBox", kTrade),
    row<CheckSumAdapter>(24, "CheckSum", "checkSumBox"),
    row<ProductTagJoinAdapter>(25, "ProductTagJoin", "productTagJoinBox"),
    row<RoleAdapter>(26, "Role", "roleBox"),
    row<PermissionAdapter>(27, "Permission", "permissionBox"),
    row<RoleBuiltAdapter>(28, "RoleBuilt", "roleBuiltBox"),
    row<UserPermissionAdapter>(29, "UserPermission", "userPermissionBox"),
    row<OnhandAdapter>(30, "Onhand", "onhandBox"),
    row<CurrencyAdapter>(37, "Currency", "currencyBox"),
    row<VImageAdapter>(38, "VImage", "imageBox"),
    row<VLocalConfigAdapter>(39, "VLocalConfig", "localConfigBox"),
    row<ReceiptPrinterAdapter>(40, "ReceiptPrinter", "receiptPrinterBox"),
    row<ReceiptLineAdapter>(41, "ReceiptLine", "receiptLineBox"),
    row<BarcodeAdapter>(42, "Barcode", "barcodeBox"),
    row<GeneralSettingAdapter>(43, "GeneralSetting", "generalSettingBox"),
    row<AdviseAdapter>(44, "Advise", "adviseBox", kTrade),
    row<PromotionAdapter>(45, "Promotion", "promotionBox"),
    row<PromotionProductAdapter>(46, "PromotionProduct", "promotionProductBox"),
});

} // namespace

// The view points into a constexpr array at namespace scope, so it stays valid for the whole run.
std::span<const RecordType> recordTypes() {
    return kRecordTypes;
}

void registerRecordAdapters(db::TypeRegistry &registry) {
    // Each pass makes a fresh encoder. When a number is already taken, the exception leaves the
    // loop at that row: later rows stay unregistered, and nothing here takes back the earlier
    // ones. A second call on the same registry therefore throws.
    for (const RecordType &type : kRecordTypes)
        registry.registerAdapter(type.makeAdapter());
}

} // namespace vantro
