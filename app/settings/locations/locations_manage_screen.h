// The locations list of the settings: every location of the site box without a deletion stamp, in
// the order the box holds them (a blank one being added too), with "Count: " and their number, and
// "Add Location", which adds a blank location and opens the editor on it. The panel "No Locations
// Yet" shows only while the box holds no location at all; a box of deleted locations shows an empty
// table.
//
// Opening it starts the refresh (health check, 2 s, the locations' fetch, their logos); the list
// reads the box again when the refresh ends. It does not follow the site store otherwise: the
// settings make it anew whenever it is shown.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Site;
class ManageListFrame;
class RetrievalUtility;
class VTableLocations;

class LocationsManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<Site> &)>;

    LocationsManageScreen(const ScreenContext &context, OnSelect onLocationSelected,
                          std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~LocationsManageScreen() override;

    const std::vector<std::shared_ptr<Site>> &shownLocations() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableLocations &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

    // "Add Location": a blank location of the store, handed to onLocationSelected.
    void addLocation();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    void reload();

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<Site>> m_shown;
    bool m_boxEmpty = true;
    ManageListFrame *m_frame = nullptr;
    VTableLocations *m_table = nullptr;
    bool m_refreshing = true;
    bool m_creating = false;
};

} // namespace vantro
