/*
 * Builds the detail view of one cash-up and turns the same records into a printable report. The
 * constructor lays out two stacked pages, fills them from what is stored and starts fetchData,
 * which merges the fetched lines, collects the tenders with their cash split and draws again.
 * redraw reads lines, details and counted cash afresh on a store change, while showFigures only
 * passes on the tenders and split held in members, which fetchData alone sets. print and
 * documentData go through prepareReport, which reads the stores itself and leaves those members
 * untouched.
 */
#include "cashup/cashup_detail_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "cashup/cashup_tables.h"
#include "cashup/cashup_text.h"
#include "cashup/cashup_widgets.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "manage/manage_label.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/cents.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "pdfs/cashup_data.h"
#include "pdfs/cashup_pdf.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantro {

namespace cashup_detail_detail {

// A caption over its value, as the details panel shows them.
QWidget *detailField(const QString &caption, QLabel *value, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *label = manageLabel(caption, 13, QFont::Medium, box);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    label->setPalette(palette);
    column->addWidget(label);
    // The value label arrives with another parent; inside the box it hides, shows and is deleted
    // together with its caption, which is what lets redraw hide the whole note row.
    value->setParent(box);
    value->setWordWrap(true);
    column->addWidget(value);
    return box;
}

// What the report needs of the stores: the sites and users, and only the baskets the tenders name.
std::shared_ptr<DocumentListSources> reportSources(StoreRegistry &registry,
                                                   const std::vector<std::shared_ptr<Tender>> &tenders) {
    // A set, so several tenders of one basket cost one entry: tenders naming A, A and B give two
    // names, and a stored basket is listed once however many tenders name it. When no tender names
    // a basket, the basket box is not read.
    QSet<QString> named;
    for (const auto &tender : tenders)
        if (tender && tender->basketGuid)
            named.insert(*tender->basketGuid);
    DocumentListSources::Lists lists;
    lists.records.sites = registry.get<SiteBloc>().siteBox().values();
    lists.records.users = registry.get<UserBloc>().userBox().values();
    if (!named.isEmpty())
        for (const auto &basket : registry.get<BasketBloc>().basketBox().values())
            if (basket && basket->guid && named.contains(*basket->guid))
                lists.baskets.push_back(basket);
    return std::make_shared<DocumentListSources>(std::move(lists));
}

// Data and sources travel together because the viewer is given both; the shared pointer keeps the
// sources alive for as long as this struct is held.
struct PreparedReport {
    CashupDTO data;
    std::shared_ptr<DocumentListSources> sources; // what the report's generation reads
};

// The report of the stored lines and of the tenders collected afresh, split again, so that a Print
// before the opening fetch has ended hands real totals.
QCoro::Task<PreparedReport> prepareReport(StoreRegistry &registry, std::shared_ptr<CashUp> cashUp) {
    // cashUp comes in by value, so the coroutine's own frame holds the record until the wait below
    // is over, whatever the caller does with its pointer meanwhile.
    CashUpBloc &cashUps = registry.get<CashUpBloc>();
    const auto lines = cashUpLinesOf(cashUps.cashUpLineBox(), *cashUp);
    const auto tenders = cashUps.getCashUpTenders(*cashUp);
    const CashUpBreakdown split =
        cashUpBreakdown(tenders, registry.get<BasketBloc>().basketBox().values(),
                        registry.get<TenderTypeBloc>().tenderTypeBox().values(), BreakdownBaskets::skipOpen);
    PreparedReport report;
    // Held in report before stores() is asked, so the object that hands out documentStores stays
    // alive in this frame across the wait.
    report.sources = reportSources(registry, tenders);
    RecordList<CashUpLine> lineList(lines.begin(), lines.end());
    const auto documentStores = report.sources->stores();
    RecordList<const Tender> tenderList(tenders.begin(), tenders.end());
    // The split counts whole cents and the report takes currency units, hence the division: 12345
    // cents of cash sales become 123.45.
    const CashBreakdown cash{double(split.cashSales) / 100.0, double(split.tips) / 100.0,
                             double(split.pettyCash) / 100.0};
    report.data =
        co_await prepareCashupData(*cashUp, std::move(lineList), documentStores, std::move(tenderList), cash);
    co_return report;
}

} // namespace cashup_detail_detail

// All widgets must exist before the first showFigures and redraw, which use the members without
// null checks. The parameters cashUp and actions are moved from in the initialiser list, so the
// body has to use m_cashUp and m_actions.
CashUpDetailScreen::CashUpDetailScreen(const ScreenContext &context, std::shared_ptr<CashUp> cashUp,
                                       CashUpDetailActions actions, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_cashUp(std::move(cashUp))
    , m_actions(std::move(actions))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    namespace detail = cashup_detail_detail;
    setObjectName(QStringLiteral("CashUpDetailScreen"));
    StoreRegistry &registry = m_context.registry;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    // The cash-up is no longer on the till: a notice alone.
    m_gone = addNoCashUpPage(m_pages);
    m_gone->setObjectName(QStringLiteral("detailGone"));

    auto *page = new QWidget(m_pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    // Header: menu, back, title, the spinner while loading, Print.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_menu = addCashUpHeaderMenu(header, QStringLiteral("detailMenu"), m_actions.menu, page);
    auto *back = new VBackIcon(
        [this] {
            if (m_actions.back)
                m_actions.back();
        },
        page);
    back->setObjectName(QStringLiteral("detailBack"));
    header->addWidget(back);
    QLabel *title = manageLabel(QStringLiteral("Cash Up Overview"), 20, QFont::DemiBold, page);
    // With its own width ignored and no minimum, the title gives way first, so a narrow window
    // does not push the spinner and Print out of the header.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(0);
    header->addWidget(title, 1);
    m_spinner = new VBusyIndicator(20, VBusyIndicator::Tone::Primary, page);
    m_spinner->setObjectName(QStringLiteral("detailLoading"));
    m_spinner->hide();
    header->addWidget(m_spinner);
    m_print = new VPrimaryButton(
        QStringLiteral("Print"), [this] { fireAndForget(print()); }, page);
    m_print->setObjectName(QStringLiteral("detailPrint"));
    header->addWidget(m_print);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *scrolled = new QWidget(scroll);
    auto *column = new QVBoxLayout(scrolled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. The lines.
    m_lines = new VTableCashUpDetail(registry, m_cashUp, scrolled);
    column->addWidget(m_lines);

    // 2. Details, and the result with the counted cash.
    column->addWidget(cashUpDivider(Qt::Horizontal, scrolled));
    column->addWidget(cashUpSectionLabel(QStringLiteral("DETAILS"), scrolled));
    QFrame *details = cashUpCard("detailDetails", scrolled);
    m_detailsRow = new QBoxLayout(QBoxLayout::LeftToRight, details);
    m_detailsRow->setContentsMargins(20, 20, 20, 20);
    m_detailsRow->setSpacing(20);
    auto *fields = new QWidget(details);
    auto *fieldsColumn = new QVBoxLayout(fields);
    fieldsColumn->setContentsMargins(0, 0, 0, 0);
    fieldsColumn->setSpacing(12);
    m_type = cashUpText(QString(), 14, QFont::DemiBold, "detailType", fields);
    fieldsColumn->addWidget(detail::detailField(QStringLiteral("Type"), m_type, fields));
    m_completedBy = cashUpText(QString(), 14, QFont::DemiBold, "detailCompletedBy", fields);
    fieldsColumn->addWidget(detail::detailField(QStringLiteral("Completed By"), m_completedBy, fields));
    m_date = cashUpText(QString(), 14, QFont::DemiBold, "detailDate", fields);
    fieldsColumn->addWidget(detail::detailField(QStringLiteral("Date"), m_date, fields));
    m_note = cashUpText(QString(), 14, QFont::Normal, "detailNote", fields);
    // The row is kept besides the label, since redraw hides caption and value together when the
    // note is empty.
    m_noteRow = detail::detailField(QStringLiteral("Note"), m_note, fields);
    fieldsColumn->addWidget(m_noteRow);
    fieldsColumn->addStretch(1);
    m_detailsRow->addWidget(fields, 2);
    auto *result = new QWidget(details);
    auto *resultColumn = new QVBoxLayout(result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(4);
    // The caption stays blank here because its wording depends on the stored result; redraw sets
    // both parts from the same difference.
    const CashUpFigure resultFigure =
        addCashUpFigure(resultColumn, QString(), "detailResultLabel", "detailResult", result);
    m_resultLabel = resultFigure.caption;
    m_resultValue = resultFigure.value;
    resultColumn->addSpacing(8);
    m_cashInTill = addCashUpFigure(resultColumn, QStringLiteral("Total Cash in Till"), nullptr,
                                   "detailCashInTill", result)
                       .value;
    resultColumn->addStretch(1);
    m_detailsRow->addWidget(result, 1);
    column->addWidget(details);

    // 3. The cash split and the tenders, or the box saying there are none.
    m_figures = new CashUpTenderFigures(registry, scrolled);
    m_figures->setObjectName(QStringLiteral("detailFigures"));
    column->addWidget(m_figures);
    m_noTransactions = new CashUpNotice(QStringLiteral("cashUpEmpty"), scrolled);
    m_noTransactions->setObjectName(QStringLiteral("detailNoTransactions"));
    m_noTransactions->setContent(QStringLiteral("cashUpEmpty"), QStringLiteral("No Transactions"),
                                 QStringLiteral("No transactions were found for this cash up."));
    m_noTransactions->setMinimumHeight(220);
    column->addWidget(m_noTransactions);
    column->addStretch(1);
    scroll->setWidget(scrolled);
    layout->addWidget(scroll, 1);
    // Added after the notice page, and redraw picks by position: index 0 is the notice, index 1
    // this page. Another order here would swap the two.
    m_pages->addWidget(page);

    // The list names the base type because the four stores are of different classes. Passing this
    // as the receiver ends the connections with the screen. A notification leads to redraw alone,
    // so it does not collect the tenders again.
    for (Bloc *store :
         std::initializer_list<Bloc *>{&registry.get<UserBloc>(), &registry.get<CashUpBloc>(),
                                       &registry.get<TenderTypeBloc>(), &registry.get<SiteBloc>()})
        connect(store, &Bloc::changed, this, &CashUpDetailScreen::redraw);
    // m_tenders is still empty here, so the figures start hidden; fetchData calls showFigures
    // again once it has collected the tenders. The fetch starts last, when the stored state is
    // already drawn.
    showFigures();
    redraw();
    fireAndForget(fetchData());
}

CashUpDetailScreen::~CashUpDetailScreen() = default;

// The page position lives in the figures widget; this method and the two below pass through to it,
// so the screen has no second position to keep in step.
const ListPager &CashUpDetailScreen::pager() const {
    return m_figures->pager();
}

void CashUpDetailScreen::nextPage() {
    m_figures->nextPage();
}

void CashUpDetailScreen::previousPage() {
    m_figures->previousPage();
}

void CashUpDetailScreen::redraw() {
    StoreRegistry &registry = m_context.registry;
    // A null cash-up is treated like one removed from its box. The early return below leaves the
    // detail widgets as they were, hidden behind the notice page, and nothing further down needs
    // its own null check.
    const bool stored = m_cashUp && m_cashUp->isInBox();
    m_pages->setCurrentIndex(stored ? 1 : 0);
    if (!stored)
        return;
    const CashUp &cashUp = *m_cashUp;
    const QPointer<CashUpDetailScreen> self = this;
    // The callback may come when the permission changes later, so it goes through the guarded
    // pointer and not through this. It redraws the screen, which asks for the permission again.
    m_print->setVisible(checkPermissionUpdateLive(registry, QStringLiteral("Allow Reprint"), this, [self] {
        if (self)
            self->redraw();
    }));
    // Set from the flag on each pass, so a store notification in the middle of the fetch leaves
    // the spinner running.
    m_spinner->setVisible(m_loading);
    m_lines->redraw();

    // Type 0 is the store's cash-up; any other value reads as a cashier's.
    m_type->setText(cashUp.cashupType == 0 ? QStringLiteral("Store Cash Up")
                                           : QStringLiteral("Cashier Cash Up"));
    QString completedBy;
    // Both sides of the comparison are optional, and two empty optionals compare equal. Requiring
    // userGuid first keeps a user without a guid from being named as the one who completed it.
    // With no match the field is blank.
    if (cashUp.guid && cashUp.userGuid)
        for (const auto &user : registry.get<UserBloc>().userBox().values())
            if (user && user->guid == cashUp.userGuid) {
                completedBy = user->fname.value_or(QString());
                break;
            }
    m_completedBy->setText(completedBy);
    m_date->setText(cashUp.createdAt && cashUp.createdAt->isValid() ? cashUpDateText(*cashUp.createdAt)
                                                                    : QString());
    const QString note = cashUp.note.value_or(QString());
    m_note->setText(note);
    m_noteRow->setVisible(!note.isEmpty());

    // The stored result, not the lines' own difference: the two are not reconciled.
    const CashUpDifference difference = cashUpDifference(cashUpCents(cashUp.difference.value_or(0.0)));
    m_resultLabel->setText(difference.label);
    m_resultValue->setText(difference.value);
    const QColor tone = textTone(difference.color, ThemeService::current());
    QPalette palette = m_resultValue->palette();
    palette.setColor(QPalette::WindowText, tone);
    m_resultValue->setPalette(palette);
    // The application's style sheet sets label colours; the value's own colour goes over it.
    m_resultValue->setStyleSheet(QStringLiteral("color: %1;").arg(tone.name()));
    // Summed in whole cents, so no rounding error builds up over several lines: Cash lines
    // declared at 100.00 and 50.25 give 10000 + 5025 = 15025. A line without a declared amount
    // adds nothing, and lines of other tender names are left out.
    qint64 cash = 0;
    for (const auto &line : cashUpLinesOf(registry.get<CashUpBloc>().cashUpLineBox(), cashUp))
        if (line->tenderName == QLatin1String("Cash"))
            cash = addCents(cash, cashUpCents(line->declared.value_or(0.0)));
    m_cashInTill->setText(cashUpAmountText(cash));
    applyWidth();
}

// Works only from m_breakdown and m_tenders, so both must be set before the call. The figures and
// the no-transactions box exclude each other: exactly one is set visible.
void CashUpDetailScreen::showFigures() {
    m_figures->setBreakdown(m_breakdown);
    m_figures->setTenders(m_tenders);
    m_figures->setVisible(!m_tenders.empty());
    m_noTransactions->setVisible(m_tenders.empty());
}

// Goes by the window's width, not this widget's. At 1200 the menu button shows and the panel is
// stacked; at 1201 the button goes and the two halves stand side by side. redraw calls this too,
// so the layout is also brought up to date without a resize.
void CashUpDetailScreen::applyWidth() {
    const int width = window()->width();
    m_menu.setShown(width <= kMenuWidth);
    // Narrower: the result and the counted cash above the details.
    m_detailsRow->setDirection(width > kMenuWidth ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    m_lines->readWidth();
    m_figures->readWidth();
}

void CashUpDetailScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

QCoro::Task<> CashUpDetailScreen::fetchData() {
    // What is needed after a wait is copied into the coroutine's frame now, because the screen may
    // be deleted while it is suspended. From then on members may be touched only after self has
    // been checked.
    const QPointer<CashUpDetailScreen> self = this;
    const ScreenContext context = m_context;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    auto hooks = sessionHooksFor(context.router);
    co_await checkConnection(context.registry, this, std::move(hooks));
    if (!self)
        co_return;
    // The spinner starts only after the connection check, whereas m_fetching has been true since
    // the screen was created; isLoading and isFetching therefore differ during that check.
    m_loading = true;
    m_spinner->setVisible(true);
    const SyncContext sync(context.registry, this);
    const auto guid = cashUp ? cashUp->guid.value_or(QString()) : QString();
    co_await retrieval->fetchUpsertCashupLines(sync, guid);
    if (!self)
        co_return;
    if (cashUp) {
        // Collected after the lines are merged, and the split is worked out from the same
        // m_tenders, so the list and its totals match. These are the only assignments to both
        // members.
        m_tenders = context.registry.get<CashUpBloc>().getCashUpTenders(*cashUp);
        m_breakdown = cashUpBreakdown(m_tenders, context.registry.get<BasketBloc>().basketBox().values(),
                                      context.registry.get<TenderTypeBloc>().tenderTypeBox().values(),
                                      BreakdownBaskets::skipOpen);
    }
    // Cleared before redraw, which sets the spinner from m_loading; the other way round it would
    // keep turning.
    m_loading = false;
    m_fetching = false;
    showFigures();
    redraw();
}

// Returns the data alone; the sources are released when this coroutine ends. Unlike print() it has
// no guard against a second call and lets errors reach the caller.
QCoro::Task<CashupDTO> CashUpDetailScreen::documentData() {
    cashup_detail_detail::PreparedReport report =
        co_await cashup_detail_detail::prepareReport(m_context.registry, m_cashUp);
    co_return std::move(report.data);
}

QCoro::Task<> CashUpDetailScreen::print() {
    // A press while a report is still being made or viewed ends here, since m_printing stays set
    // until the viewer's wait is over.
    if (m_printing || !m_cashUp)
        co_return;
    m_printing = true;
    const QPointer<CashUpDetailScreen> self = this;
    const ScreenContext context = m_context;
    const std::shared_ptr<CashUp> cashUp = m_cashUp;
    try {
        cashup_detail_detail::PreparedReport report =
            co_await cashup_detail_detail::prepareReport(context.registry, cashUp);
        // A screen closed while the report was prepared opens no viewer.
        if (self) {
            PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
            // The sources are passed by reference, so report has to stay in this frame until the
            // viewer has finished; only its data is moved out.
            co_await viewCashupPdf(viewer, std::move(report.data), *report.sources);
        }
    } catch (...) {
        // Nothing is shown for a report that could not be made; the screen stays as it was.
        debugLog(QStringLiteral("Error printing cash-up: ") + errorText(std::current_exception()));
    }
    // Reached after success and failure alike, as the handler above swallows the error. Without
    // this reset Print would do nothing for the rest of the screen's life.
    if (self)
        m_printing = false;
}

} // namespace vantro
