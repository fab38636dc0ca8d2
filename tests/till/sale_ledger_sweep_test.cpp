// A sale's money through a kill at every moment. One payment (cash with change, split cash and
// card, card alone, a cash part payment followed by a line's removal, a card part payment that a
// sign-out gives back, a part refund of a discounted sale) runs against a back end that answers, refuses the sale or hangs, while
// every write to the box files is recorded. Then, for each write, the till is started again from the box
// files as they stood right after it (and with that write torn half-way): the start-up clean-up,
// the advices owed and an upload pass run, and the ledger is checked; the unfinished payment is then
// completed with what it holds and checked again.
#include "blocs/sale_ledger.h"
#include "blocs/tender_bloc.h"
#include "cardterminal/approval_advices.h"
#include "db/box_file.h"
#include "models/product.h"
#include "payment_fixture.h"
#include "root/sign_out_screens.h"
#include "shell/local_database.h"
#include "net/http_client.h"
#include "support/wait.h"
#include "sync/clean_up_utility.h"
#include "sync/cloud_sync_utility.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

using namespace vantro;

namespace {

// The box files as written: each write and truncation in order, with its bytes, so that the files
// can be laid again as they stood after any write (a box that is emptied rewrites its file, so the
// files at the end of a run are no prefix of what they were).
struct WriteLog {
    struct Write {
        QString path;
        qint64 end;
        qint64 start;
        std::size_t requestsBefore; // what the back end had received when the write was made
        std::size_t op;             // its place among the operations
    };
    struct Op {
        QString path;
        qint64 offset = 0; // a write's start, or a truncation's length
        QByteArray data;
        bool truncation = false;
    };
    std::vector<Write> writes;
    std::vector<Op> ops;
    std::function<std::size_t()> requests;
    bool recording = false;
};

class RecordingFile : public db::BoxFile {
public:
    RecordingFile(std::unique_ptr<db::BoxFile> file, QString path, std::shared_ptr<WriteLog> log)
        : m_file(std::move(file))
        , m_path(std::move(path))
        , m_log(std::move(log)) {}
    qint64 size() override { return m_file->size(); }
    qint64 read(qint64 offset, char *data, qint64 count) override { return m_file->read(offset, data, count); }
    void write(qint64 offset, const char *data, qint64 count) override {
        m_file->write(offset, data, count);
        if (!m_log->recording)
            return;
        m_log->writes.push_back(
            {m_path, offset + count, offset, m_log->requests ? m_log->requests() : 0, m_log->ops.size()});
        m_log->ops.push_back({m_path, offset, QByteArray(data, count), false});
    }
    void truncate(qint64 length) override {
        m_file->truncate(length);
        if (m_log->recording)
            m_log->ops.push_back({m_path, length, {}, true});
    }
    void sync() override { m_file->sync(); }

private:
    std::unique_ptr<db::BoxFile> m_file;
    QString m_path;
    std::shared_ptr<WriteLog> m_log;
};

enum class Flow { cash, split, card, removal, signOut, refund };
enum class BackEnd { answering, refusing, hung };

struct SweepCase {
    const char *name;
    Flow flow;
    BackEnd backEnd;
};

constexpr double kTotal = 26.0;
constexpr double kSecondLine = 10.0;

class SaleLedgerSweepTest : public test::PaymentFixture, public ::testing::WithParamInterface<SweepCase> {
protected:
    void SetUp() override {
        PaymentFixture::SetUp();
        startTerminal();
        m_writes = std::make_shared<WriteLog>();
        m_writes->requests = [this] { return backend.requests().size(); };
        m_files = path();
        reopen(m_files, true);
    }

    // The stores go without any clean-up and the database is opened afresh on the directory.
    void reopen(const QString &directory, bool recorded) {
        test::finishOpenDialogs();
        router->setContext(nullptr);
        context.reset();
        registry.reset();
        database.reset();
        database = std::make_unique<db::BoxDatabase>();
        if (recorded) {
            auto writes = m_writes;
            database->setFileOpener([writes](const QString &file, db::FileMode mode) -> std::unique_ptr<db::BoxFile> {
                return std::make_unique<RecordingFile>(db::openPosixBoxFile(file, mode), file, writes);
            });
        }
        database->setDirectory(directory);
        registerRecordAdapters(database->registry());
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, platform});
        router->setContext(context.get());
    }

    std::shared_ptr<TenderType> typeNamed(const QString &name) {
        for (const auto &type : box<TenderType>(QStringLiteral("tenderTypeBox")).values())
            if (type->name == name)
                return type;
        return nullptr;
    }

    // The payment as the cashier makes it, run to its end with every write recorded.
    // A sold sale of two lines with a 10 % sale discount, at the back end: 26.00 + 28.00 - 5.40.
    std::shared_ptr<Basket> storeSoldSale() {
        auto sold = test::makeRecord<Basket>([](Basket &b) {
            b.guid = QStringLiteral("s-1");
            b.sguid = QStringLiteral("Main");
            b.status = 3;
            b.documentNumber = QStringLiteral("S-MAT-1");
            b.cashierGuid = QStringLiteral("u-1");
            b.incl = 48.60;
            b.excl = 48.60 / 1.15;
            b.vat = 48.60 - 48.60 / 1.15;
            b.discount = 5.40;
            b.discountPercentage = 10.0;
            b.tenderTotal = 48.60;
            b.tenderChange = 0.0;
            b.createdAt = QDateTime(QDate(2024, 6, 3), QTime(9, 0));
            b.isSynced = b.isUploaded = true;
        });
        box<Basket>(QStringLiteral("basketBox")).add(sold);
        int number = 0;
        for (const auto &[guid, sell] : {std::pair{QStringLiteral("p-a"), 26.0}, std::pair{QStringLiteral("p-b"), 28.0}}) {
            ++number;
            box<Product>(QStringLiteral("productBox")).add(test::makeRecord<Product>([&](Product &p) {
                p.guid = guid;
                p.name = guid;
                p.sell = sell;
                p.vat = 15.0;
                p.type = 1;
                p.live = QStringLiteral("1");
            }));
            box<BasketLine>(QStringLiteral("basketLineBox")).add(test::makeRecord<BasketLine>([&](BasketLine &l) {
                l.guid = QStringLiteral("sl-") + QString::number(number);
                l.basketGuid = QStringLiteral("s-1");
                l.productGuid = guid;
                l.lineNumber = number;
                l.qty = 1;
                l.sell = sell;
                l.vat = 15.0;
                l.discount = 0.0;
                l.createdAt = sold->createdAt;
                l.isSynced = l.isUploaded = true;
            }));
        }
        registry->get<TenderBloc>().addPaymentTender(QStringLiteral("s-1"), QStringLiteral("tt-cash"), 0,
                                                     QStringLiteral("Cash"), 48.60, [&](Tender &t) {
                                                         t.createdAt = sold->createdAt;
                                                         t.isSynced = t.isUploaded = true;
                                                     });
        return sold;
    }

    // The refund of the sold sale's first line only, paid out in cash: its share of the discount
    // kept back, the second line left to refund.
    void recordPartRefund() {
        auto sold = storeSoldSale();
        troubleTheBackEnd();
        startRecording();
        auto &baskets = registry->get<BasketBloc>();
        test::runTask(baskets.refundBasket({}, sold, baskets.basketLines(QStringLiteral("s-1"))));
        std::shared_ptr<Basket> refund;
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->originalGuid == QStringLiteral("s-1"))
                refund = basket;
        ASSERT_NE(refund, nullptr);
        for (const auto &line : baskets.basketLines(refund->guid.value_or(QString())))
            if (line->productGuid == QStringLiteral("p-b"))
                test::runTask(baskets.removeBasketLine(line));
        // The totals as the panel stores them: the line less its share.
        refund->discount = baskets.refundShares(*refund).value_or(BasketBloc::RefundShares{}).discount;
        refund->incl = -26.0 + refund->discount.value_or(0);
        refund->excl = refund->incl.value_or(0) / 1.15;
        refund->vat = refund->incl.value_or(0) - refund->excl.value_or(0);
        refund->save();
        ASSERT_EQ(cents(refund->incl), -2340);
        SaleFigures figures = figuresOf(refund);
        figures.discount = refund->discount.value_or(0);
        auto &screen = openPayment(figures);
        choose(screen, QStringLiteral("Cash"));
        pay(screen);
        ASSERT_EQ(refund->status, 3);
        stopRecording();
    }

    void troubleTheBackEnd() {
        switch (GetParam().backEnd) {
        case BackEnd::answering:
            break;
        case BackEnd::refusing:
            backend.failWith("POST", "/baskets", test::Answer::json(500, "{}"));
            break;
        case BackEnd::hung:
            backend.slowDown("POST", "/basketlines", 4000);
            break;
        }
    }

    void startRecording() {
        m_before = std::make_unique<QTemporaryDir>();
        for (const QFileInfo &info : QDir(m_files).entryInfoList(QDir::Files))
            QFile::copy(info.absoluteFilePath(), m_before->path() + QLatin1Char('/') + info.fileName());
        m_writes->recording = true;
    }

    void stopRecording() {
        ASSERT_TRUE(test::waitFor([] { return httpRequestsInFlight() == 0; }, 30000));
        m_writes->recording = false;
        m_recorded = backend.requests();
        // The one advice each authorisation of the run may ever have (a tender given up at a
        // sign-out is gone, its advice is queued).
        for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
            if (tender->adviceGuid)
                m_adviceGuids.insert(*tender->adviceGuid);
        for (const auto &advice : box<Advise>(QStringLiteral("adviseBox")).values())
            m_adviceGuids.insert(advice->guid.value_or(QString()));
        test::finishOpenDialogs();
        backend.clearTrouble();
    }

    void recordPayment() {
        if (GetParam().flow == Flow::refund) {
            recordPartRefund();
            return;
        }
        auto sale = storeSale(kTotal);
        // The removal flow's sale is two lines, the second of which goes.
        const bool twoLines = GetParam().flow == Flow::removal;
        box<BasketLine>(QStringLiteral("basketLineBox")).add(test::makeRecord<BasketLine>([&](BasketLine &l) {
            l.guid = QStringLiteral("l-1");
            l.basketGuid = QStringLiteral("b-1");
            l.qty = 1;
            l.sell = twoLines ? kTotal - kSecondLine : kTotal;
        }));
        if (twoLines)
            box<BasketLine>(QStringLiteral("basketLineBox")).add(test::makeRecord<BasketLine>([](BasketLine &l) {
                l.guid = QStringLiteral("l-2");
                l.basketGuid = QStringLiteral("b-1");
                l.qty = 1;
                l.sell = kSecondLine;
            }));
        troubleTheBackEnd();
        startRecording();
        auto &screen = openPayment(sale);
        switch (GetParam().flow) {
        case Flow::cash:
            choose(screen, QStringLiteral("Cash"), QStringLiteral("30"));
            pay(screen);
            break;
        case Flow::split:
            choose(screen, QStringLiteral("Cash"), QStringLiteral("10"));
            pay(screen);
            choose(screen, QStringLiteral("PAX"), QStringLiteral("16"));
            pay(screen);
            break;
        case Flow::card:
            choose(screen, QStringLiteral("PAX"), QStringLiteral("26"));
            pay(screen);
            break;
        case Flow::removal: {
            // Part paid, the dialog goes (another tab); the line that the money does not need is
            // removed, the total follows (as the panel stores it), and the rest is paid in cash.
            choose(screen, QStringLiteral("Cash"), QStringLiteral("10"));
            pay(screen);
            test::finishOpenDialogs();
            auto &baskets = registry->get<BasketBloc>();
            for (const auto &line : baskets.basketLines(QStringLiteral("b-1")))
                if (line->guid == QStringLiteral("l-2"))
                    test::runTask(baskets.removeBasketLine(line));
            sale->incl = kTotal - kSecondLine;
            sale->save();
            auto &rest = openPayment(figuresOf(sale));
            choose(rest, QStringLiteral("Cash"));
            pay(rest);
            break;
        }
        case Flow::signOut: {
            choose(screen, QStringLiteral("PAX"), QStringLiteral("10"));
            pay(screen);
            test::finishOpenDialogs();
            router->addRoute(QStringLiteral("/signing-out"), [](const ScreenContext &context) -> QWidget * {
                return new SignOutScreen(context);
            });
            QPointer<QWidget> page = router->pushNamed(QStringLiteral("/signing-out"));
            ASSERT_TRUE(test::waitFor([&] { return router->top() != page; }, 60000));
            // The till again, for what a restart finds unfinished.
            while (router->top() != host && router->pop()) {
            }
            break;
        }
        case Flow::refund:
            break; // recorded by recordPartRefund
        }
        stopRecording();
    }

    // The box files as they stood after write `index`, cut `torn` bytes short of its end: the files
    // as the recording began, with every operation up to that write done again.
    QString filesAfter(std::size_t index, qint64 torn) {
        auto dir = std::make_unique<QTemporaryDir>();
        for (const QFileInfo &info : QDir(m_before->path()).entryInfoList(QDir::Files)) {
            const QString target = dir->path() + QLatin1Char('/') + info.fileName();
            QFile::copy(info.absoluteFilePath(), target);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        const std::size_t last = m_writes->writes[index].op;
        for (std::size_t i = 0; i <= last; ++i) {
            const auto &op = m_writes->ops[i];
            QFile file(dir->path() + QLatin1Char('/') + QFileInfo(op.path).fileName());
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            if (op.truncation) {
                EXPECT_TRUE(file.resize(op.offset));
                continue;
            }
            const QByteArray data = i == last && torn > 0 ? op.data.left(std::max<qint64>(0, op.data.size() - torn))
                                                          : op.data;
            EXPECT_TRUE(file.seek(op.offset));
            EXPECT_EQ(file.write(data), data.size());
        }
        const QString where = dir->path();
        m_copies.push_back(std::move(dir));
        return where;
    }

    // What a start does with the boxes: the clean-up, the advices owed, an upload pass.
    void startAgain() {
        SyncContext sync(*registry);
        CleanUpUtility cleaner;
        test::runTask(cleaner.cleanAll(sync));
        test::runTask(cleaner.cleanInvalidTenders(sync));
        settleAdvicesAtStart(*registry);
        CloudSyncUtility pass(*registry);
        test::runTask(pass.syncAllData());
        ASSERT_TRUE(test::waitFor([] { return httpRequestsInFlight() == 0; }, 30000));
    }

    static qint64 cents(const std::optional<double> &amount) {
        return amount ? qint64(std::llround(*amount * 100)) : 0;
    }

    // The ledger's rules over what the till and the back end hold.
    void expectLedgerSound(const std::string &where, std::size_t backEndSeenBefore) {
        SCOPED_TRACE(where);
        SaleLedger ledger(*registry);
        QMap<QString, std::shared_ptr<Basket>> baskets;
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            baskets.insert(basket->guid.value_or(QString()), basket);
        const auto advices = box<Advise>(QStringLiteral("adviseBox")).values();
        QMap<QString, int> advicesByGuid;
        for (const auto &advice : advices)
            ++advicesByGuid[advice->guid.value_or(QString())];
        int approvals = 0;
        for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values()) {
            EXPECT_TRUE(baskets.contains(tender->basketGuid.value_or(QString())))
                << "a tender without its sale: " << tender->title.value_or(QString()).toStdString();
            if (!tender->approval)
                continue;
            ++approvals;
            const auto owed = TenderAdvice(tender->advice.value_or(0));
            const auto basket = baskets.value(tender->basketGuid.value_or(QString()));
            if (owed == TenderAdvice::held) {
                EXPECT_TRUE(basket && !BasketBloc::isFinished(*basket)) << "a finished sale's approval still held";
                EXPECT_EQ(advicesByGuid.value(tender->adviceGuid.value_or(QString())), 0);
            } else {
                EXPECT_TRUE(owed == TenderAdvice::finalised || owed == TenderAdvice::reversed);
                EXPECT_EQ(advicesByGuid.value(tender->adviceGuid.value_or(QString())), 1)
                    << "every approval has exactly one advice";
                if (basket && BasketBloc::isFinished(*basket))
                    EXPECT_EQ(owed, TenderAdvice::finalised);
            }
        }
        // No advice but an authorisation's, and none twice (an authorisation never answered has
        // its reversal and no tender left).
        for (auto it = advicesByGuid.cbegin(); it != advicesByGuid.cend(); ++it) {
            EXPECT_TRUE(m_adviceGuids.contains(it.key())) << "an advice of no authorisation";
            EXPECT_EQ(it.value(), 1) << "an advice queued twice";
        }
        EXPECT_LE(approvals, int(m_adviceGuids.size()));
        QSet<QString> numbers;
        for (const auto &basket : baskets) {
            const QString guid = basket->guid.value_or(QString());
            const qint64 held = ledger.heldCents(guid);
            if (BasketBloc::isFinished(*basket)) {
                EXPECT_EQ(held, cents(basket->incl)) << "a finished sale's tenders add up to its total";
                const QString number = basket->documentNumber.value_or(QString());
                EXPECT_FALSE(numbers.contains(number)) << "a number given twice: " << number.toStdString();
                numbers.insert(number);
            } else if (held != 0) {
                // Shown to the cashier as an unfinished payment, never dropped nor paid in full again
                // (completing it below takes only what is still due).
                const auto unfinished = ledger.unfinishedPayments();
                EXPECT_TRUE(std::any_of(unfinished.begin(), unfinished.end(),
                                        [&](const auto &shown) { return shown->guid == basket->guid; }));
            }
        }
        // The refunds of a sale pay back no more than it took.
        QMap<QString, qint64> paidBack;
        for (const auto &basket : baskets)
            if (basket->originalGuid && BasketBloc::isFinished(*basket))
                paidBack[*basket->originalGuid] += cents(basket->incl);
        for (auto it = paidBack.cbegin(); it != paidBack.cend(); ++it)
            if (const auto sold = baskets.value(it.key()))
                EXPECT_LE(-it.value(), cents(sold->incl)) << "refunds pay back more than the sale took";
        // Every tender the back end holds belongs to a sale it holds.
        QSet<QString> sales;
        QStringList tenderSales;
        const auto all = backend.requests();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool seen = i < backEndSeenBefore || i >= m_recorded.size();
            if (!seen)
                continue;
            if (all[i].method == QStringLiteral("POST") && all[i].path == QStringLiteral("/baskets"))
                sales.insert(all[i].formValue(QStringLiteral("guid")));
            if (all[i].method == QStringLiteral("POST") && all[i].path == QStringLiteral("/tenders"))
                tenderSales << all[i].formValue(QStringLiteral("basket_guid"));
        }
        for (const QString &sale : tenderSales)
            EXPECT_TRUE(sales.contains(sale)) << "a tender at the back end without its sale";
    }

    // The cashier completes the unfinished payment with what it holds (and cash for the rest).
    void completeUnfinished() {
        const auto unfinished = SaleLedger(*registry).unfinishedPayments();
        if (unfinished.empty())
            return;
        auto sale = unfinished.front();
        sale->status = 1;
        sale->save();
        auto &screen = openPayment(figuresOf(sale));
        if (!screen.payment().paidInFull())
            choose(screen, QStringLiteral("Cash"));
        pay(screen);
        ASSERT_TRUE(test::waitFor([] { return httpRequestsInFlight() == 0; }, 30000));
        EXPECT_EQ(sale->status, 3);
        test::finishOpenDialogs();
        settleAdvicesAtStart(*registry);
    }

    std::shared_ptr<WriteLog> m_writes;
    QString m_files;
    std::vector<test::RecordedRequest> m_recorded;
    QSet<QString> m_adviceGuids;
    std::vector<std::unique_ptr<QTemporaryDir>> m_copies;
    std::unique_ptr<QTemporaryDir> m_before; // the box files as the recording began
};

TEST_P(SaleLedgerSweepTest, AKillAtAnyWriteLeavesWhatTheNextStartFinishes) {
    ScopedDurationScale fast(0.05);
    recordPayment();
    ASSERT_FALSE(m_writes->writes.empty());
    const std::size_t count = m_writes->writes.size();
    int killsInTheExchange = 0;
    for (std::size_t index = 0; index < count; ++index) {
        for (const qint64 torn : {qint64(0), qint64(3)}) {
            const auto &write = m_writes->writes[index];
            if (torn > 0 && write.end - write.start <= torn)
                continue;
            const std::string where = "after write " + std::to_string(index + 1) + " of " + std::to_string(count) +
                                      " (" + QFileInfo(write.path).fileName().toStdString() + ")" +
                                      (torn > 0 ? ", torn" : "");
            const std::size_t seen = write.requestsBefore;
            reopen(filesAfter(index, torn), false);
            // An authorisation that went to the terminal and was never answered.
            QSet<QString> unanswered;
            for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
                if (TenderAdvice(tender->advice.value_or(0)) == TenderAdvice::authorising)
                    unanswered.insert(tender->adviceGuid.value_or(QString()));
            killsInTheExchange += unanswered.isEmpty() ? 0 : 1;
            startAgain();
            for (const auto &advice : box<Advise>(QStringLiteral("adviseBox")).values())
                if (unanswered.remove(advice->guid.value_or(QString())))
                    EXPECT_TRUE(advice->xml.contains(QStringLiteral(">Reverse<"))) << where;
            EXPECT_TRUE(unanswered.isEmpty()) << where << ": an unanswered authorisation not reversed";
            expectLedgerSound(where + ", restarted", seen);
            completeUnfinished();
            expectLedgerSound(where + ", completed", seen);
            if (HasFailure())
                return;
        }
    }
    // The card flows are killed while the terminal has the request, too.
    if (GetParam().flow == Flow::split || GetParam().flow == Flow::card || GetParam().flow == Flow::signOut)
        EXPECT_GT(killsInTheExchange, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, SaleLedgerSweepTest,
    ::testing::Values(SweepCase{"CashAnswering", Flow::cash, BackEnd::answering},
                      SweepCase{"CashRefusing", Flow::cash, BackEnd::refusing},
                      SweepCase{"CashHung", Flow::cash, BackEnd::hung},
                      SweepCase{"SplitAnswering", Flow::split, BackEnd::answering},
                      SweepCase{"SplitRefusing", Flow::split, BackEnd::refusing},
                      SweepCase{"SplitHung", Flow::split, BackEnd::hung},
                      SweepCase{"CardAnswering", Flow::card, BackEnd::answering},
                      SweepCase{"CardRefusing", Flow::card, BackEnd::refusing},
                      SweepCase{"CardHung", Flow::card, BackEnd::hung},
                      SweepCase{"RemovalAnswering", Flow::removal, BackEnd::answering},
                      SweepCase{"RemovalRefusing", Flow::removal, BackEnd::refusing},
                      SweepCase{"SignOutAnswering", Flow::signOut, BackEnd::answering},
                      SweepCase{"SignOutHung", Flow::signOut, BackEnd::hung},
                      SweepCase{"PartRefundAnswering", Flow::refund, BackEnd::answering},
                      SweepCase{"PartRefundRefusing", Flow::refund, BackEnd::refusing}),
    [](const ::testing::TestParamInfo<SweepCase> &info) { return std::string(info.param.name); });

} // namespace
