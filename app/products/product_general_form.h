// The general part of both product editors (the inventory editor and the till's quick editor): the
// picture panel, "General" with "Name *", "SKU *" (with "Already exists" while another active
// product that is not a variant has exactly that SKU), "Description", "Category" and "Brand" with
// their add entries, the tag chips with the tag dropdown, and the active row.
//
// The form holds no copy of the product: every edit is written into the very record the product
// box holds at once. Name, description and SKU are saved with both sync flags cleared; a choice of
// category, brand or tag and the switch go through ProductBloc::updateProduct (a new tag link is
// sent at once); removing a chip removes the product's link locally only. The add entries open the
// quick category, brand (a blank brand is stored first) and tag editors over the window.
//
// A picked picture is sent at once (multipart /images), read back (GET /images) and its address
// written into the product with isSynced cleared; the size hint goes as soon as a picture is picked.
//
// Side by side from `stackBelow` window width (the picture beside the fields, Name beside SKU,
// Category beside Brand); one under the other below it.
#pragma once

#include "shell/screen_context.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;

namespace vantro {

class LiveSwitchRow;
class RetrievalUtility;
class VDropdownBrands;
class VDropdownCategories;
class VDropdownTags;
class VImagePanel;
class VTextField;
class VTextFieldSKU;
struct Product;

class ProductGeneralForm : public QWidget {
    Q_OBJECT
public:
    // `name` prefixes the controls' object names ("product" -> "productName"). The context must
    // outlive the form.
    ProductGeneralForm(const ScreenContext &context, std::shared_ptr<Product> product, int stackBelow,
                       const QString &name = QStringLiteral("product"), QWidget *parent = nullptr);
    ~ProductGeneralForm() override;

    VImagePanel &imagePanel() const { return *m_image; }
    bool sizeHintShown() const;
    bool isImageLoading() const { return m_imageLoading; }
    VTextField *nameField() const { return m_name; }
    VTextFieldSKU *skuField() const { return m_sku; }
    VTextField *descriptionField() const { return m_description; }
    VDropdownCategories &categoryDropdown() const { return *m_category; }
    VDropdownBrands &brandDropdown() const { return *m_brand; }
    VDropdownTags &tagDropdown() const { return *m_tagDropdown; }
    LiveSwitchRow &liveRow() const { return *m_liveRow; }
    // The names on the chips, in order.
    QStringList selectedTags() const { return *m_selectedTags; }
    QStringList chipTexts() const;
    bool skuExistsShown() const;
    bool isStacked() const { return m_stacked; }

    // What both editors run as they open: the health check, 2 seconds, then the categories, brands
    // and tags and the barcodes, with the small progress indicators beside "Category", "Brand" and
    // "Tags" on while they are fetched; nothing once the form has gone.
    void startRefresh();
    bool isRefreshing() const { return m_refreshing; }
    void setFetching(bool fetching);
    bool isFetching() const { return m_fetching; }

    // What the controls do, callable from tests.
    void pickImage();
    void chooseCategory(const QString &guid);
    void chooseBrand(const QString &guid);
    void chooseTag(const QString &guid);
    void removeTag(int chip);
    void addCategory(const QString &text);
    void addBrand(const QString &text);
    void addTag(const QString &text);

    // Shows what the stores hold now (the SKU marker follows the product box).
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *caption(const QString &text, QWidget **indicator, QLabel **trailing = nullptr);
    void rebuildChips();
    void applyWidth();
    void setImageLoading(bool loading);
    void toggleSwitch(bool on);
    QCoro::Task<> pickAndUpload();
    QCoro::Task<> showStoredPicture(QString address);
    QCoro::Task<> createBrandAndEdit(QString text);
    QCoro::Task<> refreshData();
    QString child(const char *suffix) const { return m_prefix + QLatin1String(suffix); }

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    int m_stackBelow;
    QString m_prefix;
    bool m_stacked = false;
    bool m_placed = false;
    bool m_fetching = false;
    bool m_refreshing = false;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    bool m_imageLoading = false;
    bool m_picked = false;
    std::optional<QByteArray> m_imageBytes;
    // Shared with the product store's tag walk, which reads it as it stands.
    std::shared_ptr<QStringList> m_selectedTags;

    QBoxLayout *m_columns = nullptr;
    QBoxLayout *m_namePair = nullptr;
    QBoxLayout *m_groupPair = nullptr;
    QWidget *m_imageColumn = nullptr;
    VImagePanel *m_image = nullptr;
    QLabel *m_sizeHint = nullptr;
    VTextField *m_name = nullptr;
    VTextFieldSKU *m_sku = nullptr;
    QLabel *m_skuExists = nullptr;
    VTextField *m_description = nullptr;
    VDropdownCategories *m_category = nullptr;
    VDropdownBrands *m_brand = nullptr;
    VDropdownTags *m_tagDropdown = nullptr;
    QWidget *m_chipsHost = nullptr;
    std::vector<QWidget *> m_chips;
    std::vector<QWidget *> m_fetchIndicators;
    LiveSwitchRow *m_liveRow = nullptr;
};

} // namespace vantro
