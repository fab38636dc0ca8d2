/*
 * Edits a product's general data: picture, name, SKU, description, category, brand, tags and the
 * live switch. Typed text goes straight into the shared product record; dropdown choices, tag
 * chips and the switch go through `ProductBloc`, whose change signal leads back to `refresh`. The
 * chips mirror `m_selectedTags`, the list shared with the store, so a change to the list is
 * followed by `rebuildChips`. Picture and reference data load in coroutines that watch the form
 * through a `QPointer`, as it may close while they wait.
 */
#include "products/product_general_form.h"

#include "blocs/brand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/flow_layout.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_image_panel.h"
#include "components/v_input_chip.h"
#include "components/v_text_fields.h"
#include "manage/list_refresh.h"
#include "manage/live_switch_row.h"
#include "manage/manage_label.h"
#include "manage/write_as_typed.h"
#include "models/brand.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/v_category.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "products/product_save_flow.h"
#include "products/quick_record_editors.h"
#include "shell/record_pictures.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

namespace vantro {

namespace product_general_form_detail {

const QString kImageType = QStringLiteral("Product");
// Stands in the category and brand dropdowns when the product has none, and also when its guid
// leads to no named record.
const QString kSelect = QStringLiteral("Select...");

// The records of the box whose live is "1", in box order, read when the dropdown loads.
template <class R> RecordLoader<R> liveRecords(std::function<db::Box<R>()> box) {
    // The box is fetched through the function at load time; a list taken when the form was built
    // would miss records added since.
    return [box]() -> QCoro::Task<std::vector<std::shared_ptr<R>>> {
        std::vector<std::shared_ptr<R>> out;
        for (const auto &record : box().values())
            if (record && record->live == QStringLiteral("1"))
                out.push_back(record);
        co_return out;
    };
}

// The live record of the box whose name is the text, blanks around either and letter case aside.
template <class R> std::shared_ptr<R> liveNamed(const db::Box<R> &box, const QString &text) {
    // Used to avoid duplicates before a record is created: " shoes " finds a record named "Shoes".
    // Blank text finds nothing, even if a record with a blank name exists. A returned record has a
    // guid, which the callers dereference unchecked.
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return {};
    for (const auto &record : box.values())
        if (record && record->guid && record->live == QStringLiteral("1") && record->name &&
            record->name->trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return record;
    return {};
}

// The name of the first record of the box with that guid; empty without one.
template <class R> QString nameOf(const db::Box<R> &box, const std::optional<QString> &guid) {
    // Unlike `liveNamed` this does not ask whether the record is live, so a product keeps showing
    // the name of a category or brand that has been switched off.
    if (!guid)
        return {};
    for (const auto &record : box.values())
        if (record && record->guid == guid)
            return record->name.value_or(QString());
    return {};
}

} // namespace product_general_form_detail

namespace pgf = product_general_form_detail;

// Builds the widgets, fills the text fields, connects the store and ends with `refresh`. The order
// matters: `refresh` reads `m_sku` and `m_skuExists`, so both must exist before anything can call
// it.
ProductGeneralForm::ProductGeneralForm(const ScreenContext &context, std::shared_ptr<Product> product,
                                       int stackBelow, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_stackBelow(stackBelow)
    , m_prefix(name)
    , m_selectedTags(std::make_shared<QStringList>()) {
    setObjectName(child("GeneralForm"));
    ProductBloc &products = context.registry.get<ProductBloc>();

    // The direction here is provisional; `applyWidth` sets it for this layout and the two pairs
    // once the form is shown or resized.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(24);

    m_imageColumn = new QWidget(this);
    auto *imageColumn = new QVBoxLayout(m_imageColumn);
    imageColumn->setContentsMargins(0, 0, 0, 0);
    imageColumn->setSpacing(8);
    m_image = new VImagePanel(VImagePanel::Shape::roundedSquare, child("Image"), m_imageColumn);
    connect(m_image, &QAbstractButton::clicked, this, [this] { pickImage(); });
    imageColumn->addWidget(m_image, 0, Qt::AlignHCenter);
    m_sizeHint = manageLabel(QStringLiteral("Recommended size: 500 x 500"), 12, QFont::Normal, m_imageColumn);
    m_sizeHint->setObjectName(child("ImageAdvice"));
    m_sizeHint->setAlignment(Qt::AlignCenter);
    QPalette grey = m_sizeHint->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    m_sizeHint->setPalette(grey);
    imageColumn->addWidget(m_sizeHint);
    imageColumn->addStretch(1);
    m_columns->addWidget(m_imageColumn, 0, Qt::AlignTop);

    auto *fields = new QWidget(this);
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *heading = manageLabel(QStringLiteral("General"), 18, QFont::DemiBold, fields);
    column->addWidget(heading);

    // Captions and fields are made without a parent; this puts one of each into a holder, which
    // from then on owns them.
    const auto box = [fields](QWidget *captionRow, QWidget *field) {
        auto *holder = new QWidget(fields);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        captionRow->setParent(holder);
        layout->addWidget(captionRow);
        field->setParent(holder);
        layout->addWidget(field);
        return holder;
    };

    m_name = new VTextField;
    m_name->setObjectName(child("Name"));
    m_name->setPlaceholderText(QStringLiteral("Enter..."));
    m_sku = new VTextFieldSKU;
    m_sku->setObjectName(child("Sku"));
    m_sku->setPlaceholderText(QStringLiteral("Enter..."));
    m_namePair = new QBoxLayout(QBoxLayout::LeftToRight);
    m_namePair->setSpacing(20);
    m_namePair->addWidget(box(caption(QStringLiteral("Name *"), nullptr), m_name), 1);
    m_namePair->addWidget(box(caption(QStringLiteral("SKU *"), nullptr, &m_skuExists), m_sku), 1);
    column->addLayout(m_namePair);

    m_description = new VTextField;
    m_description->setObjectName(child("Description"));
    m_description->setPlaceholderText(QStringLiteral("Enter..."));
    column->addWidget(box(caption(QStringLiteral("Description"), nullptr), m_description));

    const QString categoryText = pgf::nameOf(products.categoryBox(), m_product->categoryGuid);
    m_category =
        new VDropdownCategories(categoryText.isEmpty() ? pgf::kSelect : categoryText,
                                pgf::liveRecords<VCategory>([&products] { return products.categoryBox(); }),
                                [this](const std::optional<QString> &guid) {
                                    if (guid)
                                        chooseCategory(*guid);
                                });
    m_category->setObjectName(child("Category"));
    m_category->setAdd(true, [this](const QString &text) { addCategory(text); });
    const QString brandText = pgf::nameOf(products.brandBox(), m_product->brandGuid);
    m_brand = new VDropdownBrands(brandText.isEmpty() ? pgf::kSelect : brandText,
                                  pgf::liveRecords<Brand>([&products] { return products.brandBox(); }),
                                  [this](const std::optional<QString> &guid) {
                                      if (guid)
                                          chooseBrand(*guid);
                                  });
    m_brand->setObjectName(child("Brand"));
    m_brand->setAdd(true, [this](const QString &text) { addBrand(text); });
    QWidget *categoryIndicator = nullptr;
    QWidget *brandIndicator = nullptr;
    m_groupPair = new QBoxLayout(QBoxLayout::LeftToRight);
    m_groupPair->setSpacing(20);
    m_groupPair->addWidget(box(caption(QStringLiteral("Category"), &categoryIndicator), m_category), 1);
    m_groupPair->addWidget(box(caption(QStringLiteral("Brand"), &brandIndicator), m_brand), 1);
    column->addLayout(m_groupPair);

    auto *tags = new QWidget;
    auto *tagColumn = new QVBoxLayout(tags);
    tagColumn->setContentsMargins(0, 0, 0, 0);
    tagColumn->setSpacing(8);
    m_chipsHost = new QWidget(tags);
    m_chipsHost->setObjectName(child("TagChips"));
    new FlowLayout(m_chipsHost, 6);
    tagColumn->addWidget(m_chipsHost);
    m_tagDropdown = new VDropdownTags(
        pgf::kSelect, pgf::liveRecords<ProductTag>([&products] { return products.productTagBox(); }),
        [this](const std::optional<QString> &guid) {
            if (guid)
                chooseTag(*guid);
        },
        [this](const QString &text) { addTag(text); }, tags);
    m_tagDropdown->setObjectName(child("Tags"));
    tagColumn->addWidget(m_tagDropdown);
    QWidget *tagIndicator = nullptr;
    column->addWidget(box(caption(QStringLiteral("Tags"), &tagIndicator), tags));
    // The three pointers were filled by the `caption` calls above. `setFetching` uses them without
    // a null test, so a caption meant for this list has to be given an indicator pointer.
    m_fetchIndicators = {categoryIndicator, brandIndicator, tagIndicator};

    // A product without a live value opens as "1". The callback reaches the row through the
    // member, which is assigned once the row's constructor has returned, so it must not run before
    // that.
    m_liveRow = new LiveSwitchRow(
        m_product->live.value_or(QStringLiteral("1")), m_prefix, LiveSwitchRow::LabelSide::before,
        [this] { toggleSwitch(m_liveRow->value() == QStringLiteral("1")); }, fields);
    column->addWidget(m_liveRow);
    column->addStretch(1);
    m_columns->addWidget(fields, 1);

    try {
        // The tags the product is linked to, in the order of the tag box.
        QSet<QString> linked;
        // Links are matched by guid, but the chips hold names: the rest of the form finds a
        // selected tag by its name.
        for (const auto &link : products.productTagJoinBox().values())
            if (link && link->productGuid == m_product->guid && link->tagGuid)
                linked.insert(*link->tagGuid);
        for (const auto &tag : products.productTagBox().values())
            if (tag && tag->guid && linked.contains(*tag->guid))
                m_selectedTags->append(tag->name.value_or(QString()));
        rebuildChips();

        // Filled first, listened to after: filling the fields is no edit.
        const auto write = [this](std::function<void(Product &, const QString &)> set) {
            // Makes one handler per field: `set` picks the member to write, and the handler stores
            // the text in the record before it refreshes.
            return [this, set = std::move(set)](const QString &text) {
                writeAsTyped(m_product, [&](Product &product) { set(product, text); });
                refresh();
            };
        };
        bindText(m_name, m_product->name.value_or(QString()),
                 write([](Product &product, const QString &text) { product.name = text; }));
        bindText(m_description, m_product->description.value_or(QString()),
                 write([](Product &product, const QString &text) { product.description = text; }));
        bindText(m_sku, m_product->sku.value_or(QString()),
                 write([](Product &product, const QString &text) { product.sku = text; }));
    } catch (...) {
        debugLog(QStringLiteral("Error in init: ") + errorText(std::current_exception()));
    }

    if (m_product->imagePath) {
        m_image->setPicture(QImage(), true);
        fireAndForget(showStoredPicture(*m_product->imagePath));
    }
    connect(&products, &Bloc::changed, this, [this] { refresh(); });
    // `caption` does not hide its spinners, so they are hidden here until a refresh reports that
    // it is loading.
    setFetching(false);
    refresh();
}

ProductGeneralForm::~ProductGeneralForm() = default;

// Either pointer may be null, which leaves that part out. The trailing label is the fixed "Already
// exists" marker named SkuExists, so a second caption asking for it would produce another widget
// of the same name.
QWidget *ProductGeneralForm::caption(const QString &text, QWidget **indicator, QLabel **trailing) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(manageLabel(text, 13, QFont::Medium, row));
    if (indicator) {
        auto *spinner = new VBusyIndicator(14, VBusyIndicator::Tone::Primary, row);
        layout->addWidget(spinner);
        *indicator = spinner;
    }
    layout->addStretch(1);
    if (trailing) {
        auto *label = manageLabel(QStringLiteral("Already exists"), 14, QFont::Normal, row);
        label->setObjectName(child("SkuExists"));
        QPalette red = label->palette();
        red.setColor(QPalette::WindowText, ThemeService::current().errorText);
        label->setPalette(red);
        label->hide();
        layout->addWidget(label);
        *trailing = label;
    }
    return row;
}

bool ProductGeneralForm::sizeHintShown() const {
    return !m_sizeHint->isHidden();
}

QStringList ProductGeneralForm::chipTexts() const {
    QStringList texts;
    for (QWidget *chip : m_chips)
        texts.append(static_cast<VInputChip *>(chip)->text());
    return texts;
}

bool ProductGeneralForm::skuExistsShown() const {
    return !m_skuExists->isHidden();
}

void ProductGeneralForm::setFetching(bool fetching) {
    m_fetching = fetching;
    for (QWidget *indicator : m_fetchIndicators)
        indicator->setVisible(fetching);
}

// Compares the text in the field, not the stored SKU, and moves a marker without blocking the
// typing. It also runs when the product store changes, since another product may take or give up
// the same SKU.
void ProductGeneralForm::refresh() {
    // At every change, so the marker follows the typing and the box.
    m_skuExists->setVisible(
        skuUsedByAnotherProduct(m_context.registry.get<ProductBloc>(), *m_product, m_sku->text()));
}

// The old chips are hidden at once but deleted later: a click on a chip's close mark leads here
// through `removeTag`, and deleting the sender inside its own signal could crash.
void ProductGeneralForm::rebuildChips() {
    for (QWidget *chip : m_chips) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (int i = 0; i < int(m_selectedTags->size()); ++i) {
        auto *chip = new VInputChip(m_selectedTags->at(i), child("TagChip"), m_chipsHost);
        // The position is captured, so it is valid until the list next changes. With A, B and C,
        // removing chip 1 leaves A and C; C was built with index 2 and needs a new chip with index
        // 1.
        connect(chip->closeMark(), &QAbstractButton::clicked, this, [this, i] { removeTag(i); });
        m_chipsHost->layout()->addWidget(chip);
        // A child added to a parent already on screen stays hidden until it is shown.
        chip->show();
        m_chips.push_back(chip);
    }
    m_chipsHost->setVisible(!m_chips.empty());
}

// The arguments after the product are live, category, brand and tags, as the calls in this class
// use them. The first three take strings, so a forgotten `nullopt` would compile and hand the guid
// over as another field.
void ProductGeneralForm::chooseCategory(const QString &guid) {
    fireAndForget(m_context.registry.get<ProductBloc>().updateProduct(m_product, std::nullopt, guid));
}

void ProductGeneralForm::chooseBrand(const QString &guid) {
    fireAndForget(
        m_context.registry.get<ProductBloc>().updateProduct(m_product, std::nullopt, std::nullopt, guid));
}

// Selected tags are compared by name, so a second tag with the same name is not added. The name
// joins the list before the store is called, because the store works from that shared list.
void ProductGeneralForm::chooseTag(const QString &guid) {
    ProductBloc &products = m_context.registry.get<ProductBloc>();
    for (const auto &tag : products.productTagBox().values()) {
        if (!tag || tag->guid != guid)
            continue;
        // A tag already on a chip is linked already.
        if (m_selectedTags->contains(tag->name.value_or(QString())))
            return;
        m_selectedTags->append(tag->name.value_or(QString()));
        rebuildChips();
        // The store links every named tag not linked yet and sends the new link at once.
        fireAndForget(
            products.updateProduct(m_product, std::nullopt, std::nullopt, std::nullopt, m_selectedTags));
        return;
    }
}

// The position finds the chip, the name finds the link: the store is given the name alone, so it
// is taken from the list first. A position outside the list is ignored.
void ProductGeneralForm::removeTag(int chip) {
    if (chip < 0 || chip >= int(m_selectedTags->size()))
        return;
    const QString name = m_selectedTags->takeAt(chip);
    rebuildChips();
    // Locally only: nothing is sent.
    fireAndForget(m_context.registry.get<ProductBloc>().deleteProductTag(m_product, name));
}

// The add entries: the popup closes, as its entries are out of date once the quick editor has
// saved; a name the store holds already is chosen instead of being made a second time.
void ProductGeneralForm::addCategory(const QString &text) {
    m_category->dropdown().closePopup();
    if (const auto existing = pgf::liveNamed(m_context.registry.get<ProductBloc>().categoryBox(), text)) {
        // The name was typed and not picked from the list, so the dropdown has to be told what to
        // show: the stored spelling, "Shoes" for a typed "shoes".
        m_category->setHint(existing->name.value_or(text));
        chooseCategory(*existing->guid);
        return;
    }
    showAddCategoryModal(m_context, this, text);
}

// Works like `addCategory` until no brand matches: then a blank brand is created first and the
// quick editor opens on that record, which makes this path asynchronous.
void ProductGeneralForm::addBrand(const QString &text) {
    m_brand->dropdown().closePopup();
    if (const auto existing = pgf::liveNamed(m_context.registry.get<ProductBloc>().brandBox(), text)) {
        m_brand->setHint(existing->name.value_or(text));
        chooseBrand(*existing->guid);
        return;
    }
    fireAndForget(createBrandAndEdit(text));
}

// The context is copied into the coroutine's frame, as `m_context` goes with the form. A failed
// creation ends the call without opening the editor.
QCoro::Task<> ProductGeneralForm::createBrandAndEdit(QString text) {
    const QPointer<ProductGeneralForm> self = this;
    const ScreenContext context = m_context;
    std::shared_ptr<Brand> brand;
    try {
        brand = co_await context.registry.get<BrandBloc>().createAndRetrieveBrand();
    } catch (...) {
        co_return; // logged by the brand store
    }
    if (!self) {
        // Nobody will edit it: the blank goes again.
        if (brand && brand->isInBox())
            brand->remove();
        co_return;
    }
    showAddBrandModal(context, this, brand, text);
}

// A match needs no hint text: `chooseTag` shows it as a chip, or does nothing when the chip is
// there already.
void ProductGeneralForm::addTag(const QString &text) {
    m_tagDropdown->dropdown().closePopup();
    if (const auto existing = pgf::liveNamed(m_context.registry.get<ProductBloc>().productTagBox(), text)) {
        chooseTag(*existing->guid);
        return;
    }
    showAddProductTagModal(m_context, this, text);
}

// The value is put on the record, and saved if the product is in a box, before the store's update
// starts. A failed save is reported and the update still follows.
void ProductGeneralForm::toggleSwitch(bool on) {
    const QString live = on ? QStringLiteral("1") : QStringLiteral("0");
    m_product->live = live;
    try {
        if (m_product->isInBox())
            m_product->save();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    // Stamps updatedAt, clears both flags, saves again and notifies.
    fireAndForget(m_context.registry.get<ProductBloc>().updateProduct(m_product, live));
}

// `m_imageLoading` is also the lock `pickImage` tests, so a path of `pickAndUpload` that leaves a
// living form must reset it.
void ProductGeneralForm::setImageLoading(bool loading) {
    m_imageLoading = loading;
    m_image->setBusy(loading);
}

void ProductGeneralForm::pickImage() {
    // One pick (and its upload) at a time.
    if (!m_imageLoading)
        fireAndForget(pickAndUpload());
}

// What is needed after a wait is taken before the first one, since the form's members go with it.
// If the form closes while the picker is open, nothing is uploaded; if it closes during the
// upload, the product still gets its picture address and is saved if it is in a box, and the form
// is left alone.
QCoro::Task<> ProductGeneralForm::pickAndUpload() {
    const QPointer<ProductGeneralForm> self = this;
    StoreRegistry &registry = m_context.registry;
    ImagePicker &picker = m_context.platform.imagePicker;
    const std::shared_ptr<Product> product = m_product;
    setImageLoading(true);
    const std::optional<QByteArray> bytes = co_await picker.pickImage();
    if (!self)
        co_return;
    if (!bytes) {
        setImageLoading(false);
        co_return;
    }
    m_imageBytes = *bytes;
    // Set before the upload starts, so that a stored picture still loading cannot cover the picked
    // one when it arrives.
    m_picked = true;
    m_sizeHint->hide();
    bool stored = false;
    try {
        QString owner = product->guid.value_or(QString());
        QString company = product->cguid.value_or(QString());
        QString type = pgf::kImageType;
        // The upload takes this copy over; `bytes` is needed again below to draw the panel.
        QByteArray picture = *bytes;
        const QString url = co_await uploadRecordPicture(registry, std::move(owner), std::move(company),
                                                         std::move(type), std::move(picture));
        // The product goes with the next save or upload pass; isUploaded stays as it was.
        product->imagePath = url;
        product->isSynced = false;
        if (product->isInBox())
            product->save();
        // Reached when neither the upload nor the local save has thrown; the panel's picture
        // changes on this flag alone.
        stored = true;
    } catch (...) {
        debugLog(QStringLiteral("Error picking or uploading image: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    setImageLoading(false);
    // A failed upload leaves the panel showing what it showed before.
    if (stored)
        m_image->setPicture(decodeRecordPicture(*bytes), true);
    refresh();
}

// Ends without touching the panel when the form has closed or a new picture was picked. A null
// image puts the panel into its broken state.
QCoro::Task<> ProductGeneralForm::showStoredPicture(QString address) {
    const QPointer<ProductGeneralForm> self = this;
    const QImage picture = co_await loadRecordPicture(address);
    // A picture picked meanwhile stays.
    if (!self || m_picked)
        co_return;
    if (picture.isNull())
        m_image->setBroken();
    else
        m_image->setPicture(picture, true);
}

// Measures the window and not the form, whose own width is smaller when something stands beside
// it. With a limit of 769, a window 768 wide stacks the columns and both field pairs, and one 769
// wide sets them side by side.
void ProductGeneralForm::applyWidth() {
    const QWidget *top = window();
    const int width = top ? top->width() : this->width();
    const bool stacked = width < m_stackBelow;
    // `m_placed` lets the first call through even when `m_stacked` already has the right value;
    // later calls return unless the limit was crossed, so ordinary resizing does not rearrange
    // anything.
    if (m_placed && stacked == m_stacked)
        return;
    m_placed = true;
    m_stacked = stacked;
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    m_columns->setDirection(direction);
    m_columns->setAlignment(m_imageColumn, stacked ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignTop);
    m_namePair->setDirection(direction);
    m_groupPair->setDirection(direction);
}

void ProductGeneralForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// A form can reach its window without being resized there, so the check is repeated on showing.
void ProductGeneralForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

void ProductGeneralForm::startRefresh() {
    if (m_refreshing)
        return;
    // Set before the coroutine starts, which clears it at its end; the other way round, a refresh
    // that ended at once would leave it set and block later ones.
    m_refreshing = true;
    fireAndForget(refreshData());
}

QCoro::Task<> ProductGeneralForm::refreshData() {
    const QPointer<ProductGeneralForm> self = this;
    if (!m_retrieval)
        m_retrieval = std::make_shared<RetrievalUtility>();
    ListRefresh plan;
    plan.fetches = {QStringLiteral("category"), QStringLiteral("brand"), QStringLiteral("productTag")};
    plan.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
        co_await retrieval.fetchUpsertBarcodes(sync);
    };
    ListRefreshHooks hooks;
    hooks.setLoading = [this](bool loading) { setFetching(loading); };
    // Copies, because they are moved into the call: the members must remain usable for the form
    // and a later refresh.
    ScreenContext context = m_context;
    std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    co_await runListRefresh(this, std::move(context), std::move(retrieval), std::move(plan),
                            std::move(hooks));
    if (self)
        m_refreshing = false;
}

} // namespace vantro
