/*
 * Builds the Support page once, in the constructor, as a scrolling column of cards, and runs two
 * coroutines against it. One starts with the page, waits for the device facts and swaps a busy
 * indicator for the filled card. The other starts from the Share Access button, asks in a dialog
 * and sends the request only after a yes. Both can outlive the page, so they hold a QPointer to it
 * and test that before they touch members after a wait. The article cards sit in a grid widget
 * that works out positions and height from its own width.
 */
#include "settings/support_details_screen.h"

#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_card.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"
#include "shell/deployment_links.h"
#include "shell/platform_brand.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace support_details_detail {

QLabel *wrapped(QLabel *label) {
    label->setWordWrap(true);
    return label;
}

// Read from the theme in force at the call, so a label keeps the tone that was current when it was
// built.
QColor faintText() {
    return ThemeService::current().mutedText;
}

// A section of the page: a card with a heading (none: no heading) over its content column.
SettingsCard *sectionCard(const QString &name, const QString &heading, QVBoxLayout *&column,
                          QWidget *parent) {
    auto *card = new SettingsCard(parent);
    card->setObjectName(name);
    column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    if (!heading.isEmpty())
        column->addWidget(settingsLabel(heading, 16, QFont::DemiBold, card));
    return card;
}

// The card is made without a parent, so the receiver has to adopt it, as
// SupportArticlesGrid::addCard does. The position goes into the object names of the card and its
// button and must differ between cards.
QWidget *articleCard(const SupportCollection &collection, int position, std::function<void()> open) {
    const Theme &theme = ThemeService::current();
    auto *card = new SettingsCard;
    card->setObjectName(QStringLiteral("supportArticle_%1").arg(position));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *icon = new QLabel(card);
    icon->setPixmap(iconPixmap(collection.iconName, theme.primary, 24, card->devicePixelRatioF()));
    column->addWidget(icon);
    auto *title = settingsLabel(collection.title, 14, QFont::DemiBold, card);
    title->setObjectName(QStringLiteral("supportArticleTitle"));
    title->setWordWrap(true);
    // At most two lines.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(title);
    // The stretch takes up what a short title leaves free, so the buttons of equally high cards
    // line up at the bottom.
    column->addStretch(1);
    auto *button = new VSecondaryButton(QStringLiteral("View articles"), std::move(open), card);
    button->setObjectName(QStringLiteral("supportViewArticles_%1").arg(position));
    column->addWidget(button, 0, Qt::AlignLeft);
    return card;
}

} // namespace support_details_detail

namespace sdd = support_details_detail;

// The list is built on the first call and kept for the life of the program, so the reference stays
// valid and the addresses are those the deployment table held at that moment. Its order decides
// the places of the cards.
const std::vector<SupportCollection> &supportCollections() {
    const DeploymentLinks &links = deploymentLinks();
    static const std::vector<SupportCollection> collections{
        {QStringLiteral("Getting Started"), QStringLiteral("supportGettingStarted"),
         links.helpGettingStarted},
        {QStringLiteral("Till & Sales"), QStringLiteral("supportTillAndSales"), links.helpTillAndSales},
        {QStringLiteral("Cash Ups"), QStringLiteral("supportCashUps"), links.helpCashUps},
        {QStringLiteral("Products & Inventory"), QStringLiteral("supportProducts"),
         links.helpProductsAndInventory},
        {QStringLiteral("Suppliers & Orders"), QStringLiteral("supportSuppliers"),
         links.helpSuppliersAndOrders},
        {QStringLiteral("Reports"), QStringLiteral("supportReports"), links.helpReports},
    };
    return collections;
}

// A missing value is caught before the switch looks at the type. Doubles use the fixed format with
// the shortest digits that read back to the same number: 1500000.0 gives 1500000, where the
// default format of QString::number would give 1.5e+06. An empty list item leaves an empty place
// between the commas.
QString formatDeviceInfoValue(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("N/A");
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << item.toString();
        return items.join(QStringLiteral(", "));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

// ---- The article grid ----------------------------------------------------------------------------

SupportArticlesGrid::SupportArticlesGrid(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("supportArticles"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The grid becomes the card's parent and so its owner; m_cards only keeps the order. setParent
// hides a widget, hence the explicit show. The needed height grows with the number of cards, so
// updateGeometry makes the surrounding layout ask for it again.
void SupportArticlesGrid::addCard(QWidget *card) {
    card->setParent(this);
    m_cards.push_back(card);
    card->show();
    placeCards();
    updateGeometry();
}

int SupportArticlesGrid::columnsFor(int width) {
    if (width >= 1200)
        return 3;
    return width >= 800 ? 2 : 1;
}

// Takes the gaps off before dividing: 1200 gives (1200 - 24) / 3 = 392 and 800 gives (800 - 12) /
// 2 = 394. The division rounds down, so a pixel or two can stay free on the right.
int SupportArticlesGrid::cardWidthFor(int width) {
    const int columns = columnsFor(width);
    return std::max(0, (width - (columns - 1) * kGap) / columns);
}

// Rounds the row count up: six cards at 1200 make (6 + 2) / 3 = 2 rows, so 2 x 150 + 12 = 312; at
// 800 they make 3 rows and 474. No cards give 0, as the gap term alone would give -12.
int SupportArticlesGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int rows = (int(m_cards.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kGap;
}

// A width of 600 falls in the one-column range, so for six cards the hint is 6 x 150 + 5 x 12 =
// 960 high.
QSize SupportArticlesGrid::sizeHint() const {
    return {600, heightForWidth(600)};
}

QSize SupportArticlesGrid::minimumSizeHint() const {
    return {200, heightForWidth(200)};
}

// No QLayout manages the cards, so a new width has to be turned into new positions here; the
// column count may change with it.
void SupportArticlesGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeCards();
}

// Fills the rows from left to right in the order of m_cards. At a width of 1200 the card with
// index 4 gets row 1 and column 1, so it stands at x = 392 + 12 = 404 and y = 150 + 12 = 162.
void SupportArticlesGrid::placeCards() {
    const int columns = columnsFor(width());
    const int cardWidth = cardWidthFor(width());
    for (size_t i = 0; i < m_cards.size(); ++i) {
        const int row = int(i) / columns;
        const int column = int(i) % columns;
        m_cards[i]->setGeometry(column * (cardWidth + kGap), row * (kCardHeight + kGap), cardWidth,
                                kCardHeight);
    }
}

// ---- The screen ----------------------------------------------------------------------------------

SupportDetailsScreen::SupportDetailsScreen(const ScreenContext &context,
                                           std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_share(this, context.toasts, [this](bool busy) {
        // The button and the indicator are made later, in buildAccessSection, so no share may
        // start before that has run.
        m_shareButton->setVisible(!busy);
        m_shareBusy->setVisible(busy);
    }) {
    setObjectName(QStringLiteral("SupportDetailsScreen"));
    m_share.setFailureText({QStringLiteral("Sharing failed"),
                            QStringLiteral("Sign-in details could not be shared with Vantro Support. Please "
                                           "check your connection and try again.")});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(new SettingsSectionHeader(QStringLiteral("support"), QStringLiteral("Support"),
                                                std::move(onToggleSidebar), this));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("supportScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, which is what gives the article grid its column
    // count.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildAccessSection(body));
    column->addWidget(buildArticlesSection(body));
    column->addWidget(buildContactSection(body));

    QVBoxLayout *deviceColumn = nullptr;
    m_deviceCard = sdd::sectionCard(QStringLiteral("deviceDetailsCard"), QStringLiteral("Device Details"),
                                    deviceColumn, body);
    m_deviceLines = new QGridLayout;
    m_deviceLines->setHorizontalSpacing(16);
    m_deviceLines->setVerticalSpacing(6);
    m_deviceLines->setColumnStretch(1, 1);
    deviceColumn->addLayout(m_deviceLines);
    // The card stays hidden, with the indicator in its place in the column, until
    // showDeviceDetails swaps them.
    m_deviceCard->hide();
    m_deviceBusy = newBusyIndicator(body);
    m_deviceBusy->setObjectName(QStringLiteral("deviceDetailsLoading"));
    m_deviceBusy->show();
    column->addWidget(m_deviceBusy, 0, Qt::AlignHCenter);
    column->addWidget(m_deviceCard);
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // Comes last because the coroutine runs at once up to its first suspension. An answer that is
    // ready immediately goes straight on to showDeviceDetails, which needs the grid, the card and
    // the indicator.
    fireAndForget(loadDeviceDetails());
}

// Also sets m_shareButton and m_shareBusy, between which the callback of m_share switches; they
// stand in one row so that one takes the other's place.
QWidget *SupportDetailsScreen::buildAccessSection(QWidget *parent) {
    QVBoxLayout *column = nullptr;
    auto *card = sdd::sectionCard(QStringLiteral("supportAccessCard"),
                                  QStringLiteral("Secure Support Sign-In"), column, parent);
    column->addWidget(sdd::wrapped(settingsLabel(
        QStringLiteral(
            "Safely grant a Vantro Support agent temporary access to your Till for troubleshooting "
            "\u2014 no need to share your personal login."),
        13, QFont::Normal, card, sdd::faintText())));
    auto *row = new QHBoxLayout;
    m_shareButton = new VSecondaryButton(
        QStringLiteral("Share Access"), [this] { shareAccess(); }, card);
    m_shareButton->setObjectName(QStringLiteral("supportShareAccess"));
    m_shareButton->setIconName(QStringLiteral("supportShield"));
    row->addWidget(m_shareButton);
    m_shareBusy = newBusyIndicator(card);
    m_shareBusy->setObjectName(QStringLiteral("supportShareBusy"));
    row->addWidget(m_shareBusy);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(8);
    column->addWidget(settingsDivider(card));
    column->addSpacing(8);
    column->addWidget(
        settingsLabel(QStringLiteral("REMOTE SUPPORT"), 11, QFont::DemiBold, card, sdd::faintText()));
    column->addWidget(settingsLabel(QStringLiteral("TeamViewer QuickSupport"), 14, QFont::DemiBold, card));
    column->addWidget(sdd::wrapped(settingsLabel(
        QStringLiteral(
            "Once downloaded, start a session and provide the Vantro Support agent with the ID and "
            "password."),
        13, QFont::Normal, card, sdd::faintText())));
    auto *download = new SettingsLink(
        QStringLiteral("Download TeamViewer"), 14, ThemeService::current().primary,
        [this] { launch(deploymentLinks().remoteSupportDownload, true); }, card);
    download->setObjectName(QStringLiteral("supportDownloadLink"));
    column->addWidget(download);
    return card;
}

QWidget *SupportDetailsScreen::buildArticlesSection(QWidget *parent) {
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("supportArticlesSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingsLabel(QStringLiteral("Featured Articles"), 16, QFont::DemiBold, section));
    m_grid = new SupportArticlesGrid(section);
    int position = 0;
    for (const SupportCollection &collection : supportCollections()) {
        // The handler keeps its own copy of the address and so does not depend on the loop
        // variable after this method returns.
        const QString address = collection.address;
        m_grid->addCard(
            sdd::articleCard(collection, position++, [this, address] { launch(address, false); }));
    }
    column->addWidget(m_grid);
    return section;
}

QWidget *SupportDetailsScreen::buildContactSection(QWidget *parent) {
    const DeploymentLinks &links = deploymentLinks();
    QVBoxLayout *column = nullptr;
    auto *card =
        sdd::sectionCard(QStringLiteral("supportContactCard"), QStringLiteral("Contact Us"), column, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // The button's text is the mailbox itself, while the link is asked of the deployment table on
    // the tap. The phone button below works the same way.
    auto *mail = new VSecondaryButton(
        links.supportMailbox, [this] { launch(deploymentLinks().mailLink(), false); }, card);
    mail->setObjectName(QStringLiteral("supportMail"));
    mail->setIconName(QStringLiteral("supportMail"));
    row->addWidget(mail);
    auto *phone = new VSecondaryButton(
        links.supportPhoneLocal, [this] { launch(deploymentLinks().phoneLink(), false); }, card);
    phone->setObjectName(QStringLiteral("supportPhone"));
    phone->setIconName(QStringLiteral("supportPhone"));
    row->addWidget(phone);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(8);
    column->addWidget(settingsDivider(card));
    column->addSpacing(8);
    column->addWidget(
        settingsLabel(QStringLiteral("SUPPORT HOURS"), 11, QFont::DemiBold, card, sdd::faintText()));
    column->addWidget(
        settingsLabel(QStringLiteral("Mon\u2013Fri \u00B7 08:00\u201320:00"), 13, QFont::Normal, card));
    column->addWidget(
        settingsLabel(QStringLiteral("Sat\u2013Sun \u00B7 08:00\u201317:00"), 13, QFont::Normal, card));
    return card;
}

void SupportDetailsScreen::launch(const QString &address, bool warn) {
    launchLink(m_context.platform.urlOpener, m_context.toasts, address, warn);
}

// Two conditions cover the two phases: m_asking while the question is open, isBusy while the
// request runs. A second call in either phase does nothing, so a double tap opens one dialog only.
void SupportDetailsScreen::shareAccess() {
    if (m_asking || m_share.isBusy())
        return;
    fireAndForget(confirmAndShare());
}

QCoro::Task<> SupportDetailsScreen::confirmAndShare() {
    const QPointer<SupportDetailsScreen> self = this;
    m_asking = true;
    const DialogContent content = newDialogContent(QStringLiteral("shareAccessDialog"), 460);
    QFrame *const card = content.card;
    QVBoxLayout *const column = content.column;
    auto *title = sdd::wrapped(
        settingsLabel(QStringLiteral("Share access with Vantro Support?"), 18, QFont::DemiBold, card));
    title->setObjectName(QStringLiteral("shareAccessTitle"));
    column->addWidget(title);
    auto *text = sdd::wrapped(settingsLabel(
        QStringLiteral("Vantro Support will be sent temporary sign-in details for your company. With them an "
                       "agent can sign in to this till and see and change its data while helping you. Your "
                       "personal login is not shared."),
        13, QFont::Normal, card));
    text->setObjectName(QStringLiteral("shareAccessText"));
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    // The layer is presented before the buttons exist because their handlers capture it; the
    // button row joins the card afterwards.
    QPointer<DialogLayer> layer = DialogLayer::present(window(), card);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"),
        [layer] {
            // The layer may be gone or already finished when a tap arrives, so both are tested and
            // only the first answer counts.
            if (layer && !layer->isFinished())
                layer->finish(0);
        },
        card);
    cancel->setObjectName(QStringLiteral("shareAccessCancel"));
    row->addWidget(cancel);
    row->addStretch(1);
    auto *confirm = new VPrimaryButton(
        QStringLiteral("Share Access"),
        [layer] {
            if (layer && !layer->isFinished())
                layer->finish(1);
        },
        card);
    confirm->setObjectName(QStringLiteral("shareAccessConfirm"));
    row->addWidget(confirm);
    column->addLayout(row);
    // The wrapped texts need the height their lines take at the card's width; again once styled.
    auto fitHeight = [card, column] { card->setFixedHeight(column->totalHeightForWidth(card->width())); };
    fitHeight();
    // The card is the timer's context object, so the second pass is dropped if the card is
    // destroyed first.
    QTimer::singleShot(0, card, fitHeight);
    // Only the confirm button finishes with 1. Cancel gives 0, and any other result is treated as
    // a refusal too.
    const int result = co_await DialogLayer::awaitResult(layer);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so that a refusal leaves the button usable for
    // another try. No suspension lies between here and the call that starts the request, so no tap
    // can slip in between.
    m_asking = false;
    if (result != 1)
        co_return;
    // The request captures the store and not the screen, so it does not reach into the page if
    // that closes while it runs.
    UserBloc *users = &m_context.registry.get<UserBloc>();
    BusyAction::Request request = [users]() -> QCoro::Task<> {
        co_await users->shareSupportLoginTransporter();
    };
    co_await m_share.run(std::move(request));
}

// A failure is not passed on: it becomes a single fact under the key "Error" and takes the same
// way as a real answer, so the indicator gives way to the card in both cases.
QCoro::Task<> SupportDetailsScreen::loadDeviceDetails() {
    const QPointer<SupportDetailsScreen> self = this;
    DeviceFacts facts;
    try {
        facts = co_await m_context.platform.deviceInfo.getDeviceInfo();
    } catch (...) {
        facts = DeviceFacts{
            {QStringLiteral("Error"), QVariant(QStringLiteral("Failed to load device information: ") +
                                               errorText(std::current_exception()))}};
    }
    // An answer after the page has closed is dropped.
    if (!self)
        co_return;
    m_deviceDetails = std::move(facts);
    m_deviceLoading = false;
    showDeviceDetails();
}

void SupportDetailsScreen::showDeviceDetails() {
    QWidget *card = m_deviceCard;
    int row = 0;
    // The row counter serves both the grid position and the object names and moves on only when a
    // line is added. Without a brand, the first device fact therefore takes row 0.
    const auto addLine = [&](const QString &key, const QString &value) {
        auto *keyLabel = settingsLabel(key, 13, QFont::Medium, card);
        keyLabel->setObjectName(QStringLiteral("deviceKey_%1").arg(row));
        auto *valueLabel = settingsLabel(value, 13, QFont::Normal, card, sdd::faintText());
        valueLabel->setObjectName(QStringLiteral("deviceValue_%1").arg(row));
        valueLabel->setWordWrap(true);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_deviceLines->addWidget(keyLabel, row, 0, Qt::AlignTop);
        m_deviceLines->addWidget(valueLabel, row, 1);
        ++row;
    };
    const QString brand = platformBrand();
    if (!brand.isEmpty())
        addLine(QStringLiteral("Platform:"), brand);
    for (const auto &[key, value] : m_deviceDetails) {
        // The platform's error entry already ends in ":".
        addLine(key.endsWith(QLatin1Char(':')) ? key : key + QLatin1Char(':'), formatDeviceInfoValue(value));
    }
    m_deviceBusy->hide();
    m_deviceCard->show();
}

// Reads the text back from the labels and not from m_deviceDetails, so the platform line is
// included. The casts rely on showDeviceDetails putting nothing but labels into the grid. An empty
// QGridLayout still reports one row, so the test for missing cells is what yields an empty list
// before the details arrive.
QStringList SupportDetailsScreen::shownDeviceLines() const {
    QStringList lines;
    for (int row = 0; row < m_deviceLines->rowCount(); ++row) {
        const QLayoutItem *key = m_deviceLines->itemAtPosition(row, 0);
        const QLayoutItem *value = m_deviceLines->itemAtPosition(row, 1);
        if (!key || !value)
            continue;
        lines << static_cast<QLabel *>(key->widget())->text() + QLatin1Char(' ') +
                     static_cast<QLabel *>(value->widget())->text();
    }
    return lines;
}

} // namespace vantro
