// The promotions list: every stored promotion (none left out), sorted by name in code-unit order
// (a missing name as empty text, so a blank one comes first), 50 to a page, no search, and
// "Create Promotion" for users holding "Allow Add Promotions" (a blank promotion is stored and
// handed to onSelect). Opening it lists the box and starts the refresh: health check, 2 s, the
// promotion fetch, then 1 s and a fresh reading of the box on the same page (clamped).
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Promotion;
class ManageListFrame;
class RetrievalUtility;
class VTablePromotions;

class PromotionsManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<Promotion> &)>;

    PromotionsManageScreen(const ScreenContext &context, OnSelect onSelect,
                           std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~PromotionsManageScreen() override;

    const std::vector<std::shared_ptr<Promotion>> &shownPromotions() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTablePromotions &table() const { return *m_table; }
    bool isRefreshing() const { return m_refreshing; }

    // Stores a blank promotion and hands it to onSelect.
    void createPromotion();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    // Reads the box again; a reload keeps the page where it can.
    void loadPromotions(bool keepPage);
    void showPage(qsizetype from, qsizetype to);

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<Promotion>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTablePromotions *m_table = nullptr;
    bool m_refreshing = true;
};

} // namespace vantro
