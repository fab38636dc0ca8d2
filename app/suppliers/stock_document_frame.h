// The editor frame of the stock documents (orders, received stock, returns, transfers): what every
// kind shares, so that each editor adds only its own fields, texts, header and document.
//
// The document is editable or read-only, decided afresh on every rebuild (a kind's rule; as a
// rule an empty createdAt is editable). The frame shows a header (menu button up to 1200, back
// arrow, title, a spinner while the lines are fetched, and Cancel/Process from 580, cross and tick
// icons below, or Print and Send Again when read-only), then the form: "General" (Date, Reference,
// the kind's own fields, the note; in pairs from 769), the products (the picker, one OrderLine per
// line, Apply VAT and the totals) and, for kinds that have it, "Delivery Information".
//
// Scans: a keyboard-wedge scanner types into the editor's own key target, which holds the focus
// whenever no field is being typed into (a field gives it back when Enter finishes it); keys typed
// into a field are never a scan. Enter looks the code up and adds the product's line or raises its
// quantity by one. Scans of the handheld-scanner store are handled the same way.
//
// Process writes the header and lines on the till, then sends them in the kind's declared steps.
// Each send must be accepted before the next one goes; what was accepted is kept in the sync flags
// (a line: both flags; the header: isUploaded once the header is accepted, isSynced once the back
// end took the process request). A stop leaves the document complete on this till and tells the
// user to send it again from the read-only editor ("Send Again" sends only what is missing). A
// second Process or Send Again while one runs is ignored, and says so. A send the back end refused
// (a 4xx answer) is kept with its reason across restarts: "Document not sent" gives the reason, and
// Send Again asks "Send Again?" with it before anything goes. Only when the last process request
// got no answer, so that Send Again cannot tell whether it was booked, does the user decide:
// "Process Again" sends it again, "It Was Booked" settles the document on this till as sent, with
// no further request.
#pragma once

#include "blocs/local_config_bloc.h"
#include "manage/delete_dialog.h"
#include "shell/screen_context.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantro {

class DocumentListSources;
class OrderLine;
class RetrievalUtility;
class VBackIcon;
class VButtonIcon;
class VDateTimePickerField;
class VDropdownProductCost;
class VPrimaryButton;
class VSecondaryButton;
class VTextField;
struct SupplierOrder;
struct SupplierOrderFields;
struct SupplierOrderHeader;
struct SupplierOrderLine;
enum class SupplierDocumentKind;

// What tells one kind's editor from another's.
struct StockDocumentTexts {
    QString name;           // prefix of the controls' object names: "order" gives "orderProcess"
    QString newTitle;       // "New Stock Order"
    QString storedTitle;    // "Stock Order": read-only, "Stock Order (" + the document's name + ")"
    QString storedFallback; // in place of a missing name; empty: storedTitle
    QString addHeading;     // "Add Products to Order"
    QString shownHeading;   // "Products Ordered"
    QString discardTitle;   // "Discard Stock Order?"
    QString discardText;
    bool delivery = true;          // the "Delivery Information" section
    SupplierDocumentKind document; // what Print shows
};

// The sends of Process, in the order a kind declares them.
enum class StockDocumentSend { lines, header, process };

// Sends what of the document the back end has not accepted yet, in `steps` order, and keeps what it
// accepts in the flags (saved). Stops at the first refused or unanswered request; the process
// request never goes without an accepted header. A write that goes again drops the refusal kept of
// its last try (its answer tells anew). True when everything is accepted. Sent `again`
// (a document not yet processed here), the back end's lines are read back first: when they are all
// booked the document counts as sent and nothing goes; a failed read sends nothing. When they do
// not show it booked and the last process request of the document may have been carried out (its
// header was accepted, and no refusal of that request was heard in this run or kept from an
// earlier one), `mayProcessAgain` decides whether it goes again (processAgain), whether the
// document is settled as booked without another process request (booked: it counts as sent, as
// when the lines show it booked), or that nothing is sent (no).
enum class ProcessAgainAnswer { processAgain, booked, no };
using ProcessAgainCheck = std::function<QCoro::Task<ProcessAgainAnswer>()>;
QCoro::Task<bool> sendStockDocument(StoreRegistry &registry, std::shared_ptr<SupplierOrder> document,
                                    std::vector<StockDocumentSend> steps, bool again = false,
                                    ProcessAgainCheck mayProcessAgain = {});
// Whether something of the document has still to reach the back end.
bool stockDocumentUnsent(StoreRegistry &registry, const SupplierOrder &document);
// The latest refusal of the document's writes (its lines, its header, its process request) that no
// accepted write has cleared, noted at `since` or later where given; none when there is none.
std::optional<LocalConfigBloc::Refusal> stockDocumentRefusal(StoreRegistry &registry,
                                                             const SupplierOrder &document,
                                                             const QDateTime &since = {});
// The back end's reason of a refusal as a clause of a sentence: without its closing full stops.
QString stockRefusalReason(const LocalConfigBloc::Refusal &refusal);

// The sites, suppliers and products a document's PDF is prepared from, as the stores hold them now.
std::unique_ptr<DocumentListSources> stockDocumentSources(StoreRegistry &registry);

// Prepares the kind's document from the stores as they are now and shows it.
QCoro::Task<> showStockDocument(ScreenContext context, SupplierDocumentKind kind, SupplierOrderFields record,
                                std::vector<std::shared_ptr<SupplierOrderLine>> lines);

// Reads "YYYY-MM-DD HH:MM:SS" strictly (none for any other shape).
std::optional<QDateTime> readDocumentDate(const QString &text);
// The delivery-date field: the picker's "DD/MM/YYYY HH:MM:SS", or "YYYY-MM-DD" (optionally with
// " HH:MM:SS") as a reopened document shows it; none for anything else.
std::optional<QDateTime> readDeliveryDate(const QString &text);

class StockDocumentFrame : public QWidget {
    Q_OBJECT
public:
    ~StockDocumentFrame() override;

    const std::shared_ptr<SupplierOrder> &document() const { return m_document; }
    bool isEditable() const;
    bool isLoading() const { return m_loading; }
    bool isProcessing() const { return m_processing; }
    bool applyVat() const { return m_applyVat; }

    // The document's lines in box order, and the totals as shown.
    std::vector<std::shared_ptr<SupplierOrderLine>> lines() const;
    double exclusiveTotal() const;
    double vatTotal() const;
    double inclusiveTotal() const;

    // The buttons, the back arrow and the discard dialog.
    void process();
    void sendAgain();
    void print();
    void back();
    void askToDiscard();
    // What Enter does with the scan buffer, and what a picked product does.
    void handleScan(const QString &code);
    void addProduct(const QString &productGuid);

    QWidget *keyTarget() const { return m_keys; }
    QString scanBuffer() const { return m_scanBuffer; }
    OrderLine *row(const QString &lineGuid) const { return m_rows.value(lineGuid); }
    VDateTimePickerField *dateField() const { return m_dateField; }
    VTextField *referenceField() const { return m_referenceField; }
    VTextField *noteField() const { return m_noteField; }
    VDateTimePickerField *deliveryDateField() const { return m_deliveryField; }
    // The three street lines, city, state, zip and country (none without the delivery section).
    VTextField *addressField(int index) const;
    QCheckBox *applyVatBox() const { return m_applyVatBox; }
    QLabel *titleLabel() const { return m_title; }
    // The whole title; the label shows it cut with an ellipsis when it does not fit.
    QString titleText() const { return m_titleText; }

protected:
    StockDocumentFrame(const ScreenContext &context, std::shared_ptr<SupplierOrder> document,
                       StockDocumentTexts texts, std::function<void()> onToggleSidebar,
                       std::function<void()> onBack, QWidget *parent);

    // Builds the form and starts the opening; the kind's constructor calls it once it is ready.
    void build();

    // ---- What a kind adds ----
    // As a rule an empty createdAt is editable.
    virtual bool isEditableDocument(const SupplierOrder &document) const;
    // The kind's fields of "General", added with addGeneralField: its leading ones before Date, the
    // others between Reference and the note.
    virtual void addLeadingGeneralFields() {}
    virtual void addGeneralFields() {}
    // Enables the kind's fields for the mode.
    virtual void applyKindMode(bool editable) { Q_UNUSED(editable); }
    // Whether the kind's required fields are filled (Date and Reference are checked here first).
    virtual bool kindFieldsFilled() const { return true; }
    // Fills the kind's part of the header (the supplier, the locations).
    virtual void fillHeader(SupplierOrderHeader &header) const { Q_UNUSED(header); }
    // Writes the header on the till; as a rule updateSupplierOrder with fillHeader's header.
    virtual QCoro::Task<> writeHeader(qint64 status, std::optional<QDateTime> date, double vat);
    virtual std::vector<StockDocumentSend> processSteps() const;
    // After Process or Send Again got everything accepted.
    virtual QCoro::Task<> documentSent() { co_return; }
    // After Save Draft wrote the header on the till.
    virtual QCoro::Task<> draftSaved() { co_return; }
    // Whether the discard dialog's Delete may go on; no keeps the dialog open.
    virtual QCoro::Task<bool> mayDiscard() { co_return true; }
    // What Delete does; as a rule the document and its lines leave the till and nothing is sent.
    virtual QCoro::Task<> discardDocument();

    void addGeneralField(const QString &caption, QWidget *field);
    // A header button shown in both modes, before the mode's actions.
    void addHeaderButton(QWidget *button);
    // A field of the kind that, finished with Enter, gives the keys back to the scanner.
    void watchField(QLineEdit *field);
    void giveKeysBack();
    const ScreenContext &context() const { return m_context; }
    const StockDocumentTexts &texts() const { return m_texts; }
    // The delivery date as Save Draft and Process store it.
    std::optional<QDateTime> deliveryDate() const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader(std::function<void()> onToggleSidebar);
    void buildProducts(QVBoxLayout *form);
    void buildDelivery(QVBoxLayout *form);
    void rebuild();
    void showTitle();
    void placeRows(const std::vector<std::shared_ptr<SupplierOrderLine>> &lines, bool editable);
    void applyWidth();
    void setProcessing(bool processing);
    void scanned(const QString &code);
    // Whether a key sent to `watched` may be part of a scan: the focused widget within the editor
    // or the open picker, other than the editor's own key target.
    bool inScanReach(QObject *watched) const;
    // A key typed into a field: a quick run of keys ending in Enter is a scan, taken out of the
    // field again (true: the Enter is eaten); slower keys stay in the field.
    bool fieldKey(QWidget *field, QKeyEvent *key);
    void onScannerData();
    QCoro::Task<> fetchData();
    QCoro::Task<> runProcess();
    QCoro::Task<> runSendAgain();
    QCoro::Task<> runPrint();
    QCoro::Task<> runDiscard();
    QCoro::Task<> discardStep(DeleteChoice choice, StoreRegistry &registry,
                              std::shared_ptr<SupplierOrder> document, double vat);
    QCoro::Task<> raiseOrCreate(QString productGuid);

    ScreenContext m_context;
    std::shared_ptr<SupplierOrder> m_document;
    StockDocumentTexts m_texts;
    std::function<void()> m_onBack;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    bool m_built = false;
    bool m_loading = true;
    bool m_processing = false;
    bool m_sendingAgain = false; // Send Again's own send runs
    bool m_applyVat = true;
    bool m_twoColumns = false;
    QString m_scanBuffer;
    // The run of keys typed into a field: its field, text, the field's text and cursor before it,
    // and the time of its last key.
    QElapsedTimer m_keyClock;
    QPointer<QWidget> m_runField;
    QString m_runText;
    QString m_runBefore;
    int m_runCursor = 0;
    qint64 m_runLastKeyAt = 0;
    QString m_openedDeliveryText; // the delivery-date text the editor opened with

    QWidget *m_keys = nullptr;
    VBackIcon *m_menuButton = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    QVBoxLayout *m_headerLines = nullptr; // the row of buttons, and in a narrow window the title
    QLabel *m_title = nullptr;
    QString m_titleText;
    QWidget *m_loadingIndicator = nullptr;
    QWidget *m_wideActions = nullptr;
    QWidget *m_compactActions = nullptr;
    VPrimaryButton *m_printButton = nullptr;
    VSecondaryButton *m_sendAgainButton = nullptr;
    QWidget *m_processingIndicator = nullptr;

    QGridLayout *m_generalGrid = nullptr;
    std::vector<QWidget *> m_generalFields;
    VDateTimePickerField *m_dateField = nullptr;
    VTextField *m_referenceField = nullptr;
    VTextField *m_noteField = nullptr;

    QLabel *m_productsHeading = nullptr;
    QWidget *m_pickerBox = nullptr;
    VDropdownProductCost *m_picker = nullptr;
    QWidget *m_emptyPanel = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_emptySpinner = nullptr;
    QWidget *m_linesSpinner = nullptr;
    QWidget *m_linesBox = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QHash<QString, OrderLine *> m_rows;
    QStringList m_rowOrder;
    QWidget *m_totals = nullptr;
    QCheckBox *m_applyVatBox = nullptr;
    QLabel *m_exclusiveAmount = nullptr;
    QLabel *m_vatLabel = nullptr;
    QLabel *m_vatAmount = nullptr;
    QLabel *m_inclusiveAmount = nullptr;

    std::vector<VTextField *> m_addressFields;
    VDateTimePickerField *m_deliveryField = nullptr;
    QWidget *m_zipRow = nullptr;
};

} // namespace vantro
