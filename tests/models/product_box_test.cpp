// Products through a real box file on disk.
#include "db/box_database.h"
#include "models/product.h"
#include "models/record_types.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QtEndian>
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

// A box file whose writes fail while the switch is on.
class SwitchedFile final : public db::BoxFile {
public:
    SwitchedFile(std::unique_ptr<db::BoxFile> file, std::shared_ptr<bool> failWrites)
        : m_file(std::move(file))
        , m_failWrites(std::move(failWrites)) {}
    qint64 size() override { return m_file->size(); }
    qint64 read(qint64 offset, char *data, qint64 count) override {
        return m_file->read(offset, data, count);
    }
    void write(qint64 offset, const char *data, qint64 count) override {
        if (*m_failWrites)
            throw DbError(QStringLiteral("No space left on device"));
        m_file->write(offset, data, count);
    }
    void truncate(qint64 length) override { m_file->truncate(length); }
    void sync() override { m_file->sync(); }

private:
    std::unique_ptr<db::BoxFile> m_file;
    std::shared_ptr<bool> m_failWrites;
};

class ProductBox : public test::TempDirTest {
protected:
    std::unique_ptr<db::BoxDatabase> openDatabase() const {
        auto database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(path());
        registerRecordAdapters(database->registry());
        return database;
    }
    static std::shared_ptr<Product> named(const QString &name) {
        return std::make_shared<Product>(ProductFields{.name = name, .sell = 9.99});
    }
    static std::vector<QString> namesOf(const db::Box<Product> &box) {
        std::vector<QString> names;
        for (const auto &product : box.values())
            names.push_back(product ? product->name.value_or(QStringLiteral("-")) : QStringLiteral("null"));
        return names;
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

// A reopened box reads its products from the file when they are first asked for: each is then the
// one object the box holds, stored under its key, and replacing, deleting, compacting and a failed
// write leave the ones not yet read as they are on the disk.
TEST_F(ProductBox, AReopenedBoxReadsEachProductWhenFirstAskedFor) {
    const auto guid = [](int i) { return QStringLiteral("g-%1").arg(i, 3, 10, QLatin1Char('0')); };
    {
        auto database = openDatabase();
        auto box = database->openBox<Product>(QStringLiteral("productBox"));
        for (int i = 0; i < 100; ++i)
            box.put(guid(i), named(QStringLiteral("P %1").arg(i)));
        box.put(guid(2), named(QStringLiteral("P 2 again"))); // file order is no longer key order
        box.deleteKey(guid(4));
        database->closeAll();
    }
    auto failWrites = std::make_shared<bool>(false);
    auto database = openDatabase();
    database->setFileOpener([failWrites](const QString &path, db::FileMode mode) {
        return std::make_unique<SwitchedFile>(db::openPosixBoxFile(path, mode), failWrites);
    });
    auto box = database->openBox<Product>(QStringLiteral("productBox"));
    ASSERT_EQ(box.length(), 99);

    const auto first = box.get(guid(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("P 1"));
    EXPECT_EQ(first->sell, 9.99);
    EXPECT_EQ(box.get(guid(1)), first);
    EXPECT_EQ(box.valueAt(1), first);
    EXPECT_TRUE(first->isInBox());
    EXPECT_EQ(first->key(), db::Key(guid(1)));

    // A write that fails puts back the product it replaced, still to be read.
    *failWrites = true;
    EXPECT_THROW(box.put(guid(3), named(QStringLiteral("lost"))), DbError);
    EXPECT_THROW(box.deleteKey(guid(5)), DbError);
    *failWrites = false;
    EXPECT_EQ(box.get(guid(3))->name, QStringLiteral("P 3"));

    // Seventy replacements compact the file under the products not yet read.
    for (int i = 30; i < 100; ++i)
        if (i != 4)
            box.put(guid(i), named(QStringLiteral("Q %1").arg(i)));
    const std::vector<QString> names = namesOf(box);
    ASSERT_EQ(names.size(), 99u);
    EXPECT_EQ(names[0], QStringLiteral("P 0"));
    EXPECT_EQ(names[2], QStringLiteral("P 2 again"));
    EXPECT_EQ(names[4], QStringLiteral("P 5"));
    EXPECT_EQ(names[28], QStringLiteral("P 29"));
    EXPECT_EQ(names[29], QStringLiteral("Q 30"));
    EXPECT_EQ(box.values()[1], first);

    first->name = QStringLiteral("P 1 renamed");
    first->save();
    database->closeAll();
    auto again = openDatabase();
    EXPECT_EQ(again->openBox<Product>(QStringLiteral("productBox")).get(guid(1))->name,
              QStringLiteral("P 1 renamed"));
}

// The box holds the file's lock, but a file cut behind its back fails the first read of a product
// whose frame is gone, as an error rather than a product made up.
TEST_F(ProductBox, AFrameCutBehindTheBoxFailsItsFirstRead) {
    {
        auto database = openDatabase();
        auto box = database->openBox<Product>(QStringLiteral("productBox"));
        box.put(quint32(0), named(QStringLiteral("kept")));
        box.put(quint32(1), named(QStringLiteral("cut")));
        database->closeAll();
    }
    auto database = openDatabase();
    auto box = database->openBox<Product>(QStringLiteral("productBox"));
    QFile file(filePath(QStringLiteral("productbox.box")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const quint32 secondFrame = qFromLittleEndian<quint32>(file.read(4).constData());
    ASSERT_TRUE(file.resize(file.size() - 10));
    file.close();
    EXPECT_EQ(box.get(quint32(0))->name, QStringLiteral("kept"));
    try {
        box.get(quint32(1));
        ADD_FAILURE() << "read";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "Box productbox: the frame at %1 no longer reads as it did when the box was opened.")
                      .arg(secondFrame));
    }
    EXPECT_THROW(box.values(), DbError);
}

// A large box is read in shares side by side (two where the machine has the cores): every
// product comes back once, in key order, whatever share read it.
TEST_F(ProductBox, ALargeBoxReadsEveryProductOnce) {
    constexpr int kCount = 2 * 8192 + 3;
    {
        auto database = openDatabase();
        auto box = database->openBox<Product>(QStringLiteral("productBox"));
        std::vector<std::shared_ptr<Product>> products;
        for (int i = 0; i < kCount; ++i)
            products.push_back(named(QString::number(i)));
        box.addAll(products);
        database->closeAll();
    }
    auto database = openDatabase();
    auto box = database->openBox<Product>(QStringLiteral("productBox"));
    const std::vector<QString> names = namesOf(box);
    ASSERT_EQ(names.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(names[size_t(i)], QString::number(i)) << i;
    EXPECT_EQ(box.get(quint32(kCount - 1))->key(), db::Key(quint32(kCount - 1)));
}

// A stored record changed in memory and then saved onto a full disk gets back the values of its
// last frame: the very object the box and the stores hold shows what the file holds.
TEST_F(ProductBox, AStoredRecordWhoseSaveFailsGetsItsStoredValuesBack) {
    auto failWrites = std::make_shared<bool>(false);
    auto database = openDatabase();
    database->setFileOpener([failWrites](const QString &path, db::FileMode mode) {
        return std::make_unique<SwitchedFile>(db::openPosixBoxFile(path, mode), failWrites);
    });
    auto box = database->openBox<Product>(QStringLiteral("productBox"));
    const auto product = named(QStringLiteral("Double Espresso"));
    box.put(quint32(0), product);
    product->qty = 1.0;
    product->save();

    *failWrites = true;
    for (int tap = 0; tap < 7; ++tap) {
        product->qty = product->qty.value_or(0) + 1;
        product->name = QStringLiteral("changed");
        EXPECT_THROW(product->save(), DbError);
        EXPECT_EQ(product->qty, 1.0);
        EXPECT_EQ(product->name, QStringLiteral("Double Espresso"));
        EXPECT_EQ(box.get(quint32(0)), product) << "still the very object the box holds";
    }
    *failWrites = false;
    product->qty = product->qty.value_or(0) + 1;
    product->save();
    database = openDatabase();
    EXPECT_EQ(database->openBox<Product>(QStringLiteral("productBox")).get(quint32(0))->qty, 2.0);
}
