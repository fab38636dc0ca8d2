#include "shell/local_database.h"

#include "db/box.h"
#include "db/box_database.h"
#include "db/box_format.h"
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
#include "models/record_types.h"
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
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstring>

namespace vantro {

namespace local_database_detail {

// The trade boxes flush every write; the table of record kinds says which they are.
db::WriteSync writeSyncOf(const char *boxName) {
    for (const RecordType &type : recordTypes()) {
        if (std::strcmp(type.boxName, boxName) == 0)
            return type.writeSync;
    }
    return db::WriteSync::OnCompaction;
}

template <class T, const char *Name> void openKind(db::BoxDatabase &database) {
    database.openBox<T>(QString::fromLatin1(Name), writeSyncOf(Name));
}

template <class T> std::type_index kindOf() {
    return typeid(T);
}

#define VANTRO_SHELL_BOX(Kind, Name)                                                                         \
    inline constexpr char k_##Name[] = #Name;                                                                \
    inline constexpr ShellBox box_##Name{k_##Name, &openKind<Kind, k_##Name>, &kindOf<Kind>};
VANTRO_SHELL_BOX(Company, companyBox)
VANTRO_SHELL_BOX(Site, siteBox)
VANTRO_SHELL_BOX(User, userBox)
VANTRO_SHELL_BOX(Community, communityBox)
VANTRO_SHELL_BOX(Product, productBox)
VANTRO_SHELL_BOX(VCategory, categoryBox)
VANTRO_SHELL_BOX(Brand, brandBox)
VANTRO_SHELL_BOX(ProductTag, productTagBox)
VANTRO_SHELL_BOX(Tender, tenderBox)
VANTRO_SHELL_BOX(TenderType, tenderTypeBox)
VANTRO_SHELL_BOX(Basket, basketBox)
VANTRO_SHELL_BOX(BasketLine, basketLineBox)
VANTRO_SHELL_BOX(ProductVariantAttributeJoin, productVariantAttributeJoinBox)
VANTRO_SHELL_BOX(Attribute, attributeBox)
VANTRO_SHELL_BOX(AttributeLine, attributeLineBox)
VANTRO_SHELL_BOX(Composite, compositeBox)
VANTRO_SHELL_BOX(TaxType, taxTypeBox)
VANTRO_SHELL_BOX(SNSProfile, snsProfileBox)
VANTRO_SHELL_BOX(CashUp, cashUpBox)
VANTRO_SHELL_BOX(CashUpLine, cashUpLineBox)
VANTRO_SHELL_BOX(StockTake, stockTakeBox)
VANTRO_SHELL_BOX(StockTakeLine, stockTakeLineBox)
VANTRO_SHELL_BOX(SupplierOrder, supplierOrderBox)
VANTRO_SHELL_BOX(SupplierOrderLine, supplierOrderLineBox)
VANTRO_SHELL_BOX(CheckSum, checkSumBox)
VANTRO_SHELL_BOX(ProductTagJoin, productTagJoinBox)
VANTRO_SHELL_BOX(Role, roleBox)
VANTRO_SHELL_BOX(Permission, permissionBox)
VANTRO_SHELL_BOX(RoleBuilt, roleBuiltBox)
VANTRO_SHELL_BOX(UserPermission, userPermissionBox)
VANTRO_SHELL_BOX(Onhand, onhandBox)
VANTRO_SHELL_BOX(Currency, currencyBox)
VANTRO_SHELL_BOX(VImage, imageBox)
VANTRO_SHELL_BOX(VLocalConfig, localConfigBox)
VANTRO_SHELL_BOX(ReceiptPrinter, receiptPrinterBox)
VANTRO_SHELL_BOX(ReceiptLine, receiptLineBox)
VANTRO_SHELL_BOX(Barcode, barcodeBox)
VANTRO_SHELL_BOX(GeneralSetting, generalSettingBox)
VANTRO_SHELL_BOX(Advise, adviseBox)
VANTRO_SHELL_BOX(Promotion, promotionBox)
VANTRO_SHELL_BOX(PromotionProduct, promotionProductBox)
#undef VANTRO_SHELL_BOX

inline constexpr std::array kShellBoxes{
    box_companyBox,
    box_siteBox,
    box_userBox,
    box_communityBox,
    box_productBox,
    box_categoryBox,
    box_brandBox,
    box_productTagBox,
    box_tenderBox,
    box_tenderTypeBox,
    box_basketBox,
    box_basketLineBox,
    box_productVariantAttributeJoinBox,
    box_attributeBox,
    box_attributeLineBox,
    box_compositeBox,
    box_taxTypeBox,
    box_snsProfileBox,
    box_cashUpBox,
    box_cashUpLineBox,
    box_stockTakeBox,
    box_stockTakeLineBox,
    box_supplierOrderBox,
    box_supplierOrderLineBox,
    box_checkSumBox,
    box_productTagJoinBox,
    box_roleBox,
    box_permissionBox,
    box_roleBuiltBox,
    box_userPermissionBox,
    box_onhandBox,
    box_currencyBox,
    box_imageBox,
    box_localConfigBox,
    box_receiptPrinterBox,
    box_receiptLineBox,
    box_barcodeBox,
    box_generalSettingBox,
    box_adviseBox,
    box_promotionBox,
    box_promotionProductBox,
};
static_assert(kShellBoxes.size() == 41);

// A folder under recovery/ named after the time; a second recovery within the same second gets a
// suffix, so nothing already moved is ever overwritten.
QString newRecoveryFolder(const QString &dataFolder) {
    return db::newRecoveryFolder(dataFolder);
}

} // namespace local_database_detail

std::span<const ShellBox> shellBoxes() {
    return local_database_detail::kShellBoxes;
}

bool isSignInBox(const ShellBox &box) {
    static constexpr const char *kSignInBoxes[] = {"companyBox", "siteBox", "userBox", "checkSumBox"};
    for (const char *name : kSignInBoxes) {
        if (std::strcmp(name, box.name) == 0)
            return true;
    }
    return false;
}

namespace local_database_detail {

std::vector<db::BoxDatabase::BoxRequest> requestsOf(ShellBoxSet set) {
    std::vector<db::BoxDatabase::BoxRequest> requests;
    for (const ShellBox &box : shellBoxes()) {
        if (set != ShellBoxSet::all && isSignInBox(box) != (set == ShellBoxSet::signIn))
            continue;
        requests.push_back({QString::fromLatin1(box.name), box.kind(), writeSyncOf(box.name)});
    }
    return requests;
}

// Logs every failed opening and throws the first, in table order, as a BoxesNotOpenedError that
// names every box that failed.
void throwFirstFailure(const std::vector<db::BoxDatabase::BoxRequest> &requests,
                       const std::vector<std::exception_ptr> &errors) {
    std::exception_ptr first;
    QStringList failed;
    bool held = false;
    for (std::size_t i = 0; i < errors.size() && i < requests.size(); ++i) {
        if (!errors[i])
            continue;
        debugLog(QStringLiteral("Error opening box ") + requests[i].name + QStringLiteral(": ") +
                 errorText(errors[i]));
        failed.append(requests[i].name);
        try {
            std::rethrow_exception(errors[i]);
        } catch (const db::BoxHeldError &) {
            held = true;
        } catch (...) {
        }
        if (!first)
            first = errors[i];
    }
    if (first)
        throw BoxesNotOpenedError(errorText(first), failed, held);
}

} // namespace local_database_detail

void initializeBoxes(db::BoxDatabase &database, ShellBoxSet set) {
    const auto requests = local_database_detail::requestsOf(set);
    local_database_detail::throwFirstFailure(requests, database.openBoxes(requests));
}

void initializeBoxesInBackground(db::BoxDatabase &database, ShellBoxSet set, std::function<void()> whenDone) {
    database.openBoxesInBackground(local_database_detail::requestsOf(set), std::move(whenDone));
}

void finishBoxOpening(db::BoxDatabase &database, ShellBoxSet set) {
    const auto requests = local_database_detail::requestsOf(set);
    local_database_detail::throwFirstFailure(requests, database.openingFinished());
}

QString moveBoxesToRecovery(db::BoxDatabase &database, const QStringList &boxes) {
    database.closeAll();
    const QString folder = local_database_detail::newRecoveryFolder(database.directory());
    const QDir target(folder);
    for (const ShellBox &box : shellBoxes()) {
        if (!boxes.isEmpty() && !boxes.contains(QLatin1String(box.name), Qt::CaseInsensitive))
            continue;
        const QString name = db::BoxDatabase::normalizedName(QLatin1String(box.name));
        const db::BoxPaths files(database.directory(), name);
        bool moved = false;
        for (const QString &path : {files.box, files.compaction, files.lock}) {
            if (!QFileInfo::exists(path))
                continue;
            QFile file(path);
            if (!file.rename(target.filePath(QFileInfo(path).fileName())))
                debugLog(QStringLiteral("Failed to clear box ") + QLatin1String(box.name) +
                         QStringLiteral(": ") + file.errorString());
            else
                moved = moved || path == files.box;
        }
        if (moved) {
            try {
                db::markMovedWhole(folder, name);
            } catch (...) {
                debugLog(errorText(std::current_exception()));
            }
        }
    }
    debugLog(QStringLiteral("Moved the box files to ") + folder);
    return folder;
}

OpeningOutcome initOrClearBoxes(db::BoxDatabase &database, ShellBoxSet set) {
    try {
        initializeBoxes(database, set);
        return OpeningOutcome::Opened;
    } catch (...) {
        return recoverBoxes(database, std::current_exception());
    }
}

OpeningOutcome recoverBoxes(db::BoxDatabase &database, std::exception_ptr failure) {
    QStringList failed;
    try {
        std::rethrow_exception(failure);
    } catch (const BoxesNotOpenedError &error) {
        if (error.held()) {
            debugLog(QStringLiteral("The local database is open in another process (") + error.message() +
                     QStringLiteral("): nothing is moved."));
            database.closeAll();
            return OpeningOutcome::HeldElsewhere;
        }
        failed = error.boxes();
    } catch (const db::BoxHeldError &error) {
        debugLog(QStringLiteral("The local database is open in another process (") + error.message() +
                 QStringLiteral("): nothing is moved."));
        database.closeAll();
        return OpeningOutcome::HeldElsewhere;
    } catch (...) {
    }
    debugLog(QStringLiteral("Opening the local database failed, trying to recover: ") + errorText(failure));
    try {
        moveBoxesToRecovery(database, failed);
    } catch (...) {
        // Without a recovery folder nothing moves; the second opening decides.
        debugLog(QStringLiteral("Failed to clear the boxes: ") + errorText(std::current_exception()));
    }
    try {
        initializeBoxes(database);
        return OpeningOutcome::OpenedAfterRecovery;
    } catch (...) {
        debugLog(QStringLiteral("Opening the local database failed again after the recovery: ") +
                 errorText(std::current_exception()));
    }
    return OpeningOutcome::Failed;
}

} // namespace vantro
