#include "till/till_basket.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/sale_ledger.h"
#include "blocs/sale_snapshot.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/number_rule.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "components/v_text_fields.h"
#include "models/basket_line_rules.h"
#include "models/cents.h"
#include "models/community.h"
#include "models/receipt_printer.h"
#include "models/tender_type.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/cash_drawer.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/manager_pin_dialog.h"
#include "shell/permissions.h"
#include "shell/product_pickers.h"
#include "shell/product_selection.h"
#include "shell/router.h"
#include "shell/sale_write_failure.h"
#include "shell/screen_context.h"
#include "shell/tab_navigator.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "till/basket_product.h"
#include "till/customer_editor_hook.h"
#include "till/products_and_search.h"
#include "till/sales_history_screen.h"
#include "till/till_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vantro {

namespace till_basket_detail {

constexpr int kNarrowTill = 930;   // below: only the panel is shown, with the product search
constexpr int kCompactMenus = 580; // below: the payment actions go into one menu
constexpr int kShortWindow = 740;  // below: the main content scrolls as a whole

const QString kNoPaymentMethodsTitle = QStringLiteral("Your Till currently has 0 payment methods");
const QString kNoPaymentMethodsMessage = QStringLiteral("Setup atleast one payment method, then try again.");

bool isBlank(const std::optional<QString> &text) {
    return !text || text->isEmpty() || *text == QLatin1String("null");
}

QWidget *smallIndicator(QWidget *parent, int size,
                        VBusyIndicator::Tone tone = VBusyIndicator::Tone::Primary) {
    return new VBusyIndicator(size, tone, parent);
}

// The fonts of the line rows and the totals (size, weight), loaded with the glyphs of an amount and
// a name once in the program, when the first panel is built: the first product rung up would
// otherwise wait for the font engines. Fonts are shared, so the rows find them ready.
void prepareLineFonts(const QFont &base) {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    static const std::pair<qreal, QFont::Weight> kFonts[] = {
        {1.0, QFont::DemiBold}, {0.85, QFont::Normal}, {0.8, QFont::DemiBold}, {0.9, QFont::Normal},
        {1.0, QFont::Bold},     {1.2, QFont::Bold},    {1.0, QFont::Normal},
    };
    const QString sample =
        QStringLiteral("0123456789 .,-+%:xR ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz");
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (const auto &[scale, weight] : kFonts) {
        QFont font = scaledFont(base, scale);
        font.setWeight(weight);
        painter.setFont(font);
        painter.drawText(QPointF(0, 2), sample);
    }
}

QLabel *boldLabel(const QString &text, QWidget *parent, qreal scale = 1.0) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font = scaledFont(font, scale);
    label->setFont(font);
    return label;
}

} // namespace till_basket_detail

// ---- Money ----

namespace basket_totals {

double roundedToTwo(double value) {
    // Qt writes the shortest exact fixed-point text of the stored value, halves away from zero.
    return QString::number(value, 'f', 2).toDouble();
}

qint64 toCents(double value) {
    return centsOf(roundedToTwo(value));
}

QString money(double value) {
    QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

double subtotalOf(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    double sum = 0;
    for (const auto &line : lines) {
        if (!line || !isTopLevelLine(*line))
            continue;
        const double sell = line->sell.value_or(0);
        sum += sell / (1 + line->vat.value_or(0) / 100) * line->qty.value_or(0);
    }
    return sum;
}

double vatOf(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    double sum = 0;
    for (const auto &line : lines) {
        if (!line || !isTopLevelLine(*line))
            continue;
        const double sell = line->sell.value_or(0);
        sum += (sell - sell / (1 + line->vat.value_or(0) / 100)) * line->qty.value_or(0);
    }
    return sum;
}

double grossOf(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    double sum = 0;
    for (const auto &line : lines)
        if (line && isTopLevelLine(*line))
            sum += (line->sell.value_or(0) + line->discount.value_or(0)) * line->qty.value_or(0);
    return sum;
}

double salesTotalOf(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    double sum = 0;
    for (const auto &line : lines)
        if (line && isTopLevelLine(*line))
            sum += line->sell.value_or(0) * line->qty.value_or(0);
    return sum;
}

double lineDiscountsOf(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    double sum = 0;
    for (const auto &line : lines)
        if (line)
            sum += line->discount.value_or(0) * line->qty.value_or(0);
    return sum;
}

double discountGivenOf(const Basket &basket, const std::vector<std::shared_ptr<BasketLine>> &lines,
                       bool refund) {
    const double lineDiscounts = lineDiscountsOf(lines);
    return basket.discount.value_or(0) + (refund ? -lineDiscounts : lineDiscounts);
}

double totalOf(double subtotalAndVat, const Basket &basket, bool refund) {
    const double discount = basket.discount.value_or(0);
    return (subtotalAndVat - (refund ? -discount : discount)) + basket.tip.value_or(0);
}

QString plainNumber(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace basket_totals

QString storedSaleEntryText(const Basket &basket) {
    QString text = basket.documentNumber ? *basket.documentNumber : QStringLiteral("Sale");
    if (!till_basket_detail::isBlank(basket.note))
        text += QStringLiteral(" - ") + *basket.note;
    text += QStringLiteral("\nDate: ");
    text += basket.updatedAt ? basket.updatedAt->toString(QStringLiteral("d/M/yyyy H:m")) : QStringLiteral("No Date");
    text += QStringLiteral("\nItems: ") + QString::number(basket.lineQty.value_or(0));
    text += QStringLiteral(", Total: R") +
            (basket.incl ? QString::number(*basket.incl, 'f', 2) : QStringLiteral("0.00"));
    return text;
}

// ---- The panel ----

VTillBasket::VTillBasket(ScreenContext &context, std::shared_ptr<Basket> basket, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_basket(std::move(basket))
    , m_retrievalUtility(std::make_unique<RetrievalUtility>())
    , m_note(m_basket && m_basket->note ? *m_basket->note : QString()) {
    setObjectName(QStringLiteral("VTillBasket"));
    m_lineRowFactory = basketProductRow;
    m_promotion = [this](std::shared_ptr<Basket> basket, QString productGuid) {
        return applyPromotion(std::move(basket), m_context, std::move(productGuid));
    };

    // The discount field is read as a percentage at first.
    m_discount.setText(
        basket_totals::plainNumber(m_basket ? m_basket->discountPercentage.value_or(0) : 0.0));
    m_tip.setText(basket_totals::plainNumber(m_basket ? m_basket->tipPercentage.value_or(0) : 0.0));

    connect(&m_note, &BasketText::changed, this, &VTillBasket::updateBasketNote);
    connect(&m_coupon, &BasketText::changed, this, &VTillBasket::updateBasketNote);
    if (!requiresManagerPin())
        connect(&m_discount, &BasketText::changed, this, [this] {
            if (!m_puttingBack)
                fireAndForget(updateDiscount());
        });
    connect(&m_tip, &BasketText::changed, this, [this] {
        if (!m_puttingBack)
            fireAndForget(updateTip());
    });

    auto &registry = m_context.registry;
    for (Bloc *store : std::initializer_list<Bloc *>{&registry.get<BasketBloc>(), &registry.get<CommunityBloc>(),
                                                      &registry.get<ReceiptPrinterBloc>(), &registry.get<ProductBloc>(),
                                                      &registry.get<TenderTypeBloc>(),
                                                      &registry.get<TenderBloc>()})
        connect(store, &Bloc::changed, this, &VTillBasket::scheduleRedraw);

    buildSkeleton();
    till_basket_detail::prepareLineFonts(font());
    redraw();
}

VTillBasket::~VTillBasket() {
    flushNoteSave();
}

StoreRegistry &VTillBasket::registry() const {
    return m_context.registry;
}

BasketBloc &VTillBasket::baskets() const {
    return m_context.registry.get<BasketBloc>();
}

bool VTillBasket::holdsLive(const char *permission) {
    QPointer<VTillBasket> self(this);
    return checkPermissionUpdateLive(registry(), QLatin1String(permission), this, [self] {
        if (self)
            self->scheduleRedraw();
    });
}

bool VTillBasket::requiresManagerPin() const {
    return checkPermission(m_context.registry, QLatin1String(kRequireManagerPin));
}

void VTillBasket::setBasket(std::shared_ptr<Basket> basket) {
    if (basket == m_basket)
        return;
    flushNoteSave();
    m_basket = std::move(basket);
    scheduleRedraw();
}

void VTillBasket::setLoading(bool loading) {
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    scheduleRedraw();
}

void VTillBasket::setLineRowFactory(LineRowFactory factory) {
    m_lineRowFactory = factory ? std::move(factory) : LineRowFactory(basketProductRow);
    // Rows of the old kind go; the next redraw makes them anew.
    for (const LineRow &row : m_rows)
        delete row.widget;
    m_rows.clear();
    m_rowsBasket = nullptr;
    scheduleRedraw();
}

std::vector<std::shared_ptr<BasketLine>> VTillBasket::basketLines() const {
    if (!m_basket || !m_basket->guid)
        return {};
    return baskets().basketLines(*m_basket->guid);
}

bool VTillBasket::hasBasketLines() const {
    return m_basket && !basketLines().empty();
}

bool VTillBasket::basketIsShown() const {
    return m_basket && m_basket->isInBox();
}

void VTillBasket::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    scheduleRedraw();
}

void VTillBasket::scheduleRedraw() {
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    QTimer::singleShot(0, this, &VTillBasket::redraw);
}

// ---- Saves ----

bool VTillBasket::saveBasketLater(const QString &notDone) {
    if (!m_basket || !m_basket->isInBox())
        return true;
    // The totals a redraw works out are stored once, as it ends, not a write for each.
    if (m_inRedraw || m_holdSaves) {
        if (m_heldSave && m_heldSave != m_basket && m_heldSave->isInBox())
            writeBasket(m_heldSave, notDone);
        m_heldSave = m_basket;
        return true;
    }
    return writeBasket(m_basket, notDone);
}

bool VTillBasket::writeBasket(const std::shared_ptr<Basket> &basket, const QString &notDone) {
    try {
        baskets().storeLineAndBasket(nullptr, basket);
        return true;
    } catch (...) {
        tellNotStored(notDone, std::current_exception());
        scheduleRedraw();
        return false;
    }
}

QCoro::Task<bool> VTillBasket::storeHeader(const QString &notDone) {
    if (!m_basket)
        co_return false;
    const std::exception_ptr refused = (co_await baskets().updateBasket(m_basket)).failure;
    if (!refused)
        co_return true;
    tellNotStored(notDone, refused);
    scheduleRedraw();
    co_return false;
}

void VTillBasket::tellNotStored(const QString &notDone, std::exception_ptr error) {
    tellSaleNotStored(m_context.toasts, sale_write_titles::change, notDone, error);
}

void VTillBasket::putBackNote() {
    const bool before = std::exchange(m_puttingBack, true);
    m_note.setText(m_basket && !till_basket_detail::isBlank(m_basket->note) ? *m_basket->note : QString());
    m_puttingBack = before;
    scheduleRedraw();
}

void VTillBasket::storeHeldTotals() {
    const std::shared_ptr<Basket> held = std::exchange(m_heldSave, nullptr);
    if (!held || !held->isInBox())
        return;
    try {
        baskets().storeLineAndBasket(nullptr, held);
        m_totalsRefused = false;
    } catch (...) {
        // Redrawn again and again while the box stays full: told once.
        if (!std::exchange(m_totalsRefused, true))
            tellNotStored(QStringLiteral("The sale's totals were not stored"), std::current_exception());
    }
}

void VTillBasket::updateBasketNote() {
    if (!m_basket || m_puttingBack)
        return;
    // The fields are set at once; the save of a burst of changes is written once, with the last.
    m_basket->note = m_note.text();
    m_basket->isSynced = false;
    m_basket->isUploaded = false;
    if (!m_notePending) {
        m_notePending = true;
        QPointer<VTillBasket> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->flushNoteSave();
        });
    }
    scheduleRedraw();
}

bool VTillBasket::flushNoteSave() {
    if (!m_notePending)
        return true;
    m_notePending = false;
    if (saveBasketLater(QStringLiteral("The note was not stored")))
        return true;
    // The basket keeps the note it has stored, and so does the panel.
    putBackNote();
    return false;
}

// ---- Totals ----

double VTillBasket::storeSum(OptionalReal Basket::*field,
                             double (*sumOf)(const std::vector<std::shared_ptr<BasketLine>> &)) {
    const auto lines = basketLines();
    if (!m_basket || lines.empty())
        return 0;
    double sum = sumOf(lines);
    // An open refund of all that is left of its sale takes what is left of the sale's figure.
    if (m_basket->status == 1 && baskets().isRefundBasket(*m_basket) &&
        (field == &Basket::excl || field == &Basket::vat))
        if (const auto shares = baskets().refundShares(*m_basket))
            if (const std::optional<double> rest = field == &Basket::excl ? shares->excl : shares->vat)
                sum = *rest;
    // A finished sale (still shown as its payment closes) keeps the figures it was paid with.
    if ((*m_basket).*field != sum && !BasketBloc::isFinished(*m_basket)) {
        (*m_basket).*field = sum;
        saveBasketLater(QStringLiteral("The sale's totals were not stored"));
    }
    return basket_totals::roundedToTwo(sum);
}

double VTillBasket::calculateSubtotal() {
    return storeSum(&Basket::excl, basket_totals::subtotalOf);
}

double VTillBasket::calculateVat() {
    return storeSum(&Basket::vat, basket_totals::vatOf);
}

double VTillBasket::calculateTotal() {
    const double s = calculateSubtotal();
    const double v = calculateVat();
    if (!m_basket)
        return basket_totals::roundedToTwo(s + v);
    // A finished sale (still shown as its payment closes) keeps the total it was paid with: its
    // discount holds its lines' discounts as well, which their sell has taken off already.
    if (BasketBloc::isFinished(*m_basket))
        return basket_totals::roundedToTwo(m_basket->incl.value_or(0));
    const bool refund = baskets().isRefundBasket(*m_basket);
    if (refund && m_basket->status == 1) {
        // An open refund keeps back the share of the sale discount, and pays back the share of the
        // tip, that its lines take now.
        if (const auto shares = baskets().refundShares(*m_basket)) {
            const bool discount = m_basket->discount && *m_basket->discount != shares->discount;
            const bool tip = m_basket->tip && *m_basket->tip != shares->tip;
            if (discount)
                m_basket->discount = shares->discount;
            if (tip)
                m_basket->tip = shares->tip;
            if (discount || tip)
                saveBasketLater(QStringLiteral("The sale's totals were not stored"));
        }
    }
    const double total = basket_totals::totalOf(s + v, *m_basket, refund);
    if (m_basket->incl != total) {
        m_basket->incl = total;
        saveBasketLater(QStringLiteral("The sale's totals were not stored"));
    }
    return basket_totals::roundedToTwo(total);
}

// ---- Drawing ----

void VTillBasket::buildSkeleton() {
    using namespace till_basket_detail;
    const Theme &theme = ThemeService::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("basketProgress"));
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->addStretch();
    progressLayout->addWidget(smallIndicator(m_progress, 32), 0, Qt::AlignCenter);
    progressLayout->addStretch();
    outer->addWidget(m_progress);

    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(15, 10, 15, 10);
    body->setSpacing(8);

    // Top bar.
    m_topBar = new QWidget(m_body);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(0, 0, 0, 0);
    m_topTitle = boldLabel(QStringLiteral("Till"), m_topBar, 1.4);
    m_topTitle->setObjectName(QStringLiteral("topTitle"));
    m_topLoading = smallIndicator(m_topBar, 16);
    top->addWidget(m_topTitle);
    top->addWidget(m_topLoading);
    top->addStretch();
    m_menuHolder = new QWidget(m_topBar);
    (new QHBoxLayout(m_menuHolder))->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_menuHolder);
    m_accountPaymentButton = new VSecondaryButton(QStringLiteral("Account Payment"),
                                                  [this] { fireAndForget(startCustomerPayment(false)); }, m_topBar);
    m_accountPaymentButton->setObjectName(QStringLiteral("accountPaymentButton"));
    m_pettyCashButton =
        new VSecondaryButton(QStringLiteral("Petty Cash"), [this] { fireAndForget(startPayout()); }, m_topBar);
    m_pettyCashButton->setObjectName(QStringLiteral("pettyCashButton"));
    m_historyButton = new VSecondaryButton(
        QStringLiteral("History"),
        [this] {
            // A tab's stack builds only its root screen from a route name: the page goes on as it is.
            if (m_context.tab)
                m_context.tab->push(new SalesHistoryScreen(m_context));
            else
                m_context.router.pushNamed(QStringLiteral("/till/history"));
        },
        m_topBar);
    m_historyButton->setObjectName(QStringLiteral("historyButton"));
    m_historyButton->setIconName(icons::history);
    top->addWidget(m_accountPaymentButton);
    top->addWidget(m_pettyCashButton);
    top->addWidget(m_historyButton);
    body->addWidget(m_topBar);

    // Narrow tills show no product grid: the products are found here.
    m_productSearch = new VDropdownProducts(
        m_context,
        [this]() -> QCoro::Task<std::vector<std::shared_ptr<Product>>> {
            std::vector<std::shared_ptr<Product>> listed;
            for (const auto &product : m_context.registry.get<ProductBloc>().productBox().values())
                if (product && ProductsAndSearch::isListed(*product))
                    listed.push_back(product);
            co_return listed;
        },
        [this](const QString &) { fireAndForget(showAddProductModal(m_context, this)); }, m_body);
    m_productSearch->setObjectName(QStringLiteral("basketProductSearch"));
    m_productSearch->setFixedHeight(40);
    body->addWidget(m_productSearch);

    // Header actions.
    auto *header = new QWidget(m_body);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_headerTitle = boldLabel(QStringLiteral("Till"), header, 1.4);
    m_headerTitle->setObjectName(QStringLiteral("headerTitle"));
    m_headerLoading = smallIndicator(header, 16);
    row->addWidget(m_headerTitle);
    row->addWidget(m_headerLoading);
    row->addStretch();
    auto iconButton = [&](const QString &icon, const char *name, std::function<void()> action) {
        auto *button = new VButtonIcon(icon, std::move(action), header);
        button->setObjectName(QLatin1String(name));
        button->setForegroundColor(theme.onSurface);
        row->addWidget(button);
        return button;
    };
    m_drawerButton = iconButton(icons::cashDrawer, "drawerButton", [this] { fireAndForget(openCashDrawer()); });
    m_discountButton = iconButton(icons::percent, "saleDiscountButton", [this] { showBasketDiscountDialog(); });
    m_couponButton = iconButton(icons::coupon, "couponButton", [this] { showAddCouponDialog(); });
    m_noteButton = iconButton(icons::noteAdd, "noteButton", [this] { showAddNoteDialog(); });
    m_storeSaleButton =
        new VSecondaryButton(QStringLiteral("Store Sale"), [this] { showAddNoteToStoreDialog(); }, header);
    m_storeSaleButton->setObjectName(QStringLiteral("storeSaleButton"));
    row->addWidget(m_storeSaleButton);
    m_retrieveHolder = new QWidget(header);
    m_retrieveHolder->setFixedWidth(155);
    auto *retrieveLayout = new QHBoxLayout(m_retrieveHolder);
    retrieveLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_retrieveHolder);
    m_retrievingIndicator = smallIndicator(header, 20);
    m_retrievingIndicator->setObjectName(QStringLiteral("retrievingIndicator"));
    row->addWidget(m_retrievingIndicator);
    m_deleteButton = iconButton(icons::deleteItem, "deleteSaleButton", [this] { fireAndForget(deleteSale()); });
    m_deleteButton->setForegroundColor(theme.error);
    body->addWidget(header);

    // Customer.
    m_customerHolder = new QWidget(m_body);
    auto *customerLayout = new QVBoxLayout(m_customerHolder);
    customerLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_customerHolder);

    // Lines.
    m_linesArea = new QScrollArea(m_body);
    m_linesArea->setObjectName(QStringLiteral("basketLines"));
    m_linesArea->setWidgetResizable(true);
    m_linesArea->setFrameShape(QFrame::NoFrame);
    m_linesContent = new QWidget;
    // Rows keep their places when the list grows or shrinks at its end: only what is new is painted.
    m_linesContent->setAttribute(Qt::WA_StaticContents);
    auto *linesLayout = new QVBoxLayout(m_linesContent);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(2);
    m_linesArea->setWidget(m_linesContent);
    body->addWidget(m_linesArea, 1);

    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("emptyBasket"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->addStretch();
    auto *picture = new QLabel(m_emptyState);
    picture->setPixmap(iconPixmap(icons::basket, theme.inputHint, 64));
    empty->addWidget(picture, 0, Qt::AlignHCenter);
    m_emptyTitle = boldLabel(QString(), m_emptyState, 1.2);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyText = new QLabel(m_emptyState);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    empty->addWidget(m_emptyText);
    empty->addStretch();
    body->addWidget(m_emptyState, 1);

    // Bottom summary.
    m_noteRow = new QWidget(m_body);
    m_noteRow->setObjectName(QStringLiteral("noteRow"));
    auto *noteLayout = new QHBoxLayout(m_noteRow);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->addWidget(boldLabel(QStringLiteral("Note"), m_noteRow));
    m_noteRowText = new QLabel(m_noteRow);
    m_noteRowText->setObjectName(QStringLiteral("noteRowText"));
    m_noteRowText->setWordWrap(true);
    noteLayout->addWidget(m_noteRowText, 1);
    body->addWidget(m_noteRow);

    m_discountRow = new QWidget(m_body);
    m_discountRow->setObjectName(QStringLiteral("discountRow"));
    auto *discountLayout = new QHBoxLayout(m_discountRow);
    discountLayout->setContentsMargins(0, 0, 0, 0);
    discountLayout->addWidget(boldLabel(QStringLiteral("Discount"), m_discountRow));
    auto *sign = new QLabel(m_discountRow);
    sign->setPixmap(iconPixmap(icons::percent, QColor(0x21, 0x96, 0xF3), 14));
    discountLayout->addWidget(sign);
    discountLayout->addStretch();
    m_discountRowAmount = new QLabel(m_discountRow);
    m_discountRowAmount->setObjectName(QStringLiteral("discountRowAmount"));
    discountLayout->addWidget(m_discountRowAmount);
    body->addWidget(m_discountRow);

    // A sale that holds money already: said beside the Pay bar, in the panel's layout (the lines
    // give it room), never laid over the lines.
    m_unfinishedNotice = new QFrame(m_body);
    m_unfinishedNotice->setObjectName(QStringLiteral("unfinishedPaymentNotice"));
    m_unfinishedNotice->setStyleSheet(QStringLiteral("QFrame#unfinishedPaymentNotice { background: %1; "
                                                     "border: 1px solid %2; border-radius: 10px; }")
                                          .arg(withOpacity(theme.error, 0.08).name(QColor::HexArgb),
                                               withOpacity(theme.error, 0.6).name(QColor::HexArgb)));
    m_unfinishedNotice->setCursor(Qt::PointingHandCursor);
    m_unfinishedNotice->installEventFilter(this);
    auto *noticeColumn = new QVBoxLayout(m_unfinishedNotice);
    noticeColumn->setContentsMargins(14, 10, 14, 10);
    noticeColumn->setSpacing(2);
    QLabel *noticeTitle = boldLabel(QStringLiteral("Unfinished payment"), m_unfinishedNotice);
    noticeTitle->setObjectName(QStringLiteral("unfinishedPaymentTitle"));
    noticeColumn->addWidget(noticeTitle);
    m_unfinishedText = new QLabel(m_unfinishedNotice);
    m_unfinishedText->setObjectName(QStringLiteral("unfinishedPaymentText"));
    m_unfinishedText->setWordWrap(true);
    m_unfinishedText->setTextFormat(Qt::PlainText);
    noticeColumn->addWidget(m_unfinishedText);
    m_unfinishedNotice->hide();
    body->addWidget(m_unfinishedNotice);
    m_unfinishedTimer = new QTimer(this);
    m_unfinishedTimer->setSingleShot(true);
    connect(m_unfinishedTimer, &QTimer::timeout, m_unfinishedNotice, &QWidget::hide);

    m_payButton = new VButtonPrimaryLarge(QString(), [this] { fireAndForget(payTapped()); }, m_body);
    m_payButton->setObjectName(QStringLiteral("payButton"));
    body->addWidget(m_payButton);
}

void VTillBasket::redraw() {
    if (m_inRedraw)
        return;
    m_inRedraw = true;
    m_redrawPending = false;
    const bool shown = basketIsShown();
    if (!shown)
        m_body->hide();
    m_progress->setVisible(!shown);
    if (shown) {
        const auto lines = basketLines();
        m_drawnLines = lines;
        calculateSubtotal();
        calculateVat();
        drawHeader(lines);
        drawCustomer();
        drawLines(lines);
        drawSummary(lines);
        // Shown only once its rows have the shape of this width: showing it first lays the window
        // out with every control of the skeleton, and a window made wider for them stays so.
        m_body->show();
    }
    storeHeldTotals();
    m_inRedraw = false;
    Q_EMIT redrawn();
}

void VTillBasket::drawHeader(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    using namespace till_basket_detail;
    const int width = window()->width();
    const bool narrowTill = width < kNarrowTill;
    m_topTitle->setVisible(narrowTill);
    m_topLoading->setVisible(narrowTill && m_isLoading);
    m_productSearch->setVisible(narrowTill);
    m_headerTitle->setVisible(!narrowTill);
    m_headerLoading->setVisible(!narrowTill && m_isLoading);

    const bool accountPayments = holdsLive("Allow Customer Payment Transactions");
    const bool pettyCash = holdsLive("Allow Petty Cash Transactions");
    const bool compact = width < kCompactMenus;
    const int menuKey = (accountPayments ? 1 : 0) | (pettyCash ? 2 : 0);
    if (menuKey != m_menuKey) {
        // The menu holds the entries this user may use; made again when that changes.
        m_menuKey = menuKey;
        delete m_paymentsMenu;
        m_paymentsMenu = new VPopupMenuButton(icons::moreVertical, QString(), m_menuHolder);
        m_paymentsMenu->setObjectName(QStringLiteral("paymentsMenu"));
        if (accountPayments)
            m_paymentsMenu->addItem(new VPopupMenuItem(
                icons::receipt, [this] { fireAndForget(startCustomerPayment(true)); },
                QStringLiteral("Account Payment"), 0));
        if (pettyCash)
            m_paymentsMenu->addItem(new VPopupMenuItem(
                icons::amount, [this] { fireAndForget(startPayout()); }, QStringLiteral("Petty Cash"), 1));
        m_menuHolder->layout()->addWidget(m_paymentsMenu);
    }
    m_menuHolder->setVisible(compact && (accountPayments || pettyCash));
    m_accountPaymentButton->setVisible(!compact && accountPayments);
    m_pettyCashButton->setVisible(!compact && pettyCash);
    m_historyButton->setVisible(holdsLive("Allow Sales History"));

    const bool hasLines = m_basket && !lines.empty();
    m_drawerButton->setVisible(checkPermission(registry(), QStringLiteral("Allow Open Cash Drawer")) &&
                               !registry().get<ReceiptPrinterBloc>().receiptPrinterBox().isEmpty());
    bool discountOffered = false;
    if (hasLines && holdsLive("Allow Basket Discount in Till"))
        discountOffered = hasBasketLineDiscount(lines);
    m_discountButton->setVisible(discountOffered);
    m_couponButton->setVisible(hasLines);
    m_noteButton->setIconName(m_note.text().isEmpty() ? icons::noteAdd : icons::noteText);

    const bool storedSales = holdsLive("Allow All Stored Sales");
    const auto basketBox = baskets().basketBox();
    const bool offerStore = !m_basket || basketBox.isEmpty() || hasLines;
    m_retrievingIndicator->setVisible(storedSales && m_isRetrievingSale);
    m_storeSaleButton->setVisible(storedSales && !m_isRetrievingSale && offerStore);
    const bool offerRetrieve = storedSales && !m_isRetrievingSale && !offerStore;
    if (offerRetrieve && !m_retrieveDropdown) {
        // Made afresh whenever it comes back, so that it lists the sales stored since.
        QPointer<VTillBasket> self(this);
        auto *dropdown = new SearchableDropdown(
            SearchableDropdownSettings::of(SearchableDropdownVariant::button),
            [self]() -> QCoro::Task<std::optional<DropdownItems>> {
                DropdownItems items;
                if (self) {
                    for (const auto &stored : self->baskets().basketBox().values())
                        // A parked sale the back end deleted (taken up on another till) is
                        // not offered again.
                        if (stored && stored->status == 2 && !stored->deletedAt) {
                            // Drawn as the kit's sale rows: the label in bold over its date and
                            // items lines in small type.
                            const QString text = storedSaleEntryText(*stored);
                            const QStringList lines = text.split(QLatin1Char('\n'));
                            PickerRow row;
                            row.kind = PickerRow::Kind::sale;
                            row.title = lines.value(0);
                            row.subtitle = lines.value(1);
                            row.detail = lines.value(2);
                            items.push_back({text, stored->guid, std::nullopt, QVariant::fromValue(row)});
                        }
                }
                co_return items;
            },
            m_retrieveHolder);
        dropdown->setObjectName(QStringLiteral("retrieveSaleDropdown"));
        dropdown->setItemDelegateFactory([](QObject *parent) { return new PickerRowDelegate(parent); });
        dropdown->setOnChanged([self](const std::optional<QString> &guid) {
            if (self && guid)
                fireAndForget(self->retrieveSale(*guid));
        });
        m_retrieveHolder->layout()->addWidget(dropdown);
        m_retrieveDropdown = dropdown;
    } else if (!offerRetrieve && m_retrieveDropdown) {
        m_retrieveDropdown->deleteLater();
        m_retrieveDropdown = nullptr;
    }
    m_retrieveHolder->setVisible(offerRetrieve);
    m_deleteButton->setVisible(holdsLive("Allow Delete Sale in Till"));
}

bool VTillBasket::hasBasketLineDiscount(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    if (!m_basket || lines.empty())
        return false;
    // A refund keeps the sold sale's discount as it was, beside whatever item discounts the sale
    // had: it is neither offered for change nor dropped.
    if (!ownsSaleFigures())
        return false;
    const auto &first = lines.front();
    // An absent percentage is no item discount.
    if (basket_totals::toCents(first->discountPercentage.value_or(0)) == 0)
        return true;
    // A sale discount is never kept beside an item discount on the first line.
    m_discount.setText(QStringLiteral("0"));
    if (m_basket->discount != 0.0 || m_basket->discountPercentage != 0.0) {
        m_basket->discount = 0.0;
        m_basket->discountPercentage = 0.0;
        saveBasketLater(QStringLiteral("The sale discount was not removed"));
        scheduleRedraw();
    }
    return false;
}

void VTillBasket::drawCustomer() {
    using namespace till_basket_detail;
    auto *layout = m_customerHolder->layout();
    const bool allowed = holdsLive("Allow Add Customer to Sale");
    m_customerHolder->setVisible(allowed);
    if (!allowed)
        return;
    const bool noCustomer = isBlank(m_basket->communityGuid);
    if (noCustomer) {
        if (m_customerCard) {
            delete m_customerCard;
            m_customerCard = nullptr;
        }
        if (!m_customerDropdown) {
            QPointer<VTillBasket> self(this);
            auto *dropdown = new SearchableDropdown(
                SearchableDropdownSettings::of(SearchableDropdownVariant::customerClearable),
                [self]() -> QCoro::Task<std::optional<DropdownItems>> {
                    std::vector<std::shared_ptr<Community>> offered;
                    if (self) {
                        for (const auto &c : self->registry().get<CommunityBloc>().communityBox().values())
                            if (c && c->type != QLatin1String("1") && c->live == QLatin1String("1"))
                                offered.push_back(c);
                    }
                    co_return record_entries::communities(offered);
                },
                m_customerHolder);
            dropdown->setObjectName(QStringLiteral("customerDropdown"));
            dropdown->setHint(QStringLiteral("Search Customers by Name, Email, Phone Number..."));
            dropdown->setFixedHeight(40);
            dropdown->setAllowAdd(true);
            dropdown->setOnChanged([self](const std::optional<QString> &guid) {
                if (self && guid && !guid->isEmpty())
                    fireAndForget(self->chooseCustomer(*guid));
            });
            dropdown->setOnAdd([self](const QString &) {
                if (!self)
                    return;
                fireAndForget([](QPointer<VTillBasket> self) -> QCoro::Task<> {
                    auto customer = co_await self->registry().get<CommunityBloc>().createAndRetreiveCustomer();
                    if (!self)
                        co_return;
                    // The new customer is not attached to the sale.
                    const QPointer<SearchableDropdown> list = self->m_customerDropdown;
                    openCustomerEditor(self->m_context, self, std::move(customer), [list] {
                        if (list)
                            list->closePopup();
                    });
                }(self));
            });
            layout->addWidget(dropdown);
            m_customerDropdown = dropdown;
        }
        return;
    }
    if (m_customerDropdown) {
        m_customerDropdown->deleteLater();
        m_customerDropdown = nullptr;
    }
    delete m_customerCard;
    const Theme &theme = ThemeService::current();
    std::shared_ptr<Community> customer;
    for (const auto &c : registry().get<CommunityBloc>().communityBox().values())
        if (c && c->guid == m_basket->communityGuid) {
            customer = c;
            break;
        }
    m_customerCard = new QWidget(m_customerHolder);
    m_customerCard->setObjectName(QStringLiteral("customerCard"));
    auto *row = new QHBoxLayout(m_customerCard);
    row->setContentsMargins(0, 0, 0, 0);
    auto *avatar = new QLabel(m_customerCard);
    avatar->setObjectName(QStringLiteral("customerInitials"));
    avatar->setFixedSize(30, 30);
    avatar->setAlignment(Qt::AlignCenter);
    if (customer) {
        QString initials;
        if (customer->fname && !customer->fname->isEmpty())
            initials += customer->fname->left(1).toUpper();
        if (customer->sname && !customer->sname->isEmpty())
            initials += customer->sname->left(1).toUpper();
        avatar->setText(initials);
        avatar->setStyleSheet(QStringLiteral("background:#2196F3;color:white;border-radius:15px;"));
    }
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    auto *name = boldLabel(customer && customer->name ? *customer->name : QStringLiteral("Unknown Customer"),
                           m_customerCard);
    name->setObjectName(QStringLiteral("customerName"));
    const QString email = customer ? customer->email.value_or(QString()) : QString();
    const QString number = customer ? customer->number.value_or(QString()) : QString();
    QString second = email;
    if (!email.isEmpty() && !number.isEmpty())
        second += QStringLiteral(" - ") + number;
    else if (email.isEmpty())
        second = number;
    auto *details = new QLabel(second, m_customerCard);
    details->setObjectName(QStringLiteral("customerDetails"));
    details->setWordWrap(true);
    details->setMaximumHeight(details->fontMetrics().lineSpacing() * 2);
    QPalette grey = details->palette();
    grey.setColor(QPalette::WindowText, theme.inputHint);
    details->setPalette(grey);
    texts->addWidget(name);
    texts->addWidget(details);
    row->addLayout(texts, 1);
    auto *balance = new QVBoxLayout;
    balance->addWidget(new QLabel(QStringLiteral("Current Balance"), m_customerCard), 0, Qt::AlignRight);
    auto *amount = boldLabel(basket_totals::money(customer ? customer->currentBalance.value_or(0) : 0.0),
                             m_customerCard);
    amount->setObjectName(QStringLiteral("customerBalance"));
    balance->addWidget(amount, 0, Qt::AlignRight);
    row->addLayout(balance);
    auto *remove = new VButtonIcon(icons::removePerson, [this] { fireAndForget(removeCustomer()); }, m_customerCard);
    remove->setObjectName(QStringLiteral("removeCustomerButton"));
    remove->setForegroundColor(theme.error);
    row->addWidget(remove);
    layout->addWidget(m_customerCard);
}

void VTillBasket::drawLines(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    using namespace till_basket_detail;
    const bool empty = lines.empty();
    m_emptyState->setVisible(empty);
    m_linesArea->setVisible(!empty);
    // One row per top-level line, kept for as long as its line is in the shown basket: a row
    // draws itself again from the stores and keeps what the cashier opened or typed in it. The
    // rows are only put in order again when lines were added or removed.
    std::vector<std::shared_ptr<BasketLine>> topLevel;
    for (const auto &line : lines)
        if (isTopLevelLine(*line))
            topLevel.push_back(line);
    const bool sameBasket = m_rowsBasket == m_basket.get();
    if (!empty && sameBasket && topLevel.size() == m_rows.size() &&
        std::equal(topLevel.begin(), topLevel.end(), m_rows.begin(),
                   [](const auto &line, const LineRow &row) { return line == row.line && row.widget; }))
        return;
    auto *layout = m_linesContent->layout();
    // Lines added after the drawn ones (a product rung up): only their rows are made and go in
    // before the closing stretch; the rows in place keep their layout items.
    QLayoutItem *stretch = layout->count() > 0 ? layout->itemAt(layout->count() - 1) : nullptr;
    if (!empty && sameBasket && !m_rows.empty() && topLevel.size() > m_rows.size() && stretch &&
        stretch->spacerItem() &&
        std::equal(m_rows.begin(), m_rows.end(), topLevel.begin(),
                   [](const LineRow &row, const auto &line) { return line == row.line && row.widget; })) {
        // The list is laid out once, at the height the scroll area gives it with the new rows: left
        // to itself it would first squeeze every row into the old height, then lay them out again.
        const std::size_t drawn = m_rows.size();
        layout->setEnabled(false);
        delete layout->takeAt(layout->count() - 1);
        for (auto line = topLevel.begin() + std::ptrdiff_t(drawn); line != topLevel.end(); ++line) {
            QWidget *widget = m_lineRowFactory(m_context, m_basket, *line, m_linesContent);
            layout->addWidget(widget);
            m_rows.push_back({*line, widget});
        }
        static_cast<QVBoxLayout *>(layout)->addStretch();
        if (m_linesContent->isVisible()) {
            for (std::size_t i = drawn; i < m_rows.size(); ++i) {
                QWidget *row = m_rows[i].widget;
                if (row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    row->show();
            }
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_linesArea, &request);
        }
        layout->setEnabled(true);
        if (m_linesContent->isVisible())
            layout->activate();
        m_linesArea->setMinimumHeight(window()->height() > kShortWindow ? 0 : 250);
        return;
    }
    while (QLayoutItem *item = layout->takeAt(0))
        delete item; // the row widgets stay
    std::vector<LineRow> previous = std::move(m_rows);
    m_rows.clear();
    if (!sameBasket || empty) {
        for (const LineRow &row : previous)
            delete row.widget;
        previous.clear();
    }
    m_rowsBasket = empty ? nullptr : m_basket.get();
    if (empty) {
        if (holdsLive("Allow Sale")) {
            m_emptyTitle->setText(QStringLiteral("Your next sale awaits!"));
            m_emptyText->setText(QStringLiteral("Select or search for products to make a sale."));
        } else {
            m_emptyTitle->setText(QStringLiteral("Not Authorised"));
            m_emptyText->setText(QStringLiteral("You currently do not have permission to make a sale."));
        }
        return;
    }
    for (const auto &line : topLevel) {
        QWidget *widget = nullptr;
        for (LineRow &row : previous)
            if (row.line == line && row.widget) {
                widget = row.widget;
                row.widget = nullptr;
                break;
            }
        if (!widget)
            widget = m_lineRowFactory(m_context, m_basket, line, m_linesContent);
        layout->addWidget(widget);
        m_rows.push_back({line, widget});
    }
    for (const LineRow &row : previous)
        delete row.widget;
    static_cast<QVBoxLayout *>(layout)->addStretch();
    m_linesArea->setMinimumHeight(window()->height() > kShortWindow ? 0 : 250);
}

void VTillBasket::drawSummary(const std::vector<std::shared_ptr<BasketLine>> &lines) {
    using namespace till_basket_detail;
    const Theme &theme = ThemeService::current();
    const bool compact = window()->width() < kCompactMenus;
    const bool hasNote = !isBlank(m_basket->note);
    m_noteRow->setVisible(hasNote);
    if (hasNote) {
        m_noteRowText->setText(*m_basket->note);
        m_noteRowText->setAlignment(compact ? Qt::AlignLeft : Qt::AlignRight);
        auto *layout = static_cast<QBoxLayout *>(m_noteRow->layout());
        layout->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }

    // A refund's discount is kept in the sale's sign, and so are its lines' discounts here (their
    // quantities are negated): the row reads as what the sale took off, as for a sale.
    const bool returns = baskets().isRefundBasket(*m_basket);
    const double lineDiscounts = basket_totals::lineDiscountsOf(lines) * (returns ? -1 : 1);
    const qint64 saleCents = m_basket->discount ? basket_totals::toCents(*m_basket->discount) : 1;
    const qint64 lineCents = basket_totals::toCents(lineDiscounts);
    m_discountRow->setVisible(!(saleCents == 0 && lineCents == 0));
    const double shown = m_basket->discount.value_or(0) + lineDiscounts;
    const bool minus = (m_basket->discount && basket_totals::toCents(*m_basket->discount) > 0) || lineCents > 0;
    m_discountRowAmount->setText((minus ? QStringLiteral("-") : QString()) + basket_totals::money(shown));

    m_payButton->setBackgroundColor(lines.empty() ? theme.greyFill : theme.primary);
    if (m_isPosting) {
        if (!m_payProgress) {
            m_payProgress = smallIndicator(nullptr, 24, VBusyIndicator::Tone::OnPrimary);
            m_payProgress->setObjectName(QStringLiteral("payProgress"));
            m_payButton->setContentWidget(m_payProgress);
            m_payContent = nullptr;
        }
        return;
    }
    if (!m_payContent) {
        m_payContent = new QWidget;
        m_payContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *row = new QHBoxLayout(m_payContent);
        row->setContentsMargins(0, 0, 0, 0);
        m_payLabel = boldLabel(QString(), m_payContent, 1.2);
        m_payLabel->setObjectName(QStringLiteral("payLabel"));
        m_payAmount = boldLabel(QString(), m_payContent, 1.2);
        m_payAmount->setObjectName(QStringLiteral("payAmount"));
        // Inside a button a label draws in the button's text role, not its window text.
        QPalette white = m_payLabel->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        white.setColor(QPalette::ButtonText, Qt::white);
        m_payLabel->setPalette(white);
        m_payAmount->setPalette(white);
        row->addWidget(m_payLabel);
        row->addStretch();
        row->addWidget(m_payAmount);
        m_payButton->setContentWidget(m_payContent);
        m_payProgress = nullptr;
    }
    const bool refund = m_basket->excl && basket_totals::toCents(*m_basket->excl) < 0;
    m_payLabel->setText(refund ? QStringLiteral("Refund") : QStringLiteral("Pay"));
    // What is still due: a sale that holds payments already is paid that far.
    const QString guid = m_basket->guid.value_or(QString());
    const SaleLedger ledger(registry());
    const qint64 paid = guid.isEmpty() || BasketBloc::isFinished(*m_basket) ? 0 : ledger.paidCents(guid);
    const qint64 due = basket_totals::toCents(calculateTotal()) - paid;
    m_payAmount->setText(basket_totals::money(double(due) / 100.0));
    drawUnfinishedNotice(paid, !guid.isEmpty() && !ledger.owedAdvicesOf(guid).empty());
}

namespace till_basket_detail {

// Whether the cashier has been told of the sale's unfinished payment since the stores opened (and
// notes it told now): once per sale, not at every return to the till, which makes the panel anew.
bool tellUnfinishedOnce(StoreRegistry &registry, const QString &guid) {
    static const QString name = QStringLiteral("toldUnfinishedPayments");
    BasketBloc &baskets = registry.get<BasketBloc>();
    auto *told = baskets.findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    if (!told) {
        told = new QObject(&baskets);
        told->setObjectName(name);
    }
    QStringList sales = told->property("sales").toStringList();
    if (sales.contains(guid))
        return false;
    sales.append(guid);
    told->setProperty("sales", sales);
    return true;
}

} // namespace till_basket_detail

void VTillBasket::drawUnfinishedNotice(qint64 paid, bool owesAdvice) {
    const QString guid = m_basket->guid.value_or(QString());
    const bool holds = paid != 0 || owesAdvice;
    if (!holds || BasketBloc::isFinished(*m_basket)) {
        m_unfinishedNotice->hide();
        m_unfinishedLookedAt = guid;
        return;
    }
    // Only as the panel first shows the sale: a payment taken on it here is no unfinished one.
    if (guid.isEmpty() || guid == m_unfinishedLookedAt)
        return;
    m_unfinishedLookedAt = guid;
    if (!till_basket_detail::tellUnfinishedOnce(registry(), guid))
        return;
    m_unfinishedText->setText(centsAmountText(paid) +
                              QStringLiteral(" of this sale is paid already. Pay to complete it with what "
                                             "was paid, or leave the payment to reverse it."));
    m_unfinishedNotice->show();
    m_unfinishedTimer->start(scaledMs(durations().unfinishedPaymentNoticeMs));
}

bool VTillBasket::eventFilter(QObject *watched, QEvent *event) {
    // A tap on the notice puts it away.
    if (watched == m_unfinishedNotice && event->type() == QEvent::MouseButtonRelease) {
        m_unfinishedTimer->stop();
        m_unfinishedNotice->hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Actions ----

QCoro::Task<> VTillBasket::openCashDrawer() {
    auto printers = registry().get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    if (!m_printService) {
        debugLog(QStringLiteral("Error opening cash drawer: no printer service"));
        co_return;
    }
    co_await openCashDrawerOnPrinters(*m_printService, std::move(printers));
}

QCoro::Task<> VTillBasket::startPayout() {
    QPointer<VTillBasket> self(this);
    const bool allowed = co_await showManagerPINDialog(m_context);
    if (!self || !allowed)
        co_return;
    if (registry().get<TenderTypeBloc>().tenderTypeBox().isEmpty()) {
        VToastError::showToast(m_context.toasts, till_basket_detail::kNoPaymentMethodsMessage,
                               till_basket_detail::kNoPaymentMethodsTitle);
        co_return;
    }
    co_await showPayoutModal(m_context);
}

QCoro::Task<> VTillBasket::startCustomerPayment(bool fromMenu) {
    QPointer<VTillBasket> self(this);
    const bool allowed = co_await showManagerPINDialog(m_context);
    if (!self || !allowed)
        co_return;
    if (registry().get<TenderTypeBloc>().tenderTypeBox().isEmpty()) {
        VToastError::showToast(m_context.toasts,
                               fromMenu ? QStringLiteral("Setup at least one payment method, then try again.")
                                        : till_basket_detail::kNoPaymentMethodsMessage,
                               till_basket_detail::kNoPaymentMethodsTitle);
        co_return;
    }
    co_await showCustomerPaymentModal(m_context);
}

QCoro::Task<> VTillBasket::applyPromotions() {
    QPointer<VTillBasket> self(this);
    auto basket = m_basket;
    const auto lines = basketLines();
    for (const auto &line : lines) {
        const QString productGuid = line->productGuid.value_or(QString());
        co_await m_promotion(basket, productGuid);
        if (!self)
            co_return;
    }
}

QCoro::Task<> VTillBasket::chooseCustomer(QString customerGuid) {
    if (!m_basket || customerGuid.isEmpty())
        co_return;
    m_basket->communityGuid = customerGuid;
    const QString notAdded = QStringLiteral("The customer was not added to the sale");
    if (!co_await storeHeader(notAdded)) {
        // The list is made afresh, without the choice the basket does not hold.
        if (m_customerDropdown) {
            m_customerDropdown->deleteLater();
            m_customerDropdown = nullptr;
        }
        co_return;
    }
    co_await applyPromotions();
}

QCoro::Task<> VTillBasket::removeCustomer() {
    if (!m_basket)
        co_return;
    m_basket->communityGuid = std::nullopt;
    if (!writeBasket(m_basket, QStringLiteral("The customer was not removed from the sale")))
        co_return;
    Q_EMIT baskets().changed();
    co_await applyPromotions();
}

QCoro::Task<> VTillBasket::retrieveSale(QString basketGuid) {
    QPointer<VTillBasket> self(this);
    m_isRetrievingSale = true;
    scheduleRedraw();
    try {
        std::shared_ptr<Basket> chosen;
        for (const auto &stored : baskets().basketBox().values())
            if (stored && stored->guid == basketGuid) {
                chosen = stored;
                break;
            }
        if (!chosen)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        const bool withLines = hasBasketLines();
        // An open sale that holds money is neither dropped nor parked for the chosen one (a
        // parked sale goes to whichever cashier retrieves it): it is completed, or its money goes
        // back through its payment, first.
        if (m_basket && SaleLedger(registry()).holdsMoney(m_basket->guid.value_or(QString()))) {
            VToastError::showToast(m_context.toasts, kHeldSaleStaysOpen, QStringLiteral("Sale Not Retrieved"));
            m_isRetrievingSale = false;
            scheduleRedraw();
            co_return;
        }
        if (withLines) {
            co_await postBasket();
            if (!self)
                co_return;
        }
        // The open basket is parked (or, empty, goes) and the chosen one reopens, both or
        // neither: a refused write puts back what was written, and the panel stays on its sale.
        auto open = m_basket;
        SaleSnapshot before(baskets(), {open, chosen});
        try {
            if (withLines) {
                m_notePending = false;
                const QString note = m_note.text();
                const StoreWrite write = co_await baskets().storeAndRetrieveSale(open, note, chosen);
                if (!write.stored())
                    std::rethrow_exception(write.failure);
            } else {
                // The empty open basket goes without telling anybody, so that nobody makes a new
                // open basket before the chosen one is reopened. createdAt stays: it tells whether
                // the back end has the sale.
                if (open && open->isInBox())
                    open->remove();
                chosen->status = 1;
                // One that holds money (stored by an older till) stays its own cashier's.
                if (baskets().paidCentsOf(*chosen) == 0)
                    chosen->cashierGuid = currentUser(registry().get<UserBloc>().userBox())->guid;
                chosen->updatedAt = storeNow();
                chosen->isSynced = false;
                chosen->isUploaded = false;
                baskets().storeLineAndBasket(nullptr, chosen);
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            debugLog(QStringLiteral("Error retrieving basket: ") + errorText(error));
            before.restore();
            tellNotStored(QStringLiteral("The sale was not retrieved"), error);
            putBackNote();
            m_isRetrievingSale = false;
            scheduleRedraw();
            co_return;
        }
        // The reopened basket is the panel's from here on: the texts below are written into it.
        m_basket = chosen;
        try {
            StoreRegistry &stores = registry();
            // Known offline, the sale reopens with the lines the box has: neither the check nor
            // the fetch is waited out (the till asks the back end again by itself).
            const LocalConfigBloc &config = stores.get<LocalConfigBloc>();
            if (!config.knownOffline()) {
                auto hooks = sessionHooksFor(m_context.router);
                co_await checkConnection(stores, this, std::move(hooks));
                if (!self)
                    co_return;
            }
            if (!config.knownOffline()) {
                const SyncContext sync(stores, this);
                const QString guid = chosen->guid.value_or(QString());
                co_await m_retrievalUtility->fetchUpsertBasketLines(sync, guid);
                if (!self)
                    co_return;
            }
            // The discount field holds a percentage from here, whatever mode was chosen before.
            m_discountMode = DiscountMode::percentage;
            m_note.setText(chosen->note.value_or(QString()));
            m_discount.setText(basket_totals::plainNumber(chosen->discountPercentage.value_or(0)));
            m_tip.setText(basket_totals::plainNumber(chosen->tipPercentage.value_or(0)));
            m_isRetrievedSale = true;
        } catch (...) {
            if (!self)
                co_return;
            VToastError::showToast(m_context.toasts, QStringLiteral("The retrieved basket is empty."),
                                   QStringLiteral("Received Basket Empty"));
        }
        Q_EMIT baskets().changed();
    } catch (...) {
        debugLog(QStringLiteral("Error retrieving basket: ") + errorText(std::current_exception()));
        debugLog(QStringLiteral("Stacktrace: "));
    }
    if (!self)
        co_return;
    m_isRetrievingSale = false;
    scheduleRedraw();
}

QCoro::Task<> VTillBasket::deleteSale() {
    QPointer<VTillBasket> self(this);
    const bool allowed = co_await showManagerPINDialog(m_context);
    if (!self || !allowed || !m_basket)
        co_return;
    auto basket = m_basket;
    // A sale that holds payments is never deleted with them: leaving its payment reverses them.
    if (SaleLedger(registry()).holdsMoney(basket->guid.value_or(QString()))) {
        VToastError::showToast(m_context.toasts,
                               QStringLiteral("This sale holds payments. Open Pay and leave the payment to "
                                              "reverse them before deleting the sale."),
                               QStringLiteral("Sale Not Deleted"));
        co_return;
    }
    const auto lines = basketLines();
    auto &store = baskets();
    // The back end lets go of the sale first: one it keeps would come back with the next read.
    bool taken = true;
    QString why;
    try {
        for (const auto &line : lines)
            taken = co_await store.deleteBasketLineTransporter(line) && taken;
        taken = co_await store.deleteBasketTransporter(basket) && taken;
    } catch (...) {
        taken = false;
        why = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!taken) {
        // The sale stays as it is here; the back end keeps what it did not let go of.
        debugLog(QStringLiteral("Error deleting sale: ") + why);
        VToastError::showToast(m_context.toasts,
                               QStringLiteral("The sale could not be deleted at the back end. Check the "
                                              "connection and try again."),
                               QStringLiteral("Sale Not Deleted"));
        co_return;
    }
    // The lines and the basket go here together or not at all.
    const auto drawn = m_drawnLines;
    SaleSnapshot before(store, {basket});
    try {
        for (const auto &line : drawn)
            co_await store.deleteBasketLine(line);
        if (basket->isInBox()) {
            const StoreWrite write = co_await store.deleteBasket(basket);
            if (!write.stored())
                std::rethrow_exception(write.failure);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        debugLog(QStringLiteral("Error deleting sale: ") + errorText(error));
        before.restore();
        if (self)
            tellNotStored(QStringLiteral("The sale was not deleted"), error);
        co_return;
    }
    if (!self)
        co_return;
    m_notePending = false;
    const bool wasPuttingBack = std::exchange(m_puttingBack, true);
    m_note.clear();
    m_discount.clear();
    m_tip.clear();
    m_puttingBack = wasPuttingBack;
    m_isRetrievedSale = false;
    Q_EMIT store.changed();
}

QCoro::Task<> VTillBasket::payTapped() {
    using namespace till_basket_detail;
    if (registry().get<TenderTypeBloc>().tenderTypeBox().isEmpty()) {
        VToastError::showToast(m_context.toasts, kNoPaymentMethodsMessage, kNoPaymentMethodsTitle);
        co_return;
    }
    const auto lines = basketLines();
    // A sale left without goods while it holds money (its lines lost with damaged local data) still
    // opens its payment, so that leaving it gives the money back.
    if (!m_basket ||
        (lines.empty() && !SaleLedger(registry()).holdsMoney(m_basket->guid.value_or(QString())))) {
        ToastOptions options;
        options.autoCloseDurationMs = 4000;
        VToastError::showToast(m_context.toasts, QStringLiteral("Add a product to the basket and try again"),
                               QStringLiteral("No products in basket"), options);
        co_return;
    }
    // excl and vat keep their unrounded sums; incl is the rounded total. They are written once: a
    // sale whose total the box refuses is not paid.
    m_holdSaves = true;
    const double total = calculateTotal();
    if (m_basket->incl != total) {
        m_basket->incl = total;
        saveBasketLater(QString());
    }
    m_holdSaves = false;
    scheduleRedraw();
    if (const std::shared_ptr<Basket> held = std::exchange(m_heldSave, nullptr);
        held && !writeBasket(held, QStringLiteral("The sale was not opened for payment")))
        co_return;
    QPointer<VTillBasket> self(this);
    SaleFigures figures;
    figures.basket = m_basket;
    figures.subtotal = m_basket->excl.value_or(0);
    figures.discount = basket_totals::discountGivenOf(*m_basket, lines, baskets().isRefundBasket(*m_basket));
    figures.tip = m_basket->tip.value_or(0);
    figures.vat = m_basket->vat.value_or(0);
    figures.total = m_basket->incl.value_or(0);
    figures.onComplete = [self] {
        if (self)
            self->resetBasketState();
    };
    figures.skipKitchenOrder = m_isRetrievedSale;
    co_await showSaleModal(m_context, std::move(figures));
}

void VTillBasket::resetBasketState() {
    m_note.clear();
    m_discount.setText(QStringLiteral("0.00"));
    m_tip.setText(QStringLiteral("0.00"));
    m_isRetrievedSale = false;
    scheduleRedraw();
}

// ---- Discount and tip ----

namespace {

// A discount or tip text read by the kit's number rule: none for text that is no number ("12abc",
// "0x10", "1e5") or a number beyond what money holds; the basket then keeps what it has.
std::optional<double> basketNumber(const QString &text) {
    const TypedNumber number = readNumber(text, NumberKind::SignedMoney);
    return number.fine() ? std::optional<double>(number.value) : std::nullopt;
}

} // namespace

bool VTillBasket::isTypingDiscount() const {
    // Typed: the change of the field's text being handed on came from the keyboard or a paste (not
    // from the screen setting it), and it is the panel's text.
    return m_discountField && m_discountEdited && m_discountField->text() == m_discount.text();
}

bool VTillBasket::ownsSaleFigures() const {
    // Only the open sale takes its discount and tip from the panel: a refund carries the sold
    // sale's, and a completed sale (still shown as the payment closes) keeps the ones it was paid
    // with.
    return m_basket && m_basket->status == 1 && !baskets().isRefundBasket(*m_basket);
}

QCoro::Task<> VTillBasket::restoreDiscountBeforeTyping() {
    if (!m_discountBeforeTyping || !ownsSaleFigures())
        co_return;
    const DiscountFigures before = *m_discountBeforeTyping;
    if (m_basket->discount == before.amount && m_basket->discountPercentage == before.percentage)
        co_return;
    m_basket->discount = before.amount;
    m_basket->discountPercentage = before.percentage;
    scheduleRedraw();
    const QString notPutBack = QStringLiteral("The sale discount was not put back");
    co_await storeHeader(notPutBack);
    co_return;
}

QCoro::Task<> VTillBasket::updateDiscount() {
    const bool typing = isTypingDiscount();
    if (!typing)
        m_discountBeforeTyping.reset();
    const std::optional<double> typed = basketNumber(m_discount.text());
    if (!typed) {
        // No number (an empty field, or the start of one, changes nothing); typed, a text the rule
        // refuses puts back the discount the basket had before the typing began.
        if (typing && m_discountField->isMarkedRefused())
            co_await restoreDiscountBeforeTyping();
        co_return;
    }
    const double a = *typed;
    if (!m_basket) {
        debugLog(QStringLiteral("Couldn't update discount because basket doesn't exist"));
        co_return;
    }
    if (!ownsSaleFigures())
        co_return;
    const double gross = basket_totals::grossOf(basketLines());
    if (!validateDiscount(m_discountMode)) {
        if (typing)
            co_await restoreDiscountBeforeTyping();
        co_return;
    }
    if (typing && !m_discountBeforeTyping)
        m_discountBeforeTyping = DiscountFigures{m_basket->discount, m_basket->discountPercentage};
    if (m_discountMode == DiscountMode::percentage) {
        m_basket->discount = gross * a / 100;
        m_basket->discountPercentage = a;
    } else {
        m_basket->discount = a;
        m_basket->discountPercentage = basket_totals::toCents(gross) == 0 ? 0.0 : a / gross * 100;
    }
    scheduleRedraw();
    const QString notStored = QStringLiteral("The sale discount was not stored");
    if (co_await storeHeader(notStored) || typing)
        co_return;
    // Not typed: the text goes back to the discount the basket holds.
    const bool wasPuttingBack = std::exchange(m_puttingBack, true);
    discountSetState();
    m_puttingBack = wasPuttingBack;
}

bool VTillBasket::validateDiscount(DiscountMode mode) {
    const std::optional<double> typed = basketNumber(m_discount.text());
    if (!typed)
        return false;
    const double a = *typed;
    const qint64 cents = basket_totals::toCents(a);
    QString refusal;
    if (mode == DiscountMode::percentage) {
        if (cents < 0 || cents > 10000)
            refusal = QStringLiteral("Discount can only be between 0 - 100");
    } else {
        const double upper = m_basket ? m_basket->incl.value_or(0) + m_basket->discount.value_or(0) : 0.0;
        if (cents < 0 || cents > basket_totals::toCents(upper))
            refusal = QStringLiteral("Discount can only be between 0 - ") + basket_totals::plainNumber(upper);
    }
    bool belowHeld = false;
    if (refusal.isEmpty() && m_basket) {
        // Nor below what the sale holds already.
        Basket discounted = *m_basket;
        discounted.discount =
            mode == DiscountMode::percentage ? basket_totals::grossOf(basketLines()) * a / 100 : a;
        refusal = baskets().heldMoneyRefusal(discounted);
        belowHeld = !refusal.isEmpty();
    }
    if (refusal.isEmpty())
        return true;
    debugLog(refusal);
    if (isTypingDiscount()) {
        // Being typed, the text stays, marked (with the rule's message where the rule refuses it
        // already), so that the next keys do not go onto a text the cashier did not type.
        if (!m_discountField->isMarkedRefused())
            m_discountField->markRefused(refusal);
        return false;
    }
    // The discount goes back to the stored one; the money held is the cashier's to know of.
    if (belowHeld)
        VToastError::showToast(m_context.toasts, refusal, sale_write_titles::change);
    discountSetState();
    return false;
}

void VTillBasket::discountSetState() {
    std::optional<double> value;
    if (m_basket)
        value = m_discountMode == DiscountMode::percentage ? m_basket->discountPercentage : m_basket->discount;
    m_discount.setText(value ? QString::number(*value, 'f', 2) : QStringLiteral("0.00"));
    scheduleRedraw();
}

void VTillBasket::discountModeChanged(DiscountMode mode) {
    debugLog(QStringLiteral("Changed to: ") + discountModeText(mode));
    m_discountMode = mode;
    scheduleRedraw();
    if (requiresManagerPin())
        return;
    // A mode button ends the round of typing: the number in the field is taken as it stands in
    // the new mode, or the text returns to the stored value in the new mode's form.
    m_discountBeforeTyping.reset();
    if (basketNumber(m_discount.text()) && validateDiscount(mode))
        fireAndForget(updateDiscount());
}

QCoro::Task<> VTillBasket::updateTip() {
    if (!m_basket) {
        debugLog(QStringLiteral("Couldn't update tip because basket doesn't exist"));
        co_return;
    }
    if (!ownsSaleFigures())
        co_return;
    // A cleared tip is none; a text that is no number, a negative tip or one that takes the tip
    // past what money holds leaves the basket's tip as it is.
    const std::optional<double> typed = m_tip.text().trimmed().isEmpty() ? 0.0 : basketNumber(m_tip.text());
    if (!typed || *typed < 0)
        co_return;
    const double a = *typed;
    const double salesTotal = basket_totals::salesTotalOf(basketLines());
    if (!amountFits(salesTotal * a / 100) || !amountFits(salesTotal + salesTotal * a / 100))
        co_return;
    Basket tipped = *m_basket;
    tipped.tip = salesTotal * a / 100;
    if (const QString held = baskets().heldMoneyRefusal(tipped); !held.isEmpty()) {
        VToastError::showToast(m_context.toasts, held, sale_write_titles::change);
        co_return;
    }
    m_basket->tip = salesTotal * a / 100;
    m_basket->tipPercentage = a;
    scheduleRedraw();
    const QString tipNotStored = QStringLiteral("The tip was not stored");
    co_await storeHeader(tipNotStored);
    co_return;
}

} // namespace vantro
