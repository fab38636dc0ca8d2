// Hostile numbers in box files: written by the box's own writer (which stores any real), then read
// back from the file by a database opened afresh. A value outside what its field holds is refused
// and logged, the record is read all the same with the field none, and a value within is kept.
#include "db/box_database.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/cashup.h"
#include "models/community.h"
#include "models/composite.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/record_types.h"
#include "models/stocktake_line.h"
#include "models/supplier_order_line.h"
#include "models/tax_type.h"
#include "models/tender.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace vantro;

namespace {

// What a box file's hostile number gives on reading: taken as stored, or refused (none).
enum class Read { kept, refused };

struct Field {
    const char *name;
    std::function<void(db::BoxDatabase &, double)> store;
    std::function<std::optional<double>(db::BoxDatabase &)> load; // the field; the record must be read
    Read atMinusFive;
    Read atHundredFifty;
};

template <class R> db::Box<R> openedBox(db::BoxDatabase &database, const char *boxName) {
    return database.openBox<R>(QString::fromLatin1(boxName));
}

// A row for one real of kind R, whose record is told apart by the text member `mark`.
template <class R>
Field field(const char *name, const char *boxName, OptionalReal R::*member, Read atMinusFive,
            Read atHundredFifty, OptionalText R::*mark = &R::guid) {
    return Field{
        name,
        [=](db::BoxDatabase &database, double value) {
            auto record = std::make_shared<R>();
            (*record).*mark = QStringLiteral("g-1");
            (*record).*member = value;
            openedBox<R>(database, boxName).put(QStringLiteral("key"), record);
        },
        [=](db::BoxDatabase &database) -> std::optional<double> {
            const auto record = openedBox<R>(database, boxName).get(QStringLiteral("key"));
            if (!record) {
                ADD_FAILURE() << "the record was not read";
                return std::nullopt;
            }
            EXPECT_EQ((*record).*mark, QStringLiteral("g-1")) << "the rest of the record is read";
            return (*record).*member;
        },
        atMinusFive,
        atHundredFifty,
    };
}

class BoxNumbers : public test::TempDirTest {
protected:
    std::unique_ptr<db::BoxDatabase> openDatabase() const {
        auto database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(path());
        registerRecordAdapters(database->registry());
        return database;
    }
    test::LogCapture log;
};

} // namespace

TEST_F(BoxNumbers, ANumberOutsideItsFieldIsRefusedOnReadingAndTheRecordReadWithoutIt) {
    using enum Read;
    const Field fields[] = {
        field<Product>("Product.sell", "productBox", &Product::sell, kept, kept),
        field<Product>("Product.cost", "productBox", &Product::cost, kept, kept),
        field<Product>("Product.weight", "productBox", &Product::weight, refused, kept),
        field<Product>("Product.qty", "productBox", &Product::qty, kept, kept),
        field<Promotion>("Promotion.discountValue", "promotionBox", &Promotion::discountValue, refused,
                         refused),
        field<PromotionProduct>("PromotionProduct.discountPercentage", "promotionProductBox",
                                &PromotionProduct::discountPercentage, refused, refused),
        field<PromotionProduct>("PromotionProduct.discountValue", "promotionProductBox",
                                &PromotionProduct::discountValue, refused, kept),
        field<Community>("Community.currentBalance", "communityBox", &Community::currentBalance, kept, kept),
        field<Community>("Community.creditLimit", "communityBox", &Community::creditLimit, refused, kept),
        field<Community>("Community.dailyLimit", "communityBox", &Community::dailyLimit, refused, kept),
        field<Onhand>("Onhand.onhandQty", "onhandBox", &Onhand::onhandQty, kept, kept, &Onhand::sguid),
        field<BasketLine>("BasketLine.qty", "basketLineBox", &BasketLine::qty, kept, kept),
        field<BasketLine>("BasketLine.sell", "basketLineBox", &BasketLine::sell, kept, kept),
        field<SupplierOrderLine>("SupplierOrderLine.qty", "supplierOrderLineBox", &SupplierOrderLine::qty,
                                 kept, kept),
        field<SupplierOrderLine>("SupplierOrderLine.sell", "supplierOrderLineBox", &SupplierOrderLine::sell,
                                 kept, kept),
        field<Tender>("Tender.amount", "tenderBox", &Tender::amount, kept, kept),
        // A refund's totals are negative; a basket's discount share may pass 100 % when it covers
        // the tip as well; a VAT rate is a percentage, a VAT amount money.
        field<Basket>("Basket.incl", "basketBox", &Basket::incl, kept, kept),
        field<Basket>("Basket.discountPercentage", "basketBox", &Basket::discountPercentage, refused, kept),
        field<BasketLine>("BasketLine.vat", "basketLineBox", &BasketLine::vat, refused, refused),
        field<BasketLine>("BasketLine.discount", "basketLineBox", &BasketLine::discount, kept, kept),
        field<CashUp>("CashUp.difference", "cashUpBox", &CashUp::difference, kept, kept),
        field<StockTakeLine>("StockTakeLine.actual", "stockTakeLineBox", &StockTakeLine::actual, refused,
                             kept),
        field<StockTakeLine>("StockTakeLine.difference", "stockTakeLineBox", &StockTakeLine::difference, kept,
                             kept),
        field<SupplierOrderLine>("SupplierOrderLine.discountPercentage", "supplierOrderLineBox",
                                 &SupplierOrderLine::discountPercentage, refused, refused),
        field<Composite>("Composite.markup", "compositeBox", &Composite::markup, kept, kept),
        // Stored by the till alone: no back end's record to read it from.
        field<TaxType>("TaxType.percentage", "taxTypeBox", &TaxType::percentage, refused, refused),
    };
    const struct {
        double value;
        std::function<Read(const Field &)> expected;
    } values[] = {
        {1e300, [](const Field &) { return refused; }},
        {std::numeric_limits<double>::quiet_NaN(), [](const Field &) { return refused; }},
        {std::numeric_limits<double>::infinity(), [](const Field &) { return refused; }},
        {-1e20, [](const Field &) { return refused; }},
        {-5, [](const Field &f) { return f.atMinusFive; }},
        {150, [](const Field &f) { return f.atHundredFifty; }},
        {12.5, [](const Field &) { return kept; }},
    };
    for (const Field &f : fields) {
        for (const auto &v : values) {
            SCOPED_TRACE(std::string(f.name) + " = " + std::to_string(v.value));
            f.store(*openDatabase(), v.value);
            log.clear();
            const std::optional<double> read = f.load(*openDatabase());
            const bool refusal =
                !log.lines().filter(QStringLiteral("Refused number read from a box")).isEmpty();
            if (v.expected(f) == refused) {
                EXPECT_EQ(read, std::nullopt);
                EXPECT_TRUE(refusal) << log.lines().join(QLatin1Char('\n')).toStdString();
            } else {
                EXPECT_EQ(read, v.value);
                EXPECT_FALSE(refusal) << log.lines().join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}
