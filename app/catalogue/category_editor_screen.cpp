/*
 * Edits one category's name, colour code and live switch, with a swatch and a picker beside the
 * code. The constructor makes an empty category when it is given none, and m_isNew keeps that fact
 * for the life of the screen. Edits flow from the fields through writeFields into the record; the
 * picker takes the same way by setting the text of the colour field. Picking waits for a dialog
 * that may outlast the screen, so it tests a QPointer afterwards. While m_busy runs a save, a
 * second save, a cancel, a delete and the picker are refused.
 */
#include "catalogue/category_editor_screen.h"

#include "blocs/bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "components/color_block_picker.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/write_as_typed.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUuid>

namespace vantro {

CategoryEditorScreen::CategoryEditorScreen(const ScreenContext &context, std::shared_ptr<VCategory> category,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_category(category ? category : std::make_shared<VCategory>())
    , m_isNew(!category)
    , m_onBack(std::move(onBack))
    , m_busy(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    setObjectName(QStringLiteral("CategoryEditorScreen"));
    m_frame = new EditorFrame(QStringLiteral("category"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setNew(m_isNew, m_isNew ? QStringLiteral("Add Category") : QStringLiteral("Update Category"));

    m_frame->addSection(QStringLiteral("General"));
    m_name = new VTextField;
    m_name->setObjectName(QStringLiteral("categoryName"));
    m_name->setPlaceholderText(QStringLiteral("Enter..."));
    m_frame->addField(QStringLiteral("Name *"), m_name);

    auto *colorRow = new QWidget;
    auto *colors = new QHBoxLayout(colorRow);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setSpacing(10);
    m_swatch = new VColorSwatch(colorRow);
    m_swatch->setObjectName(QStringLiteral("categorySwatch"));
    connect(m_swatch, &QAbstractButton::clicked, this, [this] { openColorPicker(); });
    colors->addWidget(m_swatch);
    m_color = new VTextField(colorRow);
    m_color->setObjectName(QStringLiteral("categoryColor"));
    m_color->setPlaceholderText(QStringLiteral("Enter..."));
    m_color->setSuffixText(QStringLiteral("#"));
    colors->addWidget(m_color, 1);
    m_frame->addField(QStringLiteral("Colour *"), colorRow);

    m_liveRow = new LiveSwitchRow(m_category->live.value_or(QStringLiteral("1")), QStringLiteral("category"),
                                  LiveSwitchRow::LabelSide::before, [this] { writeFields(); });
    m_frame->addField(QString(), m_liveRow);

    // The swatch reads the stored code (a bad one is logged and shows white); the code itself stays.
    if (!m_isNew)
        setSwatch(swatchColorFromCode(m_category->color));
    // Filled first, listened to after: filling the fields is no edit.
    bindText(m_name, m_category->name.value_or(QString()), [this](const QString &) { writeFields(); });
    // Until this line has run the colour field is empty, so a write set off by filling the name
    // would have put an empty code into the record.
    bindText(m_color, m_category->color.value_or(QString()), [this](const QString &) { writeFields(); });
}

void CategoryEditorScreen::writeFields() {
    // A new category is not in a box: it is only held here until "Add".
    writeAsTyped(m_category, [this](VCategory &category) {
        category.name = m_name->text();
        category.color = m_color->text();
        category.live = m_liveRow->value();
    });
}

// The swatch and m_swatchColor change together here, so the picker opens on the colour that is
// shown.
void CategoryEditorScreen::setSwatch(QColor color) {
    m_swatchColor = color;
    m_swatch->setColor(color);
}

void CategoryEditorScreen::openColorPicker() {
    // One dialog at a time: m_picking is set when the dialog is opened and cleared when it
    // answers.
    if (!m_picking && !m_busy.isBusy())
        fireAndForget(pickColor());
}

QCoro::Task<> CategoryEditorScreen::pickColor() {
    const QPointer<CategoryEditorScreen> self = this;
    m_picking = true;
    const QColor current = m_swatchColor;
    const std::optional<QColor> chosen = co_await pickBlockColor(this, current);
    // The screen may be gone when the dialog answers. m_picking is a member, so this test must
    // come before it is written.
    if (!self)
        co_return;
    m_picking = false;
    // Closed without a choice: the swatch and the code stay as they are.
    if (!chosen)
        co_return;
    // Set directly, because the field's listener writes the record and not the swatch. QLineEdit
    // reports a text change only when the text differs, so choosing the colour whose code is
    // already in the field writes nothing.
    setSwatch(*chosen);
    // Counts as an edit of the code field.
    m_color->setText(colorCodeText(*chosen));
}

void CategoryEditorScreen::save() {
    if (m_busy.isBusy())
        return;
    // Both starred fields must hold text. Only emptiness is tested here; the code goes on as
    // typed.
    if (m_name->text().isEmpty() || m_color->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    m_busy.start([this] { return upsertCategory(); }, [this] { leave(); });
}

QCoro::Task<> CategoryEditorScreen::upsertCategory() {
    // The category and the store outlive the screen: nothing below touches the screen.
    CategoryBloc &categories = m_context.registry.get<CategoryBloc>();
    const std::shared_ptr<VCategory> category = m_category;
    // m_isNew stays true after the category has been stored, so the box is asked as well: a second
    // run on the same record takes the update path and keeps its guid.
    const bool isNew = m_isNew && !category->isInBox();
    if (isNew) {
        category->guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        category->cguid = currentCompanyGuid(m_context.registry.get<CompanyBloc>().companyBox());
        category->updatedAt = storeNow();
        co_await categories.createCategory(category);
    } else {
        co_await categories.updateCategory(category);
    }
    // By now the store calls are done, and an exception from them would have reached m_busy. One
    // from the back end is caught and logged, so the save still ends as a finished one.
    try {
        if (isNew)
            co_await categories.insertCategoryTransporter(category);
        else
            co_await categories.updateCategoryTransporter(category);
    } catch (...) {
        debugLog(QStringLiteral("Error saving category to cloud: ") + errorText(std::current_exception()));
    }
}

void CategoryEditorScreen::cancel() {
    // A new category was never stored: leaving drops it.
    if (!m_busy.isBusy())
        leave();
}

void CategoryEditorScreen::askToDelete() {
    // The compact menu offers "Delete" for a new category too: there is nothing to delete.
    if (!m_isNew && !m_busy.isBusy())
        fireAndForget(confirmDelete());
}

QCoro::Task<> CategoryEditorScreen::confirmDelete() {
    CategoryBloc *categories = &m_context.registry.get<CategoryBloc>();
    const std::shared_ptr<VCategory> category = m_category;
    RecordDeletion deletion{QStringLiteral("category"), category->name};
    deletion.mark = [category] {
        category->deletedAt = storeNow();
        category->live = QStringLiteral("0");
        // A category that is in no box is marked in memory only.
        if (category->isInBox())
            category->save();
    };
    deletion.send = [categories, category] { return categories->deleteCategoryTransporter(category); };
    return confirmDeleteRecord(this, std::move(deletion), [this] { leave(); });
}

void CategoryEditorScreen::leave() {
    if (m_onBack)
        m_onBack();
}

} // namespace vantro
