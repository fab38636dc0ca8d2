/*
 * Builds the supplier form from one table of fields and carries its edits, saving, deletion and
 * picture. Each edit goes through writeFields() into the shared record; save() checks the form,
 * runs upsertSupplier() under m_busy and then calls m_onBack. Picking a picture has its own flag,
 * m_imageBusy, so it does not wait on m_busy. The longer steps are coroutines that may outlast the
 * screen, so they hold the record by shared pointer and test a QPointer before touching the screen
 * again.
 */
#include "suppliers/supplier_editor_screen.h"

#include "blocs/bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "components/picker_images.h"
#include "components/toast_service.h"
#include "components/v_image_panel.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/manage_label.h"
#include "manage/write_as_typed.h"
#include "models/community.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/record_pictures.h"
#include "sync/http_utility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace vantro {

namespace supplier_editor_detail {

// Ties one text field to the record member it edits, so that filling the form and writing it back
// go through the same table. A row's position must equal its Field value: row 4 is email. A new
// Field without its row would leave a null member pointer at the end of the table, and both loops
// would use it.
struct FieldRow {
    const char *objectName;
    const char *label;
    const char *hint;
    OptionalText CommunityFields::*member;
};

// In the order of SupplierEditorScreen::Field.
const FieldRow kFieldRows[SupplierEditorScreen::fieldCount] = {
    {"supplierName", "Name *", "Enter...", &CommunityFields::name},
    {"supplierTaxNumber", "Tax Number *", "Enter...", &CommunityFields::taxReference},
    {"supplierFirstName", "First Name *", "Enter...", &CommunityFields::fname},
    {"supplierLastName", "Last Name", "Enter...", &CommunityFields::sname},
    {"supplierEmail", "Email Address *", "Enter...", &CommunityFields::email},
    {"supplierPhone", "Phone Number *", "Enter...", &CommunityFields::number},
    {"supplierAddress1", "", "Street", &CommunityFields::address1},
    {"supplierAddress2", "", "Street", &CommunityFields::address2},
    {"supplierAddress3", "", "Street", &CommunityFields::address3},
    {"supplierCity", "", "City", &CommunityFields::city},
    {"supplierState", "", "Province / State", &CommunityFields::states},
    {"supplierZip", "", "ZIP", &CommunityFields::zip},
    {"supplierCountry", "", "Country", &CommunityFields::countryCode},
};

const QString kImageType = QStringLiteral("Community");

} // namespace supplier_editor_detail

// The record and the bytes are taken by value, so they stay alive in the coroutine while the
// upload runs, even when the editor has closed.
QCoro::Task<bool> sendSupplierPicture(StoreRegistry &registry, std::shared_ptr<Community> supplier,
                                      QByteArray bytes) {
    try {
        const QString guid = supplier->guid.value_or(QString());
        const QString cguid = supplier->cguid.value_or(QString());
        const QString url = co_await uploadRecordPicture(
            registry, guid, cguid, supplier_editor_detail::kImageType, std::move(bytes));
        // Reached only when the upload gave an address; an exception from it skips these lines and
        // the caller gets false.
        supplier->imagePath = url;
        supplier->isSynced = false;
        if (supplier->isInBox())
            supplier->save();
        co_return true;
    } catch (...) {
        debugLog(QStringLiteral("Error uploading image: ") + errorText(std::current_exception()));
    }
    co_return false;
}

// m_isNew is declared before m_supplier and so is set first, while the supplier argument has not
// yet been moved away. The callback given to m_busy uses m_frame, which exists only once the body
// has made it, so nothing may start m_busy before that.
SupplierEditorScreen::SupplierEditorScreen(const ScreenContext &context, std::shared_ptr<Community> supplier,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_isNew(!supplier)
    , m_supplier(supplier ? std::move(supplier) : std::make_shared<Community>())
    , m_onBack(std::move(onBack))
    , m_busy(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    using supplier_editor_detail::kFieldRows;
    setObjectName(QStringLiteral("SupplierEditorScreen"));
    m_busy.setFailureText({QStringLiteral("Failed to save supplier"), QStringLiteral("Please try again.")});
    m_frame = new EditorFrame(QStringLiteral("supplier"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setNew(m_isNew, m_isNew ? QStringLiteral("Add Supplier") : QStringLiteral("Update Supplier"));

    // The picture column.
    auto *side = new QWidget;
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(8);
    m_image = new VImagePanel(VImagePanel::Shape::round, QStringLiteral("supplierImage"), side);
    connect(m_image, &QAbstractButton::clicked, this, [this] { pickImage(); });
    sideColumn->addWidget(m_image, 0, Qt::AlignHCenter);
    m_sizeAdvice = manageLabel(QStringLiteral("Recommended size: 500 x 500"), 12, QFont::Normal, side);
    m_sizeAdvice->setObjectName(QStringLiteral("supplierImageAdvice"));
    m_sizeAdvice->setAlignment(Qt::AlignCenter);
    sideColumn->addWidget(m_sizeAdvice);
    sideColumn->addStretch(1);
    m_frame->setSideColumn(side);

    // Every field is made before any is placed, because writeFields() reads all of them, whichever
    // one was edited.
    for (size_t i = 0; i < size_t(fieldCount); ++i) {
        auto *field = new VTextField;
        field->setObjectName(QLatin1String(kFieldRows[i].objectName));
        field->setPlaceholderText(QLatin1String(kFieldRows[i].hint));
        m_fields[i] = field;
    }
    m_fields[email]->setKeyboard(VTextField::Keyboard::Email);

    m_frame->addSection(QStringLiteral("General"));
    m_frame->addField(QLatin1String(kFieldRows[name].label), m_fields[name]);
    m_frame->addField(QLatin1String(kFieldRows[taxReference].label), m_fields[taxReference]);
    // A supplier without a live value starts as "1". The callback writes the whole form and not
    // just the switch, so it must not run before the fields are filled further down, or their
    // empty texts would replace the stored ones.
    m_liveRow = new LiveSwitchRow(m_supplier->live.value_or(QStringLiteral("1")), QStringLiteral("supplier"),
                                  LiveSwitchRow::LabelSide::after, [this] { writeFields(); });
    m_frame->addField(QString(), m_liveRow);

    m_frame->addSection(QStringLiteral("Contact Information"));
    for (const Field each : {fname, sname, email, number})
        m_frame->addField(QLatin1String(kFieldRows[each].label), m_fields[each]);
    // The address stands one field to a line across the form, the ZIP narrow beside the province.
    m_frame->addSection(QStringLiteral("Physical Address"));
    auto *addressBlock = new QWidget;
    addressBlock->setObjectName(QStringLiteral("supplierAddress"));
    auto *lines = new QVBoxLayout(addressBlock);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    for (const Field each : {address1, address2, address3, city})
        lines->addWidget(m_fields[each]);
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(12);
    stateRow->addWidget(m_fields[states], 1);
    m_fields[zip]->setFixedWidth(120);
    stateRow->addWidget(m_fields[zip]);
    lines->addLayout(stateRow);
    lines->addWidget(m_fields[countryCode]);
    m_frame->addBlock(addressBlock);

    // Filled first, listened to after: filling the fields is no edit.
    for (size_t i = 0; i < size_t(fieldCount); ++i)
        bindText(m_fields[i], (m_supplier.get()->*kFieldRows[i].member).value_or(QString()),
                 [this](const QString &) { writeFields(); });

    // The panel gets an empty picture at once and the stored one when its download is in. Without
    // usable bytes it stays as it is.
    const QString address = m_supplier->imagePath.value_or(QString());
    if (!address.isEmpty()) {
        m_image->setPicture({}, true);
        fireAndForget(showStoredPicture(address));
    }
}

SupplierEditorScreen::~SupplierEditorScreen() = default;

// Copies the whole form on each edit, so the record matches all the fields and the switch after
// any single change.
void SupplierEditorScreen::writeFields() {
    writeAsTyped(m_supplier, [this](Community &supplier) {
        for (size_t i = 0; i < size_t(fieldCount); ++i)
            supplier.*supplier_editor_detail::kFieldRows[i].member = m_fields[i]->text();
        supplier.live = m_liveRow->value();
    });
}

void SupplierEditorScreen::save() {
    if (m_busy.isBusy())
        return;
    // Name and first name are both needed, and at least one of email and phone. A name, a first
    // name and a phone number pass without an email; a name and an email without a first name do
    // not. Only empty text counts as missing, so a single space passes.
    const auto filled = [this](Field which) { return !m_fields[which]->text().isEmpty(); };
    if (!filled(name) || !filled(fname) || (!filled(email) && !filled(number))) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    // The screen is passed as a parameter and not captured: a coroutine copies its parameters into
    // its own frame, while captures would die with this temporary lambda at the end of the
    // statement.
    fireAndForget([](QPointer<SupplierEditorScreen> self) -> QCoro::Task<> {
        BusyAction::Request request = [self]() -> QCoro::Task<> { co_await self->upsertSupplier(); };
        // The screen may be destroyed during this wait, which is why self is tested again before
        // going back.
        co_await self->m_busy.run(std::move(request));
        // Back to the list, also after a failure: what was stored stays for the upload pass.
        if (self && self->m_onBack)
            self->m_onBack();
    }(this));
}

QCoro::Task<> SupplierEditorScreen::upsertSupplier() {
    // The supplier, the store and the held picture outlive the screen: nothing below touches it.
    StoreRegistry &registry = m_context.registry;
    CommunityBloc &communities = registry.get<CommunityBloc>();
    const std::shared_ptr<Community> supplier = m_supplier;
    // The local update comes before the send. If it throws, the send is not tried and the error
    // goes to m_busy.
    if (!m_isNew) {
        co_await communities.updateCommunityOnboarding(supplier);
        co_await communities.updateSupplierTransporter(supplier);
        co_return;
    }
    // Copied before the first wait, because m_heldPicture goes with the screen.
    const std::optional<QByteArray> picture = m_heldPicture;
    // The guid, company, type and change time must be set before createCommunity() receives the
    // record, and the picture is later sent under this same guid.
    supplier->guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    supplier->cguid = currentCompanyGuid(registry.get<CompanyBloc>().companyBox());
    supplier->type = QStringLiteral("1");
    supplier->updatedAt = storeNow();
    co_await communities.createCommunity(supplier);
    // The error is kept and not handled in the catch block, since C++ allows no co_await inside a
    // handler and the picture still has to go. An error from createCommunity() above is not
    // caught: it ends the method with no picture sent.
    std::exception_ptr failure;
    try {
        co_await communities.createSupplierTransporter(supplier);
    } catch (...) {
        failure = std::current_exception();
    }
    // The picture waited for the supplier's guid; it goes whether or not the back end took the
    // supplier yet (its own failure is only logged).
    if (picture)
        co_await sendSupplierPicture(registry, supplier, *picture);
    // Thrown again only now, so that m_busy still learns of the failed send after the picture has
    // had its turn.
    if (failure)
        std::rethrow_exception(failure);
}

// Ignored during a save, which goes back by itself when it ends.
void SupplierEditorScreen::cancel() {
    if (m_busy.isBusy())
        return;
    if (m_onBack)
        m_onBack();
}

// A new supplier has no stored record to delete, so the request is dropped.
void SupplierEditorScreen::askToDelete() {
    if (!m_isNew && !m_busy.isBusy())
        fireAndForget(confirmDelete());
}

// The free function is called as vantro::askToDelete because the member of the same name would
// hide it.
QCoro::Task<> SupplierEditorScreen::confirmDelete() {
    const QPointer<SupplierEditorScreen> self = this;
    CommunityBloc *communities = &m_context.registry.get<CommunityBloc>();
    const std::shared_ptr<Community> supplier = m_supplier;
    DeleteDialogTexts texts{
        deleteDialogTitle(QStringLiteral("supplier"), supplier->name),
        QStringLiteral("Are you sure you want to delete this supplier? This action cannot be undone.")};
    // Captures the store and the record but not the screen, so it can finish after the editor has
    // closed. The record is marked deleted and saved before the back end is told; a failed call is
    // only logged, so the local deletion stands.
    DeleteStep step = [communities, supplier](DeleteChoice) -> QCoro::Task<> {
        supplier->deletedAt = storeNow();
        supplier->live = QStringLiteral("0");
        if (supplier->isInBox())
            supplier->save();
        try {
            co_await communities->deleteCommunityTransporter(supplier);
        } catch (...) {
            debugLog(QStringLiteral("Error deleting supplier in cloud: ") +
                     errorText(std::current_exception()));
        }
    };
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    const DeleteChoice choice = co_await vantro::askToDelete(this, std::move(texts), std::move(step));
    // Any choice other than remove leaves the editor open.
    if (choice == DeleteChoice::remove && self && self->m_onBack)
        self->m_onBack();
}

// The flag refuses a second pick and the panel shows the state, so both change together here.
void SupplierEditorScreen::setImageBusy(bool busy) {
    m_imageBusy = busy;
    m_image->setBusy(busy);
}

void SupplierEditorScreen::pickImage() {
    // One pick (and its upload) at a time.
    if (!m_imageBusy)
        fireAndForget(pickAndSend());
}

QCoro::Task<> SupplierEditorScreen::pickAndSend() {
    const QPointer<SupplierEditorScreen> self = this;
    StoreRegistry &registry = m_context.registry;
    const std::shared_ptr<Community> supplier = m_supplier;
    // Set before the first wait, so that a second tap made while the picker is open finds the flag
    // already up.
    setImageBusy(true);
    const std::optional<QByteArray> bytes = co_await m_context.platform.imagePicker.pickImage();
    if (!self)
        co_return;
    // No bytes means nothing was picked: the former picture and the size advice stay, and the
    // panel can be tapped again.
    if (!bytes) {
        setImageBusy(false);
        co_return;
    }
    const QImage preview = decodeRecordPicture(*bytes);
    // Tells showStoredPicture() to drop its result, so a slow download of the old picture cannot
    // cover the new one.
    m_picked = true;
    m_sizeAdvice->hide();
    if (m_isNew) {
        // A new supplier has no guid yet: the picture waits for Add.
        m_heldPicture = *bytes;
        m_image->setPicture(preview, true);
        setImageBusy(false);
        co_return;
    }
    const bool sent = co_await sendSupplierPicture(registry, supplier, *bytes);
    if (!self)
        co_return;
    // The preview appears only once the picture was sent; after a failure the panel keeps what it
    // showed.
    if (sent)
        m_image->setPicture(preview, true);
    setImageBusy(false);
}

// The address is taken by value because the constructor's own copy is gone before the download
// ends.
QCoro::Task<> SupplierEditorScreen::showStoredPicture(QString address) {
    const QPointer<SupplierEditorScreen> self = this;
    if (!isWebImageAddress(address))
        co_return;
    const std::optional<QByteArray> bytes = co_await HttpUtility().fetchImageAsUint8List(address);
    // A picture picked meanwhile stays.
    if (!self || !bytes || m_picked)
        co_return;
    m_image->setPicture(decodeRecordPicture(*bytes), true);
}

} // namespace vantro
