// The customer editor, as the settings' page (CustomerEditorScreen) and as the till's dialog
// (CustomersEditorModal), over one form: the name, the switch, the contact and address fields, the
// account with its balance (shown, never edited) and the credit limit, and the picture.
//
// The customer is the box's own record. Every change of a field (and the switch) is written into it
// and saved at once with both sync flags cleared, so the upload pass sends it even when the editor
// is left without saving; a field whose value did not change writes nothing. The two check boxes
// only set the type ("0" with an account, "2" without) and the daily limit (1 or 0); the next write
// or the save stores them.
//
// A customer is new until the back end has accepted it (createdAt is set): "New Customer" and
// "Add", else "Edit <name>" and "Update". Save: the required fields (name, first name, and an e-mail
// or a phone; blanks count), the store's update, then the create while new or the update after.
// The balance is sent as the record holds it. A failed send is only logged: the editor leaves as
// after a success and the upload pass sends the customer later. Cancel on a new customer asks to
// discard it (removed from the box, nothing sent); Delete (the page only) marks it deleted and
// sends the delete.
//
// The dialog is 900 wide (the window less 30 below 700), has no menu button and no Delete, and on a
// save closes itself and the list beneath it; its Cancel closes only itself.
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;

namespace vantro {

struct Community;
class EditorFrame;
class LiveSwitchRow;
class RecordPicture;
class VSwitch;
class VTextFieldBase;

class CustomerEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The fifteen text fields, in the order of the form.
    enum Field {
        name,
        fname,
        sname,
        email,
        number,
        taxReference,
        address1,
        address2,
        address3,
        city,
        states,
        zip,
        countryCode,
        currentBalance,
        creditLimit,
        fieldCount
    };

    CustomerEditorScreen(const ScreenContext &context, std::shared_ptr<Community> customer,
                         std::function<void()> onToggleSidebar, std::function<void()> onBack,
                         QWidget *parent = nullptr);
    ~CustomerEditorScreen() override;

    EditorFrame &frame() const { return *m_frame; }
    VTextFieldBase *field(Field which) const { return m_fields[size_t(which)]; }
    VSwitch *liveSwitch() const;
    QCheckBox *accountBox() const { return m_account; }
    QCheckBox *creditLimitBox() const { return m_creditLimit; }
    RecordPicture &picture() const { return *m_picture; }
    const std::shared_ptr<Community> &customer() const { return m_customer; }
    bool isNew() const;
    bool isSaving() const { return m_saving.isBusy(); }

    // Add, Update or the icon button.
    void save();
    void cancel();
    void askToDelete();

protected:
    enum class Variant { page, modal };
    CustomerEditorScreen(const ScreenContext &context, std::shared_ptr<Community> customer,
                         std::function<void()> onToggleSidebar, std::function<void()> onBack,
                         std::function<void()> onSaved, Variant variant, QWidget *parent);

private:
    void writeTyped();
    void showAccount();
    void updateTitle();
    QCoro::Task<> saveSteps();
    // Back to the list (or the dialog closed).
    void leave();
    QCoro::Task<> confirmDelete();

    ScreenContext m_context;
    Variant m_variant;
    std::shared_ptr<Community> m_customer;
    std::function<void()> m_onBack;
    std::function<void()> m_onSaved;
    EditorFrame *m_frame = nullptr;
    std::array<VTextFieldBase *, fieldCount> m_fields{};
    LiveSwitchRow *m_liveRow = nullptr;
    QCheckBox *m_account = nullptr;
    QCheckBox *m_creditLimit = nullptr;
    QWidget *m_accountFields = nullptr;
    QWidget *m_creditLimitField = nullptr;
    RecordPicture *m_picture = nullptr;
    BusyAction m_saving;
};

class CustomersEditorModal : public CustomerEditorScreen {
    Q_OBJECT
public:
    static constexpr int kWidth = 900;

    // `close` closes the dialog; `closeBeneath` the list the dialog was opened over (after a save).
    CustomersEditorModal(const ScreenContext &context, std::shared_ptr<Community> customer,
                         std::function<void()> close, std::function<void()> closeBeneath,
                         QWidget *parent = nullptr);
};

// Opens the customer dialog over the host's window for the customer; `closeBeneath` runs after a
// save.
void showCustomerEditorModal(const ScreenContext &context, QWidget *host, std::shared_ptr<Community> customer,
                             std::function<void()> closeBeneath);

} // namespace vantro
