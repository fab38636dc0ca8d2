// The extra barcodes of products: a product may have several, each a record of its own. The
// barcode editor makes them for a product and types their codes in, the product editor's save sends
// them, and the synchronisation hands in the fetched ones. The upload pass sends again those that
// did not get through (isUnsent), except while their product is open in an editor.
//
// Look-ups by code and by product are hash look-ups (RecordIndex); the product a code names is
// resolved through the product store.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/barcode.h"
#include "models/company.h"
#include "models/site.h"

#include <optional>
#include <vector>

namespace vantro {

struct Product;

class BarcodeBloc : public Bloc {
    Q_OBJECT
public:
    explicit BarcodeBloc(const StoreServices &services);

    db::Box<Barcode> barcodeBox() const { return m_barcodeBox; }
    db::Box<Company> companyBox() const { return m_companyBox; }
    db::Box<Site> siteBox() const { return m_siteBox; }

    // ---- Look-ups (whatever the record's state; codes compare exactly, letter case counts) ----

    // The barcodes whose code is exactly `code`, in box order.
    std::vector<std::shared_ptr<Barcode>> barcodesWithCode(const QString &code) const;
    // The barcodes of the product with this guid, in box order.
    std::vector<std::shared_ptr<Barcode>> barcodesOfProduct(const QString &productGuid) const;
    // The product named by the first barcode with this code; none when there is no such barcode,
    // it names no product, or that product is not stored.
    std::shared_ptr<Product> productForCode(const QString &code) const;
    // A step of making now the table of the barcodes by code, which the first scan after a start
    // would otherwise make (the products' tables: ProductBloc::prepareLookUps). True while a
    // step remains.
    bool prepareForScanning() const;

    // ---- Local changes ----

    // A new barcode of the product for the signed-in company and site (new guid, no code yet,
    // updatedAt now, flags clear), stored and notified. Fails to the caller when no company or
    // site is signed in or the write fails; nothing is stored then.
    QCoro::Task<std::shared_ptr<Barcode>> createBarcode(QString productGuid);
    // The code as typed, isSynced cleared (isUploaded kept), updatedAt now, the save started;
    // notified. Failures: "Error updating barcode: ".
    QCoro::Task<> updateBarcode(std::shared_ptr<Barcode> barcode, QString value);

    // Takes that very record out of barcodeBox (locally only) and notifies; a record no longer in
    // the box removes nothing. A failed write fails to the caller.
    void removeBarcode(const std::shared_ptr<Barcode> &barcode);

    // ---- Back-end writes ----

    // POST / PATCH /barcodes with guid, cguid, sguid, pguid, barcode and created_at, each left out
    // when empty. Up to 299 the barcode is marked synced (createdAt only on its first acceptance);
    // above, "Error inserting barcode in db" / "Error updating barcode in db" is logged and it stays
    // unsynced. A request without an answer fails to the caller.
    QCoro::Task<> insertBarcodeTransporter(std::shared_ptr<Barcode> barcode);
    QCoro::Task<> updateBarcodeTransporter(std::shared_ptr<Barcode> barcode);
    QCoro::Task<> updateSync(std::shared_ptr<Barcode> barcode);
    // A typed barcode, not deleted, that the back end does not hold as it is: never accepted, or
    // changed since (createdAt set, isSynced clear).
    static bool isUnsent(const Barcode &barcode);
    // The upload pass's send of an unsent barcode: a create while it has no createdAt, else an
    // update. Creates and updates of one barcode go one at a time (the registry's sends in flight).
    QCoro::Task<> sendUnsent(std::shared_ptr<Barcode> barcode);
    // DELETE /barcodes with the guid through a client made for it; anything but 200 logs "Error
    // deleting barcode". Nothing changes locally.
    QCoro::Task<> deleteBarcodeTransporter(std::shared_ptr<Barcode> barcode);

    // ---- Fetched records (neither notifies) ----

    QCoro::Task<> createBarcodeFromDB(std::shared_ptr<Barcode> barcode);
    // Many in order, in one write: a failed write adds none and is logged.
    QCoro::Task<> createBarcodesFromDB(std::vector<std::shared_ptr<Barcode>> barcodes);
    // Copies the five fields and starts the save when any changed (the whole list comes back on
    // every start); flags and stamps kept.
    QCoro::Task<> updateBarcodeFromDB(std::shared_ptr<Barcode> barcode, std::optional<QString> code,
                                      std::optional<QString> cguid, std::optional<QString> guid,
                                      std::optional<QString> productGuid, std::optional<QString> sguid);

private:
    QCoro::Task<> sendBarcode(bool create, std::shared_ptr<Barcode> barcode);

    db::Box<Barcode> m_barcodeBox;
    db::Box<Company> m_companyBox;
    db::Box<Site> m_siteBox;
    RecordIndex<Barcode> m_barcodes; // code, productGuid
};

} // namespace vantro
