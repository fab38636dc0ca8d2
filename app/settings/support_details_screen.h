// The Support section: sharing temporary access with the support desk (asked first, since it lets
// an agent into the till), the remote-support tool's download link, six help-article collections
// in a grid of cards, the support mailbox and telephone, the support hours and the details of the
// computer the till runs on. Its addresses and numbers come from the deployment's table.
#pragma once

#include "manage/busy_action.h"
#include "platform/device_info.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QVariant;

namespace vantro {

class VSecondaryButton;

// One help-article collection: its title, icon and the page it opens.
struct SupportCollection {
    QString title;
    QString iconName;
    QString address;
};

// The six collections in their order.
const std::vector<SupportCollection> &supportCollections();

// A device detail as shown: "N/A" for no value, a list's items joined by ", ", numbers in plain
// decimals, anything else as its text.
QString formatDeviceInfoValue(const QVariant &value);

// The cards of the collections: 3 columns from a width of 1200, 2 from 800, else 1; each card
// (width - (columns - 1) x 12) / columns wide and 150 high, 12 apart.
class SupportArticlesGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kCardHeight = 150;

    explicit SupportArticlesGrid(QWidget *parent = nullptr);
    void addCard(QWidget *card);
    const std::vector<QWidget *> &cards() const { return m_cards; }

    static int columnsFor(int width);
    static int cardWidthFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCards();

    std::vector<QWidget *> m_cards;
};

class SupportDetailsScreen : public QWidget {
    Q_OBJECT
public:
    SupportDetailsScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                         QWidget *parent = nullptr);

    SupportArticlesGrid *articlesGrid() const { return m_grid; }
    bool isSharing() const { return m_share.isBusy(); }
    bool isLoadingDevice() const { return m_deviceLoading; }
    const DeviceFacts &deviceDetails() const { return m_deviceDetails; }
    // The lines of the device card as shown, "key: value" each.
    QStringList shownDeviceLines() const;

    // "Share Access": asks first; the request is sent only when the user confirms.
    void shareAccess();

private:
    QWidget *buildAccessSection(QWidget *parent);
    QWidget *buildArticlesSection(QWidget *parent);
    QWidget *buildContactSection(QWidget *parent);
    QCoro::Task<> confirmAndShare();
    QCoro::Task<> loadDeviceDetails();
    void showDeviceDetails();
    void launch(const QString &address, bool warn);

    ScreenContext m_context;
    VSecondaryButton *m_shareButton = nullptr;
    QWidget *m_shareBusy = nullptr;
    bool m_asking = false;
    BusyAction m_share;
    SupportArticlesGrid *m_grid = nullptr;
    QWidget *m_deviceBusy = nullptr;
    QWidget *m_deviceCard = nullptr;
    QGridLayout *m_deviceLines = nullptr;
    bool m_deviceLoading = true;
    DeviceFacts m_deviceDetails;
};

} // namespace vantro
