// The Inventory tab: a sidebar of six sections (Products, Categories, Brands, Attributes,
// Promotions, Stock Take) beside the selected section's list or editor. The screens of the other
// folders come through the screen builders that the root registers on the router under the names
// below; the home only chooses which one to show and keeps the record each editor was opened for.
//
// Products is offered to users holding "Allow Products" (followed live), Promotions only online,
// Stock Take online to users holding "Allow Stock Takes". A stock take in progress on this till
// always puts its count screen in the Stock Take section, and the home opens there; the count and
// detail screens themselves need "Allow Stock Takes": without it the section shows a notice and
// the stock take is left as it is.
#pragma once

#include "shell/screen_context.h"
#include "shell/section_home.h"

#include <memory>

namespace vantro {

struct HostedScreenArgs;
struct StockTake;

namespace inventory_screens {
inline const QString products = QStringLiteral("inventory/products");
inline const QString productEditor = QStringLiteral("inventory/productEditor");
inline const QString categories = QStringLiteral("inventory/categories");
inline const QString categoryEditor = QStringLiteral("inventory/categoryEditor");
inline const QString brands = QStringLiteral("inventory/brands");
inline const QString brandEditor = QStringLiteral("inventory/brandEditor");
inline const QString promotions = QStringLiteral("inventory/promotions");
inline const QString promotionEditor = QStringLiteral("inventory/promotionEditor");
inline const QString attributes = QStringLiteral("inventory/attributes");
inline const QString attributeEditor = QStringLiteral("inventory/attributeEditor");
// The stock-take list takes onToggleSidebar, onStartCount and onSelect; the count screen
// onToggleSidebar, onBack and onSelect (its Complete, with the completed stock take); the detail
// the stock take, onToggleSidebar and onBack.
inline const QString stockTakes = QStringLiteral("inventory/stockTakes");
inline const QString stockTakeCount = QStringLiteral("inventory/stockTakeCount");
inline const QString stockTakeDetail = QStringLiteral("inventory/stockTakeDetail");
} // namespace inventory_screens

class InventoryScreen : public SectionHome {
    Q_OBJECT
public:
    enum Section { products = 0, categories = 1, brands = 2, promotions = 3, stockTake = 4, attributes = 5 };
    static constexpr int kSectionCount = 6;

    explicit InventoryScreen(const ScreenContext &context, std::shared_ptr<SectionHomeState> state = {},
                             QWidget *parent = nullptr);
    ~InventoryScreen() override;

    // The stock take whose detail the Stock Take section shows, if any.
    std::shared_ptr<StockTake> selectedStockTake() const;

    static QString sectionTitle(int section);

protected:
    std::vector<SectionEntry> sections() override;
    QWidget *buildContent(int section) override;
    void beforeRebuild() override;
    int contentVariant(int section) override;

private:
    void checkForInProgressStocktake();
    bool mayCountStockTakes() const;
    QWidget *buildStockTakeContent();
    QWidget *hosted(const QString &name, const HostedScreenArgs &args);
    void onStockTakeChosen(const std::shared_ptr<db::BoxObject> &record);

    ScreenContext m_context;
};

} // namespace vantro
