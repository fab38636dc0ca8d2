/*
 * Runs the payment dialog for an open sale or refund, from choosing tenders to the modal that
 * follows. showSaleModal puts a TillPaymentScreen in a dialog layer and waits for its finished
 * signal; the screen leaves charging, reversing and amounts due to a shared SalePayment. Selected
 * types, their amount fields and the last accepted cents sit in three vectors matched by index, so
 * they must change together, and the grid, rows and totals are rebuilt from them. One processing
 * flag stops an attempt and a leave from overlapping. After a co_await, the screen's coroutines
 * check that the screen still exists before touching its members.
 */
#include "till/till_payment.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "components/dialog_card.h"
#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_text_fields.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/local_config.h"
#include "models/receipt_printer.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/tender_type_enum.h"
#include "models/user.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/sale_documents.h"
#include "pdfs/tax_invoice_data.h"
#include "platform/log.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "printing/pro_forma.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/manager_pin_dialog.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/tab_navigator.h"
#include "till/sale_completion.h"
#include "till/till_payment_complete.h"
#include "till/till_payment_complete_printing.h"
#include "till/till_payment_email.h"
#include "till/till_payment_sources.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantro {

namespace till_payment_detail {

// Passed as a plain int to runDocumentAction. proFormaPrint has two routes there: a slip when
// receipt printers are stored, otherwise the PDF viewer.
enum DocumentAction { deliveryNote, quote, proFormaPrint, proFormaEmail };

QString typeName(const TenderType &type) {
    return type.name.value_or(QString());
}

// The parent given here is provisional, since amountRow moves the label into its row.
QLabel *valueLabel(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// One "name ... value" row of the totals or the paid block.
QWidget *amountRow(const QString &name, QLabel *value, QWidget *parent, QLabel **nameLabel = nullptr) {
    // The value label ends up as a direct child of the row. refreshTotals relies on this when it
    // hides a whole row through the value's parentWidget(). nameLabel is filled only for callers
    // that must change the name later.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto *label = new QLabel(name, row);
    layout->addWidget(label, 1);
    value->setParent(row);
    layout->addWidget(value);
    if (nameLabel)
        *nameLabel = label;
    return row;
}

// "yyyy-MM-dd at HH:mm:ss" of the tender's update time, in local time.
QString paidTime(const Tender &tender) {
    if (!tender.updatedAt)
        return QString();
    // The format is 19 characters long and holds one space, between date and time, so the replace
    // below puts " at " in exactly that place.
    QString text = tender.updatedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(19);
    return text.replace(QLatin1Char(' '), QStringLiteral(" at "));
}

// A missing or empty name adds no letter, so an fname of "jo" with no sname gives "J", and a
// customer with neither gives an empty string.
QString initialsOf(const Community &customer) {
    return (customer.fname.value_or(QString()).left(1) + customer.sname.value_or(QString()).left(1)).toUpper();
}

} // namespace till_payment_detail

// With a discount of 500 on a subtotal of 2000 the minus is added here. With -500 on -2000 nothing
// is added, because the amount's own sign already shows it. With 500 on -2000 the first test adds
// the minus.
QString discountRowText(qint64 discountCents, qint64 subtotalCents) {
    // A discount reads as taken off, a refund's too (kept in the sale's sign); a negative one of a
    // refund already carries its sign.
    return (discountCents > 0 || subtotalCents > 0 ? QStringLiteral("-") : QString()) + centsText(discountCents);
}

using namespace till_payment_detail; // NOLINT: this file's own helpers

// Builds one tile without connecting it; rebuildGrid adds the click handler. Selection is fixed
// when the tile is built, so a change of selection needs a new tile.
QPushButton *tenderTypeTile(const TenderType &type, bool selected, QWidget *parent) {
    const Theme &theme = ThemeService::current();
    auto *tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("tenderTile"));
    tile->setProperty("tenderName", typeName(type));
    tile->setProperty("selected", selected);
    QString name = typeName(type);
    if (name.isEmpty())
        name = QStringLiteral("Unknown Method");
    // Only the visible text is shortened, to 220 pixels. The tenderName property set above keeps
    // the full name, and stays empty for a type shown as "Unknown Method".
    tile->setText(QFontMetrics(tile->font()).elidedText(name, Qt::ElideRight, 220));
    // The starting value is also the fallback: if fromValue throws for the category, the catch
    // leaves the cash icon in place rather than losing the tile.
    TenderTypeEnum kind = TenderTypeEnum::cash;
    try {
        kind = TenderTypeEnumExtension::fromValue(type.category.value_or(0));
    } catch (...) {
    }
    const QColor colour = selected ? theme.primary : theme.mutedText;
    tile->setIcon(QIcon(getIconData(TenderTypeEnumExtension::iconName(kind), colour, 30)));
    tile->setIconSize(QSize(30, 30));
    tile->setMinimumSize(120, 80);
    tile->setStyleSheet(selected ? QStringLiteral("QPushButton { border: 2px solid %1; color: %1; "
                                                  "border-radius: 11px; }")
                                       .arg(theme.primary.name())
                                 : QStringLiteral("QPushButton { border: 1px solid #bdbdbd; color: %1; "
                                                  "border-radius: 11px; }")
                                       .arg(theme.mutedText.name()));
    return tile;
}

namespace {

// A dialog body a few pixels higher than its card takes them from its bottom margin rather than
// scrolling by so little.
class TillDialogFit : public QObject {
public:
    // Must equal the bottom margin buildTillDialogFrame gives the column, since fit() restores
    // this value whenever no squeeze is needed.
    static constexpr int kMargin = 20;
    // An overflow of 1 to 7 pixels is absorbed by the margin; from 8 pixels on the margin stays
    // whole and the area scrolls.
    static constexpr int kLeastTravel = 8;

    // Reads scroll->widget(), so the body must already be set on the scroll area. The scroll area
    // is the parent and frees this object, which is why the caller keeps no pointer.
    TillDialogFit(QScrollArea *scroll, QBoxLayout *column)
        : QObject(scroll)
        , m_scroll(scroll)
        , m_column(column) {
        scroll->viewport()->installEventFilter(this);
        scroll->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Queued so that fit() runs after the current event has been handled, when sizes are
        // settled, and does not change the layout from inside its own resize. The event itself is
        // passed on, not consumed.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        QMargins margins = m_column->contentsMargins();
        // Measures the height as if the margin were full, whatever it is now, so repeated runs
        // agree. With a viewport of 600 and a hint of 605 at margin 20, need is 605 and the margin
        // becomes 15. The hint then drops to 600, and 600 + 20 - 15 is 605 again.
        const int need = m_scroll->widget()->minimumSizeHint().height() + kMargin - margins.bottom();
        const int over = need - m_scroll->viewport()->height();
        const int bottom = over > 0 && over < kLeastTravel ? kMargin - over : kMargin;
        // Setting margins causes another layout request, which the filter turns into another
        // fit(); writing only a changed value ends that cycle.
        if (margins.bottom() != bottom) {
            margins.setBottom(bottom);
            m_column->setContentsMargins(margins);
        }
    }

    QScrollArea *m_scroll;
    QBoxLayout *m_column;
};

} // namespace

// Returns plain pointers into a widget tree owned by the dialog, so the frame must not be used
// after the dialog is gone. Callers append their content to column and may add widgets to
// titleRow.
TillDialogFrame buildTillDialogFrame(QWidget *dialog, const QString &title, std::function<void()> onBack) {
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar runs along the card's straight edge, clear of its rounded corners.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { margin: %1px 2px %1px 2px; }").arg(kDialogCardRadius));
    outer->addWidget(scroll);
    TillDialogFrame frame;
    frame.body = new QWidget(scroll);
    scroll->setWidget(frame.body);
    frame.column = new QVBoxLayout(frame.body);
    frame.column->setContentsMargins(20, 20, 20, 20);
    // Comes after setWidget and the creation of the column, because the constructor needs both.
    new TillDialogFit(scroll, frame.column);
    frame.column->setSpacing(12);
    frame.titleRow = new QHBoxLayout;
    auto *back = new VBackIcon(std::move(onBack), frame.body);
    back->setObjectName(QStringLiteral("backButton"));
    frame.titleRow->addWidget(back);
    frame.title = new QLabel(title, frame.body);
    QFont titleFont = frame.title->font();
    titleFont.setPointSize(18);
    titleFont.setWeight(QFont::DemiBold);
    frame.title->setFont(titleFont);
    // The title takes the spare width, so whatever a caller adds to the row afterwards, such as
    // the cashier picker, lands at the right edge.
    frame.titleRow->addWidget(frame.title, 1);
    frame.column->addLayout(frame.titleRow);
    return frame;
}

// Lists users that are live and not deleted, with the guid as item data for chooseCashier to read
// back. If the sale's cashier is not among them, or no guid is given, the index stays -1 and
// nothing is shown as selected; the sale itself is not altered.
QComboBox *tillCashierPicker(StoreRegistry &registry, const QString &cashierGuid, QWidget *parent) {
    auto *picker = new QComboBox(parent);
    picker->setObjectName(QStringLiteral("cashierPicker"));
    picker->setMinimumHeight(40);
    int current = -1;
    for (const auto &user : registry.get<UserBloc>().userBox().values()) {
        if (user->live != true || user->deletedAt)
            continue;
        picker->addItem(user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString()),
                        user->guid.value_or(QString()));
        if (!cashierGuid.isEmpty() && user->guid == cashierGuid)
            current = picker->count() - 1;
    }
    picker->setCurrentIndex(current);
    return picker;
}

// Prefers the top page of the current tab and falls back to the router's top page. showSaleModal
// treats a null result as having nowhere to show the dialog.
QWidget *tillDialogHost(ScreenContext &context) {
    if (context.tab && context.tab->top())
        return context.tab->top();
    return context.router.top();
}

// Turns two possible endings of a layer, finishing or being destroyed, into one decided signal.
// Inside the lambdas the bare name decided is the captured flag, so the signal has to be written
// as this->decided.
TillDialogOutcome::TillDialogOutcome(DialogLayer *layer) {
    // Once only: the awaiting routine listens for one result.
    auto decided = std::make_shared<bool>(false);
    connect(layer, &DialogLayer::finished, this, [this, decided](int result) {
        if (!std::exchange(*decided, true))
            Q_EMIT this->decided(result);
    });
    // A layer destroyed without finishing, for instance along with its host page, would otherwise
    // leave the waiting coroutine suspended for good; it reports 0 instead. After a normal finish
    // the flag is already set and this does nothing.
    connect(layer, &QObject::destroyed, this, [this, decided] {
        if (!std::exchange(*decided, true))
            Q_EMIT this->decided(0);
    });
}

// The outcome object lives in the coroutine frame, so its connections to the layer end when the
// wait does.
QCoro::Task<int> awaitTillDialog(DialogLayer *layer) {
    auto outcome = std::make_unique<TillDialogOutcome>(layer);
    // A layer that has already finished will not signal again, so waiting for it would hang.
    if (layer->isFinished())
        co_return 0;
    TillDialogOutcome *decision = outcome.get();
    const int result = co_await nextSignal(decision, &TillDialogOutcome::decided);
    co_return result;
}

// The order matters: the payment must exist before the connection check and the layout use it, and
// the customer must be set before loadTenderTypes filters on it. figures.basket must not be null,
// which showSaleModal checks beforehand.
TillPaymentScreen::TillPaymentScreen(ScreenContext &context, SaleFigures figures, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("TillPaymentScreen"));
    StoreRegistry &registry = context.registry;
    Basket &sale = *figures.basket;
    std::shared_ptr<Community> customer;
    if (sale.communityGuid && !sale.communityGuid->isEmpty()) {
        for (const auto &community : registry.get<CommunityBloc>().communityBox().values()) {
            if (community->guid == sale.communityGuid) {
                customer = community;
                break;
            }
        }
        // The sale names a customer that is not in the box. A blank record keeps it counted as
        // having one, so an Account row shows a customer card with empty names rather than the
        // search picker.
        if (!customer)
            customer = std::make_shared<Community>();
    }
    // Read from figures before they are moved into the payment below. The sale reference stays
    // valid after the move, as the payment then holds the same basket.
    sale.tenderTotal = figures.total;
    m_payment = std::make_shared<SalePayment>(context, std::move(figures));
    m_payment->setCustomer(customer);
    loadTenderTypes();
    fireAndForget(checkConnectionAtOpen());
    buildLayout();
}

TillPaymentScreen::~TillPaymentScreen() = default;

// Fills the list that rebuildGrid draws from, leaving out the type named "Account" when the
// customer's type is "2". It runs once, from the constructor, so a later setCustomer does not
// change which tiles are offered.
void TillPaymentScreen::loadTenderTypes() {
    m_available.clear();
    const auto &customer = m_payment->customer();
    const bool noAccount = customer && customer->type == QStringLiteral("2");
    for (const auto &type : m_context.registry.get<TenderTypeBloc>().tenderTypeBox().values()) {
        if (noAccount && typeName(*type) == QStringLiteral("Account"))
            continue;
        m_available.push_back(type);
    }
}

// Started without being awaited, so the dialog opens at once and the result reaches the payment
// later. The QPointer covers a dialog closed while the check is still running.
QCoro::Task<> TillPaymentScreen::checkConnectionAtOpen() {
    QPointer<TillPaymentScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks));
    if (!self)
        co_return;
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    // With no stored configuration the till counts as offline.
    m_payment->setOnlineAtOpen(configs.empty() ? false : configs.front()->isOnline);
}

// Creates the fixed widgets once. The grid, tender rows and paid rows are only empty containers
// here; the rebuild calls at the end fill them, and refreshTotals needs every value label, the
// main button and the progress indicator to exist by then.
void TillPaymentScreen::buildLayout() {
    const TillDialogFrame frame =
        buildTillDialogFrame(this, QStringLiteral("Payment Method"), [this] { fireAndForget(leavePayment()); });
    QWidget *body = frame.body;
    QVBoxLayout *column = frame.column;
    frame.title->setObjectName(QStringLiteral("paymentTitle"));
    m_cashier = tillCashierPicker(m_context.registry, m_payment->basket()->cashierGuid.value_or(QString()), body);
    // activated fires only when the user picks an entry, so setting the index in code does not
    // write a cashier to the sale.
    connect(m_cashier, &QComboBox::activated, this, &TillPaymentScreen::chooseCashier);
    frame.titleRow->addWidget(m_cashier);

    column->addWidget(new QLabel(QStringLiteral("Select Payment Method"), body));
    auto *gridBox = new QWidget(body);
    m_grid = new QGridLayout(gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    column->addWidget(gridBox);

    m_rowsBox = new QWidget(body);
    m_rowsBox->setObjectName(QStringLiteral("tenderRows"));
    m_rows = new QVBoxLayout(m_rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_rowsBox);

    // Totals.
    auto *totals = new QWidget(body);
    auto *totalsLayout = new QVBoxLayout(totals);
    totalsLayout->setContentsMargins(0, 0, 0, 0);
    m_subtotal = valueLabel(QStringLiteral("subtotalValue"), totals);
    m_discount = valueLabel(QStringLiteral("discountValue"), totals);
    m_tip = valueLabel(QStringLiteral("tipValue"), totals);
    m_vat = valueLabel(QStringLiteral("vatValue"), totals);
    m_total = valueLabel(QStringLiteral("totalValue"), totals);
    totalsLayout->addWidget(amountRow(QStringLiteral("Subtotal"), m_subtotal, totals));
    totalsLayout->addWidget(amountRow(QStringLiteral("Discount"), m_discount, totals));
    totalsLayout->addWidget(amountRow(QStringLiteral("Tip"), m_tip, totals));
    totalsLayout->addWidget(amountRow(QStringLiteral("VAT"), m_vat, totals));
    totalsLayout->addWidget(amountRow(QStringLiteral("Total"), m_total, totals));
    column->addWidget(totals);

    m_paidBlock = new QWidget(body);
    m_paidBlock->setObjectName(QStringLiteral("paidBlock"));
    auto *paidLayout = new QVBoxLayout(m_paidBlock);
    paidLayout->setContentsMargins(0, 0, 0, 0);
    auto *paidRowsBox = new QWidget(m_paidBlock);
    m_paidRows = new QVBoxLayout(paidRowsBox);
    m_paidRows->setContentsMargins(0, 0, 0, 0);
    paidLayout->addWidget(paidRowsBox);
    m_totalPaid = valueLabel(QStringLiteral("totalPaidValue"), m_paidBlock);
    paidLayout->addWidget(amountRow(QStringLiteral("Total Paid"), m_totalPaid, m_paidBlock));
    m_outstanding = valueLabel(QStringLiteral("outstandingValue"), m_paidBlock);
    // This row's name switches between "Amount Outstanding" and "Change", so its label is fetched
    // through the last argument and given its text in rebuildPaidBlock.
    paidLayout->addWidget(amountRow(QString(), m_outstanding, m_paidBlock, &m_outstandingLabel));
    m_outstandingLabel->setObjectName(QStringLiteral("outstandingLabel"));
    column->addWidget(m_paidBlock);

    // Document actions.
    auto *documents = new QHBoxLayout;
    auto *delivery = new VSecondaryButton(
        QStringLiteral("Delivery Note"), [this] { fireAndForget(runDocumentAction(deliveryNote)); }, body);
    delivery->setObjectName(QStringLiteral("deliveryNoteButton"));
    auto *quoteButton =
        new VSecondaryButton(QStringLiteral("Print Quote"), [this] { fireAndForget(runDocumentAction(quote)); }, body);
    quoteButton->setObjectName(QStringLiteral("printQuoteButton"));
    auto *proForma = new VPopupMenuButton(QStringLiteral("receipt"), QStringLiteral("Create Pro-Forma"), body);
    proForma->setObjectName(QStringLiteral("proFormaMenu"));
    auto *print = new VPopupMenuItem(
        QStringLiteral("receipt"), [this] { fireAndForget(runDocumentAction(proFormaPrint)); },
        QStringLiteral("Print"), 0);
    print->setObjectName(QStringLiteral("proFormaPrint"));
    auto *email = new VPopupMenuItem(
        QStringLiteral("openInNew"), [this] { fireAndForget(runDocumentAction(proFormaEmail)); },
        QStringLiteral("Email"), 1);
    email->setObjectName(QStringLiteral("proFormaEmail"));
    proForma->addItem(print);
    proForma->addItem(email);
    documents->addWidget(delivery);
    documents->addWidget(quoteButton);
    documents->addWidget(proForma);
    documents->addStretch(1);
    column->addLayout(documents);

    m_mainButton = new VButtonPrimaryLarge(QString(), [this] { fireAndForget(runPaymentAttempt()); }, body);
    m_mainButton->setObjectName(QStringLiteral("completeButton"));
    column->addWidget(m_mainButton);
    m_progress = newBusyIndicator(body);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);

    rebuildGrid();
    rebuildSelectedRows();
    refreshTotals();
}

void TillPaymentScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A width of 699 gives three columns and 700 gives four. The tiles are rebuilt only when the
    // width crosses that limit, not on every resize.
    const bool narrow = event->size().width() < 700;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuildGrid();
    }
}

void TillPaymentScreen::rebuildGrid() {
    // Deleting a layout item does not delete its widget, so both are deleted; otherwise the old
    // tiles would stay visible under the new ones.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int columns = m_narrow ? 3 : 4;
    int index = 0;
    for (const auto &type : m_available) {
        const bool selected = std::find(m_selected.begin(), m_selected.end(), type) != m_selected.end();
        auto *tile = tenderTypeTile(*type, selected, m_grid->parentWidget());
        // The lambda holds its own shared pointer to the type, and looks up the selection at click
        // time rather than trusting the state the tile was drawn with.
        connect(tile, &QPushButton::clicked, this, [this, type] {
            if (std::find(m_selected.begin(), m_selected.end(), type) != m_selected.end())
                removeTenderType(type);
            else
                toggleTenderType(type);
        });
        // Fills row by row: index 5 lands in row 1, column 1 with four columns, and in row 1,
        // column 2 with three.
        m_grid->addWidget(tile, index / columns, index % columns);
        ++index;
    }
}

// Matches by address, so it finds only the very record held in m_selected, not an equal copy.
// Returns null when the type is not selected.
VTextFieldCurrency *TillPaymentScreen::amountField(const TenderType &type) const {
    for (size_t i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i].get() == &type)
            return m_fields[i];
    }
    return nullptr;
}

// Only adds, despite its name: a type already selected is left alone, and the tile's click handler
// calls removeTenderType for that case. The new field has no parent until rebuildSelectedRows puts
// it in a row.
void TillPaymentScreen::toggleTenderType(const std::shared_ptr<TenderType> &type) {
    if (std::find(m_selected.begin(), m_selected.end(), type) != m_selected.end())
        return;
    // Summed before the new entry exists, so the proposal below counts only the other tenders.
    const qint64 before = enteredCents();
    m_selected.push_back(type);
    auto *field = new VTextFieldCurrency;
    field->setNumberKind(tenderKind());
    field->setObjectName(QStringLiteral("amountField"));
    field->setProperty("tenderName", typeName(*type));
    // Proposes what is still uncovered. For a total of 10000 cents with 3000 already paid and 2000
    // entered in another field, the new field starts at 5000.
    const qint64 proposed = toCents(m_payment->figures().total) - before - m_payment->amountPaidCents();
    field->setText(centsText(proposed));
    // A refused text (letters, more than money holds) counts as the amount the field held before.
    connect(field, &QLineEdit::textChanged, this, [this, field] {
        // The position is looked up on each change because removing another tender shifts the
        // indexes. A field no longer in the list is ignored.
        const auto at = std::find(m_fields.begin(), m_fields.end(), field);
        if (at == m_fields.end())
            return;
        qint64 &accepted = m_acceptedCents[size_t(at - m_fields.begin())];
        // The previously accepted amount is passed in as the value to keep when the text is
        // refused. A result without a value counts as 0, so the running total is always a number.
        const std::optional<double> kept = field->numberToStore(double(accepted) / 100.0);
        accepted = kept ? toCents(*kept) : 0;
        recalcTenderTotal();
    });
    // The text was set before the signal was connected, so the proposal is stored here directly
    // rather than through the handler.
    m_fields.push_back(field);
    m_acceptedCents.push_back(proposed);
    rebuildGrid();
    rebuildSelectedRows();
    recalcTenderTotal();
}

NumberKind TillPaymentScreen::tenderKind() const {
    // A sale is paid with tenders of 0.00 or more; a refund pays out, which the attempt checks.
    return toCents(m_payment->figures().total) >= 0 ? NumberKind::Money : NumberKind::SignedMoney;
}

// Takes the same index out of all three vectors, so the remaining fields keep their own types and
// amounts. Calling it with a type that is not selected does nothing, which the failed branch of
// runPaymentAttempt may rely on.
void TillPaymentScreen::removeTenderType(const std::shared_ptr<TenderType> &type) {
    const auto found = std::find(m_selected.begin(), m_selected.end(), type);
    if (found == m_selected.end())
        return;
    const auto index = found - m_selected.begin();
    m_selected.erase(found);
    VTextFieldCurrency *field = m_fields[size_t(index)];
    m_fields.erase(m_fields.begin() + index);
    m_acceptedCents.erase(m_acceptedCents.begin() + index);
    // Detached first so that deleting the old row does not take the field with it; deleteLater
    // then frees it once control is back in the event loop, even if one of its own signals is
    // still being handled.
    field->setParent(nullptr);
    field->deleteLater();
    rebuildGrid();
    rebuildSelectedRows();
    recalcTenderTotal();
}

// Rebuilds the rows around the existing fields, so typed text survives when a tender is added or
// removed or the customer changes.
void TillPaymentScreen::rebuildSelectedRows() {
    // The amount fields outlive the rows: take them out before the rows go.
    for (auto *field : m_fields)
        field->setParent(nullptr);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < m_selected.size(); ++i) {
        const auto type = m_selected[i];
        auto *row = new QWidget(m_rowsBox);
        row->setObjectName(QStringLiteral("tenderRow"));
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto *label = new QLabel(typeName(*type) + QStringLiteral(" Tendered"), row);
        label->setObjectName(QStringLiteral("tenderedLabel"));
        layout->addWidget(label);
        // The customer picker or card appears only under the type named exactly "Account".
        if (typeName(*type) == QStringLiteral("Account"))
            layout->addWidget(customerBlock());
        auto *line = new QHBoxLayout;
        m_fields[i]->setParent(row);
        line->addWidget(m_fields[i], 1);
        auto *remove = new VButtonIcon(QStringLiteral("close"), [this, type] { removeTenderType(type); }, row);
        remove->setObjectName(QStringLiteral("removeTender"));
        line->addWidget(remove);
        layout->addLayout(line);
        // A refused amount says why under its field, in the row, which makes room for it: a bar
        // laid over the dialog would cover the totals beneath.
        auto *refusal = new QLabel(row);
        refusal->setObjectName(QStringLiteral("amountRefusal"));
        layout->addWidget(refusal);
        // The previous refusal label went with the old row, so the field must be pointed at the
        // new one.
        m_fields[i]->setRefusalLabel(refusal);
        m_rows->addWidget(row);
        // setParent hides a widget, so a field moved into a new row stays invisible until it is
        // shown again.
        m_fields[i]->show();
    }
}

// Returns a search picker when the payment has no customer and a card with a clear button when it
// has one. The widget is handed over without a parent, and the row's layout adopts it.
QWidget *TillPaymentScreen::customerBlock() {
    const auto &customer = m_payment->customer();
    if (!customer) {
        StoreRegistry *registry = &m_context.registry;
        // Captures the registry rather than the screen, as the loading coroutine does not need the
        // screen. Only customers with type "0" and live "1" are listed.
        RecordLoader<Community> loader = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
            std::vector<std::shared_ptr<Community>> listed;
            for (const auto &community : registry->get<CommunityBloc>().communityBox().values()) {
                if (community->type == QStringLiteral("0") && community->live == QStringLiteral("1"))
                    listed.push_back(community);
            }
            co_return listed;
        };
        auto *picker = new VDropdownCommunities(
            QStringLiteral("Search Customers by Name, Email, Phone Number..."), std::move(loader),
            [this](const std::optional<QString> &guid) {
                if (!guid || guid->isEmpty())
                    return;
                for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values()) {
                    if (community->guid == *guid) {
                        // setCustomer rebuilds the rows and so deletes this picker. Queuing it
                        // lets the picker's callback return first; the clear button on the card
                        // below waits for the same reason.
                        QMetaObject::invokeMethod(this, [this, community] { setCustomer(community); },
                                                  Qt::QueuedConnection);
                        return;
                    }
                }
            });
        picker->setObjectName(QStringLiteral("customerPicker"));
        return picker;
    }
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("customerCard"));
    auto *layout = new QHBoxLayout(card);
    auto *initials = new QLabel(initialsOf(*customer), card);
    initials->setObjectName(QStringLiteral("customerInitials"));
    initials->setFixedSize(30, 30);
    initials->setAlignment(Qt::AlignCenter);
    initials->setStyleSheet(QStringLiteral("background: #2196f3; color: white; border-radius: 15px;"));
    layout->addWidget(initials);
    auto *names = new QVBoxLayout;
    auto *name = new QLabel(customer->fname.value_or(QString()) + QLatin1Char(' ') + customer->sname.value_or(QString()),
                            card);
    name->setObjectName(QStringLiteral("customerName"));
    names->addWidget(name);
    const QString mail = customer->email.value_or(QString());
    const QString number = customer->number.value_or(QString());
    // The dash appears only when both parts are there, so a customer with just an email shows the
    // email alone.
    auto *contact = new QLabel(mail + (mail.isEmpty() || number.isEmpty() ? QString() : QStringLiteral(" - ")) + number,
                               card);
    contact->setObjectName(QStringLiteral("customerContact"));
    names->addWidget(contact);
    layout->addLayout(names, 1);
    auto *balance = new QVBoxLayout;
    balance->addWidget(new QLabel(QStringLiteral("Current Balance"), card));
    auto *amount = new QLabel(centsText(customer->currentBalance ? toCents(*customer->currentBalance) : 0), card);
    amount->setObjectName(QStringLiteral("customerBalance"));
    balance->addWidget(amount);
    layout->addLayout(balance);
    auto *clear = new VButtonIcon(
        QStringLiteral("close"),
        [this] { QMetaObject::invokeMethod(this, [this] { setCustomer(nullptr); }, Qt::QueuedConnection); }, card);
    clear->setObjectName(QStringLiteral("clearCustomer"));
    layout->addWidget(clear);
    return card;
}

// Updates the sale, the payment and the rows together. Clearing stores an empty guid, which the
// constructor reads as no customer. The guid is taken before the pointer is moved into the
// payment.
void TillPaymentScreen::setCustomer(std::shared_ptr<Community> customer) {
    Basket &sale = *m_payment->basket();
    sale.communityGuid = customer ? customer->guid.value_or(QString()) : QString();
    m_payment->setCustomer(std::move(customer));
    sale.save();
    rebuildSelectedRows();
}

void TillPaymentScreen::chooseCashier(int index) {
    const QString guid = m_cashier->itemData(index).toString();
    // An entry without a guid is ignored, so the sale keeps its present cashier.
    if (guid.isEmpty())
        return;
    m_payment->basket()->cashierGuid = guid;
    m_payment->basket()->save();
}

// Adds the accepted amounts rather than parsing the fields, so half-typed or refused text cannot
// upset the sum, and whole cents avoid rounding drift.
qint64 TillPaymentScreen::enteredCents() const {
    qint64 entered = 0;
    for (const qint64 cents : m_acceptedCents)
        entered += cents;
    return entered;
}

// Changes the basket in memory only; unlike setCustomer and chooseCashier it does not save.
void TillPaymentScreen::recalcTenderTotal() {
    m_payment->basket()->tenderTotal = double(enteredCents()) / 100.0;
    refreshTotals();
}

// For a sale with 5000 cents due and 2000 entered the label starts with "Pay" and names both
// amounts; once 5000 or more is entered it reads "Complete Sale".
QString TillPaymentScreen::mainButtonLabel() const {
    const qint64 entered = enteredCents();
    const qint64 due = m_payment->dueCents();
    const bool sale = toCents(m_payment->figures().subtotal) > 0;
    if (entered >= due)
        return sale ? QStringLiteral("Complete Sale") : QStringLiteral("Complete Refund");
    return (sale ? QStringLiteral("Pay ") : QStringLiteral("Refund ")) + centsText(entered) + QStringLiteral(" of ") +
           centsText(due);
}

// Redraws everything that depends on amounts or on the processing flag, so it must be called after
// either changes.
void TillPaymentScreen::refreshTotals() {
    const SaleFigures &figures = m_payment->figures();
    const qint64 discount = toCents(figures.discount);
    m_subtotal->setText(centsText(toCents(figures.subtotal)));
    // The label's parent is its row, so this hides the name together with the value when there is
    // no discount.
    m_discount->parentWidget()->setVisible(discount != 0);
    m_discount->setText(discountRowText(discount, toCents(figures.subtotal)));
    m_tip->parentWidget()->setVisible(toCents(figures.tip) != 0);
    m_tip->setText(centsText(toCents(figures.tip)));
    m_vat->setText(centsText(toCents(figures.vat)));
    m_total->setText(centsText(toCents(figures.total)));
    rebuildPaidBlock();
    m_mainButton->setText(mainButtonLabel());
    // The colour is only a hint. Grey means that no tender is chosen and the sale is not paid in
    // full; the button is not disabled.
    const bool ready = !m_selected.empty() || m_payment->paidInFull();
    m_mainButton->setBackgroundColor(ready ? ThemeService::current().primary : ThemeService::current().greyFill);
    m_mainButton->setVisible(!m_processing);
    m_progress->setVisible(m_processing);
}

void TillPaymentScreen::rebuildPaidBlock() {
    const bool shown = !m_selected.empty() || m_payment->amountPaidCents() != 0 || !m_payment->saleTenders().empty();
    m_paidBlock->setVisible(shown);
    // Old rows are cleared before the early return, so none are left behind when the block is
    // hidden.
    while (QLayoutItem *item = m_paidRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!shown)
        return;
    for (const auto &tender : m_payment->saleTenders()) {
        QString title = tender->title.value_or(QString());
        if (title.isEmpty())
            title = QStringLiteral("Unknown Method");
        auto *value = valueLabel(QStringLiteral("paidAmount"), nullptr);
        value->setText(centsText(tender->amount ? toCents(*tender->amount) : 0));
        QWidget *row = amountRow(title + QStringLiteral(" Paid (") + paidTime(*tender) + QLatin1Char(')'), value,
                                 m_paidRows->parentWidget());
        row->setObjectName(QStringLiteral("paidRow"));
        m_paidRows->addWidget(row);
    }
    const qint64 due = m_payment->dueCents();
    m_totalPaid->setText(centsText(m_payment->amountPaidCents()));
    // What is still to be paid, in the total's direction (a refund's is paid out, below 0); only
    // money paid past it is change. A refund with nothing paid out yet owes it all, no change.
    const bool refund = toCents(m_payment->figures().total) < 0;
    // In a sale, 2000 due is outstanding and -500 is change. In a refund, -5000 is still to be
    // paid out, while 0 reads as change of nothing.
    const bool outstanding = refund ? due < 0 : due > 0;
    m_outstandingLabel->setText(outstanding ? QStringLiteral("Amount Outstanding")
                                            : QStringLiteral("Change"));
    m_outstanding->setText(centsText(due));
}

// Checks the fields, hands the choices to the payment and then updates the screen to the outcome.
// Nothing suspends between the processing check and setting the flag, so a second press cannot
// slip in.
QCoro::Task<> TillPaymentScreen::runPaymentAttempt() {
    if (m_processing)
        co_return;
    // An amount beyond what a money field takes, or a text that is no amount ("1e2"), is refused
    // at its field; nothing is charged.
    for (VTextFieldCurrency *field : m_fields) {
        field->readNumberForAction(tenderKind(), &m_context.toasts);
        if (field->isMarkedRefused())
            co_return;
    }
    QPointer<TillPaymentScreen> self(this);
    // Held by the coroutine itself, so the payment outlives the screen if the dialog is closed
    // while the transaction is running.
    std::shared_ptr<SalePayment> payment = m_payment;
    std::vector<TenderChoice> choices;
    for (size_t i = 0; i < m_selected.size(); ++i)
        choices.push_back({m_selected[i], m_fields[i]->text()});
    // A copy in the order the payment receives the choices. The failed branch needs it because
    // removeTenderType shortens m_selected while the loop runs.
    const std::vector<std::shared_ptr<TenderType>> chosen = m_selected;
    m_processing = true;
    refreshTotals();
    const AttemptOutcome outcome = co_await payment->completeNUEFTTransaction(std::move(choices));
    if (!self)
        co_return;
    m_processing = false;
    switch (outcome) {
    case AttemptOutcome::completed:
        refreshTotals();
        Q_EMIT finished(PaymentDialogResult::completed);
        co_return;
    // The tenders entered are now part of the sale, so the selection starts empty and the next
    // tile proposes what remains.
    case AttemptOutcome::partPaid:
        for (auto *field : m_fields)
            field->deleteLater();
        m_fields.clear();
        m_acceptedCents.clear();
        m_selected.clear();
        rebuildGrid();
        rebuildSelectedRows();
        break;
    case AttemptOutcome::failed:
        // What the failed attempt stored is paid: those choices go, so Complete takes them no more.
        for (size_t i = 0; i < payment->choicesTaken() && i < chosen.size(); ++i)
            removeTenderType(chosen[i]);
        break;
    default:
        break;
    }
    // Must come before the assignment below, because it sets tenderTotal to the entered sum. For
    // these three outcomes the basket should instead hold what has really been paid; other
    // outcomes keep the entered sum.
    recalcTenderTotal();
    if (outcome == AttemptOutcome::partPaid || outcome == AttemptOutcome::reversed ||
        outcome == AttemptOutcome::failed)
        payment->basket()->tenderTotal = double(payment->amountPaidCents()) / 100.0;
}

// Lets the payment decide what leaving means and reports either reversed or left. It sets the same
// flag as an attempt, so no payment can start while it waits.
QCoro::Task<> TillPaymentScreen::leavePayment() {
    // An attempt in flight owns the sale until it ends.
    if (m_processing)
        co_return;
    QPointer<TillPaymentScreen> self(this);
    std::shared_ptr<SalePayment> payment = m_payment;
    m_processing = true;
    refreshTotals();
    const LeaveOutcome outcome = co_await payment->leave();
    if (!self)
        co_return;
    m_processing = false;
    Q_EMIT finished(outcome == LeaveOutcome::reversed ? PaymentDialogResult::reversed : PaymentDialogResult::left);
}

// Asks for a manager's PIN first and then works on local copies of the context, payment and sale,
// because the screen may close during the later waits.
QCoro::Task<> TillPaymentScreen::runDocumentAction(int action) {
    QPointer<TillPaymentScreen> self(this);
    ScreenContext &context = m_context;
    std::shared_ptr<SalePayment> payment = m_payment;
    const bool allowed = co_await showManagerPINDialog(context);
    if (!allowed || !self)
        co_return;
    std::shared_ptr<Basket> sale = payment->basket();
    if (action == proFormaEmail) {
        std::shared_ptr<Community> customer;
        for (const auto &community : context.registry.get<CommunityBloc>().communityBox().values()) {
            if (sale->communityGuid && community->guid == sale->communityGuid) {
                customer = community;
                break;
            }
        }
        // An unknown customer becomes a blank record, so the email dialog opens with an empty name
        // and address.
        const Community shown = customer ? *customer : Community();
        showReceiptEmailModal(context, sale, QStringLiteral("Pro Forma"), shown.name.value_or(QString()),
                              shown.email.value_or(QString()));
        co_return;
    }
    // Without a stored receipt printer, printing a pro-forma falls through to the PDF viewer,
    // where it is the final else.
    const bool printers = !context.registry.get<ReceiptPrinterBloc>().receiptPrinterBox().isEmpty();
    if (action == proFormaPrint && printers) {
        co_await printProForma();
        co_return;
    }
    const BasketBloc::Lines lines = context.registry.get<BasketBloc>().basketLines(sale->guid.value_or(QString()));
    std::shared_ptr<const DocumentListSources> sources = saleDocumentSources(context.registry);
    bool failed = false;
    QString error;
    try {
        const auto documentStores = sources->stores();
        TaxInvoiceDTO data = co_await prepareTaxInvoiceData(*sale, lines, documentStores);
        PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
        if (action == deliveryNote)
            co_await viewDeliveryNotePdf(viewer, std::move(data));
        else if (action == quote)
            co_await viewQuotePdf(viewer, std::move(data));
        else
            co_await viewProFormaInvoicePdf(viewer, std::move(data));
    } catch (...) {
        // The message must be read here, while the exception is current; the notice is raised
        // after the handler ends.
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed)
        reportDocumentFailure(context.toasts, QStringLiteral("Error showing the document: "), error);
}

// Uses no member after its first wait, so it can finish printing even if the screen closes
// meanwhile.
QCoro::Task<> TillPaymentScreen::printProForma() {
    ScreenContext &context = m_context;
    // A copy of the basket, so every printer gets the same sale even if the open one changes
    // between slips.
    const Basket sale = *m_payment->basket();
    const BasketBloc::Lines lines = context.registry.get<BasketBloc>().basketLines(sale.guid.value_or(QString()));
    std::shared_ptr<const DocumentListSources> sources = saleDocumentSources(context.registry);
    std::vector<std::shared_ptr<ReceiptPrinter>> printers =
        context.registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    // Captures by reference. That holds because the sale, lines and sources live in this
    // coroutine's frame, which stays until printOnEachPrinter has been awaited.
    PrinterStreamBuilder build = [&](const ReceiptPrinter &printer) {
        const RecordListSources &records = sources->records();
        return buildProForma(sale, lines, records, printer, records, records, records, records);
    };
    QString errorPrefix = QStringLiteral("Error printing pro-forma: ");
    PrintFailureNotice notice{&context.toasts, QStringLiteral("pro-forma slip")};
    co_await printOnEachPrinter(context.platform.printers, std::move(printers), std::move(build),
                                std::move(errorPrefix), std::move(notice));
}

void fitPaymentCard(QWidget &card, QSize host) {
    // The minimum is capped at 900 by 700, while the maximum follows the host. A host of 1280 by
    // 800 gives a minimum of 900 by 700 and a maximum of 1250 by 770; one of 800 by 600 fixes the
    // card at 770 by 570.
    card.setMinimumSize(std::min(host.width() - 30, 900), std::min(host.height() - 30, 700));
    card.setMaximumSize(std::max(host.width() - 30, 0), std::max(host.height() - 30, 0));
}

// Returns without showing anything when there is no page or no basket. A payment that was left
// ends here quietly; for other results onComplete runs first and the completion modal follows.
QCoro::Task<> showSaleModal(ScreenContext &context, SaleFigures figures) {
    QWidget *host = tillDialogHost(context);
    if (!host || !figures.basket) {
        debugLog(QStringLiteral("No open sale or page to show the payment on"));
        co_return;
    }
    // These three are taken out before figures is moved into the screen, as they are needed after
    // the dialog has closed.
    std::shared_ptr<Basket> basket = figures.basket;
    const bool skipKitchenOrder = figures.skipKitchenOrder;
    std::function<void()> onComplete = figures.onComplete;
    auto *screen = new TillPaymentScreen(context, std::move(figures));
    // A window made smaller while the payment is open takes the card with it.
    auto fit = [screen](QSize host) { fitPaymentCard(*screen, host); };
    // Sized once before the layer is presented, then again on each host resize. The screen is the
    // connection's context, so no resize reaches it after it is destroyed.
    fit(host->size());
    DialogLayer *layer = DialogLayer::present(host, screen);
    QObject::connect(layer, &DialogLayer::hostResized, screen, fit);
    // Passes the screen's result to the layer as an int, which is what awaitTillDialog returns
    // below.
    QObject::connect(screen, &TillPaymentScreen::finished, layer,
                     [layer](PaymentDialogResult result) { layer->finish(int(result)); });
    const int result = co_await awaitTillDialog(layer);
    if (result == int(PaymentDialogResult::left))
        co_return;
    if (onComplete)
        onComplete();
    const bool reversed = result == int(PaymentDialogResult::reversed);
    co_await showPaymentCompleteModal(context, basket, skipKitchenOrder, reversed);
}

} // namespace vantro
