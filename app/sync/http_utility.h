// The REST read client: one GET per record kind, answered by a list of freshly read records.
//
// Every read works the same way and the kinds differ only in their row of one table (path, query
// keys in order, list key, failure message; see http_utility.cpp). A read builds the address from
// the flavour's base address, the path and the query (each value percent-encoded), sends one GET
// without headers, time limit or retry, and takes only status 200 as success. Any other status
// writes the status and then the body to the debug log (composite products write nothing) and
// fails with ReadFailure carrying the kind's message. A request that gets no answer fails with
// the HTTP client's NetworkError, logged by nobody here.
//
// The list readers (parseProductTags and kin) take a body text: a JSON object whose list key holds
// an array of objects, each read by the kind's JSON reader in order. Malformed JSON fails with
// FormatError, a wrong shape (no object, no list key, no array, an element that is no object) with
// TypeError, any other rejected element with its reader's error (an overlong text); no partial list
// is ever returned. One bad record costs that record alone, though: a record with a field of the
// wrong JSON kind (a number where a text belongs, an object or array where a plain value does), an
// element whose number is no finite number where one is needed ("NaN", "1e400"), or a record of a
// kind kept by its guid that comes without one, is left out of the list, logged ("Unreadable
// products record [guid]: ...", naming the field) and counted to the reader's DroppedRecords. The
// elements are parsed and read one at a time, on several threads for a long list, so that the
// whole document is never held beside its records. A read whose answer is
// large (a catalogue) reads it so on a thread of the pool while the calling thread goes on with its
// event loop; the records it hands back touch no object of the calling thread.
//
// HttpUtility holds nothing: each read has its own network manager, so an instance may go while
// its reads are still in flight, and any number of reads may run at once.
#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Advise;
struct Attribute;
struct AttributeLine;
struct Barcode;
struct Basket;
struct BasketLine;
struct Brand;
struct CashUp;
struct CashUpLine;
struct CheckSum;
struct Community;
struct Composite;
struct GeneralSetting;
struct Onhand;
struct Permission;
struct Product;
struct ProductTag;
struct ProductVariantAttributeJoin;
struct Promotion;
struct PromotionProduct;
struct ReceiptLine;
struct Role;
struct RoleBuilt;
struct Site;
struct StockTake;
struct StockTakeLine;
struct SupplierOrder;
struct SupplierOrderLine;
struct Tender;
struct TenderType;
struct User;
struct UserPermission;
struct VCategory;
struct VImage;
class UserPins;

template <class R> using RecordList = std::vector<std::shared_ptr<R>>;

// A read answered with a status other than 200; the message is the kind's failure message.
class FilePicker;
class FileSaver;

class ReadFailure : public Error {
public:
    ReadFailure(const QString &message, int statusCode)
        : Error(message)
        , m_statusCode(statusCode) {}
    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

// One row of the back end's manager PIN list: a user (uguid) who holds a permission (pguid, the
// "Manager Actions" one). The back end sends the user's PIN in the clear; it never leaves the read
// in that form: it arrives here as its hash, or not at all.
struct ManagerPinEntry {
    QString userGuid;
    QString permissionGuid;
    std::optional<QString> pinHash; // none: no PIN sent, or the caller did not ask for them
};

class HttpUtility {
public:
    // ---- Files, images and e-mails (http_files.cpp) ----

    // Where the export and import tell their outcome: a short message on the caller's screen.
    using ShowMessage = std::function<void(const QString &message)>;

    // GET /impex (cguid, sguid, type, file "XLSX"); a 200 answer is saved, without waiting, as
    // "<type>-Export-<YYYY-MM-DD HH:MM:SS>.xlsx". Failures are shown ("Error downloading file: ").
    QCoro::Task<> downloadAndSaveFile(QString cguid, FileSaver &saver, ShowMessage show, QString sguid,
                                      QString type);
    // Picks a csv, xls or xlsx file and posts it as multipart to /impex (field "impex"); only 201
    // counts as imported. Every outcome is shown.
    QCoro::Task<> uploadFile(FilePicker &picker, ShowMessage show, QString cguid, QString sguid, QString type);
    // Multipart POST to /invoice_email (guid and sguid only when given, file "invoice.pdf" in
    // "pdf"). True only for status 200; never fails.
    QCoro::Task<bool> sendPdfToApi(QByteArray pdf, std::optional<QString> guid, QString email, QString name,
                                   QString report, std::optional<QString> sguid);
    // The bytes at a full address on status 200; none otherwise (logged).
    QCoro::Task<std::optional<QByteArray>> fetchImageAsUint8List(QString url);
    // GET /images (guid, type): one image record; other statuses fail with "Failed to load images".
    QCoro::Task<std::shared_ptr<VImage>> getSingleImage(QString guid, QString type);
    // "images" holding a non-empty list (its first entry) or one object; anything else fails with
    // "Unexpected image response format".
    static std::shared_ptr<VImage> parseSingleImage(const QString &body);
    // GET /cashup_cancel_email or /cashup_diff_email (guid, email, name, cashier_name, site_name);
    // only 200 completes normally.
    QCoro::Task<> sendCashUpCancelledEmail(QString guid, QString email, QString name, QString cashierName,
                                           QString siteName);
    QCoro::Task<> sendCashUpDiffEmail(QString guid, QString email, QString name, QString cashierName,
                                      QString siteName);

    // ---- Record reads ----

    // Change stamps. The delta reads (getCheckSum...) take the full read's arguments and then the
    // stamp text, YYYY-MM-DD HH:MM:SS, sent as updated_at.
    QCoro::Task<RecordList<CheckSum>> getCompanyCheckSum(QString cguid);
    QCoro::Task<RecordList<CheckSum>> getSiteCheckSum(QString sguid);

    QCoro::Task<RecordList<ProductTag>> getProductTags(QString cguid);
    QCoro::Task<RecordList<ProductTag>> getCheckSumProductTags(QString cguid, QString stamp);
    QCoro::Task<RecordList<Tender>> getTenders(QString sguid);
    QCoro::Task<RecordList<Tender>> getCheckSumTenders(QString sguid, QString stamp);
    QCoro::Task<RecordList<SupplierOrder>> getOrders(QString sguid);
    QCoro::Task<RecordList<SupplierOrder>> getCheckSumOrders(QString sguid, QString stamp);
    QCoro::Task<RecordList<StockTake>> getStocktakes(QString sguid);
    QCoro::Task<RecordList<StockTake>> getCheckSumStocktakes(QString sguid, QString stamp);
    QCoro::Task<RecordList<CashUp>> getCashups(QString sguid);
    QCoro::Task<RecordList<CashUp>> getCheckSumCashups(QString sguid, QString stamp);
    QCoro::Task<RecordList<Basket>> getBaskets(QString sguid);
    QCoro::Task<RecordList<Basket>> getCheckSumBaskets(QString sguid, QString stamp);
    QCoro::Task<RecordList<Brand>> getBrands(QString cguid);
    QCoro::Task<RecordList<Brand>> getCheckSumBrands(QString cguid, QString stamp);
    QCoro::Task<RecordList<VCategory>> getCategories(QString cguid);
    QCoro::Task<RecordList<VCategory>> getCheckSumCategories(QString cguid, QString stamp);
    QCoro::Task<RecordList<ProductVariantAttributeJoin>> getVariantJoins(QString cguid);
    QCoro::Task<RecordList<ProductVariantAttributeJoin>> getCheckSumVariantJoins(QString cguid,
                                                                                 QString stamp);
    QCoro::Task<RecordList<AttributeLine>> getAttributeLines(QString cguid);
    QCoro::Task<RecordList<AttributeLine>> getCheckSumAttributeLines(QString cguid, QString stamp);
    QCoro::Task<RecordList<Attribute>> getAttributes(QString cguid);
    QCoro::Task<RecordList<Attribute>> getCheckSumAttributes(QString cguid, QString stamp);
    QCoro::Task<RecordList<Product>> getProducts(QString cguid, QString sguid);
    QCoro::Task<RecordList<Product>> getCheckSumProducts(QString cguid, QString sguid, QString stamp);
    QCoro::Task<RecordList<Community>> getCommunities(QString cguid);
    QCoro::Task<RecordList<Community>> getCheckSumCommunities(QString cguid, QString stamp);
    QCoro::Task<RecordList<Onhand>> getOnhand(QString sguid);
    QCoro::Task<RecordList<Onhand>> getCheckSumOnhand(QString sguid, QString stamp);

    // Whole lists only.
    QCoro::Task<RecordList<TenderType>> getTenderTypes(QString cguid);
    QCoro::Task<RecordList<User>> getUsers(QString cguid);
    QCoro::Task<RecordList<Site>> getSites(QString cguid);
    QCoro::Task<RecordList<Role>> getRoles(QString sguid);
    QCoro::Task<RecordList<Permission>> getPermissions();
    QCoro::Task<RecordList<UserPermission>> getUserPermissions(QString uguid);
    QCoro::Task<RecordList<RoleBuilt>> getRolesBuilt(QString rguid);
    QCoro::Task<RecordList<Composite>> getCompositeProducts(QString mainProductId);
    QCoro::Task<RecordList<VImage>> getImages(QString cguid, QString type);
    QCoro::Task<RecordList<BasketLine>> getBasketLines(QString basketGuid);
    // An advice that cannot be read is logged and comes as a null entry; the rest are still read.
    QCoro::Task<RecordList<Advise>> getAdvises(QString mid, QString tid);
    QCoro::Task<RecordList<SupplierOrderLine>> getOrderLines(QString orderGuid);
    QCoro::Task<RecordList<SupplierOrder>> getOrdersReceived(QString sguid);
    QCoro::Task<RecordList<Promotion>> getPromotions(QString cguid);
    QCoro::Task<RecordList<PromotionProduct>> getPromotionProducts(QString sguid);
    QCoro::Task<RecordList<GeneralSetting>> getGeneralSettings(QString cguid, QString sguid);
    QCoro::Task<RecordList<ReceiptLine>> getReceiptLine(QString sguid);
    QCoro::Task<RecordList<Barcode>> getBarcodes(QString cguid);
    QCoro::Task<RecordList<CashUpLine>> getCashupLines(QString cashupGuid);
    QCoro::Task<RecordList<StockTakeLine>> getStocktakeLines(QString stocktakeGuid);

    // GET /managerpins?cguid=: the rows under "manager_pins". Any status but 200 logs the status
    // and the body and fails with "Failed to load manager actions user permissions"; a row that is
    // not an object or lacks the uguid or pguid text fails the read (TypeError). With `pins`, each
    // received PIN is hashed on receipt (off the UI thread, by the user record's rule); without,
    // the PINs are dropped as the answer is read.
    QCoro::Task<std::vector<ManagerPinEntry>> getManagerActionsUserPermissions(QString companyGuid,
                                                                               UserPins *pins = nullptr);

    // List readers; each serves the full and the delta read of its kind.
    static RecordList<CheckSum> parseCheckSum(const QString &body);
    static RecordList<ProductTag> parseProductTags(const QString &body);
    static RecordList<Tender> parseTenders(const QString &body);
    static RecordList<SupplierOrder> parseOrders(const QString &body);
    static RecordList<StockTake> parseStocktakes(const QString &body);
    static RecordList<CashUp> parseCashups(const QString &body);
    static RecordList<Basket> parseBaskets(const QString &body);
    static RecordList<Brand> parseBrands(const QString &body);
    static RecordList<VCategory> parseCategories(const QString &body);
    static RecordList<ProductVariantAttributeJoin> parseVariantJoins(const QString &body);
    static RecordList<AttributeLine> parseAttributeLines(const QString &body);
    static RecordList<Attribute> parseAttributes(const QString &body);
    static RecordList<Product> parseProducts(const QString &body);
    static RecordList<Community> parseCommunities(const QString &body);
    static RecordList<Onhand> parseOnhand(const QString &body);
    static RecordList<TenderType> parseTenderTypes(const QString &body);
    static RecordList<User> parseUsers(const QString &body);
    static RecordList<Site> parseSites(const QString &body);
    static RecordList<Role> parseRoles(const QString &body);
    static RecordList<Permission> parsePermissions(const QString &body);
    static RecordList<UserPermission> parseUserPermissions(const QString &body);
    static RecordList<RoleBuilt> parseRolesBuilt(const QString &body);
    static RecordList<Composite> parseCompositeProducts(const QString &body);
    static RecordList<VImage> parseImage(const QString &body);
    static RecordList<BasketLine> parseBasketLines(const QString &body);
    static RecordList<Advise> parseAdvises(const QString &body);
    static RecordList<SupplierOrderLine> parseOrderLines(const QString &body);
    static RecordList<Promotion> parsePromotions(const QString &body);
    static RecordList<PromotionProduct> parsePromotionProducts(const QString &body);
    static RecordList<GeneralSetting> parseGeneralSetting(const QString &body);
    static RecordList<ReceiptLine> parseReceiptLine(const QString &body);
    static RecordList<Barcode> parseBarcodes(const QString &body);
    static RecordList<CashUpLine> parseCashupLines(const QString &body);
    static RecordList<StockTakeLine> parseStocktakeLines(const QString &body);

    // How far the reading of a whole list of products or on-hand rows has come, told now and then
    // while a large answer is read away from this thread: `done` of its `total` elements.
    using ReadProgress = std::function<void(qsizetype done, qsizetype total)>;
    void setReadProgress(ReadProgress progress) { m_readProgress = std::move(progress); }

    // Told, once a read's list is read, how many of its records were left out (see the top):
    // `what` names the kind as its failure message does ("products", "tender types").
    using DroppedRecords = std::function<void(const QString &what, qsizetype count)>;
    void setDroppedRecords(DroppedRecords dropped) { m_dropped = std::move(dropped); }

private:
    ReadProgress m_readProgress;
    DroppedRecords m_dropped;
};

} // namespace vantro
