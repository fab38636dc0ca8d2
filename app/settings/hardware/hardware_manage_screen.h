// The Connect Hardware section: the receipt printers the till can reach and those it has connected.
// Discovery asks the printer facade (the network printers of the till's subnet, then the USB print
// queues the host lists); connecting stores the printer on the till, where every print finds it.
// Printers never leave the till. Each connected printer has a card with its paper width, its model
// (Bluetooth printers), whether it is a kitchen printer and for which categories, a test print and
// Disconnect. A test print that does not reach its printer tells the user so. A card opens and
// closes only by a tap on its header.
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace vantro {

class CountdownRing;
struct ReceiptPrinter;

// The discovered printers to offer: those whose description no stored printer has, and that are
// not the built-in "innerprinter" (in any case).
std::vector<std::shared_ptr<ReceiptPrinter>>
offeredPrinters(const std::vector<std::shared_ptr<ReceiptPrinter>> &discovered,
                const std::vector<std::shared_ptr<ReceiptPrinter>> &stored);

// The printer's details as a card's header and a table row show them.
QWidget *printerDetails(const ReceiptPrinter &printer, QWidget *parent);

class ConnectedPrinterCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonsBesideWidth = 700;
    // The Bluetooth printer models, in the order offered.
    static const QStringList &bluetoothModels();

    ConnectedPrinterCard(const ScreenContext &context, std::shared_ptr<ReceiptPrinter> printer,
                         QWidget *parent = nullptr);

    std::shared_ptr<ReceiptPrinter> printer() const { return m_printer; }
    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    // Shows the stored printer's settings again; open or closed as it was.
    void refresh();
    void choosePaperWidth(const QString &width);
    void chooseModel(const QString &model);
    void setKitchenPrinter(bool on);
    void testPrint();
    void disconnectPrinter();
    bool isTesting() const { return m_testing; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showState();

    ScreenContext m_context;
    std::shared_ptr<ReceiptPrinter> m_printer;
    bool m_expanded = false;
    bool m_testing = false;
    QBoxLayout *m_header = nullptr;
    QWidget *m_body = nullptr;
    QCheckBox *m_kitchen = nullptr;
    QWidget *m_kitchenPart = nullptr;
};

class VTablePrintersNetwork : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1000;
    VTablePrintersNetwork(std::vector<std::shared_ptr<ReceiptPrinter>> printers,
                          std::function<void(std::shared_ptr<ReceiptPrinter>)> onConnect,
                          QWidget *parent = nullptr);
};

class HardwareManageScreen : public QWidget {
    Q_OBJECT
public:
    HardwareManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                         QWidget *parent = nullptr);

    std::vector<std::shared_ptr<ReceiptPrinter>> discovered() const { return m_discovered; }
    bool isLoading() const { return m_loading; }
    // The seconds the countdown shows while loading; 0 when none runs.
    int countdownSeconds() const;

    QCoro::Task<> loadPrinters();
    void reload();
    QCoro::Task<> connectPrinter(std::shared_ptr<ReceiptPrinter> printer);

private:
    // Lays out the connected printers and the available ones afresh. A card whose printer is still
    // connected is kept as it is, open or closed, with whatever of it is in use: a change made
    // inside a card (paper width, categories) rebuilds the page but leaves the card open.
    void rebuild();

    ScreenContext m_context;
    std::vector<std::shared_ptr<ReceiptPrinter>> m_discovered;
    bool m_loading = false;
    QWidget *m_reload = nullptr;
    QHBoxLayout *m_top = nullptr;
    QPointer<CountdownRing> m_countdown; // while loading
    QVBoxLayout *m_connected = nullptr;
    QVBoxLayout *m_available = nullptr;
};

} // namespace vantro
