// The box database against SQLite on the same data: a box of 100,000 products (31 fields each),
// a SQLite table with a typed column per field (texts, reals, integers, date-times as milliseconds
// since the epoch), and a SQLite table (key INTEGER PRIMARY KEY, value BLOB) holding the same
// encoded values as the box, both in WAL mode with synchronous NORMAL.
//
//   Open:        open the box (read and check every frame; a record is decoded when first read) |
//                the same, then every record read once | read every row of the typed table into
//                product objects (the anchor) | read every row of the blob table and decode it as
//                the box does | read every row's bytes from SQLite | read the box file's bytes alone
//                (the floor) | the floor plus the check value of every frame. Medians of five runs.
//                The zone is set as the App sets it at start (TZ unset: the system's zone file).
//   Add each:    10,000 products, one call (one transaction) each.
//   Add all:     10,000 products in one call (one transaction).
//   Replace:     10,000 replacements, one call (one transaction) each. The box starts with 10,000
//                stale frames, so the replacements trigger one compaction of the whole box.
//   Basket line: one line added to a basket-line box, as the till adds one per tap: flushed to the
//                disk before the add returns (the trade boxes), and unflushed (the catalogue
//                boxes) for the cost of the flush.
//
// After the runs, each of ours is printed as a ratio to SQLite's and, for opening, to the floor.
// VANTRO_BENCH_NAMES=accented gives the products names and descriptions beyond ASCII ("Café 12
// crème", Turkish letters), as a catalogue of a French or Turkish shop has.
#include "db/binary_io.h"
#include "db/box_database.h"
#include "db/local_time.h"
#include "models/basket_line.h"
#include "models/product.h"
#include "root/app_main.h"
#include "platform/memory_arenas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantro;

namespace {

// Records take the keys 0 to kBoxSize - 1. The batches below rely on this: replacements go to keys
// i * 10, up to 99,990, and the stale frames to keys i * 7 + 3, up to 69,996. A kBatch above a
// tenth of kBoxSize would turn some replacements into additions in the box and into updates that
// match no row in SQLite.
constexpr int kBoxSize = 100000;
constexpr int kBatch = 10000;
// Worked out before main runs, so the variable has to be in the environment at program start.
// Unset, or set to another word, it gives the plain ASCII names.
const bool kAccented = qEnvironmentVariable("VANTRO_BENCH_NAMES") == QLatin1String("accented");

// A random id of 36 characters. Two products made from the same index therefore differ in their
// guid but keep the same length.
QString guid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Derives the varying fields from the index, so that sizes and values are the same from run to
// run. For i = 100,042 the id is 42, the sku SKU-100042, the cost 10.5 + 42 = 52.5 and the qty 42.
// The id repeats after 100 products, so it cannot serve as a key; the databases number the records
// themselves or by position.
std::shared_ptr<Product> makeProduct(int i) {
    // One minute per index. The product is taken in 64 bits because i * 60000 leaves the range of
    // a 32-bit int from i = 35,792 on, and the batches go up to index 309,999.
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(i) * 60000, Qt::LocalTime);
    return std::make_shared<Product>(ProductFields{
        .id = i % 100,
        .guid = guid(),
        .cguid = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"),
        .name = kAccented ? QStringLiteral("Café %1 crème İğdır").arg(i)
                          : QStringLiteral("Product %1 large red").arg(i),
        .description =
            kAccented ? QStringLiteral("Une description plus longue du café numéro %1 pour l'étagère").arg(i)
                      : QStringLiteral("A longer description of product number %1 for the shelf").arg(i),
        .live = QStringLiteral("1"),
        .sku = QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0')),
        .categoryGuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
        .brandGuid = QStringLiteral("e4eaaaf2-d142-11e1-b3e4-080027620cdd"),
        .cost = 10.5 + i % 50,
        .sell = 15.99 + i % 50,
        .markup = 52.3,
        .vat = 15.0,
        .tax = QStringLiteral("VAT15"),
        .weight = 0.25,
        .parent = std::nullopt,
        .type = 1,
        .favourite = 0,
        .printLabel = QStringLiteral("0"),
        .unit = QStringLiteral("each"),
        .isPhysical = 1,
        .qty = double(i % 200),
        .lowStockWarningAmount = 5,
        .ecommerceManageStock = 0,
        .ecommerce = 0,
        .imagePath = std::nullopt,
        .isSynced = true,
        .createdAt = stamp,
        .updatedAt = stamp,
        .deletedAt = std::nullopt,
        .isUploaded = true,
    });
}

// Makes new objects for the indices first to first + count - 1. The callers pass different starts
// for the base, the stale frames, the additions and the replacements, so these batches do not
// share a sku.
std::vector<std::shared_ptr<Product>> makeProducts(int count, int first) {
    std::vector<std::shared_ptr<Product>> products;
    products.reserve(count);
    for (int i = 0; i < count; ++i)
        products.push_back(makeProduct(first + i));
    return products;
}

// Ends the program on an unexpected result, since a failed statement would otherwise be timed as a
// fast one. Stepping an INSERT or UPDATE succeeds with SQLITE_DONE rather than SQLITE_OK, which is
// why the expected code can be given.
void check(int rc, sqlite3 *db, int expected = SQLITE_OK) {
    if (rc != expected) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3 *openSqlite(const QString &path) {
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr),
          db);
    return db;
}

// ---- the typed table: one column per product field ----

enum class Kind { Text, Real, Integer, Flag, Stamp };

// Ties a column name to one field of ProductFields. Exactly one of the five member pointers is
// set, the one that matches the kind; bindTyped and readTyped choose by kind and use that pointer
// without testing it. Build entries with the functions below, which keep the two in step.
struct TypedColumn {
    const char *name;
    Kind kind;
    OptionalText ProductFields::*text = nullptr;
    OptionalReal ProductFields::*real = nullptr;
    OptionalInteger ProductFields::*integer = nullptr;
    bool ProductFields::*flag = nullptr;
    std::optional<QDateTime> ProductFields::*stamp = nullptr;
};

TypedColumn textColumn(const char *name, OptionalText ProductFields::*field) {
    return {name, Kind::Text, field};
}
// The pointers are filled by position: a nullptr stands for each member pointer declared before
// the wanted one. Reordering the members of TypedColumn means changing these functions too.
TypedColumn realColumn(const char *name, OptionalReal ProductFields::*field) {
    return {name, Kind::Real, nullptr, field};
}
TypedColumn integerColumn(const char *name, OptionalInteger ProductFields::*field) {
    return {name, Kind::Integer, nullptr, nullptr, field};
}
TypedColumn flagColumn(const char *name, bool ProductFields::*field) {
    return {name, Kind::Flag, nullptr, nullptr, nullptr, field};
}
TypedColumn stampColumn(const char *name, std::optional<QDateTime> ProductFields::*field) {
    return {name, Kind::Stamp, nullptr, nullptr, nullptr, nullptr, field};
}

// The order of this list is the column order of the typed table: writeTypedTable creates and fills
// the columns from it, and readTyped counts through it again. A new product field needs an entry
// here, or the typed table would carry less than the box. An entry's name and kind shape the SQL,
// its pointer the data.
const std::vector<TypedColumn> &typedColumns() {
    using P = ProductFields;
    // Built on the first call and shared afterwards, so reading 100,000 rows does not build the
    // list 100,000 times.
    static const std::vector<TypedColumn> columns{
        integerColumn("id", &P::id),
        textColumn("guid", &P::guid),
        textColumn("cguid", &P::cguid),
        textColumn("name", &P::name),
        textColumn("description", &P::description),
        textColumn("live", &P::live),
        textColumn("sku", &P::sku),
        textColumn("category_guid", &P::categoryGuid),
        textColumn("brand_guid", &P::brandGuid),
        realColumn("cost", &P::cost),
        realColumn("sell", &P::sell),
        realColumn("markup", &P::markup),
        realColumn("vat", &P::vat),
        textColumn("tax", &P::tax),
        realColumn("weight", &P::weight),
        textColumn("parent", &P::parent),
        integerColumn("type", &P::type),
        integerColumn("favourite", &P::favourite),
        textColumn("print_label", &P::printLabel),
        textColumn("unit", &P::unit),
        integerColumn("is_physical", &P::isPhysical),
        realColumn("qty", &P::qty),
        integerColumn("low_stock_warning_amount", &P::lowStockWarningAmount),
        integerColumn("ecommerce_manage_stock", &P::ecommerceManageStock),
        integerColumn("ecommerce", &P::ecommerce),
        textColumn("image_path", &P::imagePath),
        flagColumn("is_synced", &P::isSynced),
        stampColumn("created_at", &P::createdAt),
        stampColumn("updated_at", &P::updatedAt),
        stampColumn("deleted_at", &P::deletedAt),
        flagColumn("is_uploaded", &P::isUploaded),
    };
    return columns;
}

// Integers, flags and stamps share the INTEGER type, because bindTyped stores a flag as 0 or 1 and
// a stamp as a 64-bit count of milliseconds.
const char *sqlType(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return "TEXT";
    case Kind::Real:
        return "REAL";
    default:
        return "INTEGER";
    }
}

// Binds the product's fields to parameters 2 onwards; none binds NULL.
void bindTyped(sqlite3_stmt *statement, const ProductFields &product) {
    // Parameter 1 is the key, which writeTypedTable binds. SQLite counts parameters from 1 but
    // result columns from 0, so the first field, id, is parameter 2 here and column 1 in
    // readTyped.
    int index = 2;
    for (const TypedColumn &column : typedColumns()) {
        switch (column.kind) {
        case Kind::Text:
            if (const auto &text = product.*column.text) {
                const QByteArray utf8 = text->toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy. The UTF-8 bytes are freed at
                // the end of this block, well before the caller steps the statement. The length is
                // in bytes, not in characters.
                sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else {
                // NULL has to be bound explicitly: sqlite3_reset keeps the old bindings, so
                // leaving the parameter alone would store the previous product's text.
                sqlite3_bind_null(statement, index);
            }
            break;
        case Kind::Real:
            if (const auto &real = product.*column.real)
                sqlite3_bind_double(statement, index, *real);
            else
                sqlite3_bind_null(statement, index);
            break;
        case Kind::Integer:
            if (const auto &integer = product.*column.integer)
                sqlite3_bind_int64(statement, index, *integer);
            else
                sqlite3_bind_null(statement, index);
            break;
        case Kind::Flag:
            // A flag is a plain bool with no unset state, so there is no NULL case here.
            sqlite3_bind_int64(statement, index, product.*column.flag ? 1 : 0);
            break;
        case Kind::Stamp:
            if (const auto &stamp = product.*column.stamp)
                sqlite3_bind_int64(statement, index, stamp->toMSecsSinceEpoch());
            else
                sqlite3_bind_null(statement, index);
            break;
        }
        // Moves on for unset fields too, which keeps the parameters in step with the list.
        ++index;
    }
}

// Reads columns 1 onwards of the current row into a product, the texts as UTF-8 and the stamps as
// local times, as the box's decoder makes them.
std::shared_ptr<Product> readTyped(sqlite3_stmt *statement) {
    auto product = std::make_shared<Product>();
    int index = 1;
    for (const TypedColumn &column : typedColumns()) {
        // Asked before the value is fetched, because SQLite leaves the type undefined once a fetch
        // has converted the column. A NULL leaves the optional field unset, which keeps it apart
        // from 0 or an empty text.
        const bool null = sqlite3_column_type(statement, index) == SQLITE_NULL;
        switch (column.kind) {
        case Kind::Text:
            if (!null)
                (*product).*column.text =
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                                      sqlite3_column_bytes(statement, index));
            break;
        case Kind::Real:
            if (!null)
                (*product).*column.real = sqlite3_column_double(statement, index);
            break;
        case Kind::Integer:
            if (!null)
                (*product).*column.integer = sqlite3_column_int64(statement, index);
            break;
        case Kind::Flag:
            (*product).*column.flag = sqlite3_column_int64(statement, index) != 0;
            break;
        case Kind::Stamp:
            if (!null)
                (*product).*column.stamp = db::localDateTimeFromMSecs(sqlite3_column_int64(statement, index));
            break;
        }
        ++index;
    }
    return product;
}

// The shared data: a directory with the base box file, the base SQLite database, and copies made
// afresh for each run of a writing benchmark.
struct Data {
    // Declared first, so it exists before the constructor writes files into it and is destroyed
    // last, taking the base and work folders with it.
    QTemporaryDir dir;
    db::BoxDatabase encoder; // only its registry, for encoding blobs
    QString boxBase;         // 100,000 products
    QString staleBoxBase;    // the same plus 10,000 replaced frames
    QString sqliteBase;
    QString typedSqlite; // the typed columns, for reading only
    std::vector<std::shared_ptr<Product>> adds;         // kBatch new products
    std::vector<std::shared_ptr<Product>> replacements; // kBatch products for keys 0, 10, 20, ...

    Data() {
        // Has to happen before the first encode. The blobs are written through this registry, and
        // readSqliteRows decodes them through the same one.
        encoder.registerAdapter(std::make_shared<ProductAdapter>());
        const QString base = dir.filePath(QStringLiteral("base"));
        QDir().mkpath(base);
        {
            // The inner block ends this database's life before the benchmarks open the same files
            // through databases of their own.
            db::BoxDatabase database;
            database.setDirectory(base);
            database.registerAdapter(std::make_shared<ProductAdapter>());
            auto box = database.openBox<Product>(QStringLiteral("productBox"));
            box.addAll(makeProducts(kBoxSize, 0));
            // Closed before the file is copied, so the copy is taken from a box that is no longer
            // being written.
            box.close();
            // The box opened as productBox lies in productbox.box, in lower case. Where file names
            // are case-sensitive, this path and the name given to freshCopy have to be spelt that
            // way.
            QFile::copy(base + QStringLiteral("/productbox.box"), base + QStringLiteral("/stale.box"));
            auto stale = database.openBox<Product>(QStringLiteral("stale"));
            const auto products = makeProducts(kBatch, kBoxSize);
            // The keys run 3, 10, 17 and so on to 9,999 * 7 + 3 = 69,996. They are distinct and
            // lie within the base's 100,000, so each put supersedes one existing record and leaves
            // one stale frame, while the number of live records stays the same.
            for (int i = 0; i < kBatch; ++i)
                stale.base().putAll({{quint32(i * 7 + 3), db::Value(db::RecordPtr(products[i]))}});
        }
        boxBase = base + QStringLiteral("/productbox.box");
        staleBoxBase = base + QStringLiteral("/stale.box");

        sqliteBase = base + QStringLiteral("/products.sqlite");
        sqlite3 *db = openSqlite(sqliteBase);
        check(sqlite3_exec(db, "CREATE TABLE products (key INTEGER PRIMARY KEY, value BLOB)", nullptr,
                           nullptr, nullptr),
              db);
        // One transaction around all the rows; without it each of the 100,000 inserts would commit
        // on its own and the preparation would take far longer.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO products (key, value) VALUES (?, ?)", -1, &insert, nullptr),
              db);
        // The blob table and the typed table are both filled from this one list, so the two SQLite
        // reading benchmarks see identical products under identical keys.
        const auto products = makeProducts(kBoxSize, 0);
        for (int i = 0; i < kBoxSize; ++i)
            bindAndStep(db, insert, i, products[i]);
        // A statement has to be finalized before the connection is closed: sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(insert);
        // The checkpoint moves the rows from the write-ahead log into the main file and empties
        // the log. freshCopy copies the main file alone, so rows left in the log would be missing
        // from the copies.
        check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);

        typedSqlite = base + QStringLiteral("/typed.sqlite");
        writeTypedTable(typedSqlite, products);

        // Indices 200,000 to 209,999 here and 300,000 to 309,999 for the replacements, so the skus
        // written in the runs are not among those of the base.
        adds = makeProducts(kBatch, 2 * kBoxSize);
        replacements = makeProducts(kBatch, 3 * kBoxSize);
    }

    // Builds both SQL texts from typedColumns, so they cannot disagree about the number or order
    // of columns. They begin "key INTEGER PRIMARY KEY, id INTEGER, guid TEXT", and the INSERT ends
    // up with 32 placeholders: the key and 31 fields.
    static void writeTypedTable(const QString &path, const std::vector<std::shared_ptr<Product>> &products) {
        sqlite3 *db = openSqlite(path);
        std::string create = "CREATE TABLE products (key INTEGER PRIMARY KEY";
        std::string insertSql = "INSERT INTO products VALUES (?";
        for (const TypedColumn &column : typedColumns()) {
            create += std::string(", ") + column.name + ' ' + sqlType(column.kind);
            insertSql += ", ?";
        }
        create += ")";
        insertSql += ")";
        check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(db, insertSql.c_str(), -1, &insert, nullptr), db);
        for (size_t i = 0; i < products.size(); ++i) {
            // The position in the list is the key, the same numbering as in the blob table.
            sqlite3_bind_int64(insert, 1, qint64(i));
            bindTyped(insert, *products[i]);
            check(sqlite3_step(insert), db, SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // As with the blob table, this leaves the log empty, so the reading runs find all rows in
        // the main file.
        check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    }

    // Wraps the product as a record value and writes it through the encoder's registry.
    // sqliteWrites reaches this through bindAndStep inside its timed part, so the SQLite writing
    // figures include the cost of encoding.
    QByteArray encode(const std::shared_ptr<Product> &product) const {
        db::BinaryWriter writer(encoder.registry());
        writer.write(db::Value(db::RecordPtr(product)));
        return writer.takeBytes();
    }

    // Stores one encoded product, with the key as parameter 1 and the value as parameter 2; a
    // statement passed in has to number them that way. It leaves the statement reset and ready for
    // the next row.
    void bindAndStep(sqlite3 *db, sqlite3_stmt *statement, qint64 key,
                     const std::shared_ptr<Product> &product) const {
        const QByteArray blob = encode(product);
        sqlite3_bind_int64(statement, 1, key);
        // The binding outlives this call, since a reset does not clear it, whereas the blob is
        // freed on return; hence the copy by SQLite.
        sqlite3_bind_blob(statement, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(statement), db, SQLITE_DONE);
        sqlite3_reset(statement);
    }

    // A fresh working directory holding a copy of one base file under the given name.
    QString freshCopy(const QString &from, const QString &name) const {
        const QString work = dir.filePath(QStringLiteral("work"));
        // Clears what the previous run left, including SQLite's log files, which would not belong
        // to the new copy. It is also needed because QFile::copy does not overwrite an existing
        // file. As there is one work folder, the previous run must have let go of its database by
        // now.
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        QFile::copy(from, work + u'/' + name);
        return work;
    }
};

// Built on the first call. main makes that call before the benchmarks run, so the preparation is
// not counted in the first of them.
Data &data() {
    static Data instance;
    return instance;
}

// ---- opening ----

void BM_BoxOpen(benchmark::State &state) {
    Data &d = data();
    const QString dir = QFileInfo(d.boxBase).absolutePath();
    for (auto _ : state) {
        // A new database in each round, so no record read earlier is still in memory. Setting up,
        // registering the adapter, closing and destroying the database are all part of the
        // measured time.
        db::BoxDatabase database;
        database.setDirectory(dir);
        database.registerAdapter(std::make_shared<ProductAdapter>());
        auto box = database.openBox<Product>(QStringLiteral("productBox"));
        benchmark::DoNotOptimize(box.length());
        box.close();
    }
}

// Opening, then every record read once (their names summed), as a list that shows them all does.
void BM_BoxOpenAndReadAll(benchmark::State &state) {
    Data &d = data();
    const QString dir = QFileInfo(d.boxBase).absolutePath();
    for (auto _ : state) {
        db::BoxDatabase database;
        database.setDirectory(dir);
        database.registerAdapter(std::make_shared<ProductAdapter>());
        auto box = database.openBox<Product>(QStringLiteral("productBox"));
        // Summing the lengths makes the loop touch each product. The name is an optional field
        // read without a test, which holds because makeProduct gives every product a name.
        qsizetype letters = 0;
        for (const auto &product : box.values())
            letters += product->name->size();
        benchmark::DoNotOptimize(letters);
        box.close();
    }
}

void BM_SqliteReadTyped(benchmark::State &state) {
    Data &d = data();
    for (auto _ : state) {
        sqlite3 *db = openSqlite(d.typedSqlite);
        sqlite3_stmt *select = nullptr;
        // readTyped counts on SELECT * giving the key as column 0 and then the fields in the order
        // of typedColumns.
        check(sqlite3_prepare_v2(db, "SELECT * FROM products ORDER BY key", -1, &select, nullptr), db);
        // Collects the products by key, as a program would hold them. Since the rows arrive in key
        // order, the hint at the end is right each time and an insertion needs no search.
        std::map<qint64, std::shared_ptr<Product>> records;
        while (sqlite3_step(select) == SQLITE_ROW)
            records.emplace_hint(records.end(), sqlite3_column_int64(select, 0), readTyped(select));
        benchmark::DoNotOptimize(records.size());
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
}

void BM_FileRead(benchmark::State &state) {
    Data &d = data();
    for (auto _ : state) {
        QFile file(d.boxBase);
        file.open(QIODevice::ReadOnly);
        // Left uninitialized so that filling the buffer with zeros, which the read would overwrite
        // at once, is not counted in the floor.
        QByteArray bytes(file.size(), Qt::Uninitialized);
        benchmark::DoNotOptimize(file.read(bytes.data(), bytes.size()));
        // Makes the compiler assume that memory has been read and changed, so it cannot drop the
        // read into a buffer nobody looks at.
        benchmark::ClobberMemory();
    }
}

// The floor plus the check values: what reading and checking costs before any decoding.
void BM_FileReadAndCheck(benchmark::State &state) {
    Data &d = data();
    for (auto _ : state) {
        QFile file(d.boxBase);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes(file.size(), Qt::Uninitialized);
        const qint64 size = file.read(bytes.data(), bytes.size());
        const char *p = bytes.constData();
        quint32 all = 0;
        // Walks the frames by their lengths. A frame opens with its own total length in four
        // little-endian bytes, and the checksum covers all but its last four bytes: for a length
        // of 300 it takes 296 bytes and the next frame starts 300 further on. The loop stops when
        // fewer than 8 bytes remain.
        for (qint64 offset = 0; offset + 8 <= size;) {
            const qint64 length = qFromLittleEndian<quint32>(p + offset);
            // Folding the results into one value keeps all the checksum calls in use, so the
            // compiler cannot leave any out. The results are not compared with the stored ones
            // here.
            all ^= db::frameChecksum(p + offset, length - 4);
            offset += length;
        }
        benchmark::DoNotOptimize(all);
    }
}

// Both blob reading benchmarks share this loop: with decode it builds the map of products, without
// it it copies the bytes alone. The difference between the two times is the cost of decoding and
// of keeping the products.
void readSqliteRows(benchmark::State &state, bool decode) {
    Data &d = data();
    for (auto _ : state) {
        sqlite3 *db = openSqlite(d.sqliteBase);
        sqlite3_stmt *select = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT key, value FROM products ORDER BY key", -1, &select, nullptr),
              db);
        std::map<qint64, std::shared_ptr<Product>> records;
        qsizetype bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const qint64 key = sqlite3_column_int64(select, 0);
            // SQLite owns this memory and may reuse it at the next step, so the row has to be
            // decoded or copied before the loop goes round.
            const char *blob = static_cast<const char *>(sqlite3_column_blob(select, 1));
            const int size = sqlite3_column_bytes(select, 1);
            if (decode) {
                db::BinaryReader reader(d.encoder.registry(), blob, size);
                records.emplace_hint(records.end(), key,
                                     std::static_pointer_cast<Product>(reader.read().as<db::RecordPtr>()));
            } else {
                QByteArray copy(blob, size);
                bytes += copy.size();
            }
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(records.size());
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
}

void BM_SqliteReadDecode(benchmark::State &state) {
    readSqliteRows(state, true);
}
void BM_SqliteReadBytes(benchmark::State &state) {
    readSqliteRows(state, false);
}

// ---- writing ----

enum class Work { AddEach, AddAll, ReplaceEach };

// Runs one kind of writing against a fresh copy of a base box. Copying, opening, clearing and
// destroying happen with the timer paused, so the time covers just the add, addAll or put calls.
void boxWrites(benchmark::State &state, Work work) {
    Data &d = data();
    for (auto _ : state) {
        state.PauseTiming();
        // Replacing starts from the box with stale frames. Both bases are copied to the same file
        // name, so openBox finds either under productBox.
        const QString dir = d.freshCopy(work == Work::ReplaceEach ? d.staleBoxBase : d.boxBase,
                                        QStringLiteral("productbox.box"));
        // Held by pointer so that it can be destroyed while the timer is paused; as a plain local
        // it would go at the end of the round, after the timer has resumed.
        auto database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(dir);
        database->registerAdapter(std::make_shared<ProductAdapter>());
        auto box = database->openBox<Product>(QStringLiteral("productBox"));
        state.ResumeTiming();

        switch (work) {
        case Work::AddEach:
            for (const auto &product : d.adds)
                box.add(product);
            break;
        case Work::AddAll:
            box.addAll(d.adds);
            break;
        case Work::ReplaceEach:
            // Keys 0, 10, 20 up to 99,990: each hits an existing record once, spread over the
            // whole box.
            for (int i = 0; i < kBatch; ++i)
                box.put(quint32(i * 10), d.replacements[i]);
            break;
        }

        state.PauseTiming();
        // Let go of the records again, so that the next run can store them.
        box.clear();
        database.reset();
        state.ResumeTiming();
    }
    // Lets the report show products per second: five rounds of 10,000 count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The SQLite side of boxWrites, with the same products and the same replaced keys, on a fresh copy
// of the blob database. Preparing the statement is left out of the time; encoding the products is
// in it.
void sqliteWrites(benchmark::State &state, Work work) {
    Data &d = data();
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = d.freshCopy(d.sqliteBase, QStringLiteral("products.sqlite"));
        sqlite3 *db = openSqlite(dir + QStringLiteral("/products.sqlite"));
        sqlite3_stmt *statement = nullptr;
        // The numbered parameters let bindAndStep serve both statements: ?1 is the key and ?2 the
        // value, although the UPDATE names the value first.
        const char *sql = work == Work::ReplaceEach ? "UPDATE products SET value = ?2 WHERE key = ?1"
                                                    : "INSERT INTO products (key, value) VALUES (?1, ?2)";
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
        state.ResumeTiming();

        // Without a BEGIN, SQLite commits each statement by itself, which gives the one
        // transaction per product that the other two kinds of work need.
        if (work == Work::AddAll)
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (int i = 0; i < kBatch; ++i) {
            // Additions take the keys 100,000 to 109,999, just past the base, as an INSERT with an
            // existing primary key would fail and stop the program.
            const qint64 key = work == Work::ReplaceEach ? i * 10 : kBoxSize + i;
            const auto &product = work == Work::ReplaceEach ? d.replacements[i] : d.adds[i];
            d.bindAndStep(db, statement, key, product);
        }
        if (work == Work::AddAll)
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

        // Closing the last connection moves the log into the main file, work that belongs to no
        // single write, so it is kept out of the time.
        state.PauseTiming();
        sqlite3_finalize(statement);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_BoxAddEach(benchmark::State &state) {
    boxWrites(state, Work::AddEach);
}
void BM_BoxAddAll(benchmark::State &state) {
    boxWrites(state, Work::AddAll);
}
void BM_BoxReplaceEach(benchmark::State &state) {
    boxWrites(state, Work::ReplaceEach);
}
// Adds lines to one growing box, without pauses. The benchmark library may call this several times
// while it looks for a number of rounds that fills the minimum time; each call starts with an
// empty folder and a new basket.
void basketLineAdds(benchmark::State &state, db::WriteSync sync) {
    // In the working folder rather than /tmp, which may live in memory, where a flush costs nothing.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/basket-bench-XXXXXX"));
    db::BoxDatabase database;
    database.setDirectory(dir.path());
    database.registerAdapter(std::make_shared<BasketLineAdapter>());
    auto box = database.openBox<BasketLine>(QStringLiteral("basketLineBox"), sync);
    const QString basket = guid();
    // The initializers below run in the order written, so the id uses the count before it is
    // raised: the first line has id 0 and line number 1, the 101st id 0 and line number 101.
    qint64 line = 0;
    for (auto _ : state) {
        // Making the guid and reading the clock fall within the measured time, equally for both
        // sync modes.
        box.add(std::make_shared<BasketLine>(BasketLineFields{
            .id = line % 100,
            .guid = guid(),
            .basketGuid = basket,
            .lineNumber = ++line,
            .productGuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
            .sku = QStringLiteral("SKU-000042"),
            .qty = 1.0,
            .cost = 10.5,
            .sell = 15.99,
            .vat = 15.0,
            .taxTypeId = QStringLiteral("VAT15"),
            .createdAt = QDateTime::currentDateTime(),
            .updatedAt = QDateTime::currentDateTime(),
        }));
    }
}
void BM_BasketLineAddDurable(benchmark::State &state) {
    basketLineAdds(state, db::WriteSync::EveryWrite);
}
void BM_BasketLineAddUnflushed(benchmark::State &state) {
    basketLineAdds(state, db::WriteSync::OnCompaction);
}

void BM_SqliteAddEach(benchmark::State &state) {
    sqliteWrites(state, Work::AddEach);
}
void BM_SqliteAddAll(benchmark::State &state) {
    sqliteWrites(state, Work::AddAll);
}
void BM_SqliteReplaceEach(benchmark::State &state) {
    sqliteWrites(state, Work::ReplaceEach);
}

// Five repetitions of at least two seconds, of which just the aggregates are reported;
// RatioReporter picks the median from them.
#define VANTRO_OPEN_BENCHMARK(name)                                                                   \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true)
VANTRO_OPEN_BENCHMARK(BM_FileRead);
VANTRO_OPEN_BENCHMARK(BM_FileReadAndCheck);
VANTRO_OPEN_BENCHMARK(BM_BoxOpen);
VANTRO_OPEN_BENCHMARK(BM_BoxOpenAndReadAll);
VANTRO_OPEN_BENCHMARK(BM_SqliteReadTyped);
VANTRO_OPEN_BENCHMARK(BM_SqliteReadDecode);
VANTRO_OPEN_BENCHMARK(BM_SqliteReadBytes);
#undef VANTRO_OPEN_BENCHMARK
// The number of rounds is fixed because paused time does not count towards a minimum time: aiming
// for one would repeat the costly file copies many times over. With a single repetition, the
// reported time is the mean of the five rounds.
BENCHMARK(BM_BoxAddEach)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteAddEach)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BoxAddAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteAddAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BoxReplaceEach)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteReplaceEach)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BasketLineAddDurable)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_BasketLineAddUnflushed)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Prints the usual table and keeps each benchmark's time per iteration for the ratios: the median
// of its repetitions, or its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours go to a terminal alone; output sent to a file or a pipe stays a plain table without
    // escape codes.
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // The bare function name, without additions such as "/iterations:5" that the printed
            // name carries, so that main can look the times up by it.
            const std::string &name = run.run_name.function_name;
            // Repeated benchmarks are stored by their median; the branch below takes the ones run
            // once. Single runs out of several repetitions match neither, or the last of them
            // could overwrite the median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                times[name] = run.GetAdjustedRealTime();
        }
    }
    // Times are in the unit each benchmark was registered with, so a ratio makes sense just
    // between two that share a unit, as the pairs in main do.
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv) {
    limitMemoryArenas(); // as the program does when it starts
    QCoreApplication app(argc, argv);
    useSystemZoneFile(); // as the App does when it starts: local times without a zone look-up each
    // Takes the library's own flags, such as a filter, out of the arguments, and has to come
    // before the benchmarks are run.
    benchmark::Initialize(&argc, argv);
    data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto &t = reporter.times;
    // Prints nothing when either benchmark did not run, for example because of a filter. Testing
    // with count first also keeps the look-up from adding empty entries. Times of 50 and 200 print
    // as 0.25.
    auto ratio = [&](const char *ours, const char *theirs) {
        if (t.count(ours) && t.count(theirs) && t[theirs] > 0)
            std::printf("  %-24s %7.2f x %s\n", ours, t[ours] / t[theirs], theirs);
    };
    std::printf("\nRatios of time (below 1: ours is faster):\n");
    ratio("BM_BoxOpen", "BM_SqliteReadTyped");
    ratio("BM_BoxOpenAndReadAll", "BM_SqliteReadTyped");
    ratio("BM_BoxOpen", "BM_SqliteReadDecode");
    ratio("BM_BoxOpen", "BM_SqliteReadBytes");
    ratio("BM_BoxOpen", "BM_FileRead");
    ratio("BM_FileReadAndCheck", "BM_FileRead");
    ratio("BM_BoxAddEach", "BM_SqliteAddEach");
    ratio("BM_BoxAddAll", "BM_SqliteAddAll");
    ratio("BM_BoxReplaceEach", "BM_SqliteReplaceEach");
    // Both sides are the box here, so this ratio shows what flushing costs: 20 would mean that a
    // flushed add takes twenty times as long as an unflushed one.
    ratio("BM_BasketLineAddDurable", "BM_BasketLineAddUnflushed");
    benchmark::Shutdown();
    return 0;
}
