// The Account section: the signed-in company's name and trading name. Each edit is written into
// the company record on the till at once (only when a value changed); "Save", shown once an edit
// has been made, sends the record to the back end. A refusal by the back end is only logged and
// hides Save as an accepted request does; a request that gets no answer keeps Save and tells the
// user. The "Tax Prompt Amount *" field is shown with "0.00" and not kept anywhere.
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace vantro {

struct Company;
class VPrimaryButton;
class VTextField;
class VTextFieldCurrency;

class AccountSettingsScreen : public QWidget {
    Q_OBJECT
public:
    AccountSettingsScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                          QWidget *parent = nullptr);

    VTextField *companyNameField() const { return m_name; }
    VTextField *tradingNameField() const { return m_tradingAs; }
    VTextFieldCurrency *taxPromptField() const { return m_taxPrompt; }
    VPrimaryButton *saveButton() const { return m_save; }
    bool isChanged() const { return m_changed; }
    bool isSaving() const { return m_busy.isBusy(); }

    void save();

private:
    std::shared_ptr<Company> signedInCompany() const;
    void handleInputChange();
    void showState();

    ScreenContext m_context;
    VTextField *m_name = nullptr;
    VTextField *m_tradingAs = nullptr;
    VTextFieldCurrency *m_taxPrompt = nullptr;
    VPrimaryButton *m_save = nullptr;
    QWidget *m_busyIndicator = nullptr;
    bool m_changed = false;
    BusyAction m_busy;
};

} // namespace vantro
