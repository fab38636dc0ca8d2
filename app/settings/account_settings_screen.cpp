/*
 * Shows the signed-in company's two names in text fields, writes edits straight into the shared
 * Company record and sends that record to the back end on request. The screen holds no company as
 * a member: signedInCompany() looks it up afresh for each edit and each save. handleInputChange()
 * sets m_changed, save() clears it after a completed request, and showState() works out from that
 * flag and m_busy whether the Save button or the busy indicator is visible. The fields are filled
 * before edits are listened to, so opening the screen leaves m_changed false.
 */
#include "settings/account_settings_screen.h"

#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/write_as_typed.h"
#include "models/company.h"
#include "platform/uncaught.h"
#include "settings/settings_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

// The callback given to m_busy ignores its argument because showState() asks m_busy itself.
// showState() uses m_save and m_busyIndicator, so both must be built before a request can start.
AccountSettingsScreen::AccountSettingsScreen(const ScreenContext &context,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_busy(this, context.toasts, [this](bool) { showState(); }) {
    setObjectName(QStringLiteral("AccountSettingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(new SettingsSectionHeader(QStringLiteral("account"), QStringLiteral("Account"),
                                                std::move(onToggleSidebar), this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard(body);
    card->setObjectName(QStringLiteral("accountCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addWidget(settingsLabel(QStringLiteral("Company Information"), 16, QFont::DemiBold, card));
    column->addSpacing(8);
    const auto addField = [&](const QString &caption, QLineEdit *field, const char *name,
                              const QString &hint) {
        field->setObjectName(QLatin1String(name));
        field->setPlaceholderText(hint);
        column->addWidget(settingsLabel(caption, 13, QFont::Medium, card));
        column->addWidget(field);
        column->addSpacing(8);
    };
    m_name = new VTextField(card);
    addField(QStringLiteral("Company Name *"), m_name, "accountCompanyName",
             QStringLiteral("Enter company name..."));
    m_tradingAs = new VTextField(card);
    addField(QStringLiteral("Trading As *"), m_tradingAs, "accountTradingAs", QStringLiteral("Enter..."));
    m_taxPrompt = new VTextFieldCurrency(card);
    m_taxPrompt->setNumberKind(NumberKind::Money);
    addField(QStringLiteral("Tax Prompt Amount *"), m_taxPrompt, "accountTaxPromptAmount",
             QStringLiteral("0.00"));
    // This field has no edit handler, so typing here neither writes the company record nor makes
    // Save appear.
    m_taxPrompt->setText(QStringLiteral("0.00"));
    bodyColumn->addWidget(card);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_save = new VPrimaryButton(
        QStringLiteral("Save"), [this] { save(); }, this);
    m_save->setObjectName(QStringLiteral("accountSave"));
    actions->addWidget(m_save);
    m_busyIndicator = newBusyIndicator(this);
    actions->addWidget(m_busyIndicator);
    layout->addLayout(actions);

    // Filled first, listened to after: filling the fields is no edit.
    const std::shared_ptr<Company> company = signedInCompany();
    const auto edited = [this](const QString &) { handleInputChange(); };
    bindText(m_name, company ? company->name.value_or(QString()) : QString(), edited);
    bindText(m_tradingAs, company ? company->tradingAs.value_or(QString()) : QString(), edited);
    showState();
}

// Null entries are skipped and the first signed-in company wins. The result is null when none is
// signed in, so callers have to test it.
std::shared_ptr<Company> AccountSettingsScreen::signedInCompany() const {
    for (const auto &company : m_context.registry.get<CompanyBloc>().companyBox().values())
        if (company && company->isSignedIn == true)
            return company;
    return nullptr;
}

void AccountSettingsScreen::handleInputChange() {
    const std::shared_ptr<Company> company = signedInCompany();
    if (company) {
        const QString name = m_name->text();
        const QString tradingAs = m_tradingAs->text();
        // A missing name differs from an empty one: after any edit both are sent as texts.
        if (company->name != std::optional<QString>(name) ||
            company->tradingAs != std::optional<QString>(tradingAs)) {
            company->name = name;
            company->tradingAs = tradingAs;
            // The new texts are already in the record when save() throws. The error is reported
            // here so that it does not escape into Qt's signal delivery.
            try {
                company->save();
            } catch (...) {
                reportUncaught(std::current_exception());
            }
        }
    }
    // Set even when the texts match the record again: typing a letter and deleting it still leaves
    // Save on offer.
    m_changed = true;
    showState();
}

void AccountSettingsScreen::save() {
    const std::shared_ptr<Company> company = signedInCompany();
    if (!company || m_busy.isBusy())
        return;
    // The screen and the company are parameters, not captures: a coroutine keeps its parameters in
    // its own frame, while captures would die with the temporary lambda.
    fireAndForget(
        [](QPointer<AccountSettingsScreen> self, std::shared_ptr<Company> company) -> QCoro::Task<> {
            CompanyBloc *companies = &self->m_context.registry.get<CompanyBloc>();
            BusyAction::Request request = [companies, company]() -> QCoro::Task<> {
                co_await companies->updateCompanyTransporter(company);
            };
            const bool done = co_await self->m_busy.run(std::move(request));
            // The screen may have been deleted during the await, which turns the QPointer null.
            if (done && self) {
                self->m_changed = false;
                // Clearing m_changed does not refresh anything by itself; without this call Save
                // could stay visible.
                self->showState();
            }
        }(this, company));
}

// Edited and idle shows Save, busy shows the indicator alone, and untouched and idle shows
// neither.
void AccountSettingsScreen::showState() {
    const bool busy = m_busy.isBusy();
    m_save->setVisible(m_changed && !busy);
    m_busyIndicator->setVisible(busy);
}

} // namespace vantro
