// The Suppliers tab: a sidebar of five sections (Suppliers, Stock Orders, Stock Received, Stock
// Returns, Stock Transfers) beside the selected section's list or editor; the home keeps the
// record each editor was opened for.
//
// The four stock sections are offered only online, each to users holding its permission (followed
// live); transfers also need more than one live location. "Stock Received" carries a dot while a
// received draft (type 2, or 5 from another location) is stored. The sidebar is drawn again when
// the local configuration or the supplier documents change.
#pragma once

#include "shell/screen_context.h"
#include "shell/section_home.h"

#include <memory>

namespace vantro {

class SuppliersScreen : public SectionHome {
    Q_OBJECT
public:
    enum Section { suppliers = 0, stockOrders = 1, stockReceived = 2, stockReturns = 3, stockTransfers = 4 };
    static constexpr int kSectionCount = 5;

    explicit SuppliersScreen(const ScreenContext &context, std::shared_ptr<SectionHomeState> state = {},
                             QWidget *parent = nullptr);
    ~SuppliersScreen() override;

    static QString sectionTitle(int section);

protected:
    std::vector<SectionEntry> sections() override;
    QWidget *buildContent(int section) override;

private:
    ScreenContext m_context;
};

} // namespace vantro
