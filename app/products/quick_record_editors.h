// The three small editors the product editors open from their dropdowns' add entries, each with
// the text typed into the dropdown's search field as its name: a brand, a category (with its
// colour) and a product tag. Each stores its record, creates it at the back end and closes; it
// hands nothing back: the opener's dropdown lists the record once it loads its items again.
//
// - The brand editor works on a blank brand its opener has just stored. Name and switch are copied
//   into the brand in memory as typed; "Add" gives it its guid, company and change time, saves it
//   under its key and sends it ("Update" for a brand with a guid). Cancel or back removes a blank
//   that still has no guid, so the upload pass never sends a brand without name or guid.
// - The category editor makes a new category that enters the box only with "Add"; its colour comes
//   from the block picker ("Select" without a tap: white, "FFFFFF") or is typed as a code.
// - The tag editor makes a new tag that enters the box only with "Add". A create that gets no
//   answer shows "Failed to save productTag tag" and leaves the editor open with the tag stored:
//   "Add" again sends that same tag (same guid) instead of storing a second one.
//
// A failed back-end answer is logged and leaves the record unsynced for the upload pass; the brand
// and category editors then close as on success.
#pragma once

#include "products/modal_editor_card.h"
#include "shell/screen_context.h"

#include <QColor>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class DialogLayer;
class LiveSwitchRow;
class VColorSwatch;
class VTextField;
struct Brand;
struct ProductTag;
struct VCategory;

// The three as modal cards over the host's window; the opener waits for nothing.
DialogLayer *showAddBrandModal(const ScreenContext &context, QWidget *host, std::shared_ptr<Brand> brand,
                               const QString &text);
DialogLayer *showAddCategoryModal(const ScreenContext &context, QWidget *host, const QString &text);
DialogLayer *showAddProductTagModal(const ScreenContext &context, QWidget *host, const QString &text);

class BrandEditorOnboardingScreen : public ModalEditorCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kNarrowBelow = 700;

    // The brand must be in the brand box; the context must outlive the editor.
    BrandEditorOnboardingScreen(const ScreenContext &context, std::shared_ptr<Brand> brand,
                                const QString &name, QWidget *parent = nullptr);

    VTextField *nameField() const { return m_name; }
    LiveSwitchRow &liveRow() const { return *m_liveRow; }
    const std::shared_ptr<Brand> &brand() const { return m_brand; }

    void save();
    void cancel();

private:
    void handleInputChange();
    QCoro::Task<> upsertBrand();

    ScreenContext m_context;
    std::shared_ptr<Brand> m_brand;
    VTextField *m_name = nullptr;
    LiveSwitchRow *m_liveRow = nullptr;
};

class CategoryEditorOnboardingScreen : public ModalEditorCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kNarrowBelow = 1200;

    CategoryEditorOnboardingScreen(const ScreenContext &context, const QString &name,
                                   QWidget *parent = nullptr);

    VTextField *nameField() const { return m_name; }
    VTextField *colorField() const { return m_color; }
    LiveSwitchRow &liveRow() const { return *m_liveRow; }
    const std::shared_ptr<VCategory> &category() const { return m_category; }
    QColor chosenColor() const { return m_chosen; }

    void save();
    void cancel();
    // The "Select Color" dialog over the editor.
    void openColorPicker();

private:
    void handleInputChange();
    QCoro::Task<> pickColor();
    QCoro::Task<> upsertCategory();

    ScreenContext m_context;
    std::shared_ptr<VCategory> m_category;
    QColor m_chosen = Qt::white;
    bool m_picking = false;
    VTextField *m_name = nullptr;
    VTextField *m_color = nullptr;
    VColorSwatch *m_swatch = nullptr;
    LiveSwitchRow *m_liveRow = nullptr;
};

class ProductTagEditorScreen : public ModalEditorCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kNarrowBelow = 700;

    ProductTagEditorScreen(const ScreenContext &context, const QString &name, QWidget *parent = nullptr);

    VTextField *nameField() const { return m_name; }
    LiveSwitchRow &liveRow() const { return *m_liveRow; }
    const std::shared_ptr<ProductTag> &tag() const { return m_tag; }

    void save();
    void cancel();

private:
    void handleInputChange();
    QCoro::Task<> upsertProductTag();

    ScreenContext m_context;
    std::shared_ptr<ProductTag> m_tag;
    VTextField *m_name = nullptr;
    LiveSwitchRow *m_liveRow = nullptr;
};

} // namespace vantro
