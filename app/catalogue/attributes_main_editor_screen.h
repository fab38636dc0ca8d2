// The attribute editor. It works on the stored attribute the list made or handed in: the name is
// written into it as typed (saved at once with both sync flags cleared), each option's field
// renames that option in its store as typed, the bin button deletes an option at the back end and
// then removes it for good, and "Add Attribute Option" stores a new option. Under the form, the
// variant products linked to the attribute.
//
// Save sends, one after the other, each live option that is not synced (POST while the back end
// never accepted it, else PATCH), then the attribute (PATCH once accepted or synced, else POST),
// and closes. A write that gets no answer stops the save: the busy indicator clears, the editor
// stays open with a toast, and what was not sent stays unsynced for the upload pass.
//
// Cancel and the back chevron leave a stored attribute as it is; a new one (never accepted) is
// discarded: every option and then the attribute are deleted at the back end and removed for good.
// The compact menu's Cancel only leaves. Delete soft-deletes the attribute and all its options
// after asking the back end to delete each; variant products and their links stay.
#pragma once

#include "manage/busy_action.h"
#include "shell/screen_context.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vantro {

struct Attribute;
struct AttributeLine;
class EditorFrame;
class VTextField;

// What one row of "Associated Variant Products" shows.
struct VariantProductRow {
    bool found = false;   // false: "No variant products found"
    QString name;         // the variant name, the name, or "Unknown Product"
    QString sku;          // "SKU: ..." or "Unknown SKU"
    QString imageAddress; // an http or https picture, else empty
    QString tileText;     // the name upper-cased when shorter than 4, else its initials
    QRgb tileColor = 0;   // the product's category colour
    bool operator==(const VariantProductRow &) const = default;
};

class AttributesMainEditorScreen : public QWidget {
    Q_OBJECT
public:
    // The attribute must be stored.
    AttributesMainEditorScreen(const ScreenContext &context, std::shared_ptr<Attribute> attribute,
                               std::function<void()> onToggleSidebar, std::function<void()> onBack,
                               QWidget *parent = nullptr);
    ~AttributesMainEditorScreen() override;

    EditorFrame &frame() const { return *m_frame; }
    VTextField *nameField() const { return m_name; }
    // The option field of a shown option, by guid; none when it is not shown.
    VTextField *optionField(const QString &guid) const;
    // The guids of the shown option rows, top to bottom.
    QStringList shownOptions() const { return m_optionOrder; }
    const std::vector<VariantProductRow> &variantRows() const { return m_productRows; }
    bool isSaving() const { return m_busy.isBusy(); }
    // How many option rows were ever made (each is made once).
    int optionRowsMade() const { return m_rowsMade; }

    void save();
    void cancel();        // the wide "Cancel" and the back chevron
    void compactCancel(); // the compact menu's "Cancel"
    void askToDelete();
    void addOption();
    void removeOption(const QString &guid);

    // Brings the option rows and the products up to the stores.
    void redraw();

private:
    struct OptionRow {
        QWidget *row = nullptr;
        VTextField *field = nullptr;
    };

    void writeName(const QString &text);
    std::vector<std::shared_ptr<AttributeLine>> liveOptions() const;
    void syncOptionRows();
    void syncProductRows();
    std::vector<VariantProductRow> productRows() const;
    void makeProductWidgets();
    QWidget *makeOptionRow(const std::shared_ptr<AttributeLine> &option);
    QCoro::Task<> confirmDelete();

    ScreenContext m_context;
    std::shared_ptr<Attribute> m_attribute;
    std::function<void()> m_onBack;
    EditorFrame *m_frame = nullptr;
    VTextField *m_name = nullptr;
    QVBoxLayout *m_optionsLayout = nullptr;
    QWidget *m_productsBlock = nullptr;
    QVBoxLayout *m_productsLayout = nullptr;
    QHash<QString, OptionRow> m_optionRows;
    QStringList m_optionOrder;
    QSet<QString> m_removing;
    std::vector<VariantProductRow> m_productRows;
    int m_rowsMade = 0;
    BusyAction m_busy;
};

} // namespace vantro
