// The brands list: the company's brands that are not deleted, sorted by name in code-unit order
// (capitals first), searched by name, 50 to a page, with "Create Brand" for users holding "Allow
// Add Brands". Opening it removes abandoned blank brands, lists the box, and starts the refresh
// (health check, 2 s, the brand fetch). What the fetch adds is listed at the next search or
// opening; brands it changed in place show their new values at once.
#pragma once

#include "manage/list_screen.h"

namespace vantro {

struct Brand;
class VTableBrands;

class BrandsManageScreen : public NamedListScreen<Brand, VTableBrands> {
    Q_OBJECT
public:
    BrandsManageScreen(const ScreenContext &context, OnSelect onSelect, std::function<void()> onToggleSidebar,
                       QWidget *parent = nullptr);
    ~BrandsManageScreen() override;

    const std::vector<std::shared_ptr<Brand>> &shownBrands() const { return m_shown; }

    // The filter of the search text, now.
    void filterBrands(const QString &search);
    // Creates a blank brand and hands it to onSelect.
    void createBrand();
};

} // namespace vantro
