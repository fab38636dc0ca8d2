/*
 * Edits one customer record in place through a form that serves both a page and a dialog. The
 * constructor builds the fields from kTextRows, fills them from the record and then connects them
 * to writeTyped(), which compares an edited copy with the record and stores it if they differ.
 * save() checks the required texts, runs saveSteps() under m_saving and then calls the callbacks
 * that close the editor. These steps share one Community object through m_customer, and a save,
 * cancel or delete asked for while m_saving is busy is ignored.
 */
#include "settings/customers/customer_editor_screen.h"

#include "blocs/community_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/live_switch_row.h"
#include "manage/manage_label.h"
#include "manage/record_picture.h"
#include "manage/write_as_typed.h"
#include "models/community.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace customer_editor_detail {

// One row describes one field, and the member pointer lets the same loops fill and read back every
// text. Rows are looked up by Field value, so a row and its enumerator must move together:
// swapping two rows alone would put one field's text under the other's name.
struct TextRow {
    const char *objectName;
    const char *label;
    const char *hint;
    OptionalText CommunityFields::*member; // none: an amount
};

// In the order of CustomerEditorScreen::Field.
const TextRow kTextRows[CustomerEditorScreen::fieldCount] = {
    {"customerName", "Name *", "Enter...", &CommunityFields::name},
    {"customerFirstName", "First Name *", "Enter...", &CommunityFields::fname},
    {"customerLastName", "Last Name", "Enter...", &CommunityFields::sname},
    {"customerEmail", "Email Address *", "Enter...", &CommunityFields::email},
    {"customerPhone", "Phone Number *", "Enter...", &CommunityFields::number},
    {"customerVatNumber", "VAT Number", "Enter...", &CommunityFields::taxReference},
    {"customerAddress1", "", "Street", &CommunityFields::address1},
    {"customerAddress2", "", "Street", &CommunityFields::address2},
    {"customerAddress3", "", "Street", &CommunityFields::address3},
    {"customerCity", "", "City", &CommunityFields::city},
    {"customerState", "", "Province / State", &CommunityFields::states},
    {"customerZip", "", "ZIP", &CommunityFields::zip},
    {"customerCountry", "", "Country", &CommunityFields::countryCode},
    {"customerBalance", "Balance", "0.00", nullptr},
    {"customerCreditLimitAmount", "Credit Limit Amount", "0.00", nullptr},
};

const QString kImageType = QStringLiteral("Community");

// An absent amount gives "0.00" and 12.5 gives "12.50". The rounding is for display, so this text
// is no source for the exact amount.
QString twoDecimals(const std::optional<double> &amount) {
    return QString::number(amount.value_or(0.0), 'f', 2);
}

QCheckBox *customerCheckBox(const QString &objectName, const QString &text, QWidget *parent) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    return box;
}

} // namespace customer_editor_detail

namespace ced = customer_editor_detail;

// The page passes an empty onSaved, so a completed save leaves through onBack alone.
CustomerEditorScreen::CustomerEditorScreen(const ScreenContext &context, std::shared_ptr<Community> customer,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onBack, QWidget *parent)
    : CustomerEditorScreen(context, std::move(customer), std::move(onToggleSidebar), std::move(onBack), {},
                           Variant::page, parent) {}

// The customer must not be null, as its members are read throughout. The callback of m_saving uses
// m_frame, which is still null in the initializer list, so no save may start before the frame is
// made.
CustomerEditorScreen::CustomerEditorScreen(const ScreenContext &context, std::shared_ptr<Community> customer,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onBack, std::function<void()> onSaved,
                                           Variant variant, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_variant(variant)
    , m_customer(std::move(customer))
    , m_onBack(std::move(onBack))
    , m_onSaved(std::move(onSaved))
    , m_saving(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    using ced::kTextRows;
    const bool modal = variant == Variant::modal;
    setObjectName(modal ? QStringLiteral("CustomersEditorModal") : QStringLiteral("CustomerEditorScreen"));
    m_frame = new EditorFrame(QStringLiteral("customer"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    // The dialog hands over an empty sidebar callback, so a menu button would have nothing to
    // call.
    m_frame->setMenuButtonShown(!modal);

    // The picture is sent and stored at once, also for a new customer.
    const std::shared_ptr<Community> record = m_customer;
    // Both callbacks hold the record itself and not the editor, so they do not depend on the
    // editor's lifetime. The owner's ids are read at each call, which picks up ids the record
    // gained after the editor was opened.
    m_picture = new RecordPicture(
        QStringLiteral("customer"), context.registry, context.platform.imagePicker, ced::kImageType, {},
        [record] {
            return RecordPicture::Owner{record->guid.value_or(QString()), record->cguid.value_or(QString())};
        },
        [record](const QString &address) {
            // The address goes into the record in memory in any case; save() is called just for a
            // record that is already in a box.
            record->imagePath = address;
            record->isSynced = false;
            if (record->isInBox())
                record->save();
        });
    m_picture->panel().showAddress(m_customer->imagePath.value_or(QString()));
    m_frame->setSideColumn(m_picture);

    // A row with a member becomes a text field, a row without one an amount field. The casts give
    // both branches of the conditional the same type. The fields have no parent yet; the sections
    // below place them.
    for (size_t i = 0; i < size_t(fieldCount); ++i) {
        VTextFieldBase *field = kTextRows[i].member ? static_cast<VTextFieldBase *>(new VTextField)
                                                    : static_cast<VTextFieldBase *>(new VTextFieldCurrency);
        field->setObjectName(QLatin1String(kTextRows[i].objectName));
        field->setPlaceholderText(QLatin1String(kTextRows[i].hint));
        m_fields[i] = field;
    }
    // The cast holds because the e-mail row has a member, so the loop made a VTextField for it.
    static_cast<VTextField *>(m_fields[email])->setKeyboard(VTextField::Keyboard::Email);
    m_fields[currentBalance]->setNumberKind(NumberKind::SignedMoney);
    m_fields[creditLimit]->setNumberKind(NumberKind::Money);
    m_fields[currentBalance]->setEnabled(false);

    m_frame->addSection(QStringLiteral("General"));
    m_frame->addField(QLatin1String(kTextRows[name].label), m_fields[name]);
    // A record without a live value starts the row at "1". The next writeTyped() stores the row's
    // value, even when the edit was in a text field.
    m_liveRow = new LiveSwitchRow(m_customer->live.value_or(QStringLiteral("1")), QStringLiteral("customer"),
                                  LiveSwitchRow::LabelSide::after, [this] { writeTyped(); });
    m_frame->addField(QString(), m_liveRow);

    m_frame->addSection(QStringLiteral("Contact Information"));
    for (const Field each : {fname, sname, email, number, taxReference})
        m_frame->addField(QLatin1String(kTextRows[each].label), m_fields[each]);
    m_frame->addSection(QStringLiteral("Physical Address"));
    for (const Field each : {address1, address2, address3, city})
        m_frame->addField(QString(), m_fields[each]);
    // The province and the ZIP share a line; the ZIP is narrow.
    auto *stateZip = new QWidget;
    auto *stateZipRow = new QHBoxLayout(stateZip);
    stateZipRow->setContentsMargins(0, 0, 0, 0);
    stateZipRow->addWidget(m_fields[states], 1);
    m_fields[zip]->setFixedWidth(100);
    stateZipRow->addWidget(m_fields[zip]);
    m_frame->addField(QString(), stateZip);
    m_frame->addField(QString(), m_fields[countryCode]);

    // The account, its balance and the credit limit.
    auto *account = new QWidget;
    auto *accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(8);
    accountColumn->addWidget(
        manageLabel(QStringLiteral("Account and Balance"), 16, QFont::DemiBold, account));
    m_account = ced::customerCheckBox(QStringLiteral("customerAccount"),
                                      QStringLiteral("Enable Customer Account"), account);
    accountColumn->addWidget(m_account);
    auto *accountHint =
        manageLabel(QStringLiteral("Let customers manage an account and make payments toward their balance"),
                    12, QFont::Normal, account);
    accountHint->setObjectName(QStringLiteral("customerAccountHint"));
    QPalette grey = accountHint->palette();
    // The colour is changed in a copy of the palette, so it takes effect with the setPalette()
    // below.
    grey.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    accountHint->setPalette(grey);
    accountHint->setWordWrap(true);
    accountColumn->addWidget(accountHint);
    m_accountFields = new QWidget(account);
    auto *accountFields = new QVBoxLayout(m_accountFields);
    accountFields->setContentsMargins(0, 4, 0, 0);
    accountFields->setSpacing(6);
    accountFields->addWidget(
        manageLabel(QLatin1String(kTextRows[currentBalance].label), 13, QFont::Medium, m_accountFields));
    m_fields[currentBalance]->setParent(m_accountFields);
    accountFields->addWidget(m_fields[currentBalance]);
    // The state is the box's own caption, so it is set as "Enable Customer Account" is.
    m_creditLimit = ced::customerCheckBox(QStringLiteral("customerCreditLimit"), QString(), m_accountFields);
    accountFields->addWidget(m_creditLimit);
    m_creditLimitField = new QWidget(m_accountFields);
    auto *limitColumn = new QVBoxLayout(m_creditLimitField);
    limitColumn->setContentsMargins(0, 0, 0, 0);
    limitColumn->setSpacing(6);
    limitColumn->addWidget(
        manageLabel(QLatin1String(kTextRows[creditLimit].label), 13, QFont::Medium, m_creditLimitField));
    m_fields[creditLimit]->setParent(m_creditLimitField);
    limitColumn->addWidget(m_fields[creditLimit]);
    accountFields->addWidget(m_creditLimitField);
    accountColumn->addWidget(m_accountFields);
    m_frame->addBlock(account);

    // Filled first, listened to after: filling the fields is no edit.
    for (size_t i = 0; i < size_t(fieldCount); ++i) {
        // Texts are read through the row's member pointer, an absent one as empty. The two rows
        // without a member are told apart by index: a balance of 12.5 shows "12.50", a missing
        // credit limit "0.00".
        const QString initial =
            kTextRows[i].member ? (m_customer.get()->*kTextRows[i].member).value_or(QString())
                                : ced::twoDecimals(i == size_t(currentBalance) ? m_customer->currentBalance
                                                                               : m_customer->creditLimit);
        bindText(m_fields[i], initial, [this](const QString &) { writeTyped(); });
    }
    // updateTitle() takes the name from the record, not from the field, so writeTyped() must have
    // stored the text first. Qt runs slots in the order they were connected, hence this connection
    // comes after the binding above.
    connect(m_fields[name], &QLineEdit::textChanged, this, [this] { updateTitle(); });
    // The boxes are set before their signals are connected, so loading writes nothing back. A type
    // other than "0", or none, leaves the account box unticked and the stored type as it was.
    m_account->setChecked(m_customer->type == QLatin1String("0"));
    m_creditLimit->setChecked(m_customer->dailyLimit == 1.0);
    // The type goes straight into the record, where saveSteps() reads it. writeTyped() starts from
    // a copy of the record, so a toggled box alone is no difference to it.
    connect(m_account, &QCheckBox::toggled, this, [this](bool on) {
        m_customer->type = on ? QStringLiteral("0") : QStringLiteral("2");
        showAccount();
    });
    connect(m_creditLimit, &QCheckBox::toggled, this, [this](bool on) {
        // The record must be set before showAccount(), which takes the caption of this box from
        // dailyLimit.
        m_customer->dailyLimit = on ? 1.0 : 0.0;
        showAccount();
    });
    if (modal)
        m_frame->setRecordActions(false);
    updateTitle();
    showAccount();
}

CustomerEditorScreen::~CustomerEditorScreen() = default;

VSwitch *CustomerEditorScreen::liveSwitch() const {
    return m_liveRow->liveSwitch();
}

// Asked of the record each time, so the answer changes as soon as createdAt is set, even while the
// editor is open.
bool CustomerEditorScreen::isNew() const {
    return !m_customer->createdAt;
}

// Runs at construction and when the name changes. A new customer keeps the fixed title whatever is
// typed; an existing one without a name shows "Edit Customer".
void CustomerEditorScreen::updateTitle() {
    const bool fresh = isNew();
    m_frame->setNew(fresh,
                    fresh ? QStringLiteral("New Customer")
                          : QStringLiteral("Edit ") + m_customer->name.value_or(QStringLiteral("Customer")));
    // Repeated after setNew(), so the dialog stays without record actions whatever setNew() does
    // to them.
    if (m_variant == Variant::modal)
        m_frame->setRecordActions(false);
}

// The credit limit field lies inside the account fields, so an unticked account hides it as well,
// even with the credit limit box ticked. An absent daily limit counts as 0 and reads "Credit Limit
// Disabled".
void CustomerEditorScreen::showAccount() {
    // Unticked boxes hide their fields and keep their values.
    m_accountFields->setVisible(m_account->isChecked());
    m_creditLimitField->setVisible(m_creditLimit->isChecked());
    m_creditLimit->setText(QStringLiteral("Credit Limit ") + (m_customer->dailyLimit.value_or(0.0) == 0.0
                                                                       ? QStringLiteral("Disabled")
                                                                       : QStringLiteral("Enabled")));
}

// Gathers the whole form into one copy and compares it once, so a single edit leads to at most one
// write. The switch reports here too and takes the same path as the texts.
void CustomerEditorScreen::writeTyped() {
    using ced::kTextRows;
    // This copies just the CommunityFields part of the record. Starting from the stored values
    // keeps those that the form does not set, the balance among them.
    CommunityFields next = *m_customer;
    for (size_t i = 0; i < size_t(fieldCount); ++i)
        if (kTextRows[i].member)
            next.*kTextRows[i].member = m_fields[i]->text();
    // The balance is the till's sales' and payments' to change, never the form's.
    // A credit limit that is no amount, negative or beyond what money holds is refused at the
    // field: the customer keeps the last accepted one.
    next.creditLimit = m_fields[creditLimit]->numberToStore(m_customer->creditLimit);
    next.live = m_liveRow->value();
    // Nothing changed (a value typed back as it was): the record keeps its flags.
    if (next == static_cast<const CommunityFields &>(*m_customer))
        return;
    // The assignment replaces the CommunityFields part alone; what Community adds to it is not
    // touched by this function.
    writeAsTyped(m_customer,
                 [&next](Community &customer) { static_cast<CommunityFields &>(customer) = next; });
}

void CustomerEditorScreen::save() {
    if (m_saving.isBusy())
        return;
    const auto filled = [this](Field which) { return !m_fields[which]->text().isEmpty(); };
    // A name, a first name and either an e-mail or a phone number are needed: "Ann Lee", "Ann" and
    // a phone number pass without an e-mail. The check comes before m_saving starts, so a refusal
    // leaves the form usable.
    if (!filled(name) || !filled(fname) || (!filled(email) && !filled(number))) {
        VToastError::showToast(m_context.toasts,
                               QStringLiteral("Check that all required fields are filled, and try again."),
                               QStringLiteral("Validation Error"));
        return;
    }
    // The editor is passed as a QPointer parameter, which lives in the coroutine's frame and turns
    // null if the editor is deleted during the await.
    fireAndForget([](QPointer<CustomerEditorScreen> self) -> QCoro::Task<> {
        BusyAction::Request request = [self]() -> QCoro::Task<> { co_await self->saveSteps(); };
        // A false result keeps the editor open. A failed send does not cause one, because
        // saveSteps() catches it; an error from updateCustomer() is not caught there.
        const bool done = co_await self->m_saving.run(std::move(request));
        if (!self || !done)
            co_return;
        if (self->m_variant == Variant::modal) {
            // The dialog first, then the list beneath it.
            const std::function<void()> beneath = self->m_onSaved;
            // Closing the dialog may delete this editor. That is why m_onSaved was copied
            // beforehand and self is not used after this call.
            if (self->m_onBack)
                self->m_onBack();
            if (beneath)
                beneath();
        } else if (self->m_onBack) {
            self->m_onBack();
        }
    }(this));
}

// All fields are read before the first co_await, while the editor is certain to exist. After that
// the coroutine works with its own copies and its share of the customer.
QCoro::Task<> CustomerEditorScreen::saveSteps() {
    // The store and the customer outlive the editor: nothing below touches it.
    CommunityBloc &communities = m_context.registry.get<CommunityBloc>();
    const std::shared_ptr<Community> customer = m_customer;
    CustomerEdit values;
    // Even an empty text is wrapped in a set optional, so a cleared field is passed on as "" and
    // not as absent.
    const auto text = [this](Field which) { return std::optional<QString>(m_fields[which]->text()); };
    values.address1 = text(address1);
    values.address2 = text(address2);
    values.address3 = text(address3);
    values.city = text(city);
    values.countryCode = text(countryCode);
    values.states = text(states);
    values.zip = text(zip);
    values.email = text(email);
    values.fname = text(fname);
    values.sname = text(sname);
    values.number = text(number);
    values.taxReference = text(taxReference);
    values.currentBalance = customer->currentBalance; // as stored: the form shows it rounded
    // The stored limit is passed as the fallback for a text the field refuses: with 50 on record,
    // a refused entry still gives 50. With no amount at all, 0.0 is passed on.
    values.creditLimit = m_fields[creditLimit]->numberToStore(customer->creditLimit).value_or(0.0);
    values.live = m_liveRow->value();
    // An absent type becomes "2", which matches the unticked account box.
    values.type = customer->type.value_or(QStringLiteral("2"));
    // Awaited before the send, so that the record handed to the transporter has been through the
    // store's update.
    co_await communities.updateCustomer(customer, std::move(values));
    // Accepted once (createdAt stamped by the store): an update; never accepted: a create.
    const bool create = !customer->createdAt;
    // Either send may throw. The error is logged and not passed on, so save() sees a completed
    // request and leaves the editor.
    try {
        if (create)
            co_await communities.createCustomerTransporter(customer);
        else
            co_await communities.updateCustomerTransporter(customer);
    } catch (...) {
        debugLog(QStringLiteral("Error saving customer to the cloud: ") +
                 errorText(std::current_exception()));
    }
}

// Ignored during a save, which closes the editor itself when it completes. For an existing
// customer, leaving does not undo edits: writeTyped() has already put them into the record.
void CustomerEditorScreen::cancel() {
    if (m_saving.isBusy())
        return;
    leaveOrDiscard(this, isNew(), QStringLiteral("Customer"), m_customer, [this] { leave(); });
}

void CustomerEditorScreen::leave() {
    if (m_onBack)
        m_onBack();
}

// The dialog and a new customer are turned away here as well, so the rule does not rest on the
// button being hidden.
void CustomerEditorScreen::askToDelete() {
    if (m_variant == Variant::page && !isNew() && !m_saving.isBusy())
        fireAndForget(confirmDelete());
}

// Not a coroutine itself: it prepares the deletion and returns the task of confirmDeleteRecord().
// The mark and send steps capture the store and the customer, not the editor; the way back to the
// list goes through leave().
QCoro::Task<> CustomerEditorScreen::confirmDelete() {
    CommunityBloc *communities = &m_context.registry.get<CommunityBloc>();
    const std::shared_ptr<Community> customer = m_customer;
    RecordDeletion deletion{QStringLiteral("customer"), customer->name};
    // The record is marked and kept, not removed, so the send step still has a customer to work
    // with. One that is not in a box is marked in memory alone.
    deletion.mark = [customer] {
        customer->deletedAt = storeNow();
        customer->live = QStringLiteral("0");
        if (customer->isInBox())
            customer->save();
    };
    // The store is held by plain pointer, so it must outlive the deletion.
    deletion.send = [communities, customer] { return communities->deleteCommunityTransporter(customer); };
    return confirmDeleteRecord(this, std::move(deletion), [this] { leave(); });
}

// Here close takes the place of onBack and closeBeneath that of onSaved. Cancel therefore reaches
// close alone, while a completed save calls close and then closeBeneath.
CustomersEditorModal::CustomersEditorModal(const ScreenContext &context, std::shared_ptr<Community> customer,
                                           std::function<void()> close, std::function<void()> closeBeneath,
                                           QWidget *parent)
    : CustomerEditorScreen(context, std::move(customer), {}, std::move(close), std::move(closeBeneath),
                           Variant::modal, parent) {}

void showCustomerEditorModal(const ScreenContext &context, QWidget *host, std::shared_ptr<Community> customer,
                             std::function<void()> closeBeneath) {
    // The factory receives the presenter's close function and captures the rest by value, so it
    // does not depend on this function's arguments staying alive. The window's height is read
    // once, at opening: 768 gives 738.
    presentSettingsDialog(
        host,
        [context, customer, closeBeneath](std::function<void()> close) -> QWidget * {
            return new CustomersEditorModal(context, customer, std::move(close), closeBeneath);
        },
        host->window()->height() - 30, CustomersEditorModal::kWidth);
}

} // namespace vantro
