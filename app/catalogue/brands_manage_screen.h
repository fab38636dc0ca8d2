// The brands list: the company's brands that are not deleted, sorted by name in code-unit order
// (capitals first), searched by name, 50 to a page, with "Create Brand" for users holding "Allow
// Add Brands". Opening it removes abandoned blank brands, lists the box, and starts the refresh
// (health check, 2 s, the brand fetch). What the fetch adds is listed at the next search or
// opening; brands it changed in place show their new values at once.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Brand;
class ManageListFrame;
class RetrievalUtility;
class VTableBrands;

class BrandsManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<Brand> &)>;

    BrandsManageScreen(const ScreenContext &context, OnSelect onSelect, std::function<void()> onToggleSidebar,
                       QWidget *parent = nullptr);
    ~BrandsManageScreen() override;

    const std::vector<std::shared_ptr<Brand>> &shownBrands() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableBrands &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

    // The filter of the search text, now.
    void filterBrands(const QString &search);
    // Creates a blank brand and hands it to onSelect.
    void createBrand();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    void showPage(qsizetype from, qsizetype to);

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<Brand>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTableBrands *m_table = nullptr;
    bool m_refreshing = true;
};

} // namespace vantro
