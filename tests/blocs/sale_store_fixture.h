// The stores fixture with the boxes of the tax-type, receipt and promotion stores open as well.
#pragma once

#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/tax_type.h"
#include "store_fixture.h"

namespace vantro::test {

// A box file that counts the write calls made to it.
class WriteCountingFile final : public db::BoxFile {
public:
    WriteCountingFile(std::unique_ptr<db::BoxFile> file, int &writes)
        : m_file(std::move(file))
        , m_writes(writes) {}
    qint64 size() override { return m_file->size(); }
    qint64 read(qint64 offset, char *data, qint64 count) override {
        return m_file->read(offset, data, count);
    }
    void write(qint64 offset, const char *data, qint64 count) override {
        ++m_writes;
        m_file->write(offset, data, count);
    }
    void truncate(qint64 length) override { m_file->truncate(length); }
    void sync() override { m_file->sync(); }

private:
    std::unique_ptr<db::BoxFile> m_file;
    int &m_writes;
};

class SaleStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Writes to the tax-type box file are counted from here on.
        const QString taxTypeFile = db::BoxPaths(path(), QStringLiteral("taxtypebox")).box;
        database->setFileOpener([this, taxTypeFile](const QString &file, db::FileMode mode) {
            std::unique_ptr<db::BoxFile> opened = db::openPosixBoxFile(file, mode);
            if (file != taxTypeFile)
                return opened;
            return std::unique_ptr<db::BoxFile>(
                std::make_unique<WriteCountingFile>(std::move(opened), taxTypeBoxWrites));
        });
        openSaleBoxes();
    }

    void openSaleBoxes() {
        database->openBox<TaxType>("taxTypeBox");
        database->openBox<ReceiptLine>("receiptLineBox");
        database->openBox<ReceiptPrinter>("receiptPrinterBox");
        database->openBox<Promotion>("promotionBox");
        database->openBox<PromotionProduct>("promotionProductBox");
    }

    // What a box file holds: the stores go, the database is closed and opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> savedRecords(const QString &boxName) {
        registry.reset();
        database.reset();
        openDatabase();
        openSaleBoxes();
        registry = std::make_unique<StoreRegistry>(services());
        return database->box<T>(boxName).values();
    }

    int taxTypeBoxWrites = 0;

    // A signed-in company and site with these guids (none: a record without guid).
    void signInCompanyAndSite(std::optional<QString> companyGuid, std::optional<QString> siteGuid) {
        box<Company>("companyBox").add(makeRecord<Company>([&](Company &c) {
            c.guid = companyGuid;
            c.isSignedIn = true;
        }));
        box<Site>("siteBox").add(makeRecord<Site>([&](Site &s) {
            s.guid = siteGuid;
            s.isSignedIn = true;
        }));
    }
};

inline bool isVersion4Guid(const std::optional<QString> &guid) {
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return guid && v4.match(*guid).hasMatch();
}

} // namespace vantro::test
