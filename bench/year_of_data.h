// The boxes of a year of a busy shop, for the start-up benchmarks: 100,000 products with their
// barcodes and on-hand rows, 50,000 baskets with 200,000 lines and 60,000 tenders, and 2,000
// customers. Filled once into a folder, which VANTRO_BENCH_DATA_DIR can keep for another run.
#pragma once

#include "db/box_database.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/record_types.h"
#include "models/tender.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <cstdio>

namespace vantro::bench {

// The counts fit together: 50,000 baskets of 4 lines make the 200,000 lines, and one tender each
// plus a second for every fifth basket makes exactly 60,000.
inline constexpr int kProducts = 100000;
inline constexpr int kBaskets = 50000;
inline constexpr int kLinesPerBasket = 4;
inline constexpr int kTenders = 60000;
inline constexpr int kCustomers = 2000;

// Random, so two fills give the same records with different guids.
inline QString guid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One minute per step from a fixed start, so the times do not depend on the day of the fill, and a
// product, its barcode and its on-hand row share one. The cast is needed: 99,999 * 60,000 is past
// the range of a 32-bit int.
inline QDateTime stamp(int i) {
    return QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(i) * 60000, Qt::LocalTime);
}

// Fixed, unlike the guids from guid(), so every record that names the company or the site agrees.
// fillBoxes also writes kCompany as the cashier and tender type guid.
inline const QString kCompany = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
inline const QString kSite = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Gathers each kind of record in memory and hands it to its box in one addAll. Nothing here
// empties a box first, so the folder should hold none yet; yearOfData checks before it calls.
inline void fillBoxes(const QString &folder) {
    db::BoxDatabase database;
    database.setDirectory(folder);
    // The adapters have to be known before the first box is opened, since they turn the records
    // into bytes.
    registerRecordAdapters(database.registry());

    // Position i holds the guid of product i; the basket lines look their product up here.
    std::vector<QString> productGuids;
    std::vector<std::shared_ptr<Product>> products;
    std::vector<std::shared_ptr<Barcode>> barcodes;
    std::vector<std::shared_ptr<Onhand>> onhand;
    for (int i = 0; i < kProducts; ++i) {
        productGuids.push_back(guid());
        auto product = std::make_shared<Product>();
        // Runs from 0 to 99 and repeats, so it does not identify a product; the other records
        // refer to one by guid.
        product->id = i % 100;
        product->guid = productGuids.back();
        product->cguid = kCompany;
        product->name = QStringLiteral("Product %1 large red").arg(i);
        product->description = QStringLiteral("A longer description of product number %1 for the shelf").arg(i);
        product->live = QStringLiteral("1");
        // Padded to six digits: product 42 is SKU-000042. The basket lines build the same text
        // from the product's number, so change both together.
        product->sku = QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
        product->categoryGuid = QStringLiteral("e4eaaaf2-d142-11e1-b3e4-080027620cdd");
        // Cost and selling price rise together, so the gap stays 5.49: product 7 costs 17.50 and
        // sells at 22.99.
        product->cost = 10.5 + i % 50;
        product->sell = 15.99 + i % 50;
        product->vat = 15.0;
        product->tax = QStringLiteral("VAT15");
        product->type = 1;
        product->unit = QStringLiteral("each");
        product->qty = double(i % 200);
        // Every record made in this function has both flags set.
        product->isSynced = true;
        product->isUploaded = true;
        product->createdAt = stamp(i);
        product->updatedAt = stamp(i);
        products.push_back(product);

        auto code = std::make_shared<Barcode>();
        code->guid = guid();
        code->cguid = kCompany;
        code->sguid = kSite;
        code->productGuid = productGuids.back();
        // The prefix and ten padded digits make 13 characters: product 42 gets 6000000000042.
        code->barcode = QStringLiteral("600%1").arg(i, 10, 10, QLatin1Char('0'));
        code->createdAt = stamp(i);
        code->updatedAt = stamp(i);
        code->isSynced = code->isUploaded = true;
        barcodes.push_back(code);

        auto row = std::make_shared<Onhand>();
        row->id = i;
        row->sguid = kSite;
        row->productGuid = productGuids.back();
        row->onhandQty = double(i % 40);
        row->checked = 0;
        row->createdAt = stamp(i);
        row->updatedAt = stamp(i);
        row->isSynced = row->isUploaded = true;
        row->sell = 15.99;
        row->cost = 10.5;
        onhand.push_back(row);
    }
    database.openBox<Product>(QStringLiteral("productBox")).addAll(products);
    database.openBox<Barcode>(QStringLiteral("barcodeBox")).addAll(barcodes);
    database.openBox<Onhand>(QStringLiteral("onhandBox")).addAll(onhand);

    std::vector<std::shared_ptr<Basket>> baskets;
    std::vector<std::shared_ptr<BasketLine>> lines;
    std::vector<std::shared_ptr<Tender>> tenders;
    for (int b = 0; b < kBaskets; ++b) {
        auto basket = std::make_shared<Basket>();
        basket->id = b % 100;
        basket->guid = guid();
        basket->sguid = kSite;
        basket->status = 3;
        basket->documentNumber = QStringLiteral("S-MJSM-%1").arg(b + 1);
        // The amounts agree with each other: 86.95 + 13.04 = 99.99, and 100.00 tendered leaves
        // 0.01 change.
        basket->excl = 86.95;
        basket->vat = 13.04;
        basket->incl = 99.99;
        basket->tenderTotal = 100.0;
        basket->tenderChange = 0.01;
        basket->lineQty = kLinesPerBasket;
        basket->cashierGuid = kCompany;
        basket->createdAt = stamp(b);
        basket->updatedAt = stamp(b);
        basket->isSynced = basket->isUploaded = true;
        baskets.push_back(basket);
        for (int l = 0; l < kLinesPerBasket; ++l) {
            // Steps of 13 within a basket and 7 between baskets: basket 0 takes products 0, 13, 26
            // and 39, basket 1 takes 7, 20, 33 and 46. A basket's four products always differ, and
            // basket 14,286 is the first to wrap round, starting at product 2.
            const int p = (b * 7 + l * 13) % kProducts;
            auto line = std::make_shared<BasketLine>();
            line->id = l;
            line->guid = guid();
            line->basketGuid = basket->guid;
            line->lineNumber = l + 1;
            line->productGuid = productGuids[p];
            line->sku = QStringLiteral("SKU-%1").arg(p, 6, 10, QLatin1Char('0'));
            line->qty = 1.0;
            line->cost = 10.5;
            line->sell = 24.99;
            line->discount = 0.0;
            line->vat = 15.0;
            line->taxTypeId = QStringLiteral("VAT15");
            line->createdAt = stamp(b);
            line->updatedAt = stamp(b);
            line->isSynced = line->isUploaded = true;
            lines.push_back(line);
        }
        // Baskets 0, 5, 10 and so on get a cash and a card tender, the others cash only. With the
        // present counts the limit is met just as the last basket is done; it starts to cut when
        // kBaskets grows alone.
        for (int t = 0; t < (b % 5 == 0 ? 2 : 1) && int(tenders.size()) < kTenders; ++t) {
            auto tender = std::make_shared<Tender>();
            tender->id = t;
            tender->guid = guid();
            tender->sguid = kSite;
            tender->basketGuid = basket->guid;
            tender->tenderTypeGuid = kCompany;
            tender->category = QStringLiteral("1");
            tender->title = t == 0 ? QStringLiteral("Cash") : QStringLiteral("Card");
            tender->amount = 50.0;
            tender->checked = 0;
            tender->createdAt = stamp(b);
            tender->updatedAt = stamp(b);
            tender->isSynced = tender->isUploaded = true;
            tenders.push_back(tender);
        }
    }
    database.openBox<Basket>(QStringLiteral("basketBox")).addAll(baskets);
    database.openBox<BasketLine>(QStringLiteral("basketLineBox")).addAll(lines);
    database.openBox<Tender>(QStringLiteral("tenderBox")).addAll(tenders);

    std::vector<std::shared_ptr<Community>> customers;
    // The number c goes into each name and email, so no two customers share one.
    for (int c = 0; c < kCustomers; ++c) {
        auto customer = std::make_shared<Community>();
        customer->id = c;
        customer->guid = guid();
        customer->cguid = kCompany;
        customer->name = QStringLiteral("Customer %1").arg(c);
        customer->fname = QStringLiteral("First%1").arg(c);
        customer->sname = QStringLiteral("Last%1").arg(c);
        customer->email = QStringLiteral("customer%1@example.com").arg(c);
        customer->type = QStringLiteral("0");
        customer->live = QStringLiteral("1");
        customer->currentBalance = 0.0;
        customer->createdAt = stamp(c);
        customer->updatedAt = stamp(c);
        customer->isSynced = customer->isUploaded = true;
        customers.push_back(customer);
    }
    database.openBox<Community>(QStringLiteral("communityBox")).addAll(customers);
}

// The folder of the year's boxes: VANTRO_BENCH_DATA_DIR when set, else fallback; filled when it
// holds no boxes yet.
inline QString yearOfData(const QString &fallback) {
    const QString folder = qEnvironmentVariable("VANTRO_BENCH_DATA_DIR", fallback);
    // One box file answers for the whole set. The name is in lower case although the box is opened
    // as basketLineBox, so this check relies on how the database names its files.
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("basketlinebox.box")))) {
        // Makes missing parent folders too, and does nothing when the folder is already there.
        QDir().mkpath(folder);
        QElapsedTimer filling;
        filling.start();
        fillBoxes(folder);
        // Goes to stderr, apart from results a benchmark prints on stdout.
        std::fprintf(stderr, "Filled the boxes in %lld ms\n", qlonglong(filling.elapsed()));
    }
    return folder;
}

// The bytes of the box files in folder.
inline qint64 boxFileBytes(const QString &folder) {
    qint64 bytes = 0;
    // Looks only at the folder itself, not at folders below it. A missing folder lists nothing and
    // gives 0.
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.box")}, QDir::Files))
        bytes += file.size();
    return bytes;
}

} // namespace vantro::bench
