// The payment methods of the company: the four default tender types (Cash, Card, Account, PAX),
// switched on and off by tapping their tiles and saved at once, and any number of custom ones, added
// and edited in dialogs. The tender-type box is split into the two: a record is a default type only
// when its kind and its name are exactly one of the four pairs.
//
// Saves run one at a time, so that two overlapping saves can never both find no record of a kind
// and create two: a tap during a save marks the selection changed, and one more save runs with the
// final selection when the running one ends. The Cash record is never deleted here. After each
// save and each dialog the section asks the back end for the company's tender types, which makes
// the box match it.
#pragma once

#include "manage/busy_action.h"
#include "models/tender_type_enum.h"
#include "shell/screen_context.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace vantro {

class DialogLayer;
class RetrievalUtility;
struct TenderType;
class VButtonPrimaryLarge;
class VDropdownTenderTypes;
class VTextField;

// "Cash", "cash", "Card", "card", "Account", "account", "PAX" or "pax", after trimming.
bool isReservedTenderTypeName(const QString &name);
// One of the four default pairs of kind and name, the name compared exactly.
bool isDefaultTenderType(const TenderType &tenderType);

class TenderTypeSelectionWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTilesRowWidth = 600; // narrower than this the tiles stand one above the other

    explicit TenderTypeSelectionWidget(const ScreenContext &context, QWidget *parent = nullptr);
    ~TenderTypeSelectionWidget() override;

    QList<TenderTypeEnum> selectedKinds() const { return m_selected; }
    std::vector<std::shared_ptr<TenderType>> customMethods() const { return m_custom; }
    bool isBusy() const { return m_busyCount > 0; }
    // A save runs or waits to run.
    bool isSaving() const { return m_saving; }
    bool tilesStacked() const;

    // The health check, then the tender-type fetch; the selection and the custom methods are read
    // from the box before and after.
    QCoro::Task<> loadSelectedTenders();
    void toggleDefaultTenderType(TenderTypeEnum kind);
    // Brings the box in line with the selection: the missing default types are created, the
    // unselected ones (but Cash) deleted; then the reload and a toast.
    QCoro::Task<> saveSelectedTenderTypes();
    DialogLayer *showCreateTenderTypeModal();
    DialogLayer *showUpdateTenderTypeModal(std::shared_ptr<TenderType> tenderType);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void splitBox();
    void rebuild();
    void applyWidth();
    void setBusy(bool busy);
    static QCoro::Task<> runSaves(QPointer<TenderTypeSelectionWidget> self);
    static QCoro::Task<> reloadAfter(QPointer<TenderTypeSelectionWidget> self, DialogLayer *layer);

    ScreenContext m_context;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    QList<TenderTypeEnum> m_selected;
    std::vector<std::shared_ptr<TenderType>> m_custom;
    int m_busyCount = 0;
    bool m_saving = false;
    // Tapped since the running save started: the box does not overwrite the selection, and one
    // more save follows.
    bool m_selectionDirty = false;

    QWidget *m_busyIndicator = nullptr;
    QBoxLayout *m_tiles = nullptr;
    std::vector<std::pair<TenderTypeEnum, QWidget *>> m_tileButtons;
    QWidget *m_customPart = nullptr;
    QWidget *m_chipsHost = nullptr;
    QLayout *m_chips = nullptr;
};

// What the add and edit dialogs share: the name with its reserved-name note and the group.
class TenderTypeModalBase : public QWidget {
    Q_OBJECT
public:
    VTextField *nameField() const { return m_name; }
    bool isReservedName() const { return m_reserved; }
    std::optional<TenderTypeEnum> chosenKind() const { return m_kind; }
    // A group chosen by its display label.
    void chooseGroup(const QString &label);
    bool isBusy() const { return m_busy.isBusy(); }

protected:
    TenderTypeModalBase(const ScreenContext &context, std::function<void()> onClose,
                        std::optional<TenderTypeEnum> kind, const QString &groupHint, QWidget *parent);
    // Shows the chosen kind (the icon, the buttons' looks).
    virtual void showChoice();
    void showBusy(bool busy);

    ScreenContext m_context;
    std::function<void()> m_onClose;
    QLabel *m_icon = nullptr;
    QLabel *m_reservedNote = nullptr;
    VTextField *m_name = nullptr;
    VDropdownTenderTypes *m_group = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_busyIndicator = nullptr;
    QVBoxLayout *m_column = nullptr;
    std::optional<TenderTypeEnum> m_kind;
    bool m_reserved = false;
    BusyAction m_busy;
};

class CreateTenderTypeModal : public TenderTypeModalBase {
    Q_OBJECT
public:
    CreateTenderTypeModal(const ScreenContext &context, std::function<void()> onClose,
                          QWidget *parent = nullptr);
    // Creates the method with the trimmed name, unless the name is reserved or no group is chosen;
    // the dialog closes when the request has ended, whatever its outcome.
    void add();

protected:
    void showChoice() override;

private:
    VButtonPrimaryLarge *m_add = nullptr;
};

class UpdateTenderTypeModal : public TenderTypeModalBase {
    Q_OBJECT
public:
    UpdateTenderTypeModal(const ScreenContext &context, std::shared_ptr<TenderType> tenderType,
                          std::function<void()> onClose, QWidget *parent = nullptr);
    void update();
    void deleteMethod();

private:
    std::shared_ptr<TenderType> m_tenderType;
};

} // namespace vantro
