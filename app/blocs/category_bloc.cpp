/*
 * Keeps product categories in a local box and carries their changes to the back end. Local writes
 * change the box first and then notify; their errors end in the log, so awaiting them does not
 * tell the caller whether the write succeeded. The create and update sends share one path: claim
 * the category, turn it into form fields, send, and mark it synced only on a successful answer.
 * Writes of fetched records go to the same box but skip the notification and the event log.
 */
#include "blocs/category_bloc.h"

#include "blocs/send_claim.h"

namespace vantro {

namespace category_bloc_detail {
const QString kCategoriesPath = QStringLiteral("/categories");

// The back end reads the name under "cat" as well as "name".
const FormTable<VCategory> &categoryForm() {
    // Built on the first call and shared by later ones. Both name entries point at the same
    // member, so the two values sent cannot differ.
    static const FormTable<VCategory> form{
        {QStringLiteral("guid"), &VCategory::guid},   {QStringLiteral("cguid"), &VCategory::cguid},
        {QStringLiteral("cat"), &VCategory::name},    {QStringLiteral("name"), &VCategory::name},
        {QStringLiteral("color"), &VCategory::color}, {QStringLiteral("live"), &VCategory::live},
    };
    return form;
}
} // namespace category_bloc_detail

CategoryBloc::CategoryBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_categoryBox(lookUpBox<VCategory>(QStringLiteral("categoryBox"))) {
    notifyListeners();
}

QCoro::Task<> CategoryBloc::createCategory(std::shared_ptr<VCategory> category) {
    try {
        m_categoryBox.add(std::move(category));
        notifyListeners();
        logEvent(QStringLiteral("category_created"));
    } catch (...) {
        logFailure(QStringLiteral("Error creating category: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CategoryBloc::updateCategory(std::shared_ptr<VCategory> category) {
    try {
        // Under its own key: a position read before an await may hold another category by now.
        if (!category || category->box() != &m_categoryBox.base() || !category->key())
            throw DbError(QStringLiteral("This category is not in the category box."));
        // The key is copied out before the call below moves the pointer; reading it through
        // category among the same arguments could dereference an already emptied pointer.
        const db::Key key = *category->key();
        m_categoryBox.put(key, std::move(category));
        notifyListeners();
        logEvent(QStringLiteral("category_updated"));
    } catch (...) {
        logFailure(QStringLiteral("Error updating category: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CategoryBloc::insertCategoryTransporter(std::shared_ptr<VCategory> category) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("categoryBox");
    // The claim is a local of the coroutine, so it lives through the request and the sync marking.
    // Without one the method ends quietly and sends nothing.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_categoryBox, category, SendOf::create);
    if (!claim)
        co_return;
    auto fields = category_bloc_detail::categoryForm().fields(*category);
    const BackEndAnswer answer =
        co_await sendCreate(category_bloc_detail::kCategoriesPath, std::move(fields));
    if (answer.success)
        co_await updateCategorySync(category);
}

QCoro::Task<> CategoryBloc::updateCategoryTransporter(std::shared_ptr<VCategory> category) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("categoryBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_categoryBox, category, SendOf::update);
    if (!claim)
        co_return;
    // Read after the claim is granted, so changes made to the category during that wait are sent
    // too. The whole form goes out, not just the changed fields.
    auto fields = category_bloc_detail::categoryForm().fields(*category);
    const BackEndAnswer answer =
        co_await sendUpdate(category_bloc_detail::kCategoriesPath, std::move(fields));
    if (answer.success)
        co_await updateCategorySync(category);
}

QCoro::Task<> CategoryBloc::updateCategorySync(std::shared_ptr<VCategory> category) {
    const QString prefix = QStringLiteral("Error updating category after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(category, prefix);
}

QCoro::Task<> CategoryBloc::deleteCategoryTransporter(std::shared_ptr<VCategory> category) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), category->guid);
    // Refers into form, which must therefore stay alive until the awaited send is done.
    const FormFields &fields = form.fields();
    co_await sendDelete(category_bloc_detail::kCategoriesPath, fields);
}

QCoro::Task<> CategoryBloc::createCategoryFromDB(std::shared_ptr<VCategory> category) {
    try {
        m_categoryBox.add(std::move(category));
    } catch (...) {
        logFailure(QStringLiteral("Error creating category from DB: "), std::current_exception());
    }
    co_return;
}

// An argument without a value overwrites too: a local colour of "red" is cleared when color
// arrives as nullopt.
QCoro::Task<> CategoryBloc::updateCategoryFromDB(std::shared_ptr<VCategory> category,
                                                 std::optional<QString> color, std::optional<QString> live,
                                                 std::optional<QString> name) {
    try {
        category->color = std::move(color);
        category->live = std::move(live);
        category->name = std::move(name);
        startSave(category);
    } catch (...) {
        logFailure(QStringLiteral("Error updating category from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
