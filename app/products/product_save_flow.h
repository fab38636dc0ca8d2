// The end of every product editor: the save with its checks, the sends of the product and of the
// records of its type in their fixed order, the clean-up of the records of the types not chosen,
// cancel and delete. The editors edit the stored records in place as the user types; this flow
// decides what reaches the back end and what is put back: what the editor changed is the user's
// word only once saved, so Cancel (and an editor that goes without Save or Cancel) puts the
// product and the records of its editor back as they were when it opened. It has no widgets: the
// editor wires its buttons to it, shows isSaving() as its progress indicator and closes on
// closeRequested().
//
// Two editors run it. The inventory editor (Mode::inventory) checks barcodes, sends every unsent
// barcode with each save and closes after the save; the quick editor of the till (Mode::quick)
// sends no barcodes, writes a log line after every accepted call and stays open after the save.
//
// While the flow lives its product counts as open in an editor (ProductBloc::markOpenInEditor):
// the start-up clean-up spares it and the upload pass leaves its records to this save. The mark
// goes when the flow asks to close or is destroyed, after what Cancel puts back.
//
// Nothing here throws to the editor: a failed request is logged, a failure of the save as a whole
// shows the toast "Failed to save product". Work that outlives the flow (the clean-up started by a
// save, a save whose editor was closed meanwhile) runs to its end on the stores alone.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

class ProductBloc;
class StoreRegistry;
class ToastPresenter;
class ToastService;
struct DeleteDialogTexts;
struct Product;

// Whether another active product that is not a variant has exactly this SKU (the save's refusal and
// the editors' "Already exists").
bool skuUsedByAnotherProduct(const ProductBloc &products, const Product &product, const QString &sku);

class ProductSaveFlow : public QObject {
    Q_OBJECT
public:
    enum class Mode { inventory, quick };
    // The save control pressed: the wide layout's "Add"/"Update" button counts only the barcodes
    // not deleted as duplicates, the narrow layout's icon button every barcode of the product.
    enum class SaveControl { wideButton, narrowIcon };

    // The registry and the toasts must outlive every routine the flow starts.
    ProductSaveFlow(StoreRegistry &stores, ToastService &toasts, std::shared_ptr<Product> product, Mode mode,
                    QObject *parent = nullptr);
    ~ProductSaveFlow() override;

    const std::shared_ptr<Product> &product() const;
    Mode mode() const;
    bool isSaving() const;
    // Quick editor: a save ran and the back end has not accepted the product yet; it stays on
    // the till for the upload pass, and cancel keeps it.
    bool isKeptLocally() const;
    // Quick editor: its "Not yet saved at the back end" notice goes to the editor's own presenter,
    // at the bottom of the window, clear of the editor's buttons (the store toasts stand at the
    // top, where those buttons are). The presenter must outlive the flow; once the flow has gone
    // the notice falls back to the store toasts.
    void showNoticesOn(ToastPresenter &presenter);

    // ---- The checks of the save ----

    // The editor's fields whose typed text was refused (red), by name; the save refuses while
    // there is one. The editor names them (refusedFieldNames); without a source there are none.
    void setRefusedFields(std::function<QStringList()> refusedFields);

    // The first code of the product's barcodes met a second time (by the control's rule, exact
    // text); a barcode without a code is no duplicate of another.
    std::optional<QString> duplicateBarcode(SaveControl control) const;
    // Whether another active product that is not a variant has exactly this SKU.
    bool skuInUse(const QString &sku) const;
    // Name and SKU filled in; a standard product also needs its cost and selling price (0 counts).
    bool validateForm() const;
    // The caption of the first required field without a value ("Cost Price (Excl.)"), none when
    // validateForm holds.
    std::optional<QString> missingField() const;

    // The save action: the checks (first the refused fields, whose typed values no record holds:
    // "Not saved" naming them, at every press; the quick editor then checks only SKU and required
    // fields), each
    // refusing with its warning toast, then upsertProduct. In the quick editor a product the back
    // end did not accept is kept on the till with the toast "Not yet saved at the back end". The
    // inventory editor then
    // asks to close, whatever the sends did. False when a check refused or a save was already
    // running.
    QCoro::Task<bool> save(QString skuText, SaveControl control = SaveControl::wideButton);

    // Sends the unsent barcodes (inventory), then the product and the records of its type by the
    // sync state of each, then starts the clean-up when anything was sent. isSaving() is set for
    // exactly this run.
    QCoro::Task<> upsertProduct();

    // Cancel and back. A product the back end never had (and, in the quick editor, that no save
    // kept on the till) is discarded with the barcodes, variants, variant links and composite rows
    // made for it. One whose create went out without an answer (ProductBloc::mayBeAtBackEnd) is
    // kept with them, with the warning "May already be at the back end". Any other product is put
    // back as the editor found it (in the quick editor: as its last save left it), flags and
    // stamps too, and so are its variants, composite rows, barcodes, variant links and tag links:
    // what the editor made goes, what it changed is restored. What went to the back end at once
    // stays as sent (a picked picture, a new tag link, a removed component line, variant or
    // barcode); a composite that lost a line that way takes the price its remaining lines add up
    // to and is sent with it by the upload pass. A record the back end answered for meanwhile (a
    // fetch) is left as fetched. The inventory editor also drops the product's barcodes never
    // sent. Then asks to close. While a save runs, only asks to close: the save keeps its records.
    QCoro::Task<> cancel();

    // The delete dialog's texts, the dialog over `host`, and what "Delete" does: the product (and
    // the variants of a product with variants) marked deleted and sent, their barcodes removed
    // and sent (inventory editor). Then asks to close.
    DeleteDialogTexts deleteDialogTexts() const;
    QCoro::Task<> showDeleteConfirmationDialog(QWidget *host);
    QCoro::Task<> deleteProduct();

    // The clean-up after a save, as upsertProduct starts it: the records and fields of the types
    // the product is not.
    QCoro::Task<> cleanUpStaleData();

Q_SIGNALS:
    void savingChanged(bool saving);
    // Something the editor shows changed (the saving flag, a record the flow wrote).
    void changed();
    // The editor's onClose.
    void closeRequested();
    // A clean-up started by a save has ended.
    void staleDataCleaned();

public:
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vantro
