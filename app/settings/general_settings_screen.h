// The General Settings section: the site's general settings that change how the till behaves (the
// flags of the till, the number of printed receipts, the prefix of sale document numbers), the
// payment methods, and the doors to the receipt lines and the card-terminal panel.
//
// Every value is a record of the general-setting store; the screen never talks to the back end
// itself and rebuilds its flags whenever the store notifies. A flag's tap reads the stored state
// when it runs, not the box's state as drawn: taps are queued, each one after the store calls of
// the one before, so a double tap switches a flag on and off again and never makes two records of
// one key. The two text fields are filled when the screen opens and saved with their own buttons:
// the prefix as typed, the number of receipts only when the number rule takes it (a refused text
// stores nothing and leaves the field marked with the rule's message).
//
// A change the back end did not take (no answer, or refused) stays on the till and goes with the
// next upload pass: a warning toast says so when it happens, and a note under "Till Settings"
// stands while any setting of the site is not yet at the back end.
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QLabel;

namespace vantro {

class DialogLayer;
class GeneralSettingBloc;
class TenderTypeSelectionWidget;
class VSecondaryButton;
class VTextField;
class VTextFieldBase;
class VTextFieldNumber;

namespace general_setting_keys {
inline constexpr char kAutoPrintReceipts[] = "auto_print_receipts";
inline constexpr char kNumberOfReceipts[] = "number_of_receipts";
inline constexpr char kAutoOpenCashDrawer[] = "auto_open_cash_drawer";
inline constexpr char kBlindCashup[] = "blind_cashup";
inline constexpr char kBlindStocktake[] = "blind_stocktake";
inline constexpr char kAccountBalanceOnInvoices[] = "show_account_balance_on_tax_invoices";
inline constexpr char kSignOutAfter5Min[] = "sign_out_after_5_min";
inline constexpr char kSignOutAfter5Sec[] = "sign_out_after_5_sec";
inline constexpr char kDocNoPrefix[] = "doc_no_prefix";
} // namespace general_setting_keys

// The store calls of one tap on a flag, by the flag's stored state: on: it is removed (automatic
// printing takes the number of receipts with it); off: it is written "1" (a sign-out delay first
// removes the other one). Each call is awaited before the next; a failing call is logged.
QCoro::Task<> toggleGeneralSettingFlag(GeneralSettingBloc &settings, QString key);

class GeneralSettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineButtonsRowWidth = 700; // from this window width the two buttons share a row

    struct Flag {
        const char *key;
        const char *caption;
    };
    // The flag rows in the order they are shown.
    static const std::vector<Flag> &flags();

    GeneralSettingsScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                          QWidget *parent = nullptr);

    QCheckBox *flagBox(const QString &key) const;
    VTextFieldNumber *numberOfReceiptsField() const { return m_numberField; }
    VTextField *docPrefixField() const;
    TenderTypeSelectionWidget *paymentMethods() const { return m_paymentMethods; }
    bool lineButtonsInRow() const;
    // Whether a tap's store calls run or wait.
    bool isToggling() const { return m_toggling; }
    // Whether the note that a setting is not yet at the back end stands.
    bool showsUnsavedNote() const;
    static constexpr char kUnsavedNote[] =
        "Not yet saved at the back end: the changes are kept on this till and sent when it is online again.";

    // A tap on the flag's checkbox.
    void tapFlag(const QString &key);
    void saveNumberOfReceipts() { saveTyped(m_number); }
    void saveDocPrefix() { saveTyped(m_prefix); }

    DialogLayer *showTopLineModal();
    DialogLayer *showBottomLineModal();
    DialogLayer *showNUEFTSettings();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A setting edited in a text field and saved with its own button: as typed, or for a number
    // field in the plain form of the number its rule takes.
    struct TypedSetting {
        const char *key = nullptr;
        VTextFieldBase *field = nullptr;
        QWidget *row = nullptr;
        VSecondaryButton *save = nullptr;
        QWidget *busy = nullptr;
        QString typed; // the text as the user typed it (the field may tidy it on leaving)
        bool changed = false;
        bool saving = false;
    };
    void buildTypedRow(TypedSetting &setting, VTextFieldBase *field, const QString &hint, QWidget *parent);
    void saveTyped(TypedSetting &setting);
    void showTypedState(TypedSetting &setting);
    void refreshFlags();
    // After the screen's own store calls: the note, and a toast when their change did not get through.
    void tellIfUnsaved(bool unsaved);
    void applyWidth();
    static QCoro::Task<> runToggles(QPointer<GeneralSettingsScreen> self);

    ScreenContext m_context;
    std::vector<std::pair<QString, QCheckBox *>> m_flagBoxes;
    TypedSetting m_number;
    VTextFieldNumber *m_numberField = nullptr;
    TypedSetting m_prefix;
    QBoxLayout *m_lineButtons = nullptr;
    TenderTypeSelectionWidget *m_paymentMethods = nullptr;
    QLabel *m_unsavedNote = nullptr;
    std::deque<QString> m_taps;
    bool m_toggling = false;
};

} // namespace vantro
