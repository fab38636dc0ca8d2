// The frame of an editor screen: a header with a menu button while the window is at most 1200 wide,
// a back chevron, the title and the actions, and under it a form of titled sections whose fields
// stand in two columns from a window width of 769 and in one below. An editor may give the form a
// side column (a picture): beside the sections from 769, above them below.
// Actions: "Print" (for editors that print), "Delete" in red (only for a stored record), "Cancel",
// and the main action ("Add" for a new record, "Update" for a stored one); below 580 a three-dot
// menu with "Cancel", "Print" and "Delete" and an icon button for the main action (a plus sign, or a
// check mark). While the screen is busy a progress indicator stands in place of all of them.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace vantro {

class ToastPresenter;
class VBackIcon;
class VButtonIcon;
class VPopupMenuButton;
class VPopupMenuItem;
class VPrimaryButton;
class VSecondaryButton;

struct EditorActions {
    std::function<void()> save;
    std::function<void()> cancel; // also the back chevron
    std::function<void()> remove;
    // The compact layout's icon button, when it differs from the wide button.
    std::function<void()> compactSave{};
};

class EditorFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuButtonMaxWidth = 1200;
    static constexpr int kCompactWidth = 580;
    static constexpr int kTwoColumnWidth = 769;

    // `name` prefixes the controls' object names ("brand" -> "brandSave").
    EditorFrame(const QString &name, EditorActions actions, QWidget *parent = nullptr);

    void setOnToggleSidebar(std::function<void()> toggle);
    // An editor in a dialog has no menu button.
    void setMenuButtonShown(bool shown);
    // The compact menu's "Cancel" when it differs from the wide one and the back chevron.
    void setCompactCancel(std::function<void()> cancel) { m_compactCancel = std::move(cancel); }
    // A new record: "Add" and a plus sign, no wide "Delete"; a stored one: "Update" and a check mark.
    void setNew(bool isNew, const QString &title);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // "Print" (button and menu entry) for an editor that prints; shown as "Delete" is.
    void setPrintAction(std::function<void()> print);
    // "Print" and "Delete" under a condition of the editor's own instead of the record being stored.
    void setRecordActions(bool shown);
    // A progress indicator after the title while the editor loads.
    void setLoading(bool loading);

    // A titled section, and a captioned field in the last section (the frame takes the field; an
    // empty caption takes no room). `besideCaption` stands at the right end of the caption's line.
    void addSection(const QString &heading);
    void addField(const QString &caption, QWidget *field, QWidget *besideCaption = nullptr);
    // The next field of the section starts a line of its own in two columns.
    void breakRow();
    // A block across the whole form below the sections so far (the frame takes it).
    void addBlock(QWidget *block);
    // The side column (the frame takes it).
    void setSideColumn(QWidget *side);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth();
    void placeFields();
    QString child(const char *suffix) const { return m_name + QLatin1String(suffix); }

    QString m_name;
    std::function<void()> m_compactCancel;
    bool m_new = true;
    bool m_menuShown = true;
    std::optional<bool> m_recordActions;
    bool m_busy = false;
    bool m_twoColumns = false;
    VBackIcon *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_wideActions = nullptr;
    QWidget *m_compactActions = nullptr;
    QWidget *m_busyIndicator = nullptr;
    QWidget *m_loadingIndicator = nullptr;
    VSecondaryButton *m_print = nullptr;
    VPopupMenuItem *m_printItem = nullptr;
    std::function<void()> m_printAction;
    VSecondaryButton *m_delete = nullptr;
    VPrimaryButton *m_save = nullptr;
    VButtonIcon *m_saveIcon = nullptr;
    VPopupMenuItem *m_removeItem = nullptr;
    QBoxLayout *m_columns = nullptr;
    QWidget *m_side = nullptr;
    QVBoxLayout *m_form = nullptr;
    struct Section {
        QGridLayout *grid;
        std::vector<QWidget *> fields;
        std::vector<size_t> rowStarts; // fields that begin a line
    };
    std::vector<Section> m_sections;
};

// The toast of a save refused while a required field is empty: "Validation Error", "Please check
// that all required fields are filled.".
void showRequiredFieldsToast(ToastPresenter &toasts);

} // namespace vantro
