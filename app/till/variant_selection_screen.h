// The variant picker of the till: a product with variants was picked, and the cashier narrows its
// variants down one attribute at a time (size, then colour ...) until one is left, which goes to
// the opener's callback. The screen is the modal's own panel (a heading and "Cancel"); the
// questions are dialogs over it: one per asked attribute, "Confirm Variant" when several variants
// share every chosen option, and "Select Variant" listing every variant when there is nothing to
// ask. The picker only reads the stores; the callback does the adding.
#pragma once

#include "shell/product_selection.h"

#include <QFrame>
#include <QPointer>
#include <memory>
#include <vector>

namespace vantro {

class DialogLayer;
class ProductBloc;
class StoreRegistry;
class VariantNarrowing;
struct AttributeLine;
struct Product;

class VariantSelectionScreen : public QFrame {
    Q_OBJECT
public:
    // `variants`: the parent's live variants in box order. `onVariantSelected` is started at most
    // once, with one of them, right before the modal closes; it is not awaited. The registry must
    // outlive the screen. The flow starts once, just after the screen is first shown on its layer.
    VariantSelectionScreen(StoreRegistry &registry, std::shared_ptr<Product> product,
                           std::vector<std::shared_ptr<Product>> variants, VariantChosen onVariantSelected,
                           QWidget *parent = nullptr);
    ~VariantSelectionScreen() override;

    // 500 wide; when less than 700 is offered, what is offered less 30.
    static int panelWidth(int offered);
    bool hasStarted() const { return m_started; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> startAttributeSelectionFlow();
    // The chosen option, or none for "Back" (or when the picker went away).
    QCoro::Task<std::shared_ptr<AttributeLine>>
    showAttributePicker(const VariantNarrowing &narrowing, QString attributeGuid,
                        std::vector<std::shared_ptr<AttributeLine>> options);
    QCoro::Task<> showFinalCandidateList(std::vector<std::shared_ptr<Product>> candidates);
    QCoro::Task<> showFallbackVariantList();
    // A list of variants; a row hands its variant on and closes everything. Gives the dialog's
    // result: 0 for "Back".
    QCoro::Task<int> showVariantList(QString name, QString title,
                                     std::vector<std::shared_ptr<Product>> variants, bool roundPictures);

    // Starts the callback, then closes the modal. Only the first call does anything.
    void select(const std::shared_ptr<Product> &variant);
    void closeModal();
    // The page the modal covers; the questions go over it too.
    QWidget *dialogHost();

    StoreRegistry &m_registry;
    std::shared_ptr<Product> m_product;
    std::vector<std::shared_ptr<Product>> m_variants;
    VariantChosen m_onVariantSelected;
    bool m_started = false;
    bool m_selected = false;
    QPointer<DialogLayer> m_openDialog;
};

// The parent's live variants: type 4, parent its guid and live "1", in box order.
std::vector<std::shared_ptr<Product>> liveVariantsOf(ProductBloc &products, const Product &parent);

// Shows the picker as a modal over `host` (centred, a tap beside it does nothing) and returns at
// once with its layer.
DialogLayer *showVariantSelection(QWidget *host, StoreRegistry &registry, std::shared_ptr<Product> parent,
                                  std::vector<std::shared_ptr<Product>> variants, VariantChosen chosen);

// Makes the picker the shell's variant chooser, over the window of the screen that asks.
// setVariantChooser({}) takes it out again.
void installVariantSelection();

} // namespace vantro
