/*
 * Collects an amount, a reason, a cashier and an optional customer, and turns them into a stored
 * basket with one cash tender. showPayoutModal sizes and presents the dialog, then waits;
 * complete() validates, stores both records, tries to send them and emits finished, upon which the
 * launcher takes the record before the layer closes. While m_busy is set, the back button and a
 * second complete() do nothing. The customer area is one slot that holds either the search or the
 * chosen customer's card, and setCustomer() rebuilds it. Coroutines here can outlive the screen,
 * so they check a QPointer to it after an await before they touch its members.
 */
#include "till/till_payout_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/picker_images.h"
#include "components/record_choosers.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/product_pickers.h"
#include "shell/screen_context.h"
#include "till/customer_editor_hook.h"
#include "till/sale_completion.h"
#include "till/till_dialogs.h"
#include "till/till_payment.h"
#include "till/till_payment_complete.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

namespace till_payout_screen_detail {

// Serves both as the dialog's full width and as the limit below which the cashier picker moves
// under the title. A dialog of exactly 700 still counts as wide.
constexpr int kWideWidth = 700;
constexpr int kPickerWidth = 250;

QLabel *payoutHeading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// The chosen customer's round picture, or the first letters of the names on blue until (or
// unless) the picture has loaded.
class PayoutCustomerPicture : public QWidget {
public:
    PayoutCustomerPicture(QString imagePath, QString initials, QWidget *parent)
        : QWidget(parent)
        , m_imagePath(std::move(imagePath))
        , m_initials(std::move(initials)) {
        setObjectName(QStringLiteral("customerPicture"));
        setFixedSize(30, 30);
        // The cache is shared by all pickers and announces each address it loads, so only a match
        // with this picture's own address repaints it. With this as context object, the connection
        // ends when the widget does.
        connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this,
                [this](const QString &address) {
                    if (address == m_imagePath)
                        update();
                });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintPickerPicture(&painter, rect(), m_imagePath, m_initials, QColor(0x21, 0x96, 0xf3), Qt::white,
                           true, 12);
    }

private:
    QString m_imagePath;
    QString m_initials;
};

// Either name may be missing: "Ann" and "Lee" give "AL", a surname alone gives "L", and neither
// gives an empty text.
QString customerInitials(const Community &customer) {
    QString initials;
    if (customer.fname && !customer.fname->isEmpty())
        initials += customer.fname->left(1).toUpper();
    if (customer.sname && !customer.sname->isEmpty())
        initials += customer.sname->left(1).toUpper();
    return initials;
}

// "email - number"; the dash only when both are there.
QString contactLine(const Community &customer) {
    const QString mail = customer.email.value_or(QString());
    const QString number = customer.number.value_or(QString());
    return mail + (mail.isEmpty() || number.isEmpty() ? QString() : QStringLiteral(" - ")) + number;
}

} // namespace till_payout_screen_detail

TillPayoutScreen::TillPayoutScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("TillPayoutScreen"));
    // The first user marked as signed in becomes the cashier. This runs before buildLayout()
    // because the picker is created with m_cashier as its choice.
    for (const auto &user : context.registry.get<UserBloc>().userBox().values()) {
        if (user->isSignedIn == true) {
            m_cashier = user;
            break;
        }
    }
    // An empty user stands in when nobody is signed in, so m_cashier is never null;
    // newPayoutRecord() then looks for a guid elsewhere.
    if (!m_cashier)
        m_cashier = std::make_shared<User>();
    buildLayout();
}

TillPayoutScreen::~TillPayoutScreen() = default;

qint64 TillPayoutScreen::amountCents() const {
    return centsOfText(m_amount->text());
}

void TillPayoutScreen::buildLayout() {
    using namespace till_payout_screen_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("payoutScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // All content sits in this inner widget, so that it can scroll when the dialog's height is
    // capped; sizeHint() measures it too.
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    // Header: back, title and, beside it or below it, the cashier.
    m_headerColumn = new QVBoxLayout;
    // The row lies inside the column, which gives the cashier picker two possible places: at the
    // end of the row or below it.
    m_headerRow = new QHBoxLayout;
    auto *back = new VBackIcon(
        [this] {
            // Leaving is refused while complete() runs, because finished(false) would close the
            // dialog for a pay-out that may already be stored.
            if (!m_busy)
                Q_EMIT finished(false);
        },
        m_body);
    back->setObjectName(QStringLiteral("backButton"));
    m_headerRow->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Petty Cash"), m_body);
    title->setObjectName(QStringLiteral("payoutTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_headerRow->addWidget(title, 1);
    m_headerColumn->addLayout(m_headerRow);
    column->addLayout(m_headerColumn);

    // Only live users who are not deleted are offered. The signed-in user was chosen without this
    // test and may therefore be missing from the list.
    std::vector<std::shared_ptr<User>> users;
    for (const auto &user : m_context.registry.get<UserBloc>().userBox().values()) {
        if (user->live == true && !user->deletedAt)
            users.push_back(user);
    }
    m_cashierPicker = new VDropdownPlainUsers(
        m_cashier, std::move(users),
        [this](std::shared_ptr<User> user) {
            // An emptied choice is ignored and the previous cashier stays, which keeps m_cashier
            // from becoming null.
            if (user)
                m_cashier = std::move(user);
        },
        m_body);
    m_cashierPicker->setObjectName(QStringLiteral("cashierPicker"));
    // m_narrow is still false here, so the picker starts beside the title; resizeEvent() moves it
    // if the dialog turns out narrower.
    placeCashierPicker();

    column->addWidget(payoutHeading(QStringLiteral("Amount"), m_body));
    auto *note = new QLabel(QStringLiteral("This amount can be negative to record returning cash"), m_body);
    note->setObjectName(QStringLiteral("amountNote"));
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().inputHint);
    note->setPalette(grey);
    column->addWidget(note);
    m_amount = new VTextFieldCurrency(m_body);
    m_amount->setNumberKind(NumberKind::SignedMoney);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    // Set before textChanged is connected: refreshButton() uses m_complete and m_progress, which
    // are created further down.
    m_amount->setText(QStringLiteral("0.00"));
    connect(m_amount, &QLineEdit::textChanged, this, [this] { refreshButton(); });
    column->addWidget(m_amount);

    column->addWidget(payoutHeading(QStringLiteral("Reason"), m_body));
    m_reason = new VTextField(m_body);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setPlaceholderText(QStringLiteral("Eg. Buying Milk"));
    column->addWidget(m_reason);

    column->addWidget(payoutHeading(QStringLiteral("Customer / Supplier"), m_body));
    // A layout of its own keeps the place between the heading and the button, so the search and
    // the card can be swapped without disturbing the rest of the column.
    m_customerSlot = new QVBoxLayout;
    m_customerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_customerSlot);
    rebuildCustomer();

    column->addSpacing(10);
    m_complete = new VButtonPrimaryLarge(
        QStringLiteral("Complete"), [this] { fireAndForget(complete()); }, m_body);
    m_complete->setObjectName(QStringLiteral("completeButton"));
    column->addWidget(m_complete);
    m_progress = newBusyIndicator(m_body);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Gives the starting state: at 0.00 the button is grey, and the busy indicator is hidden.
    refreshButton();
}

QSize TillPayoutScreen::sizeHint() const {
    // The scroll area would otherwise ask for a small box; the dialog is as tall as its content.
    if (!m_body)
        return QWidget::sizeHint();
    // The body's hint is the full height of the content, margins included. The present width wins
    // when it is the larger, so a width fixed by the launcher is kept.
    const QSize body = m_body->sizeHint();
    return {std::max(width(), body.width()), body.height()};
}

void TillPayoutScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The till's dialogs have round corners.
    QPainterPath outline;
    // A mask does not scale with its widget, so it is built again from the new rectangle on each
    // resize.
    outline.addRoundedRect(QRectF(rect()), 30, 30);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    const bool narrow = event->size().width() < till_payout_screen_detail::kWideWidth;
    // The picker moves only when the limit is crossed: from 720 to 690 it is placed again, from
    // 690 to 650 it stays.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        placeCashierPicker();
    }
}

void TillPayoutScreen::placeCashierPicker() {
    // The picker may be in either layout, or in neither on the first call. Removing it from a
    // layout that does not hold it changes nothing, so both are asked.
    m_headerRow->removeWidget(m_cashierPicker);
    m_headerColumn->removeWidget(m_cashierPicker);
    if (m_narrow) {
        // setFixedWidth() in the wide case sets both the minimum and the maximum, so both must be
        // released before the picker can fill the column.
        m_cashierPicker->setMinimumWidth(0);
        m_cashierPicker->setMaximumWidth(QWIDGETSIZE_MAX);
        m_headerColumn->addWidget(m_cashierPicker);
    } else {
        m_cashierPicker->setFixedWidth(till_payout_screen_detail::kPickerWidth);
        m_headerRow->addWidget(m_cashierPicker);
    }
}

// Replaces the widget in the slot to match m_customer: the search when there is none, otherwise
// the card. Callers set m_customer first.
void TillPayoutScreen::rebuildCustomer() {
    using namespace till_payout_screen_detail;
    if (m_customerWidget) {
        m_customerSlot->removeWidget(m_customerWidget);
        // The old widget leaves the layout now but is deleted from the event loop, so any of its
        // own code still running can return first.
        m_customerWidget->deleteLater();
    }
    if (!m_customer) {
        StoreRegistry *registry = &m_context.registry;
        // The loader reads the box when it is called, not when the search is built, so customers
        // added in between are included.
        RecordLoader<Community> loader =
            [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
            // Suppliers and inactive customers are not offered.
            std::vector<std::shared_ptr<Community>> offered;
            for (const auto &community : registry->get<CommunityBloc>().communityBox().values()) {
                // A record with no type passes this test, while one with no live mark does not.
                if (community->type != QLatin1String("1") && community->live == QLatin1String("1"))
                    offered.push_back(community);
            }
            co_return offered;
        };
        // The callbacks belong to the search and may be called late, so they reach the screen
        // through a guarded pointer rather than this.
        QPointer<TillPayoutScreen> self(this);
        auto *search = new VDropdownCustomerDetailed(
            m_context.registry, std::move(loader),
            [self](const std::optional<QString> &guid) {
                // The search goes when the card replaces it: choose once its callback has returned.
                if (self && guid && !guid->isEmpty())
                    QMetaObject::invokeMethod(
                        self, [self, guid = *guid] { self->chooseCustomerGuid(guid); }, Qt::QueuedConnection);
            },
            [self](const QString &) {
                if (self)
                    fireAndForget(self->addCustomer());
            },
            m_body);
        search->setObjectName(QStringLiteral("customerSearch"));
        m_customerWidget = search;
        m_customerSlot->addWidget(search);
        return;
    }
    const Community &customer = *m_customer;
    auto *card = new QWidget(m_body);
    card->setObjectName(QStringLiteral("customerCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        new PayoutCustomerPicture(customer.imagePath.value_or(QString()), customerInitials(customer), card));
    auto *texts = new QVBoxLayout;
    const QString name = customer.name.value_or(QString());
    auto *nameLabel = payoutHeading(name.isEmpty() ? QStringLiteral("Unknown Customer") : name, card);
    nameLabel->setObjectName(QStringLiteral("customerName"));
    texts->addWidget(nameLabel);
    auto *contact = new QLabel(contactLine(customer), card);
    contact->setObjectName(QStringLiteral("customerContact"));
    QFont small = contact->font();
    // A font sized in points reports a pixel size of -1 and goes through scaledFont() instead. In
    // pixels the result is rounded and kept to at least 1: 14 gives 11.9, hence 12.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(1, int(small.pixelSize() * 0.85 + 0.5)));
    else
        small = scaledFont(small, 0.85);
    contact->setFont(small);
    QPalette grey = contact->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().inputHint);
    contact->setPalette(grey);
    texts->addWidget(contact);
    row->addLayout(texts, 1);
    auto *clear = new VButtonIcon(
        icons::close,
        [this] {
            // Queued because setCustomer() removes the card that owns this button, and the click
            // handler must return before that.
            QMetaObject::invokeMethod(
                this, [this] { setCustomer(nullptr); }, Qt::QueuedConnection);
        },
        card);
    clear->setObjectName(QStringLiteral("clearCustomer"));
    row->addWidget(clear);
    m_customerWidget = card;
    m_customerSlot->addWidget(card);
}

// Looks the guid up in the box again, since the search passes on only the guid. If the record has
// gone in the meantime, the present choice stays.
void TillPayoutScreen::chooseCustomerGuid(const QString &guid) {
    for (const auto &community : m_context.registry.get<CommunityBloc>().communityBox().values()) {
        if (community->guid == guid) {
            setCustomer(community);
            return;
        }
    }
}

void TillPayoutScreen::setCustomer(std::shared_ptr<Community> customer) {
    m_customer = std::move(customer);
    rebuildCustomer();
}

// The bloc creates the customer record first and the editor then opens on it. The dialog may be
// closed during that wait, so self is tested before any member is used.
QCoro::Task<> TillPayoutScreen::addCustomer() {
    const QPointer<TillPayoutScreen> self = this;
    std::shared_ptr<Community> created =
        co_await m_context.registry.get<CommunityBloc>().createAndRetreiveCustomer();
    if (!self)
        co_return;
    // The new customer is not chosen for the pay-out.
    const QPointer<VPickerDropdown> list = qobject_cast<VPickerDropdown *>(m_customerWidget);
    openCustomerEditor(m_context, this, std::move(created), [list] {
        if (list)
            list->dropdown().closePopup();
    });
}

// The colour is only a hint: the button is not disabled at 0, and complete() answers such a press
// with a toast. A negative amount counts as filled in, because the test is for anything other than
// 0.
void TillPayoutScreen::refreshButton() {
    m_complete->setBackgroundColor(amountCents() != 0 ? ThemeService::current().primary
                                                      : ThemeService::current().greyFill);
    m_complete->setVisible(!m_busy);
    m_progress->setVisible(m_busy);
}

void TillPayoutScreen::setBusy(bool busy) {
    m_busy = busy;
    refreshButton();
}

// The name must match exactly, so a type called "cash" is not found. The first match wins, and
// null makes complete() stop before it stores anything.
std::shared_ptr<TenderType> TillPayoutScreen::cashTenderType() const {
    for (const auto &type : m_context.registry.get<TenderTypeBloc>().tenderTypeBox().values()) {
        if (type->name == QStringLiteral("Cash"))
            return type;
    }
    return nullptr;
}

std::shared_ptr<Basket> TillPayoutScreen::newPayoutRecord(qint64 cents) const {
    StoreRegistry &registry = m_context.registry;
    // Cents become currency units: 1250 gives 12.5. The amount is written with the same sign and
    // value to excl, incl and tenderTotal, and complete() gives the tender the opposite sign.
    const double amount = double(cents) / 100.0;
    auto record = std::make_shared<Basket>();
    record->id = newLocalId();
    record->guid = newGuid();
    record->sguid = currentSiteGuid(registry.get<SiteBloc>().siteBox());
    record->status = 6;
    // Numbered before it is stored: the number counts the pay-outs already there.
    record->documentNumber = generateDocNumber(registry, QStringLiteral("Petty Cash"));
    record->excl = amount;
    record->incl = amount;
    record->tenderTotal = amount;
    record->note = m_reason->text();
    record->communityGuid = m_customer ? m_customer->guid.value_or(QString()) : QString();
    QString cashierGuid = m_cashier ? m_cashier->guid.value_or(QString()) : QString();
    if (cashierGuid.isEmpty())
        cashierGuid = currentUser(registry.get<UserBloc>().userBox())->guid.value_or(QString());
    record->cashierGuid = cashierGuid;
    record->updatedAt = storeNow();
    return record;
}

// Runs in a fixed order: check the input, store the basket, create its tender, then try to send
// both. A failure up to the tender removes the basket and leaves the dialog open for another try;
// a failure to send is only logged, and the pay-out still counts as completed.
QCoro::Task<> TillPayoutScreen::complete() {
    if (m_busy)
        co_return;
    // An amount beyond what a money field takes, or a text that is no amount ("1e2"), is refused
    // at its field.
    m_amount->readNumberForAction(NumberKind::SignedMoney, &m_context.toasts);
    if (m_amount->isMarkedRefused())
        co_return;
    // Set before the first await, so a second press during the waits returns at the top. Each
    // early return below has to clear it again, or the button would stay hidden.
    setBusy(true);
    // Taken as local references because the screen may be destroyed during an await, after which
    // m_context can no longer be read.
    ScreenContext &context = m_context;
    StoreRegistry &registry = context.registry;
    // Read once, so the basket and the tender use the same amount even if the field is edited
    // while the tender is being created.
    const qint64 cents = amountCents();
    if (cents == 0) {
        setBusy(false);
        ToastOptions options;
        options.autoCloseDurationMs = 4000;
        VToastError::showToast(context.toasts, QStringLiteral("Failed to process Payout, please try again"),
                               QStringLiteral("Check that all fields are filled"), options);
        co_return;
    }
    // Looked up before anything is stored: a pay-out without its tender would still be uploaded.
    const std::shared_ptr<TenderType> cash = cashTenderType();
    if (!cash) {
        setBusy(false);
        VToastError::showToast(context.toasts,
                               QStringLiteral("Setup a payment method named Cash, then try again."),
                               QStringLiteral("No Cash payment method"));
        co_return;
    }

    QPointer<TillPayoutScreen> self(this);
    auto &baskets = registry.get<BasketBloc>();
    std::shared_ptr<Basket> record;
    std::shared_ptr<Tender> tender;
    // co_await is not allowed inside a catch handler, and the clean-up and toasts are easier to
    // guard outside it, so each handler only notes the failure and its text.
    bool failed = false;
    QString error;
    try {
        record = newPayoutRecord(cents);
        // The basket is stored before its tender is created, and the tender is tied to it by guid.
        baskets.basketBox().add(record);
        Q_EMIT baskets.changed();
        const QString guid = record->guid.value_or(QString());
        const QString cashGuid = cash->guid.value_or(QString());
        const QString name = cash->name.value_or(QString());
        // The tender mirrors the basket: 12.50 taken out gives a tender of -12.50, and -5.00 put
        // back gives one of 5.00.
        const double amount = -double(cents) / 100.0;
        tender = co_await registry.get<TenderBloc>().createAndRetrieveTender(guid, cashGuid, 0, name, amount);
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed) {
        // Nothing half-made stays behind: a record without its tender is not kept.
        debugLog(QStringLiteral("Error creating the pay-out: ") + error);
        // The failure may have come before the basket reached the box, or before there was a
        // record at all, so only one that is really stored is removed.
        if (record && record->isInBox()) {
            record->remove();
            Q_EMIT baskets.changed();
        }
        // If the dialog has gone, the failure is only logged; otherwise it stays open with its
        // fields as they were.
        if (self) {
            setBusy(false);
            VToastError::showToast(context.toasts, QStringLiteral("Something went wrong, please try again."),
                                   QStringLiteral("Error Processing Transaction"));
        }
        co_return;
    }
    // Set only once basket and tender both exist, so payout() never offers a half-made record to
    // the launcher.
    if (self)
        m_payout = record;

    // Tender first, then the record; whatever is not accepted waits for the next upload pass.
    try {
        requireBackEnd(registry, QStringLiteral("the tender"));
        co_await registry.get<TenderBloc>().insertTenderTransporter(tender);
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    if (failed)
        debugLog(QStringLiteral("Error saving tender to the cloud: ") + error);
    // Cleared so that a tender that could not be sent is not reported again as a failure of the
    // basket, which is tried regardless.
    failed = false;
    // The wait for the tender gives other code time to run, so a record that already has a
    // creation time or is marked as synced is not sent again.
    if (!record->createdAt && !record->isSynced) {
        try {
            requireBackEnd(registry, QStringLiteral("the pay-out"));
            co_await baskets.insertBasketTransporter(record);
        } catch (...) {
            failed = true;
            error = errorText(std::current_exception());
        }
        if (failed)
            debugLog(QStringLiteral("An error occurred storing the basket to the cloud: ") + error);
    }
    // If the screen has gone, the records remain stored but nobody is left to be told.
    if (!self)
        co_return;
    setBusy(false);
    // Emitted last, because the launcher's handler closes the layer and with it this screen.
    Q_EMIT finished(true);
}

QCoro::Task<> showPayoutModal(ScreenContext &context) {
    QWidget *host = tillDialogHost(context);
    if (!host) {
        debugLog(QStringLiteral("No page to show the pay-out on"));
        co_return;
    }
    auto *screen = new TillPayoutScreen(context);
    // The width is fixed from the host's: a host of 900 gives 700, one of 600 gives 570, and one
    // of 210 gives the minimum of 200.
    screen->setFixedWidth(host->width() < till_payout_screen_detail::kWideWidth
                              ? std::max(200, host->width() - 30)
                              : till_payout_screen_detail::kWideWidth);
    // Content taller than this scrolls: a host 800 high allows 770.
    screen->setMaximumHeight(std::max(200, host->height() - 30));
    DialogLayer *layer = DialogLayer::present(host, screen);
    // The record is taken before the layer finishes, which ends the screen.
    auto record = std::make_shared<std::shared_ptr<Basket>>();
    QObject::connect(screen, &TillPayoutScreen::finished, layer, [screen, layer, record](bool completed) {
        if (completed)
            *record = screen->payout();
        layer->finish(completed ? 1 : 0);
    });
    const int result = co_await awaitTillDialog(layer);
    // Going back gives 0, and there is then no record to show.
    if (result != 1 || !*record)
        co_return;
    co_await showPaymentCompleteModal(context, *record, true);
}

} // namespace vantro
