// The till page: the product panel and the basket panel side by side, by the window's width (from
// 1367: 60 % and 40 %; from 930: half and half; below: the basket panel alone).
//
// When it opens it runs the health check, waits 2 seconds and then refreshes the site's baskets and
// tenders (and the card terminal's advices when the terminal is set up), showing the basket panel
// as loading meanwhile. It also reads a keyboard-wedge scanner: the characters of every key press
// that reaches the page are collected until Return (the keypad's Enter is an ordinary key here),
// looked up as a code and sold with the quantity the code gives.
//
// A basket that cannot be got shows "Error loading basket" where the basket panel goes; when a
// write of this till's boxes failed for want of room, it says too that the disk is full and what
// to do.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace vantro {

class ProductsAndSearch;
class RetrievalUtility;
struct Basket;

// The pause between the health check and the fetches, before scaledMs().
struct TillTimings {
    int fetchDelayMs = 2000;
};
TillTimings &tillTimings();

// The basket panel of the page. `create` makes it once for the page; `update` hands it the open
// basket and the loading flag after every change of either. Until the panel is installed a plain
// page named "VTillBasket" stands in for it.
struct TillBasketPanel {
    std::function<QWidget *(ScreenContext &context, QWidget *parent)> create;
    std::function<void(QWidget *panel, std::shared_ptr<Basket> basket, bool isLoading)> update;
};
void setTillBasketPanel(TillBasketPanel panel);

class TillScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1367;
    static constexpr int kSplitWidth = 930;

    explicit TillScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~TillScreen() override;

    enum class BasketState { waiting, failed, missing, shown };

    ProductsAndSearch *productPanel() const { return m_productPanel; }
    QWidget *basketArea() const;
    // What its narrowest layout needs, the basket alone: the product panel's width follows the
    // page's and so asks nothing of the window.
    QSize minimumSizeHint() const override;
    // The basket panel once it has been made; none before the first basket.
    QWidget *basketPanel() const { return m_basketPanel; }
    BasketState basketState() const { return m_basketState; }
    const std::shared_ptr<Basket> &shownBasket() const { return m_shownBasket; }
    bool isLoading() const { return m_loading; }
    // From the opening until its fetches have ended (or were left for a closed page).
    bool isFetching() const { return m_fetching; }
    const QString &scanBuffer() const { return m_scanBuffer; }

    // Every key event that reaches the page comes here.
    void handleBarcodeKeyEvent(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> fetchData();
    QCoro::Task<> requestBasket();
    void scheduleBasket();
    void takeProducts();
    void applyLayout();
    void lookUp(const QString &code);
    void onScannerData();
    void showBasket(std::shared_ptr<Basket> basket);
    void showMessage(BasketState state, const QString &text);

    ScreenContext m_context;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::shared_ptr<bool> m_alive;
    bool m_loading = false;
    bool m_fetching = true;
    bool m_focusAsked = false;
    QString m_scanBuffer;
    quint64 m_productsSeen = ~quint64(0);
    quint64 m_basketRequests = 0;
    bool m_basketScheduled = false;

    ProductsAndSearch *m_productPanel = nullptr;
    QStackedWidget *m_basketArea = nullptr;
    QLabel *m_basketMessage = nullptr;
    QWidget *m_blank = nullptr;
    QWidget *m_basketPanel = nullptr;
    BasketState m_basketState = BasketState::waiting;
    std::shared_ptr<Basket> m_shownBasket;
};

} // namespace vantro
