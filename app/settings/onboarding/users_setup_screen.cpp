/*
 * Lists the till's users on a card, opens an editor dialog for a tapped or newly created user, and
 * holds Continue back until the store has a record. The user store is the source of what is shown:
 * rebuild() reads it afresh, fills the table, picks the table or the empty notice and then sets
 * the layout. It runs at construction, on the store's change signal, before and after the fetch,
 * after a user is created and when the editor closes. The fetch and the creation are coroutines
 * that can outlast the page, since the pager deletes pages out of view, so both check that it
 * still exists before they touch it again.
 */
#include "settings/onboarding/users_setup_screen.h"

#include "blocs/bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "manage/manage_label.h"
#include "manage/page_pause.h"
#include "models/user.h"
#include "platform/durations.h"
#include "platform/uncaught.h"
#include "settings/onboarding/onboarding_screens.h"
#include "settings/settings_parts.h"
#include "settings/users/v_table_users.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantro {

namespace users_setup_detail {

constexpr QRgb kBlue = 0xFF2196F3;

// The page's card: the theme's card colour with round corners.
class SetupCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the rounded shape alone and leaves the corners bare, so the gradient behind shows
    // through them. The theme is read at each paint, so a changed card colour appears with the
    // next repaint.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeService::current().cardColor);
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

// The top right of the window that a toast takes (its margin and a card of a title and two lines),
// kept free above the user editor.
constexpr int kToastRoom = 110;

} // namespace users_setup_detail

namespace usd = users_setup_detail;

VTableUsersOnboarding::VTableUsersOnboarding(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QString(),
                  {{QStringLiteral("User Name"), CellStyle::picture, 0, false,
                    PictureLook{{40, 40}, true, true, QColor(usd::kBlue)}},
                   {QStringLiteral("User Type"), CellStyle::pill},
                   {QStringLiteral("Status"), CellStyle::pill}},
                  parent) {
    setObjectName(QStringLiteral("VTableUsersOnboarding"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        // The row is looked up in the list as it is at the time of the tap. The cast turns a
        // negative row into a huge number, so the one comparison rejects both ends.
        if (onTap && size_t(row) < m_users.size())
            onTap(m_users[size_t(row)]);
    });
}

void VTableUsersOnboarding::setUsers(std::vector<std::shared_ptr<User>> users) {
    // The rows below are made in the same order as m_users, one for each user, because the tap
    // handler uses the row number as an index into it. Entries must not be null: they are
    // dereferenced unchecked, and rebuild() filters nulls out beforehand.
    m_users = std::move(users);
    std::vector<ManageRow> rows;
    rows.reserve(m_users.size());
    for (const auto &user : m_users) {
        ManageCell picture;
        picture.text = user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString());
        picture.imagePath = user->imagePath.value_or(QString());
        picture.initials = VTableUsers::initialsOf(*user);
        rows.push_back({picture, ManageCell{QStringLiteral("Owner"), QColor(kGrey)},
                        livePill(user->live == true ? QStringLiteral("1") : QStringLiteral("0"))});
    }
    setRows(std::move(rows));
}

UsersEditorOnboardingScreen::UsersEditorOnboardingScreen(const ScreenContext &context,
                                                         std::shared_ptr<User> user,
                                                         std::function<void()> onClose, QWidget *parent)
    : UserEditorScreen(context, std::move(user), {}, std::move(onClose), Variant::onboarding, parent) {}

UsersSetupScreen::UsersSetupScreen(const ScreenContext &context, OnboardingPager &pager, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pager(pager)
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("UsersSetupScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(15, 10, 15, 10);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body fills the viewport when there is room, which gives the two stretches around the
    // card the space to centre it vertically. A card taller than the viewport scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addStretch(1);
    m_card = new usd::SetupCard(body);
    m_card->setObjectName(QStringLiteral("usersSetupCard"));
    bodyColumn->addWidget(m_card, 0, Qt::AlignHCenter);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    // Over the onboarding's gradient: setWidget() makes the body fill itself.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *back = new VBackIcon([this] { m_pager.previousPage(); }, m_card);
    back->setObjectName(QStringLiteral("usersSetupBack"));
    header->addWidget(back, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(manageLabel(QStringLiteral("Users & Permissions"), 22, QFont::DemiBold, m_card));
    titles->addWidget(manageLabel(QStringLiteral("Add Users to your Till"), 13, QFont::Normal, m_card));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The order in which the two areas are added matters: rebuild() selects the table area as
    // index 0 and the empty notice as index 1.
    m_content = new QStackedWidget(m_card);
    auto *tableArea = new QWidget(m_content);
    auto *tableColumn = new QVBoxLayout(tableArea);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(12);
    m_table = new VTableUsersOnboarding(
        context.registry, [this](const std::shared_ptr<User> &user) { showAddUserModal(user); });
    m_table->setFixedHeight(300);
    tableColumn->addWidget(m_table);
    m_addBelow = new VPrimaryButton(
        QStringLiteral("Add User"), [this] { addUser(); }, tableArea);
    m_addBelow->setObjectName(QStringLiteral("usersSetupAddBelow"));
    m_addBelow->setIconName(icons::plus);
    tableColumn->addWidget(m_addBelow, 0, Qt::AlignLeft);
    m_content->addWidget(tableArea);

    auto *none = new QWidget(m_content);
    none->setObjectName(QStringLiteral("usersSetupNone"));
    // A plain child widget does not paint its palette's window colour by itself, so the faint grey
    // set below shows only with this on.
    none->setAutoFillBackground(true);
    QPalette faint = none->palette();
    faint.setColor(QPalette::Window, withOpacity(QColor(kGrey), 0.12));
    none->setPalette(faint);
    auto *noneColumn = new QVBoxLayout(none);
    noneColumn->addStretch(1);
    auto *icon = new QLabel(none);
    icon->setPixmap(iconPixmap(QStringLiteral("settingsUsers"), QColor(kGrey), 48, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    noneColumn->addWidget(icon);
    auto *noneText = manageLabel(QStringLiteral("Your Till currently has 0 users"), 15, QFont::Medium, none);
    noneText->setObjectName(QStringLiteral("usersSetupNoneText"));
    noneText->setAlignment(Qt::AlignCenter);
    noneColumn->addWidget(noneText);
    auto *addNone = new VPrimaryButton(
        QStringLiteral("Add User"), [this] { addUser(); }, none);
    addNone->setObjectName(QStringLiteral("usersSetupAdd"));
    addNone->setIconName(icons::plus);
    noneColumn->addWidget(addNone, 0, Qt::AlignHCenter);
    noneColumn->addStretch(1);
    // As high as the table's fixed 300, so the notice does not look squeezed in the narrow layout,
    // where the card has no fixed height.
    none->setMinimumHeight(300);
    m_content->addWidget(none);
    column->addWidget(m_content);

    // Takes up spare height in the fixed-height wide card and so keeps the button row at the
    // bottom. applyWidth() hides it in the narrow layout, where the card is free to follow its
    // content.
    m_bottomSpacer = new QWidget(m_card);
    m_bottomSpacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(m_bottomSpacer, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto *proceedButton = new VPrimaryButton(
        QStringLiteral("Continue"), [this] { proceed(); }, m_card);
    proceedButton->setObjectName(QStringLiteral("usersSetupContinue"));
    bottom->addWidget(proceedButton, 1);
    m_addBeside = new VPrimaryButton(
        QStringLiteral("Add User"), [this] { addUser(); }, m_card);
    m_addBeside->setObjectName(QStringLiteral("usersSetupAddBeside"));
    m_addBeside->setIconName(icons::plus);
    bottom->addWidget(m_addBeside, 1);
    column->addLayout(bottom);

    // These last steps need every widget above to exist, as rebuild() reaches the table, the
    // stack, the spacer and both Add buttons. The connection has the page as its context object,
    // so it ends when the page is deleted.
    connect(&context.registry.get<UserBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    rebuild();
    // A QCoro task starts running at once, up to its first real wait, so this too belongs after
    // the widgets. The rebuild before it already shows what the store holds while the fetch is
    // under way.
    fireAndForget(fetchData());
}

UsersSetupScreen::~UsersSetupScreen() = default;

void UsersSetupScreen::rebuild() {
    const auto stored = m_context.registry.get<UserBloc>().userBox().values();
    // With one record that is marked deleted, this is true while the list below stays empty: the
    // page then shows a table without rows, not the notice, and Continue still works.
    m_hasRecords = !stored.empty(); // deleted users count
    std::vector<std::shared_ptr<User>> listed;
    for (const auto &user : stored)
        if (user && !user->deletedAt)
            listed.push_back(user);
    m_table->setUsers(std::move(listed));
    m_content->setCurrentIndex(m_hasRecords ? 0 : 1);
    // Has to follow the update of m_hasRecords, which decides whether an Add button is shown
    // beside or below.
    applyWidth();
}

void UsersSetupScreen::applyWidth() {
    const bool wide = width() >= kWideWidth;
    if (wide)
        m_card->setFixedSize(900, 600);
    else {
        // setFixedSize() in the wide layout pins both the minimum and the maximum, so both are
        // released here; otherwise the height would stay at 600 after the window narrows.
        m_card->setMinimumSize(0, 0);
        m_card->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The outer margins take the first 30 and the second leaves 15 free on each side of the
        // centred card: a page 800 wide gives a card of 740. The floor of 0 covers pages narrower
        // than 60.
        m_card->setFixedWidth(std::max(0, width() - 30 - 30));
    }
    m_bottomSpacer->setVisible(wide);
    // At most one of these two buttons is visible. Without records both are hidden, and the
    // notice's own Add User button is the one to use.
    m_addBelow->setVisible(m_hasRecords && wide);
    m_addBeside->setVisible(m_hasRecords && !wide);
}

void UsersSetupScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// The pager sets the page's geometry before it shows it, so the layout is worked out here as well
// and does not depend on a later resize.
void UsersSetupScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

QCoro::Task<> UsersSetupScreen::fetchData() {
    // Locals live in the coroutine's frame and survive the page, but members do not. After each
    // wait the guard is therefore checked before any member is used, and the task simply ends if
    // the page has gone.
    const QPointer<UsersSetupScreen> self = this;
    StoreRegistry &registry = m_context.registry;
    const SyncContext sync(registry, this);
    // A share of its own keeps the retrieval object alive through the fetch, even if the page and
    // its member are destroyed meanwhile.
    std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    SessionHooks session = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(session));
    if (!self)
        co_return;
    const int delay = scaledMs(durations().listRefreshDelayMs);
    co_await pauseForPage(this, delay);
    if (!self)
        co_return;
    // Shows the store's present content before the fetch, so the list does not have to wait for
    // the fetch to end.
    rebuild();
    co_await retrieval->fetchUsers(sync);
    if (!self)
        co_return;
    m_fetching = false;
    rebuild();
}

void UsersSetupScreen::proceed() {
    // Reads the store afresh and applies the same test as m_hasRecords, so records marked deleted
    // let the user continue too.
    if (!m_context.registry.get<UserBloc>().userBox().values().empty()) {
        m_pager.nextPage();
        return;
    }
    VToastError::showToast(m_context.toasts, QStringLiteral("Please add a user before continuing."),
                           QStringLiteral("Till has 0 users"));
}

void UsersSetupScreen::addUser() {
    fireAndForget(create());
}

QCoro::Task<> UsersSetupScreen::create() {
    const QPointer<UsersSetupScreen> self = this;
    std::shared_ptr<User> user;
    // The record is created before the editor opens, because the editor works on an existing user.
    // On failure the task ends without touching the page, so this path needs no check of the
    // guard.
    try {
        user = co_await m_context.registry.get<UserBloc>().createAndRetreiveUser();
    } catch (...) {
        co_return; // logged by the store; the editor does not open
    }
    if (!self)
        co_return;
    // The store tells nobody of a blank user: the page shows it now.
    rebuild();
    showAddUserModal(user);
}

DialogLayer *UsersSetupScreen::showAddUserModal(std::shared_ptr<User> user) {
    // The builder below captures copies of the context and of the shared user pointer, so it
    // relies on neither the page's members nor this call's arguments.
    const ScreenContext context = m_context;
    const QPointer<UsersSetupScreen> self = this;
    // 900 wide (the window less 30 below 930), and clear of the toasts at the top right, which
    // would otherwise cover "Cancel" and "Add" in the editor's top row.
    DialogLayer *layer = presentTallSettingsDialog(
        this,
        [context, user](std::function<void()> close) -> QWidget * {
            return new UsersEditorOnboardingScreen(context, user, std::move(close));
        },
        900, usd::kToastRoom);
    // A discard or a delete changes the box without telling the store's listeners.
    connect(layer, &DialogLayer::finished, this, [this] { rebuild(); });
    return layer;
}

} // namespace vantro
