// The promotion editor. The promotion is the very record the box holds (the list stores a blank
// one before it opens the editor): every field writes into it as typed, stamps its change time and
// saves it, its sync flags left alone. The back end hears of it only on "Add" or "Update": the
// promotion (a POST, or a PATCH once it was sent), then each of its rules in box order, one after
// the other. A write that cannot reach the back end stops the save with a toast and the editor
// stays open; whatever was not sent is sent by the next save. A till that knows it is offline sends
// nothing ("Offline"). A creation that got no answer may have been made all the same: the toast
// says so at once ("May Already Be at the Back End"), and the next save first asks the back end
// which of those it holds and sends them as changes, so that a second Add makes no second
// promotion or rule. A write that got no answer may have been kept by the back end all the same: Cancel then keeps on the till what that write sent (a
// rule stays at the percentage sent, and says so), and a promotion or rule whose creation got no
// answer is not dropped without a word: a dialog says it may already be at the back end and
// offers to remove it there. Otherwise leaving a promotion that was never sent removes it, and
// its rules that were never sent, from the till. Save over a field whose text is refused sends
// nothing and names the fields, every press.
//
// Opening: the rule fetch starts (health check, then the site's promotion products), the fields are
// filled from the record, and only then listened to. The summary sentence, the rules table and
// its panels follow the record, the rules and the product store.
#pragma once

#include "components/v_date_picker.h"
#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QRadioButton;

namespace vantro {

class EditorFrame;
class RetrievalUtility;
class VDropdownProductPromo;
class VDropMultiPromoCustomers;
class VDropMultiPromoSites;
class VTablePromotionProducts;
class VTextField;
class VTextFieldDiscount;
struct Product;
struct Promotion;
struct PromotionProduct;

class PromotionEditorScreen : public QWidget {
    Q_OBJECT
public:
    enum class ApplyMode { automatic, manual };
    static constexpr int kSideBySideWidth = 1200; // customers beside sites, start beside end above it

    PromotionEditorScreen(const ScreenContext &context, std::shared_ptr<Promotion> promotion,
                          std::function<void()> onToggleSidebar, std::function<void()> onBack,
                          QWidget *parent = nullptr);
    ~PromotionEditorScreen() override;

    // Sent once the back end accepted it or it has a creation time: updated, titled "Update".
    static bool isSent(const Promotion &promotion);
    // Print and Delete need both.
    static bool canPrintOrDelete(const Promotion &promotion);

    EditorFrame &frame() const { return *m_frame; }
    const std::shared_ptr<Promotion> &promotion() const { return m_promotion; }
    VTextField *nameField() const { return m_name; }
    VTextFieldDiscount *discountField() const { return m_discount; }
    VTextField *couponField() const { return m_coupon; }
    QWidget *couponBox() const { return m_couponBox; }
    VDatePickerField *startField() const { return m_start; }
    VDatePickerField *endField() const { return m_end; }
    QRadioButton *autoChoice() const { return m_auto; }
    QRadioButton *manualChoice() const { return m_manual; }
    VDropMultiPromoCustomers *customersField() const { return m_customers; }
    VDropMultiPromoSites *sitesField() const { return m_sites; }
    VDropdownProductPromo &picker() const { return *m_picker; }
    VTablePromotionProducts &rulesTable() const { return *m_table; }
    QString summaryText() const;
    ApplyMode applyMode() const { return m_mode; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_busy.isBusy(); }

    // The promotion's rules, in box order.
    std::vector<std::shared_ptr<PromotionProduct>> rules() const;
    // What the rule picker offers: live, undeleted products that are no variant parents and have
    // no rule of the promotion yet, in box order.
    std::vector<std::shared_ptr<Product>> pickableProducts() const;

    // The calendars of the two date fields (tests put their own in place of the dialogs).
    void setDatePickers(DatePickers pickers);

    void setApplyMode(ApplyMode mode);
    // A rule for the product at the promotion's own discount, unless it has one already.
    void addRule(const QString &productGuid);
    void save();
    // The back chevron and "Cancel".
    void cancel();
    void askToDelete();
    void print();

private:
    void writeName(const QString &text);
    void writeDiscount(const QString &text);
    void writeCoupon(const QString &text);
    void writeDate(bool start, std::optional<QDateTime> date);
    void changed();
    void redraw();
    void placeSideBySide();
    QCoro::Task<> loadRules();
    QCoro::Task<> upsertPromotion();
    QCoro::Task<> sendPromotionAndRules();
    // A retry of creations that got no answer: which of them the back end holds (those go as
    // changes, so that a second Add makes no second promotion or rule). Fails as a read does.
    QCoro::Task<> findUnansweredCreations(bool promotionCreated, QSet<QString> createdRules);
    // What a failed save says: a creation that got no answer may have been made all the same.
    FailureText saveFailureText(std::exception_ptr error) const;
    // "the promotion "Winter"" or "the rule for ...": the creations that got no answer.
    QString unansweredCreations() const;
    // Whether a write of this editor got no answer (what it sent may be at the back end).
    bool hasUnansweredWrites() const;
    QCoro::Task<> cancelAfterLostAnswer();
    // Sends the DELETEs of what was created without an answer; true when the back end holds none
    // of it any more.
    QCoro::Task<bool> withdrawUnanswered();
    // Cancel of a promotion that was never sent, or the rule edits of one that was.
    void dropUnsent();
    // The refused fields named for the Save that they stop ("Discount Percentage: ...").
    QStringList refusedFields();
    QCoro::Task<> confirmDelete();
    // Back to the list.
    void leave();
    QCoro::Task<> showPdf();

    ScreenContext m_context;
    std::shared_ptr<Promotion> m_promotion;
    std::function<void()> m_onBack;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    bool m_loading = true;
    bool m_printing = false;
    ApplyMode m_mode = ApplyMode::automatic;
    EditorFrame *m_frame = nullptr;
    QLabel *m_summary = nullptr;
    VTextField *m_name = nullptr;
    VDropMultiPromoCustomers *m_customers = nullptr;
    VDropMultiPromoSites *m_sites = nullptr;
    VDatePickerField *m_start = nullptr;
    VDatePickerField *m_end = nullptr;
    QGridLayout *m_pairs = nullptr;
    std::vector<QWidget *> m_pairFields;
    bool m_sideBySide = false;
    VTextFieldDiscount *m_discount = nullptr;
    QRadioButton *m_auto = nullptr;
    QRadioButton *m_manual = nullptr;
    QWidget *m_couponBox = nullptr;
    VTextField *m_coupon = nullptr;
    VDropdownProductPromo *m_picker = nullptr;
    VTablePromotionProducts *m_table = nullptr;
    QWidget *m_rulesBlock = nullptr;
    QLabel *m_othersText = nullptr;
    QWidget *m_rulesLoading = nullptr;
    QWidget *m_noRules = nullptr;
    BusyAction m_busy;
    // The rules as the back end last gave them, by product, for Cancel to put back what was edited
    // here; and the products whose rule was edited or added here.
    struct HeldRule {
        std::optional<double> discountPercentage;
        std::optional<QDateTime> updatedAt;
    };
    QHash<QString, HeldRule> m_heldRules;
    QSet<QString> m_editedRules;
    QSet<QString> m_addedRules;
    // The writes that went out and got no answer: the promotion's (a creation or not), and the
    // rules', by product, with what each sent.
    enum class Unanswered { none, created, updated };
    Unanswered m_promotionUnanswered = Unanswered::none;
    struct SentRule {
        bool created = false;
        std::optional<double> discountPercentage;
        std::optional<QDateTime> updatedAt;
    };
    QHash<QString, SentRule> m_unansweredRules;
    // Creations without an answer that the back end turned out to hold: the promotion, and the
    // rules by product. The next save sends them as changes.
    bool m_promotionHeld = false;
    QSet<QString> m_rulesHeld;
    void noteHeldRules(bool again);
    void undoRuleEdits();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace vantro
