/*
 * Builds the settings page where a till's receipt printers are found, connected, set up, tested
 * and disconnected. The page draws two lists from two sources: the printer box of the store and
 * the result of the last search, less those already stored. A search and a change signal of the
 * store both end in the same rebuild, which draws the page anew from those sources and the loading
 * flag. Cards and the box share the same printer objects, so identity is by pointer and edits on a
 * card act on the stored record. Searches, test prints and store calls run as coroutines that may
 * outlast the widgets that started them, so they hold guarded pointers or touch no widget after
 * waiting.
 */
#include "settings/hardware/hardware_manage_screen.h"

#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "components/countdown_ring.h"
#include "components/display_helpers.h"
#include "components/record_choosers.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "models/receipt_printer.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/extension_service.h"
#include "printing/unconfirmed_print.h"
#include "settings/settings_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace hardware_detail {

// How long the countdown beside "Receipt Printers" runs while discovery searches.
constexpr int kSearchCountdownMs = 10000;

// Text for the "Type:" line of the details. The stored type "ip" is shown as "Ethernet"; another
// type is shown under its own name, so "bluetooth" gives "Bluetooth", and a record without a type
// gives "Unknown".
QString printerKindText(const ReceiptPrinter &printer) {
    if (!printer.type)
        return QStringLiteral("Unknown");
    if (*printer.type == QLatin1String("ip"))
        return QStringLiteral("Ethernet");
    return capitalizeFirst(*printer.type);
}

// A header that opens and closes its card when tapped.
class PrinterCardHeader : public QWidget {
public:
    PrinterCardHeader(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Counts as a tap only when the left button is let go inside the header, so a press that is
    // dragged off and released elsewhere changes nothing. The callback runs last, after the base
    // class has handled the event.
    void mouseReleaseEvent(QMouseEvent *event) override {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    // Called without a check, so it must hold a function: calling an empty std::function throws.
    std::function<void()> m_onTap;
};

} // namespace hardware_detail

namespace hwd = hardware_detail;

// Keeps the order of discovery and leaves out null entries, printers already stored and the one
// named "innerprinter" in whatever case. With A, B and "InnerPrinter" discovered and B stored,
// only A is offered. Two discovered entries with the same description both stay, since they are
// compared with the stored ones and not with each other.
std::vector<std::shared_ptr<ReceiptPrinter>>
offeredPrinters(const std::vector<std::shared_ptr<ReceiptPrinter>> &discovered,
                const std::vector<std::shared_ptr<ReceiptPrinter>> &stored) {
    std::vector<std::shared_ptr<ReceiptPrinter>> offered;
    for (const auto &printer : discovered) {
        if (!printer)
            continue;
        bool connected = false;
        // Matched by description, because a new search may bring new objects for a printer that is
        // already stored. The descriptions are optional, and two absent ones compare equal: once a
        // stored printer has no description, discovered ones without a description are hidden too.
        for (const auto &held : stored)
            if (held && held->description == printer->description)
                connected = true;
        if (connected || printer->description.value_or(QString()).toLower() == QLatin1String("innerprinter"))
            continue;
        offered.push_back(printer);
    }
    return offered;
}

// Shared by the connected cards and the table of available printers. The widget belongs to the
// given parent and is a snapshot: it keeps no link to the record, so a later change of status
// shows only when the details are built again.
QWidget *printerDetails(const ReceiptPrinter &printer, QWidget *parent) {
    const Theme &theme = ThemeService::current();
    auto *details = new QWidget(parent);
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *name = settingsLabel(printer.description.value_or(QStringLiteral("Unknown Printer")), 14,
                               QFont::DemiBold, details);
    name->setObjectName(QStringLiteral("printerName"));
    column->addWidget(name);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addWidget(settingsLabel(QStringLiteral("Status:"), 12, QFont::Normal, details));
    auto *dot = new QLabel(details);
    // An absent status compares unequal to the text, so it gets the faded dot, in line with the
    // "Offline" text below. Another status, say "busy", also gets the faded dot but is shown by
    // its own word.
    const bool online = printer.status == QLatin1String("online");
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                           .arg((online ? QColor(0x4c, 0xaf, 0x50) : withOpacity(theme.onSurface, 0.35))
                                    .name(QColor::HexArgb)));
    statusRow->addWidget(dot);
    statusRow->addWidget(
        settingsLabel(printer.status ? capitalizeFirst(*printer.status) : QStringLiteral("Offline"), 12,
                      QFont::Normal, details));
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    column->addWidget(
        settingsLabel(QStringLiteral("Type: ") + hwd::printerKindText(printer), 12, QFont::Normal, details));
    if (printer.serialNumber)
        column->addWidget(settingsLabel(QStringLiteral("Serial Number: ") + *printer.serialNumber, 12,
                                        QFont::Normal, details));
    // The address is shown for network printers only; a printer of another type may hold an
    // address without it appearing here.
    if (printer.type == QLatin1String("ip") && printer.address)
        column->addWidget(
            settingsLabel(QStringLiteral("IP Address: ") + *printer.address, 12, QFont::Normal, details));
    return details;
}

// ---- ConnectedPrinterCard ------------------------------------------------------------------------

const QStringList &ConnectedPrinterCard::bluetoothModels() {
    // Built once, on the first call. Each name serves both as the text in the dropdown and as the
    // value stored as the printer's make, so changing an entry here means records that hold the
    // old name no longer match an item.
    static const QStringList models{
        "EPOS2_TM_M10",    "EPOS2_TM_M30",   "EPOS2_TM_M30II",  "EPOS2_TM_M30III", "EPOS2_TM_M50",
        "EPOS2_TM_M50II",  "EPOS2_TM_P20",   "EPOS2_TM_P20II",  "EPOS2_TM_P60",    "EPOS2_TM_P60II",
        "EPOS2_TM_P80",    "EPOS2_TM_P80II", "EPOS2_TM_T20",    "EPOS2_TM_T60",    "EPOS2_TM_T70",
        "EPOS2_TM_T81",    "EPOS2_TM_T82",   "EPOS2_TM_T83",    "EPOS2_TM_T83III", "EPOS2_TM_T88",
        "EPOS2_TM_T88VII", "EPOS2_TM_T90",   "EPOS2_TM_T100",   "EPOS2_TM_U220",   "EPOS2_TM_U220II",
        "EPOS2_TM_U330",   "EPOS2_TM_L90",   "EPOS2_TM_L90LFC", "EPOS2_TM_L100",   "EPOS2_TM_H6000"};
    return models;
}

// Builds the header and the body once; later changes go through refresh() and showState(), which
// find some of the controls by object name. Renaming "printerCardArrow", "printerPaperWidth" or
// "printerModel" here without changing the lookups would silently stop their updates. The printer
// must not be null, as it is dereferenced throughout.
ConnectedPrinterCard::ConnectedPrinterCard(const ScreenContext &context,
                                           std::shared_ptr<ReceiptPrinter> printer, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_printer(std::move(printer)) {
    setObjectName(QStringLiteral("ConnectedPrinterCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(10);
    auto *header = new hwd::PrinterCardHeader([this] { toggleExpanded(); }, this);
    header->setObjectName(QStringLiteral("printerCardHeader"));
    // A plain QBoxLayout and not a QHBoxLayout member, because showState() turns its direction to
    // put the buttons below the details in a narrow window.
    m_header = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(10);
    auto *arrow = new QLabel(header);
    arrow->setObjectName(QStringLiteral("printerCardArrow"));
    auto *detailsRow = new QHBoxLayout;
    detailsRow->setSpacing(10);
    detailsRow->addWidget(arrow, 0, Qt::AlignTop);
    detailsRow->addWidget(printerDetails(*m_printer, header), 1);
    m_header->addLayout(detailsRow, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *test = new VSecondaryButton(
        QStringLiteral("Test"), [this] { testPrint(); }, header);
    test->setObjectName(QStringLiteral("printerTest"));
    buttons->addWidget(test);
    auto *disconnect = new VPrimaryButton(
        QStringLiteral("Disconnect"), [this] { disconnectPrinter(); }, header);
    disconnect->setObjectName(QStringLiteral("printerDisconnect"));
    buttons->addWidget(disconnect);
    buttons->addStretch(1);
    m_header->addLayout(buttons);
    column->addWidget(header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("printerCardBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(28, 0, 0, 0);
    body->setSpacing(6);
    body->addWidget(settingsLabel(QStringLiteral("Receipt Paper Width"), 13, QFont::Medium, m_body));
    // Without a stored width the text is empty, which is the value of the "Select..." entry.
    const QString width =
        m_printer->charactersPerLine ? QString::number(*m_printer->charactersPerLine) : QString();
    auto *paper = new VDropdownPlain(
        width,
        {{QString(), QStringLiteral("Select...")},
         {QStringLiteral("42"), QStringLiteral("42")},
         {QStringLiteral("48"), QStringLiteral("48")}},
        [this](const QString &value) { choosePaperWidth(value); }, m_body);
    paper->setObjectName(QStringLiteral("printerPaperWidth"));
    body->addWidget(paper);
    // The type is read once, when the card is built, so a card for another type has no model
    // dropdown at all; refresh() has to allow for that.
    if (m_printer->type == QLatin1String("bluetooth")) {
        body->addWidget(settingsLabel(QStringLiteral("Printer Model"), 13, QFont::Medium, m_body));
        std::vector<VDropdownPlain::Item> models{{QString(), QStringLiteral("Select...")}};
        for (const QString &model : bluetoothModels())
            models.push_back({model, model});
        auto *model = new VDropdownPlain(
            m_printer->make.value_or(QString()), models, [this](const QString &value) { chooseModel(value); },
            m_body);
        model->setObjectName(QStringLiteral("printerModel"));
        body->addWidget(model);
    }
    m_kitchen = new QCheckBox(QStringLiteral("Kitchen Printer"), m_body);
    m_kitchen->setObjectName(QStringLiteral("printerKitchen"));
    m_kitchen->setChecked(m_printer->isKitchenPrinter.value_or(false));
    // Connected after the box got its stored state. The other way round, setting a ticked box
    // would fire toggled and write the record back merely because a card was built.
    connect(m_kitchen, &QCheckBox::toggled, this, [this](bool on) { setKitchenPrinter(on); });
    body->addWidget(m_kitchen);
    m_kitchenPart = new QWidget(m_body);
    m_kitchenPart->setObjectName(QStringLiteral("printerKitchenCategories"));
    auto *kitchen = new QVBoxLayout(m_kitchenPart);
    kitchen->setContentsMargins(0, 0, 0, 0);
    kitchen->setSpacing(4);
    kitchen->addWidget(
        settingsLabel(QStringLiteral("Kitchen Printer Categories"), 13, QFont::Medium, m_kitchenPart));
    auto *hint =
        settingsLabel(QStringLiteral("Select categories that will be printed on the kitchen printer"), 12,
                      QFont::Normal, m_kitchenPart, ThemeService::current().mutedText);
    hint->setWordWrap(true); // a narrow window wraps it rather than scrolling sideways
    kitchen->addWidget(hint);
    kitchen->addWidget(new VDropMultiCategories(m_context.registry, m_printer, m_kitchenPart));
    body->addWidget(m_kitchenPart);
    column->addWidget(m_body);
    // Has to come last: it uses the header layout, the arrow, the body and the kitchen part, which
    // must exist by then.
    showState();
}

// Brings the visible parts in line with the expanded flag, the kitchen flag of the record and the
// width of the window. It only reads state, so it may be called as often as needed, as on each
// resize.
void ConnectedPrinterCard::showState() {
    m_body->setVisible(m_expanded);
    m_kitchenPart->setVisible(m_printer->isKitchenPrinter.value_or(false));
    if (auto *arrow = findChild<QLabel *>(QStringLiteral("printerCardArrow")))
        arrow->setPixmap(iconPixmap(m_expanded ? icons::chevronUp : icons::arrowDropDown,
                                    ThemeService::current().onSurface, 22, devicePixelRatioF()));
    const QWidget *top = window();
    // Measured on the whole window rather than the card, so the cards of a page switch together
    // however wide their own column is.
    const bool beside = (top ? top->width() : width()) >= kButtonsBesideWidth;
    m_header->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ConnectedPrinterCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    showState();
}

void ConnectedPrinterCard::refresh() {
    // Set as stored; only a choice of the user writes back (a dropdown's activation).
    if (auto *paper = findChild<QComboBox *>(QStringLiteral("printerPaperWidth")))
        paper->setCurrentIndex(paper->findData(
            m_printer->charactersPerLine ? QString::number(*m_printer->charactersPerLine) : QString()));
    // Missing on cards that are not for Bluetooth printers. A make that is not in the list gives
    // index -1, which leaves the dropdown with nothing selected instead of showing a wrong model.
    if (auto *model = findChild<QComboBox *>(QStringLiteral("printerModel")))
        model->setCurrentIndex(model->findData(m_printer->make.value_or(QString())));
    // Without the blocker, a changed kitchen flag would fire toggled and setKitchenPrinter() would
    // save the record that was just read.
    const QSignalBlocker quiet(m_kitchen);
    m_kitchen->setChecked(m_printer->isKitchenPrinter.value_or(false));
    showState();
}

void ConnectedPrinterCard::toggleExpanded() {
    m_expanded = !m_expanded;
    showState();
}

// Only "48" gives 48; the empty value of "Select..." falls back to 42, so a choice here always
// leaves a width with the printer.
void ConnectedPrinterCard::choosePaperWidth(const QString &width) {
    const qint64 value = width == QLatin1String("48") ? 48 : 42;
    fireAndForget(m_context.registry.get<ReceiptPrinterBloc>().updateCharPerLine(value, m_printer));
}

// Choosing "Select..." does not clear the make: the empty value is replaced by EPOS2_TM_P20.
void ConnectedPrinterCard::chooseModel(const QString &model) {
    fireAndForget(m_context.registry.get<ReceiptPrinterBloc>().updateMake(
        model.isEmpty() ? QStringLiteral("EPOS2_TM_P20") : model, m_printer));
}

// Sets the flag on the shared record first and then saves it, but only if the record is in the
// box. It runs from a Qt signal, through which an exception must not travel, so a failed save is
// reported here. The flag keeps its new value in memory in that case, and the categories are shown
// or hidden to match it.
void ConnectedPrinterCard::setKitchenPrinter(bool on) {
    m_printer->isKitchenPrinter = on;
    try {
        if (m_printer->isInBox())
            m_printer->save();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    showState();
}

// Runs one test per card at a time: further taps are ignored until the coroutine clears the flag,
// after success and failure alike.
void ConnectedPrinterCard::testPrint() {
    if (m_testing)
        return;
    const PrinterEnvironment *environment = m_context.platform.printers;
    m_testing = true;
    // All that the coroutine needs comes in as parameters, which are kept in its frame. Captures
    // would live in the lambda object, which is destroyed at the end of this statement while the
    // print is still awaited. The printer is a copy of the record's fields, so editing or
    // disconnecting the printer meanwhile does not alter the running test.
    fireAndForget([](QPointer<ConnectedPrinterCard> self, const PrinterEnvironment *environment,
                     ToastPresenter &toasts, ReceiptPrinter printer) -> QCoro::Task<> {
        try {
            if (!environment)
                throw Error(QStringLiteral("No printer service is available on this till."));
            ExtensionService service(*environment);
            co_await service.printTest(printer);
        } catch (...) {
            // A printer that does not answer must not pass for a working one.
            const QString text = errorText(std::current_exception());
            debugLog(QStringLiteral("Test print failed: ") + text);
            // A card that is gone may mean a till that is closing, its toasts with it.
            if (self)
                VToastError::showToast(toasts, text, QStringLiteral("Test print failed"));
            // A test the print system had not taken may be stopped later: it will not print then.
            if (const auto unconfirmed = unconfirmedPrintOf(std::current_exception())) {
                // The callback may run long after this coroutine has ended, so it holds its own
                // guarded pointer and uses neither the card nor the toasts reference.
                const QPointer<ToastPresenter> presenter(&toasts);
                unconfirmed->whenStopped([presenter](const QString &reason) {
                    debugLog(QStringLiteral("Test print failed: ") + reason);
                    if (presenter)
                        VToastError::showToast(*presenter, reason, QStringLiteral("Test print failed"));
                });
            }
        }
        // The card may have been deleted during the wait, for instance by a rebuild after its
        // printer was disconnected.
        if (self)
            self->m_testing = false;
    }(this, environment, m_context.toasts, ReceiptPrinter(ReceiptPrinterFields(*m_printer))));
}

// Removes only the record. The card itself goes when the page rebuilds and no longer finds its
// printer in the box.
void ConnectedPrinterCard::disconnectPrinter() {
    fireAndForget(m_context.registry.get<ReceiptPrinterBloc>().deleteReceiptPrinter(m_printer));
}

// ---- VTablePrintersNetwork -----------------------------------------------------------------------

VTablePrintersNetwork::VTablePrintersNetwork(std::vector<std::shared_ptr<ReceiptPrinter>> printers,
                                             std::function<void(std::shared_ptr<ReceiptPrinter>)> onConnect,
                                             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("VTablePrintersNetwork"));
    // The width is read once, at construction: the table does not rearrange itself when the window
    // is resized, only when a rebuild makes a new one. Without a parent, 1400 is taken as the
    // width.
    const QWidget *top = parent ? parent->window() : nullptr;
    const bool wide = (top ? top->width() : 1400) >= kWideWidth;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->addWidget(settingsLabel(QStringLiteral("Printer Information"), 13, QFont::DemiBold, this), 1);
    if (wide)
        heading->addWidget(settingsLabel(QString(), 13, QFont::DemiBold, this), 0);
    column->addLayout(heading);
    // Numbers the rows from 0 for the object names, so the first printer has "printerRow0" and
    // "printerConnect0".
    int number = 0;
    for (const auto &printer : printers) {
        column->addWidget(settingsDivider(this));
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("printerRow%1").arg(number));
        auto *cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        auto *cell = new QVBoxLayout;
        // Dereferenced without a check, so the list must hold no null entries; offeredPrinters()
        // has dropped them.
        cell->addWidget(printerDetails(*printer, row));
        // Captured by value: the button calls this long after the constructor's arguments and the
        // loop variable are gone, and the shared pointer keeps the printer alive until then.
        const auto connectIt = [onConnect, printer] { onConnect(printer); };
        // The casts give both branches the common base type, which the conditional operator needs.
        // The button is placed beside the details in a wide window and under them in a narrow one.
        VButton *button =
            wide ? static_cast<VButton *>(new VSecondaryButton(QStringLiteral("Connect"), connectIt, row))
                 : static_cast<VButton *>(new VPrimaryButton(QStringLiteral("Connect"), connectIt, row));
        button->setObjectName(QStringLiteral("printerConnect%1").arg(number));
        cells->addLayout(cell, 1);
        if (wide) {
            cells->addWidget(button, 0, Qt::AlignVCenter);
        } else {
            cell->addWidget(button, 0, Qt::AlignLeft);
        }
        column->addWidget(row);
        ++number;
    }
}

// ---- HardwareManageScreen ------------------------------------------------------------------------

HardwareManageScreen::HardwareManageScreen(const ScreenContext &context,
                                           std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("HardwareManageScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(new SettingsSectionHeader(QStringLiteral("hardware"), QStringLiteral("Hardware"),
                                                std::move(onToggleSidebar), this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard(body);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    const QColor grey = ThemeService::current().mutedText;

    m_top = new QHBoxLayout;
    m_top->addWidget(settingsLabel(QStringLiteral("Receipt Printers"), 16, QFont::DemiBold, card), 1);
    auto *reloadButton = new VSecondaryButton(
        QStringLiteral("Reload"), [this] { reload(); }, card);
    reloadButton->setObjectName(QStringLiteral("hardwareReload"));
    reloadButton->setIconName(icons::refresh);
    m_reload = reloadButton;
    m_top->addWidget(m_reload);
    column->addLayout(m_top);
    column->addWidget(settingsLabel(QStringLiteral("CONNECTED PRINTERS"), 11, QFont::DemiBold, card, grey));
    m_connected = new QVBoxLayout;
    m_connected->setSpacing(6);
    column->addLayout(m_connected);
    column->addWidget(settingsDivider(card));
    column->addWidget(
        settingsLabel(QStringLiteral("ALL AVAILABLE PRINTERS"), 11, QFont::DemiBold, card, grey));
    m_available = new QVBoxLayout;
    column->addLayout(m_available);
    bodyColumn->addWidget(card);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // With this screen as the context object, Qt drops the connection when the screen is
    // destroyed, so a later store change cannot call into it.
    connect(&m_context.registry.get<ReceiptPrinterBloc>(), &ReceiptPrinterBloc::changed, this,
            [this] { rebuild(); });
    rebuild();
    // A QCoro task starts at once, so the loading flag is set and the "Searching" state is drawn
    // before the constructor returns; only the wait for the printers is left to the event loop.
    // The layouts, the reload button and the rebuild above must therefore come first.
    fireAndForget(loadPrinters());
}

int HardwareManageScreen::countdownSeconds() const {
    return m_countdown ? m_countdown->remainingSeconds() : 0;
}

// Lets one search run at a time. Two at once would share the loading flag and the countdown, and
// the first to finish would end the display of the other.
void HardwareManageScreen::reload() {
    if (!m_loading)
        fireAndForget(loadPrinters());
}

// One search from start to end: shows the countdown and the searching state, waits for the
// service, takes over what was found and draws the page again. Success and failure meet at the
// end, so the loading flag is cleared in both cases as long as the screen still exists.
QCoro::Task<> HardwareManageScreen::loadPrinters() {
    // Taken before the wait, since afterwards the screen may be gone and its members must not be
    // touched until this pointer has been checked.
    QPointer<HardwareManageScreen> self(this);
    const PrinterEnvironment *environment = m_context.platform.printers;
    m_loading = true;
    // The countdown only shows time; it stops nothing. A new one for each search, from full.
    delete m_countdown;
    // Rounds the milliseconds up to whole seconds: 10000 gives 10999 / 1000 = 10, while 10500
    // would give 11.
    m_countdown = new CountdownRing((hwd::kSearchCountdownMs + 999) / 1000, scaledMs(hwd::kSearchCountdownMs),
                                    {}, m_reload->parentWidget());
    m_countdown->setObjectName(QStringLiteral("hardwareCountdown"));
    m_top->addWidget(m_countdown);
    rebuild();
    try {
        if (!environment)
            throw Error(QStringLiteral("No printer service is available on this till."));
        ExtensionService service(*environment);
        // The scan stops when this page closes, and touches nothing of the till's after that.
        const QList<std::shared_ptr<ReceiptPrinter>> found = co_await service.getPrinters(this);
        if (!self)
            co_return;
        QStringList names;
        for (const auto &printer : found)
            names << (printer ? printer->description.value_or(QStringLiteral("null"))
                              : QStringLiteral("null"));
        debugLog(QStringLiteral("Printers received: [") + names.join(QStringLiteral(", ")) +
                 QLatin1Char(']'));
        // Replaced only once a search has succeeded. After a failed one the earlier finds stay and
        // are offered again, which is why the toast matters.
        m_discovered.clear();
        for (const auto &printer : found)
            if (printer)
                m_discovered.push_back(printer);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        debugLog(QStringLiteral("Error getting printers: ") + text);
        // The search ends either way; the shop is told that its list is not a fresh one (a till
        // without printer services has nothing to search, and nothing to be told).
        if (self && environment)
            VToastError::showToast(m_context.toasts, text, QStringLiteral("Printer search failed"));
    }
    if (!self)
        co_return;
    m_loading = false;
    delete m_countdown;
    rebuild();
}

// Takes the printer by value, so the coroutine's own share keeps it alive while the store call is
// awaited.
QCoro::Task<> HardwareManageScreen::connectPrinter(std::shared_ptr<ReceiptPrinter> printer) {
    ReceiptPrinterBloc &printers = m_context.registry.get<ReceiptPrinterBloc>();
    // Compares objects, not descriptions: a second tap on the same row, after its printer has gone
    // into the box, does nothing.
    for (const auto &held : printers.receiptPrinterBox().values())
        if (held == printer)
            co_return;
    debugLog(QStringLiteral("Selected printer: ") + printer->description.value_or(QStringLiteral("null")));
    // From here on only the printer is used and no member of the screen, so the page may close
    // during the wait.
    co_await printers.createReceiptPrinter(printer);
    debugLog(QStringLiteral("Printer added: ") + printer->guid.value_or(QStringLiteral("null")));
}

// Empties both lists and fills them again from the box and the last search. Cards of printers that
// are still stored are reused, so an opened card stays open through a store change or a search;
// the order follows the box. May be called at any time once the constructor has made the layouts.
void HardwareManageScreen::rebuild() {
    const auto stored = m_context.registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    // The cards of printers still connected stay, as they are; everything else goes.
    std::vector<ConnectedPrinterCard *> kept;
    // By pointer: a record that was replaced by another object, even with equal values, gets a new
    // card, because the old card still edits the old object.
    const auto stillStored = [&stored](const ConnectedPrinterCard *card) {
        return std::find(stored.begin(), stored.end(), card->printer()) != stored.end();
    };
    for (QVBoxLayout *part : {m_connected, m_available}) {
        // takeAt() hands the layout item over to the caller, so it is deleted below; that does not
        // delete the widget it held. A kept card stays a child of the host meanwhile.
        while (QLayoutItem *item = part->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                auto *card = qobject_cast<ConnectedPrinterCard *>(widget);
                if (card && part == m_connected && stillStored(card)) {
                    kept.push_back(card);
                } else {
                    // The rebuild can be set off by a tap on a button inside this very widget, so
                    // deleting it on the spot could destroy an object whose handler is still
                    // running. Hiding it first keeps it from showing over the new content until
                    // the event loop deletes it.
                    widget->hide();
                    widget->deleteLater();
                }
            }
            delete item;
        }
    }
    QWidget *host = m_connected->parentWidget();
    const Theme &theme = ThemeService::current();
    const QColor grey = theme.mutedText;
    if (stored.empty()) {
        auto *none = new QFrame(host);
        none->setObjectName(QStringLiteral("hardwareNoPrinter"));
        // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule
        // would also paint the background behind the icon and the text inside.
        none->setStyleSheet(
            QStringLiteral("QFrame#hardwareNoPrinter { background: %1; border-radius: 10px; }")
                .arg(withOpacity(theme.onSurface, 0.06).name(QColor::HexArgb)));
        none->setMinimumHeight(120);
        auto *inside = new QVBoxLayout(none);
        inside->setSpacing(8);
        inside->addStretch(1);
        auto *icon = new QLabel(none);
        icon->setObjectName(QStringLiteral("hardwareNoPrinterIcon"));
        icon->setPixmap(iconPixmap(QStringLiteral("settingsHardware"), grey, 36, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        inside->addWidget(icon);
        auto *text =
            settingsLabel(QStringLiteral("No Printer Currently Connected"), 13, QFont::Medium, none, grey);
        text->setObjectName(QStringLiteral("hardwareNoPrinterText"));
        text->setAlignment(Qt::AlignCenter);
        inside->addWidget(text);
        inside->addStretch(1);
        m_connected->addWidget(none);
    }
    // Puts dividers between cards only, so three printers get two.
    bool first = true;
    for (const auto &printer : stored) {
        if (!first)
            m_connected->addWidget(settingsDivider(host));
        first = false;
        const auto held =
            std::find_if(kept.begin(), kept.end(),
                         [&printer](const ConnectedPrinterCard *card) { return card->printer() == printer; });
        // A kept card may show old values, as the record can have changed elsewhere, so it is
        // refreshed; a new card reads the record as it is built.
        if (held != kept.end()) {
            m_connected->addWidget(*held);
            (*held)->refresh();
        } else {
            m_connected->addWidget(new ConnectedPrinterCard(m_context, printer, host));
        }
    }
    const auto offered = offeredPrinters(m_discovered, stored);
    // The running search comes first: printers from an earlier search are not offered while it
    // runs, even though they are still held.
    if (m_loading) {
        auto *searching = new QWidget(host);
        searching->setObjectName(QStringLiteral("hardwareSearching"));
        auto *row = new QVBoxLayout(searching);
        row->addWidget(newBusyIndicator(searching), 0, Qt::AlignHCenter);
        row->addWidget(
            settingsLabel(QStringLiteral("Searching For Printers..."), 13, QFont::Medium, searching, grey), 0,
            Qt::AlignHCenter);
        m_available->addWidget(searching);
    } else if (!offered.empty()) {
        m_available->addWidget(new VTablePrintersNetwork(
            offered,
            [this](std::shared_ptr<ReceiptPrinter> printer) { fireAndForget(connectPrinter(printer)); },
            host));
    } else {
        auto *none = settingsLabel(QStringLiteral("No Other Printers Found"), 13, QFont::Medium, host, grey);
        none->setObjectName(QStringLiteral("hardwareNoOthers"));
        m_available->addWidget(none);
    }
    // Hidden during a search, when the countdown stands in the same row.
    m_reload->setVisible(!m_loading);
}

} // namespace vantro
