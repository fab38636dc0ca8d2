/*
 * Shows a basket's detail as a modal layer over the till's dialog host; an event filter refits the
 * screen when the host resizes, and the screen's close request finishes the layer.
 */
#include "till/sale_detail.h"

#include "components/dialog_presenter.h"
#include "platform/log.h"
#include "shell/screen_context.h"
#include "till/sale_detail_screen.h"
#include "till/till_payment.h"

#include <QEvent>
#include <QPointer>

namespace vantro {

namespace sale_detail_detail {

// Keeps the detail sized to the page it covers.
class HostWatcher : public QObject {
public:
    // Being the screen's child, the watcher is deleted with it, which also ends the event filter.
    HostWatcher(QWidget *host, SaleDetailScreen *screen)
        : QObject(screen)
        , m_host(host)
        , m_screen(screen) {
        host->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_host && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        // Either widget may already be destroyed; its QPointer is then null.
        if (!m_host || !m_screen)
            return;
        QWidget *window = m_host->window();
        m_screen->fitTo(m_host->width(), window ? window->width() : m_host->width());
        // Leaves 40 pixels of the host's height free, with a floor of 200: a host 600 high gives
        // 560, one 220 high gives 200, not 180.
        m_screen->setMaximumHeight(std::max(200, m_host->height() - 40));
    }

    QPointer<QWidget> m_host;
    QPointer<SaleDetailScreen> m_screen;
};

} // namespace sale_detail_detail

void showSaleDetailModal(ScreenContext &context, std::shared_ptr<Basket> basket) {
    QWidget *host = tillDialogHost(context);
    if (!host || !basket) {
        debugLog(QStringLiteral("No page to show the sale detail on"));
        return;
    }
    auto *screen = new SaleDetailScreen(context, std::move(basket));
    new sale_detail_detail::HostWatcher(host, screen);
    DialogLayer *layer = DialogLayer::present(host, screen);
    QObject::connect(screen, &SaleDetailScreen::closeRequested, layer, [layer] { layer->finish(0); });
}

} // namespace vantro
