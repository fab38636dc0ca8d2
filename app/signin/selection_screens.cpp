/*
 * Builds two picker dialogs as lists of rows over a box of records. A tap on a row writes the
 * marks into the records, saves them and emits the store's changed signal; the picker rebuilds its
 * rows on that signal, so what is checked on screen comes from the records and not from the
 * widgets. Continue in the company picker closes its layer and presents the location picker on the
 * same host. Continue in the location picker needs a marked location, then runs the connection
 * check and the data fetch as a coroutine before it closes and routes on.
 */
#include "signin/selection_screens.h"

#include "blocs/company_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "db/box.h"
#include "models/company.h"
#include "models/site.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "signin/sign_in_controller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace vantro {

namespace selection_screens_detail {

// The result is a new vector that shares the records it was given, so a row acts on the same
// record that came in while the input keeps its order.
template <class T> std::vector<std::shared_ptr<T>> listed(const std::vector<std::shared_ptr<T>> &all) {
    std::vector<std::shared_ptr<T>> rows;
    for (const auto &record : all) {
        if (record->live == 1 && !record->deletedAt)
            rows.push_back(record);
    }
    // The stable sort leaves records with equal names in their input order. Case is ignored:
    // "beta", "Alpha", "alpha" come out as "Alpha", "alpha", "beta".
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return a->name.value_or(QString()).toLower() < b->name.value_or(QString()).toLower();
    });
    return rows;
}

// Every record loses its mark, listed or not, and the chosen one gets it; each change is saved.
template <class T>
void markOnly(const std::vector<std::shared_ptr<T>> &all, const std::shared_ptr<T> &chosen) {
    for (const auto &record : all) {
        if (record->isSignedIn != false) {
            record->isSignedIn = false;
            record->save();
        }
    }
    // This has to follow the loop, which takes the mark off the chosen record too if it already
    // had one.
    chosen->isSignedIn = true;
    chosen->save();
}

// One row: the name in semi-bold and a check box; the whole row (or the box) marks the record.
class SelectionPickerRow : public QFrame {
public:
    SelectionPickerRow(const QString &name, bool marked, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("pickerRow"));
        setProperty("marked", marked);
        setAutoFillBackground(true);
        QPalette colours = palette();
        QColor tint = ThemeService::current().primary;
        // A marked row gets the primary colour at one tenth opacity. The palette's Window colour
        // shows because the background fill is switched on above.
        tint.setAlphaF(0.1);
        colours.setColor(QPalette::Window, marked ? tint : ThemeService::current().surface);
        setPalette(colours);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        auto *label = new QLabel(name, this);
        label->setObjectName(QStringLiteral("rowName"));
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        layout->addWidget(label, 1);
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("rowCheck"));
        // setChecked() does not emit clicked, so building a row that is already marked never calls
        // onTap.
        box->setChecked(marked);
        // The box's own new value is not used: a tap marks the row, as a tap on the row does.
        QObject::connect(box, &QCheckBox::clicked, this, [this] { m_onTap(); });
        layout->addWidget(box);
    }

protected:
    // A click on the name ends here as well, since a plain label passes mouse events on to its
    // parent. The check box keeps the clicks it handles, so one tap calls m_onTap once.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

void clearRows(QVBoxLayout *rows) {
    while (QLayoutItem *item = rows->takeAt(0)) {
        // A rebuild can start inside a row's own handler: tap, mark(), changed, rebuild().
        // deleteLater() lets that handler return before its row is destroyed, where a plain delete
        // would free the row while its code still runs. The layout item is ours after takeAt() and
        // can go at once.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// Returns the inner layout that holds nothing but rows, so clearRows() can empty it without
// touching the heading. What the caller adds to the picker's own layout afterwards stands below
// the rows.
QVBoxLayout *pickerFrame(QFrame *picker, const QString &title) {
    picker->setAutoFillBackground(true);
    picker->setFixedWidth(440);
    auto *layout = new QVBoxLayout(picker);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, picker);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    QFont font = heading->font();
    font.setBold(true);
    font = sign_in_parts::enlarged(font, 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    layout->addLayout(rows);
    return rows;
}

} // namespace selection_screens_detail

using namespace selection_screens_detail;

std::vector<std::shared_ptr<Company>> listedCompanies(const std::vector<std::shared_ptr<Company>> &all) {
    return listed(all);
}

std::vector<std::shared_ptr<Site>> listedSites(const std::vector<std::shared_ptr<Site>> &all) {
    return listed(all);
}

CompanySelectionScreen::CompanySelectionScreen(const ScreenContext &context, QWidget *parent)
    : QFrame(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("CompanySelectionScreen"));
    m_rows = pickerFrame(this, QStringLiteral("Choose Company"));
    auto *proceed = new VButtonPrimaryLarge(
        QStringLiteral("Continue"), [this] { continueOn(); }, this);
    proceed->setObjectName(QStringLiteral("continueButton"));
    layout()->addWidget(proceed);
    connect(&context.registry.get<CompanyBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    rebuild();
}

void CompanySelectionScreen::rebuild() {
    clearRows(m_rows);
    for (const auto &company : listedCompanies(m_context.registry.get<CompanyBloc>().companyBox().values())) {
        // The lambda holds a shared pointer, so the record stays alive as long as a row can still
        // mark it.
        m_rows->addWidget(new SelectionPickerRow(
            company->name.value_or(QStringLiteral("Unknown Company")), company->isSignedIn == true,
            [this, company] { mark(company); }, this));
    }
}

void CompanySelectionScreen::mark(const std::shared_ptr<Company> &company) {
    CompanyBloc &store = m_context.registry.get<CompanyBloc>();
    markOnly(store.companyBox().values(), company);
    Q_EMIT store.changed();
}

void CompanySelectionScreen::continueOn() {
    DialogLayer *layer = sign_in_parts::layerOf(this);
    if (!layer)
        return;
    // The host is read before finish(), so nothing is asked of the layer once it has been closed.
    QWidget *host = layer->parentWidget();
    layer->finish();
    DialogLayer::present(host, new SiteSelectionScreen(m_context));
}

SiteSelectionScreen::SiteSelectionScreen(const ScreenContext &context, QWidget *parent)
    : QFrame(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("SiteSelectionScreen"));
    m_rows = pickerFrame(this, QStringLiteral("Choose Location"));
    auto *proceed = new VButtonPrimaryLarge(
        QStringLiteral("Continue"), [this] { fireAndForget(continueOn()); }, this);
    proceed->setObjectName(QStringLiteral("continueButton"));
    m_continue = proceed;
    auto *progress = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, this);
    progress->setObjectName(QStringLiteral("busyIndicator"));
    progress->hide();
    m_progress = progress;
    layout()->addWidget(proceed);
    // The cast holds because pickerFrame() installed a QVBoxLayout on this picker; the overload
    // with an alignment is not part of QLayout.
    static_cast<QVBoxLayout *>(layout())->addWidget(progress, 0, Qt::AlignCenter);
    connect(&context.registry.get<SiteBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    rebuild();
}

void SiteSelectionScreen::rebuild() {
    clearRows(m_rows);
    for (const auto &site : listedSites(m_context.registry.get<SiteBloc>().siteBox().values())) {
        m_rows->addWidget(new SelectionPickerRow(
            site->name.value_or(QStringLiteral("Unknown Site")), site->isSignedIn == true,
            [this, site] { mark(site); }, this));
    }
}

void SiteSelectionScreen::mark(const std::shared_ptr<Site> &site) {
    SiteBloc &store = m_context.registry.get<SiteBloc>();
    markOnly(store.siteBox().values(), site);
    Q_EMIT store.changed();
}

// The button and the indicator are never shown together, and with the button hidden Continue
// cannot be pressed again during the awaits.
void SiteSelectionScreen::setBusy(bool busy) {
    m_busy = busy;
    m_continue->setVisible(!busy);
    m_progress->setVisible(busy);
}

QCoro::Task<> SiteSelectionScreen::continueOn() {
    const auto sites = m_context.registry.get<SiteBloc>().siteBox().values();
    const bool anyMarked =
        std::any_of(sites.begin(), sites.end(), [](const auto &site) { return site->isSignedIn == true; });
    if (!anyMarked) {
        ToastOptions options;
        options.type = ToastType::Error;
        options.autoCloseDurationMs = 4000;
        VToastError::showToast(m_context.toasts, QStringLiteral("Please select a location to continue"),
                               QStringLiteral("No Location Selected"), options);
        co_return;
    }
    // The picker can be destroyed while an await is pending. The pointer is then null, and the
    // coroutine ends without touching a member.
    QPointer<SiteSelectionScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    setBusy(true);
    // The loading screen follows, so the session check is skipped.
    const SessionHooks hooks;
    co_await checkConnection(registry, this, hooks, true);
    if (!self)
        co_return;
    co_await fetchSignedInData(registry, m_retrieval, this);
    if (!self)
        co_return;
    setBusy(false);
    const QString route = signedInRoute(m_context);
    if (DialogLayer *layer = sign_in_parts::layerOf(this))
        layer->finish();
    m_context.router.replaceNamed(route);
}

} // namespace vantro
