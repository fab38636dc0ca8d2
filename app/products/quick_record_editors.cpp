/*
 * Builds three modal cards that edit one record each and write it to the local store and the back
 * end. Every edit runs handleInputChange(), which copies the widgets into the record in memory, so
 * the upsert coroutines work from the record and never read a widget. save() refuses empty
 * required fields and passes the upsert to runSave(). The upserts differ in what they let out:
 * those of brand and category log a failed send and end normally, while that of the tag throws it
 * on.
 */
#include "products/quick_record_editors.h"

#include "blocs/bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/store_registry.h"
#include "components/color_block_picker.h"
#include "components/dialog_presenter.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "manage/busy_action.h"
#include "manage/editor_frame.h"
#include "manage/live_switch_row.h"
#include "models/brand.h"
#include "models/product_tag.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

namespace quick_record_editors_detail {

// Also makes the category's colour code field, so it sets nothing that is special to names. The
// caller adds the field to a layout; the parent owns it.
VTextField *nameFieldFor(const QString &objectName, QWidget *parent) {
    auto *field = new VTextField(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(QStringLiteral("Enter..."));
    return field;
}

// "General", then the fields, then the active row.
void buildForm(ModalEditorCard &card, const std::vector<QWidget *> &fields, LiveSwitchRow *liveRow) {
    QVBoxLayout *body = card.body();
    body->addWidget(ModalEditorCard::heading(QStringLiteral("General"), body->parentWidget()));
    for (QWidget *field : fields)
        body->addWidget(field);
    body->addWidget(liveRow);
    // Takes up the spare height, so the rows stay together at the top of the card.
    body->addStretch(1);
}

} // namespace quick_record_editors_detail

namespace qre = quick_record_editors_detail;

DialogLayer *showAddBrandModal(const ScreenContext &context, QWidget *host, std::shared_ptr<Brand> brand,
                               const QString &text) {
    return presentModalEditor(host, new BrandEditorOnboardingScreen(context, std::move(brand), text));
}

DialogLayer *showAddCategoryModal(const ScreenContext &context, QWidget *host, const QString &text) {
    return presentModalEditor(host, new CategoryEditorOnboardingScreen(context, text));
}

DialogLayer *showAddProductTagModal(const ScreenContext &context, QWidget *host, const QString &text) {
    return presentModalEditor(host, new ProductTagEditorScreen(context, text));
}

// ---- Brand ----

BrandEditorOnboardingScreen::BrandEditorOnboardingScreen(const ScreenContext &context,
                                                         std::shared_ptr<Brand> brand, const QString &name,
                                                         QWidget *parent)
    : ModalEditorCard(QStringLiteral("brand"), kWidth, kNarrowBelow,
                      {[this] { save(); }, [this] { cancel(); }}, context.toasts, parent)
    , m_context(context)
    , m_brand(std::move(brand)) {
    setObjectName(QStringLiteral("BrandEditorOnboardingScreen"));
    // A missing guid marks a new brand, not its absence from the box: the opener has already
    // stored the blank one. upsertBrand() and cancel() make the same test.
    const bool isNew = !m_brand->guid;
    setTitle(isNew ? QStringLiteral("Add Brand") : QStringLiteral("Update Brand"));
    setPrimaryText(isNew ? QStringLiteral("Add") : QStringLiteral("Update"));
    m_name = qre::nameFieldFor(QStringLiteral("brandName"), this);
    // Set before textChanged is connected, because handleInputChange() reads m_liveRow, which does
    // not exist yet.
    m_name->setText(m_brand->name.value_or(QString()));
    m_liveRow = new LiveSwitchRow(
        m_brand->live.value_or(QStringLiteral("1")), QStringLiteral("brand"),
        LiveSwitchRow::LabelSide::before, [this] { handleInputChange(); }, this);
    qre::buildForm(*this, {captioned(QStringLiteral("Name *"), m_name, this)}, m_liveRow);
    connect(m_name, &QLineEdit::textChanged, this, [this] { handleInputChange(); });
    // The opener's text, as if typed.
    m_name->setText(name);
}

void BrandEditorOnboardingScreen::handleInputChange() {
    // In memory only: the brand is stored with "Add".
    m_brand->name = m_name->text();
    // Read on name edits too, so a blank brand whose switch is never touched still gets the row's
    // starting value, "1", as soon as a name is typed.
    m_brand->live = m_liveRow->value();
}

void BrandEditorOnboardingScreen::save() {
    if (isBusy())
        return;
    if (m_name->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    // What upsertBrand() throws comes out here. A failed send does not, as it is caught there; an
    // error from the company lookup or the local update does.
    runSave([this] { return upsertBrand(); });
}

QCoro::Task<> BrandEditorOnboardingScreen::upsertBrand() {
    // The brand and the stores outlive the editor: nothing below touches the editor.
    StoreRegistry &registry = m_context.registry;
    BrandBloc &brands = registry.get<BrandBloc>();
    const std::shared_ptr<Brand> brand = m_brand;
    // Taken before the guid is given below. Asked afterwards it would be false for a new brand,
    // which would then be sent as an update instead of an insert.
    const bool isNew = !brand->guid;
    if (isNew) {
        // The company first: without one nothing is given or stored.
        const QString company = currentCompanyGuid(registry.get<CompanyBloc>().companyBox());
        brand->guid = newGuid();
        brand->cguid = company;
        brand->createdAt.reset();
        brand->updatedAt = storeNow();
        brand->save();
    }
    // By the brand's key: a fetch during the awaits may have moved the brands of the box.
    co_await brands.updateBrand(brand);
    // Covers the sending alone: the brand is already stored locally by now, so a failure here
    // loses nothing and is just logged.
    try {
        if (isNew) {
            co_await brands.insertBrandTransporter(brand);
            debugLog(QStringLiteral("Brand created in DB"));
        } else {
            co_await brands.updateBrandTransporter(brand);
            debugLog(QStringLiteral("Brand updated in DB"));
        }
    } catch (...) {
        debugLog(QStringLiteral("Error saving brand to cloud: ") + errorText(std::current_exception()));
    }
}

void BrandEditorOnboardingScreen::cancel() {
    // A running save is working on this same record, so leaving waits until it has ended.
    if (isBusy())
        return;
    // The blank the opener stored goes with the editor, or the upload pass would send a brand
    // without name or guid.
    if (!m_brand->guid && m_brand->isInBox()) {
        // A failed removal is reported and goes no further, so the editor still closes.
        try {
            m_brand->remove();
        } catch (...) {
            reportUncaught(std::current_exception());
        }
    }
    closeEditor();
}

// ---- Category ----

CategoryEditorOnboardingScreen::CategoryEditorOnboardingScreen(const ScreenContext &context,
                                                               const QString &name, QWidget *parent)
    : ModalEditorCard(QStringLiteral("category"), kWidth, kNarrowBelow,
                      {[this] { save(); }, [this] { cancel(); }}, context.toasts, parent)
    , m_context(context)
    , m_category(std::make_shared<VCategory>()) {
    setObjectName(QStringLiteral("CategoryEditorOnboardingScreen"));
    setTitle(QStringLiteral("Add Category"));
    setPrimaryText(QStringLiteral("Add"));
    m_name = qre::nameFieldFor(QStringLiteral("categoryName"), this);

    auto *colorRow = new QWidget(this);
    auto *colors = new QHBoxLayout(colorRow);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setSpacing(10);
    m_swatch = new VColorSwatch(colorRow);
    m_swatch->setObjectName(QStringLiteral("categorySwatch"));
    // The swatch starts white while the code field starts empty. The white shown is therefore no
    // choice yet: save() looks at the field and refuses until a colour is picked or typed.
    m_swatch->setColor(m_chosen);
    connect(m_swatch, &QAbstractButton::clicked, this, [this] { openColorPicker(); });
    colors->addWidget(m_swatch);
    m_color = qre::nameFieldFor(QStringLiteral("categoryColor"), colorRow);
    m_color->setSuffixText(QStringLiteral("#"));
    colors->addWidget(m_color, 1);

    m_liveRow = new LiveSwitchRow(
        QStringLiteral("1"), QStringLiteral("category"), LiveSwitchRow::LabelSide::before,
        [this] { handleInputChange(); }, this);
    qre::buildForm(*this,
                   {captioned(QStringLiteral("Name *"), m_name, this),
                    captioned(QStringLiteral("Colour *"), colorRow, this)},
                   m_liveRow);
    connect(m_name, &QLineEdit::textChanged, this, [this] { handleInputChange(); });
    connect(m_color, &QLineEdit::textChanged, this, [this] { handleInputChange(); });
    // Fills the new category once by hand, since setting an empty name below changes no text and
    // so sends no signal. Name and colour are then empty strings instead of unset, and live is
    // "1". It needs both fields and the switch row, so it stays after them.
    handleInputChange();
    m_name->setText(name);
}

void CategoryEditorOnboardingScreen::handleInputChange() {
    m_category->name = m_name->text();
    // As typed: a code typed by hand goes in unchecked and leaves the swatch alone.
    m_category->color = m_color->text();
    m_category->live = m_liveRow->value();
}

void CategoryEditorOnboardingScreen::openColorPicker() {
    // One picker at a time: m_picking stays set from the opening of the dialog until its answer,
    // so a second click on the swatch does nothing.
    if (!m_picking && !isBusy())
        fireAndForget(pickColor());
}

QCoro::Task<> CategoryEditorOnboardingScreen::pickColor() {
    // The editor may be destroyed while the dialog is open, so this guard is checked after the
    // await before any member is touched.
    const QPointer<CategoryEditorOnboardingScreen> self = this;
    m_picking = true;
    const QColor current = m_chosen;
    const std::optional<QColor> chosen = co_await pickBlockColor(this, current);
    if (!self)
        co_return;
    // Cleared before the answer is looked at; otherwise a dismissed dialog would leave the flag
    // set and the picker could not be opened again.
    m_picking = false;
    if (!chosen)
        co_return;
    // The next picker opens on this colour. A code typed by hand does not change it: pick red,
    // type "00FF00", and the picker starts at red again while the category is saved with "00FF00".
    m_chosen = *chosen;
    m_swatch->setColor(m_chosen);
    // Counts as an edit of the code field.
    m_color->setText(colorCodeText(m_chosen));
}

void CategoryEditorOnboardingScreen::save() {
    if (isBusy())
        return;
    // The colour is judged by the code field, not by m_chosen, which is never empty.
    if (m_name->text().isEmpty() || m_color->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    runSave([this] { return upsertCategory(); });
}

QCoro::Task<> CategoryEditorOnboardingScreen::upsertCategory() {
    StoreRegistry &registry = m_context.registry;
    CategoryBloc &categories = registry.get<CategoryBloc>();
    // A share of its own keeps the record alive through the awaits, even if the editor goes first.
    const std::shared_ptr<VCategory> category = m_category;
    const QString company = currentCompanyGuid(registry.get<CompanyBloc>().companyBox());
    category->guid = newGuid();
    category->cguid = company;
    category->updatedAt = storeNow();
    // Outside the try on purpose of the outcome: a category that could not be stored locally fails
    // the save, while one that is stored but not sent counts as saved.
    co_await categories.createCategory(category);
    debugLog(QStringLiteral("Category created in local DB"));
    try {
        co_await categories.insertCategoryTransporter(category);
        debugLog(QStringLiteral("Category created in DB"));
    } catch (...) {
        debugLog(QStringLiteral("Error saving category to cloud: ") + errorText(std::current_exception()));
    }
}

void CategoryEditorOnboardingScreen::cancel() {
    // The category was never stored: leaving drops it.
    if (!isBusy())
        closeEditor();
}

// ---- Tag ----

ProductTagEditorScreen::ProductTagEditorScreen(const ScreenContext &context, const QString &name,
                                               QWidget *parent)
    : ModalEditorCard(QStringLiteral("productTag"), kWidth, kNarrowBelow,
                      {[this] { save(); }, [this] { cancel(); }}, context.toasts, parent)
    , m_context(context)
    , m_tag(std::make_shared<ProductTag>()) {
    setObjectName(QStringLiteral("ProductTagEditorScreen"));
    // Shown for the errors upsertProductTag() throws on, a failed send among them.
    setFailureText({QStringLiteral("Failed to save productTag tag"), QStringLiteral("Please try again.")});
    setTitle(QStringLiteral("Add Product Tag"));
    setPrimaryText(QStringLiteral("Add"));
    m_name = qre::nameFieldFor(QStringLiteral("productTagName"), this);
    m_liveRow = new LiveSwitchRow(
        QStringLiteral("1"), QStringLiteral("productTag"), LiveSwitchRow::LabelSide::before,
        [this] { handleInputChange(); }, this);
    qre::buildForm(*this, {captioned(QStringLiteral("Name *"), m_name, this)}, m_liveRow);
    connect(m_name, &QLineEdit::textChanged, this, [this] { handleInputChange(); });
    // Gives the tag its starting values even when the opener's text is empty and the line below
    // sends no signal.
    handleInputChange();
    m_name->setText(name);
}

void ProductTagEditorScreen::handleInputChange() {
    m_tag->name = m_name->text();
    m_tag->live = m_liveRow->value();
    // Any edit makes the tag count as unsent again, so a name changed after a first "Add" is not
    // taken for one the back end already has.
    m_tag->isUploaded = false;
    m_tag->isSynced = false;
}

void ProductTagEditorScreen::save() {
    if (isBusy())
        return;
    if (m_name->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    runSave([this] { return upsertProductTag(); });
}

QCoro::Task<> ProductTagEditorScreen::upsertProductTag() {
    StoreRegistry &registry = m_context.registry;
    ProductTagBloc &tags = registry.get<ProductTagBloc>();
    const std::shared_ptr<ProductTag> tag = m_tag;
    std::exception_ptr failure;
    // Lookup, local store and sending share one try, so a failure in any of them keeps the editor
    // open. Example: "Add" with "Summer" stores the tag, but the send fails. The name is changed
    // to "Sale" and "Add" pressed again: the guid is set and kept, isInBox() is true, so save()
    // rewrites the same record and it is sent as "Sale".
    try {
        // One guid and one stored record, however often "Add" is pressed: a retry after a create
        // that got no answer sends the same tag again.
        if (!tag->guid) {
            const QString company = currentCompanyGuid(registry.get<CompanyBloc>().companyBox());
            tag->guid = newGuid();
            tag->cguid = company;
        }
        // Creating is for the first time only; a tag already in the box is rewritten in place,
        // which also stores edits made since the failed try.
        if (tag->isInBox()) {
            tag->save();
        } else {
            co_await tags.createProductTag(tag);
            debugLog(QStringLiteral("ProductTag created in local DB"));
        }
        // Reached from both branches, so a retry sends an insert again and not an update.
        co_await tags.insertProductTagTransporter(tag);
        debugLog(QStringLiteral("ProductTag created in DB"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugLog(QStringLiteral("Error saving productTag tag: ") + errorText(failure));
        // The editor stays open with the tag's own toast.
        std::rethrow_exception(failure);
    }
}

// Removes nothing, unlike the brand's cancel(): a tag stored by a failed "Add" has its guid and
// name and stays in the box.
void ProductTagEditorScreen::cancel() {
    if (!isBusy())
        closeEditor();
}

} // namespace vantro
