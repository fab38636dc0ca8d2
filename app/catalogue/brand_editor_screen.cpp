/*
 * Edits one brand, held by shared pointer, through a name field and a live switch. An edit runs
 * writeFields, which copies both values into the record; save() sends the record through BrandBloc
 * under m_busy, and cancelling or deleting is refused while that runs. Whether the brand is new
 * hangs on an empty guid, which the constructor, the save, the cancel and the delete each test.
 * The ways out end in leave(), which calls the owner's callback if there is one.
 */
#include "catalogue/brand_editor_screen.h"

#include "blocs/bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "components/toast_service.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/write_as_typed.h"
#include "models/brand.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace vantro {

BrandEditorScreen::BrandEditorScreen(const ScreenContext &context, std::shared_ptr<Brand> brand,
                                     std::function<void()> onToggleSidebar, std::function<void()> onBack,
                                     QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_brand(std::move(brand))
    , m_onBack(std::move(onBack))
    , m_busy(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    setObjectName(QStringLiteral("BrandEditorScreen"));
    m_frame = new EditorFrame(QStringLiteral("brand"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    const bool isNew = !m_brand->guid;
    m_frame->setNew(isNew, isNew ? QStringLiteral("Add Brand") : QStringLiteral("Update Brand"));

    m_frame->addSection(QStringLiteral("General"));
    m_name = new VTextField;
    m_name->setObjectName(QStringLiteral("brandName"));
    m_name->setPlaceholderText(QStringLiteral("Enter..."));
    m_frame->addField(QStringLiteral("Name *"), m_name);

    // A brand with no live value shows as "1". That default reaches the record with the first edit
    // of either field, since writeFields writes both together.
    m_liveRow = new LiveSwitchRow(m_brand->live.value_or(QStringLiteral("1")), QStringLiteral("brand"),
                                  LiveSwitchRow::LabelSide::before, [this] { writeFields(); });
    m_frame->addField(QString(), m_liveRow);

    // Filled first, listened to after: filling the field is no edit.
    bindText(m_name, m_brand->name.value_or(QString()), [this](const QString &) { writeFields(); });
}

void BrandEditorScreen::writeFields() {
    writeAsTyped(m_brand, [this](Brand &brand) {
        brand.name = m_name->text();
        brand.live = m_liveRow->value();
    });
}

void BrandEditorScreen::save() {
    if (m_busy.isBusy())
        return;
    if (m_name->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    m_busy.start([this] { return upsertBrand(); }, [this] { leave(); });
}

QCoro::Task<> BrandEditorScreen::upsertBrand() {
    // The brand and the store outlive the screen: nothing below touches the screen.
    BrandBloc &brands = m_context.registry.get<BrandBloc>();
    const std::shared_ptr<Brand> brand = m_brand;
    // Read before the guid is set below: from that line on the brand no longer looks new, and the
    // choice between insert and update at the end would fall on update.
    const bool isNew = !brand->guid;
    if (isNew) {
        brand->guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        brand->cguid = currentCompanyGuid(m_context.registry.get<CompanyBloc>().companyBox());
        brand->createdAt.reset();
        brand->updatedAt = storeNow();
        brand->save();
    }
    // An exception here leaves the coroutine and reaches m_busy. One from the transporter calls
    // below is caught, so the save then ends as a finished one.
    co_await brands.updateBrand(brand);
    try {
        if (isNew)
            co_await brands.insertBrandTransporter(brand);
        else
            co_await brands.updateBrandTransporter(brand);
    } catch (...) {
        debugLog(QStringLiteral("Error saving brand to cloud: ") + errorText(std::current_exception()));
    }
}

void BrandEditorScreen::cancel() {
    if (m_busy.isBusy())
        return;
    // No guid means the brand was never added, so its blank record goes. If removing it throws,
    // the error is reported and the screen still closes.
    if (!m_brand->guid && m_brand->isInBox()) {
        try {
            m_brand->remove();
        } catch (...) {
            reportUncaught(std::current_exception());
        }
    }
    leave();
}

void BrandEditorScreen::askToDelete() {
    if (!m_busy.isBusy())
        fireAndForget(confirmDelete());
}

QCoro::Task<> BrandEditorScreen::confirmDelete() {
    // The steps below hold the store and the brand, not the screen, so they do not depend on its
    // members.
    BrandBloc *brands = &m_context.registry.get<BrandBloc>();
    const std::shared_ptr<Brand> brand = m_brand;
    RecordDeletion deletion{QStringLiteral("brand"), brand->name};
    deletion.mark = [brand] {
        brand->deletedAt = storeNow();
        brand->live = QStringLiteral("0");
        brand->save();
    };
    deletion.send = [brands, brand]() -> QCoro::Task<> {
        // A brand without a guid was never created at the back end, so there is nothing to delete
        // there.
        if (brand->guid)
            co_await brands->deleteBrandTransporter(brand);
    };
    return confirmDeleteRecord(this, std::move(deletion), [this] { leave(); });
}

void BrandEditorScreen::leave() {
    if (m_onBack)
        m_onBack();
}

} // namespace vantro
