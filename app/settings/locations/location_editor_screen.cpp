/*
 * Builds the form for one location from a table of text inputs and runs its saving and deleting
 * against the stores. The constructor copies the record into the inputs; the two stay apart until
 * save() has checked the required ones and saveSteps() gathers them into a SiteEdit. The record is
 * updated locally first, then sent as new or as changed depending on createdAt. While m_saving is
 * busy, another save, a cancel and a delete are all ignored. Steps that can outlast the editor
 * work on shared pointers and store references.
 */
#include "settings/locations/location_editor_screen.h"

#include "blocs/check_sum_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/toast_service.h"
#include "components/user_location_map.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/manage_label.h"
#include "manage/record_picture.h"
#include "models/check_sum.h"
#include "models/site.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace location_editor_detail {

struct TextRow {
    const char *objectName;
    const char *label; // over the input; empty: the hint says what it is
    const char *hint;
    // A pointer to the record's member, so that one loop in the constructor can read all the
    // texts. saveSteps() names the members one by one instead: a new row needs a line there too,
    // or its input is never stored.
    OptionalText SiteFields::*member;
    bool required;
};

// In the order of LocationEditorScreen::Field.
const TextRow kTextRows[LocationEditorScreen::fieldCount] = {
    {"locationName", "Location Name *", "Enter...", &SiteFields::name, true},
    {"locationPhone", "Phone Number *", "Enter...", &SiteFields::phoneNumber, false},
    {"locationEmail", "Email Address *", "Enter...", &SiteFields::email, false},
    {"locationTaxNumber", "Tax Number *", "Enter...", &SiteFields::taxNumber, false},
    {"locationRegistrationNumber", "Registration Number *", "Enter...", &SiteFields::registrationNumber,
     false},
    {"locationAddress1", "", "Street", &SiteFields::address1, true},
    {"locationAddress2", "", "Street", &SiteFields::address2, true},
    {"locationAddress3", "", "Street", &SiteFields::address3, false},
    {"locationCity", "", "City", &SiteFields::city, true},
    {"locationState", "", "Province / State", &SiteFields::states, true},
    {"locationZip", "", "ZIP", &SiteFields::zip, true},
    {"locationCountry", "", "Country", &SiteFields::countryCode, true},
};

// The list's refresh passes the same word when it fetches the logos, so the two must stay equal.
const QString kImageType = QStringLiteral("Site");
// The site change stamps of a new location lie this far before the time of saving.
constexpr qint64 kStampLeadSeconds = 2 * 60 * 60;

// An empty optional never equals 1, so a location without a stored status reads "Inactive", just
// as one with 0 does.
QString statusText(const std::optional<qint64> &live) {
    return live == 1 ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

// One half of a section: its widgets one below the other.
QWidget *half(std::initializer_list<QWidget *> widgets) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (QWidget *widget : widgets) {
        // The inputs are created without a parent; from here on the box owns them.
        widget->setParent(box);
        column->addWidget(widget);
    }
    // Takes up the spare height, so that a short half keeps its widgets at the top beside a taller
    // one.
    column->addStretch(1);
    return box;
}

QLabel *caption(const char *text) {
    return manageLabel(QLatin1String(text), 13, QFont::Medium, nullptr);
}

} // namespace location_editor_detail

namespace led = location_editor_detail;

bool LocationEditorScreen::isRequired(Field field) {
    // The bound is checked before the table is read: fieldCount itself, or a value beyond it,
    // gives false instead of an access past the last row.
    return size_t(field) < size_t(fieldCount) && led::kTextRows[size_t(field)].required;
}

LocationEditorScreen::LocationEditorScreen(const ScreenContext &context, std::shared_ptr<Site> site,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_site(std::move(site))
    , m_onBack(std::move(onBack))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_saving(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    using led::kTextRows;
    setObjectName(QStringLiteral("LocationEditorScreen"));
    // The busy callback handed to m_saving reads m_frame when it is called, so the frame has to
    // exist before the first save starts.
    m_frame = new EditorFrame(QStringLiteral("location"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));

    // The row index is also the Field value. If the table and the enum were ordered differently,
    // texts would show in the wrong inputs and be saved to the wrong members.
    for (size_t i = 0; i < size_t(fieldCount); ++i) {
        auto *field = new VTextField;
        field->setObjectName(QLatin1String(kTextRows[i].objectName));
        field->setPlaceholderText(QLatin1String(kTextRows[i].hint));
        field->setText((m_site.get()->*kTextRows[i].member).value_or(QString()));
        m_fields[i] = field;
    }
    m_fields[email]->setKeyboard(VTextField::Keyboard::Email);

    // The logo is sent and stored at once, also for a new location.
    const std::shared_ptr<Site> record = m_site;
    RecordPictureLook look;
    look.size = QSize(250, 125);
    look.shape = RecordImagePanel::Shape::rectangle;
    look.hint = QStringLiteral("Click to browse and upload");
    look.advice = QStringLiteral("Recommended size: 500 x 250");
    // Both callbacks hold the record and not the editor, so an upload that ends after the editor
    // has closed still has somewhere to put its address. The ids are read when asked for, not now.
    // A record that is no longer in the box gets the address in memory only; saving it is skipped.
    m_picture = new RecordPicture(
        QStringLiteral("location"), context.registry, context.platform.imagePicker, led::kImageType,
        std::move(look),
        [record] {
            return RecordPicture::Owner{record->guid.value_or(QString()), record->cguid.value_or(QString())};
        },
        [record](const QString &address) {
            record->imagePath = address;
            if (record->isInBox())
                record->save();
        });
    m_picture->panel().showAddress(m_site->imagePath.value_or(QString()));

    // The status: the stored word, then the switch for the next save.
    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 6, 0, 0);
    m_statusWord = new QLabel(status);
    m_statusWord->setObjectName(QStringLiteral("locationLiveLabel"));
    statusRow->addWidget(m_statusWord);
    // Tapping changes the switch alone. The record's live value, and with it the word beside the
    // switch, waits for saveSteps().
    m_switch = new VSwitch(
        m_site->live == 1, [this](bool on) { m_switch->setValue(on); }, status);
    m_switch->setObjectName(QStringLiteral("locationLive"));
    statusRow->addWidget(m_switch);
    statusRow->addStretch(1);

    // The fields are added with an empty frame label because half() stacks each caption directly
    // over its input.
    m_frame->addSection(QStringLiteral("General"));
    m_frame->addField(QString(), m_picture);
    m_frame->addField(QString(), led::half({led::caption(kTextRows[name].label), m_fields[name], status}));

    m_frame->addSection(QStringLiteral("Location Details"));
    m_frame->addField(QString(), led::half({led::caption(kTextRows[phoneNumber].label), m_fields[phoneNumber],
                                            led::caption(kTextRows[email].label), m_fields[email]}));
    m_frame->addField(QString(), led::half({led::caption(kTextRows[taxNumber].label), m_fields[taxNumber],
                                            led::caption(kTextRows[registrationNumber].label),
                                            m_fields[registrationNumber]}));

    m_frame->addSection(QStringLiteral("Address"));
    // The province and the ZIP share a line; the ZIP is narrow.
    auto *stateZip = new QWidget;
    auto *stateZipRow = new QHBoxLayout(stateZip);
    stateZipRow->setContentsMargins(0, 0, 0, 0);
    // With stretch 1 the province takes all the width that the fixed 110 pixels of the ZIP leave.
    stateZipRow->addWidget(m_fields[states], 1);
    m_fields[zip]->setFixedWidth(110);
    stateZipRow->addWidget(m_fields[zip]);
    m_frame->addField(QString(),
                      led::half({led::caption("Physical Address"), m_fields[address1], m_fields[address2],
                                 m_fields[address3], m_fields[city], stateZip, m_fields[countryCode]}));
    // Where this till is; the location's own coordinates stay as they are.
    auto *mapBox = new QWidget;
    mapBox->setObjectName(QStringLiteral("locationMapBox"));
    mapBox->setFixedHeight(kMapHeight);
    auto *mapLayout = new QVBoxLayout(mapBox);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    m_map = new UserLocationMap(mapBox);
    m_map->setObjectName(QStringLiteral("locationMap"));
    mapLayout->addWidget(m_map);
    m_frame->addField(QString(), mapBox);

    // Comes last because it writes to the frame and to the status word, which must both exist by
    // now.
    showStored();
}

LocationEditorScreen::~LocationEditorScreen() = default;

// The answer can change in the middle of a save, once the store sets createdAt. saveSteps()
// therefore takes its own copy at the start.
bool LocationEditorScreen::isNew() const {
    return !m_site->createdAt;
}

bool LocationEditorScreen::offersDelete() const {
    // A missing isSignedIn counts as not signed in, so such a stored location can be deleted.
    return !isNew() && !m_site->isSignedIn.value_or(false);
}

// Runs at opening, after the local update and after an accepted POST; the last of these turns "New
// Location" into the edit title. The name comes from the record, not from the input: a stored
// "Harbour" gives "Edit Harbour", while a missing or empty name gives "Edit Location".
void LocationEditorScreen::showStored() {
    const QString stored = m_site->name.value_or(QString());
    m_frame->setNew(isNew(), isNew() ? QStringLiteral("New Location")
                                     : QStringLiteral("Edit ") +
                                           (stored.isEmpty() ? QStringLiteral("Location") : stored));
    m_frame->setRecordActions(offersDelete());
    m_statusWord->setText(led::statusText(m_site->live));
}

void LocationEditorScreen::save() {
    if (m_saving.isBusy())
        return;
    // The first empty required input ends the save before anything is written to the record or
    // sent.
    for (size_t i = 0; i < size_t(fieldCount); ++i) {
        // As typed: a text of blanks is filled.
        if (led::kTextRows[i].required && m_fields[i]->text().isEmpty()) {
            VToastError::showToast(
                m_context.toasts, QStringLiteral("Check that all required fields are filled, and try again."),
                QStringLiteral("Validation Error"));
            return;
        }
    }
    // leave() is the follow-up of a completed save. An exception out of saveSteps() keeps the
    // editor open instead.
    m_saving.start([this] { return saveSteps(); }, [this] { leave(); });
}

QCoro::Task<> LocationEditorScreen::saveSteps() {
    const QPointer<LocationEditorScreen> self = this;
    // The stores and the location outlive the editor: after the first await nothing below touches
    // the editor without checking it is still there.
    SiteBloc &sites = m_context.registry.get<SiteBloc>();
    CheckSumBloc &checkSums = m_context.registry.get<CheckSumBloc>();
    const std::shared_ptr<Site> site = m_site;
    const Clock clock = m_clock;
    // Must be read before the awaits: after an accepted POST createdAt is set, and a new location
    // would look like a stored one.
    const bool fresh = isNew();
    SiteEdit values;
    // Gives an optional that holds a value even for an empty input, so a text the user has cleared
    // is passed on as empty rather than as missing. It uses the editor's inputs, so it may be
    // called only before the first await.
    const auto text = [this](Field which) { return std::optional<QString>(m_fields[which]->text()); };
    values.name = text(name);
    values.phoneNumber = text(phoneNumber);
    values.email = text(email);
    values.taxNumber = text(taxNumber);
    values.registrationNumber = text(registrationNumber);
    values.address1 = text(address1);
    values.address2 = text(address2);
    values.address3 = text(address3);
    values.city = text(city);
    values.states = text(states);
    values.zip = text(zip);
    values.countryCode = text(countryCode);
    values.live = m_switch->value() ? 1 : 0;
    // The local update comes before any sending, so the typed values are kept on the till even
    // when the back end gives no answer.
    co_await sites.updateSite(site, std::move(values));
    if (self)
        self->showStored();
    if (!fresh) {
        // No answer fails to the busy rule (the editor stays open); a refusal is logged by the store.
        co_await sites.updateSiteTransporter(site);
        co_return;
    }
    // The store stamps createdAt only when the back end accepts the location: until then it stays
    // new and the next save posts it again.
    co_await sites.insertSiteTransporter(site);
    // Throwing here keeps the editor open and also skips the change stamps, which would otherwise
    // be sent for a location the back end does not have.
    if (!site->createdAt)
        throw Error(QStringLiteral("The back end did not accept the location."));
    if (self)
        self->showStored();
    // One stamp serves all seven fields: a location saved at 14:30 gets 12:30 in each of them.
    const QDateTime stamp = clock().addSecs(-led::kStampLeadSeconds);
    auto checkSum = std::make_shared<CheckSum>();
    checkSum->sguid = site->guid;
    checkSum->baskets = stamp;
    checkSum->cashups = stamp;
    checkSum->movements = stamp;
    checkSum->stocktakes = stamp;
    checkSum->supplierOrders = stamp;
    checkSum->tenders = stamp;
    checkSum->onhand = stamp;
    try {
        co_await checkSums.insertSiteCheckSumTransporter(checkSum);
    } catch (...) {
        // The location is at the back end already: the editor closes as after a refusal.
        debugLog(QStringLiteral("Error sending location checksums: ") + errorText(std::current_exception()));
    }
}

void LocationEditorScreen::cancel() {
    if (m_saving.isBusy())
        return;
    // The isNew() value lets the helper tell a blank record to be discarded from a stored one that
    // is simply left.
    leaveOrDiscard(this, isNew(), QStringLiteral("Location"), m_site, [this] { leave(); });
}

void LocationEditorScreen::leave() {
    // Calling an empty std::function throws, so an editor opened without a back action stays where
    // it is.
    if (m_onBack)
        m_onBack();
}

void LocationEditorScreen::askToDelete() {
    // The conditions are checked again here because this method is public and can be called
    // without the button.
    if (offersDelete() && !m_saving.isBusy())
        fireAndForget(confirmDelete());
}

// Not a coroutine itself: it prepares the deletion and returns the helper's task. Its locals are
// gone by the time that task resumes, so mark and send hold their own copies of the record, the
// clock and the store pointer.
QCoro::Task<> LocationEditorScreen::confirmDelete() {
    SiteBloc *sites = &m_context.registry.get<SiteBloc>();
    const std::shared_ptr<Site> site = m_site;
    const Clock clock = m_clock;
    RecordDeletion deletion{QStringLiteral("site"), site->name};
    deletion.mark = [site, clock] {
        // The locations list leaves out records by this stamp, while live only sets the status.
        site->deletedAt = clock();
        site->live = 0;
        if (site->isInBox())
            site->save();
    };
    deletion.send = [sites, site] { return sites->deleteSiteTransporter(site); };
    return confirmDeleteRecord(this, std::move(deletion), [this] { leave(); });
}

} // namespace vantro
