// Products through a real box file on disk.
#include "db/box_database.h"
#include "models/product.h"
#include "models/record_types.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Writes products the way a damaged or foreign writer might: only number 28.
class FlagLessProductAdapter final : public db::TypeAdapter {
public:
    int typeId() const override { return 3; }
    std::type_index recordType() const override { return typeid(Product); }
    bool accepts(const db::Record &record) const override { return dynamic_cast<const Product *>(&record); }
    void write(db::BinaryWriter &writer, const db::Record &) const override {
        writer.writeByte(1);
        writer.writeByte(28);
        writer.write(true);
    }
    db::RecordPtr read(db::BinaryReader &) const override { return nullptr; }
};

class ProductBox : public test::TempDirTest {
protected:
    std::unique_ptr<db::BoxDatabase> openDatabase() const {
        auto database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(path());
        registerRecordAdapters(database->registry());
        return database;
    }
};

} // namespace

TEST_F(ProductBox, RoundTripsThroughTheFile) {
    const auto product = Product::fromJson(Json::parse(R"({
        "id": 9, "guid": "g-1", "name": "Rooibos", "live": 1, "cost": "21.50", "sell": "39.99",
        "type": 1, "qty": 12.5, "created_at": "Wed, 21 Oct 2015 07:28:00 GMT"})"));
    product->imagePath = QStringLiteral("https://127.0.0.1/r.png");
    product->updatedAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    product->isUploaded = false;
    {
        auto database = openDatabase();
        auto box = database->openBox<Product>(QStringLiteral("productBox"));
        box.put(QStringLiteral("g-1"), product);
        EXPECT_TRUE(product->isInBox());
        product->name = QStringLiteral("Rooibos 250 g");
        product->save(); // written back in place
        box.put(QStringLiteral("empty"), std::make_shared<Product>());
        database->closeAll();
    }
    auto database = openDatabase();
    auto box = database->openBox<Product>(QStringLiteral("productBox"));
    ASSERT_EQ(box.length(), 2);
    const auto back = box.get(QStringLiteral("g-1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<const ProductFields &>(*back), static_cast<const ProductFields &>(*product));
    EXPECT_EQ(back->name, QStringLiteral("Rooibos 250 g"));
    EXPECT_EQ(back->createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back->updatedAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(back->updatedAt->time().msec(), 678);
    EXPECT_TRUE(back->isInBox());
    EXPECT_EQ(back->key(), db::Key(QStringLiteral("g-1")));
    EXPECT_EQ(static_cast<const ProductFields &>(*box.get(QStringLiteral("empty"))), ProductFields());
}

TEST_F(ProductBox, AStoredProductWithoutIsUploadedFailsTheOpening) {
    {
        db::BoxDatabase writer;
        writer.setDirectory(path());
        writer.registerAdapter(std::make_shared<FlagLessProductAdapter>());
        writer.openBox<Product>(QStringLiteral("productBox"))
            .put(QStringLiteral("p"), std::make_shared<Product>());
        writer.closeAll();
    }
    auto database = openDatabase();
    EXPECT_THROW(database->openBox<Product>(QStringLiteral("productBox")), TypeError);
    EXPECT_FALSE(database->isBoxOpen(QStringLiteral("productBox")));
}
