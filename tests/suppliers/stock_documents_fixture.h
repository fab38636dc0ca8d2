// The stock-document editors over a signed-in till's stores and the stand-in back end: products as a
// fetch leaves them, documents made by the store itself (with their generated numbers), the
// editors on the root stack, scans typed into whatever holds the focus, and the requests sent.
#pragma once

#include "blocs/doc_numbers.h"
#include "blocs/product_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "components/v_date_picker.h"
#include "components/v_text_fields.h"
#include "models/product.h"
#include "models/site.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "platform/durations.h"
#include "suppliers/order_line.h"
#include "suppliers/stock_document_frame.h"
#include "suppliers_fixture.h"
#include "support/async.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>

namespace vantro::test {

// The writes a document's Process sends.
using Calls = std::vector<std::pair<QString, QString>>;
inline const std::pair<QString, QString> kLinePost{"POST", "/supplierorderlines"};
inline const std::pair<QString, QString> kHeaderPost{"POST", "/supplierorder"};
inline const std::pair<QString, QString> kProcessPost{"POST", "/process-order"};

class StockDocumentsFixture : public SuppliersFixture {
protected:
    SupplierOrderBloc &documents() { return registry->get<SupplierOrderBloc>(); }

    // A live physical product of the catalogue, as a fetch stores it.
    std::shared_ptr<Product> storeProduct(const QString &guid, const QString &sku, double cost, double vat,
                                          const std::function<void(Product &)> &more = {}) {
        auto product = makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.sku = sku;
            p.name = QStringLiteral("Product ") + sku;
            p.live = QStringLiteral("1");
            p.type = 1;
            p.isPhysical = 1;
            p.cost = cost;
            p.sell = cost * 2;
            p.vat = vat;
            p.isSynced = true;
            p.isUploaded = true;
            if (more)
                more(p);
        });
        box<Product>(QStringLiteral("productBox")).add(product);
        return product;
    }

    // A live site of the company, as a fetch stores it.
    std::shared_ptr<Site> storeSite(const QString &guid, const QString &name) {
        auto site = makeRecord<Site>([&](Site &s) {
            s.guid = guid;
            s.cguid = QStringLiteral("c1");
            s.name = name;
            s.live = 1;
        });
        box<Site>(QStringLiteral("siteBox")).add(site);
        return site;
    }

    // New documents as the lists' create controls make them.
    DocNumberSource numbers() {
        return [this](const QString &kind) { return generateDocNumber(*registry, kind); };
    }
    std::shared_ptr<SupplierOrder> newOrder() { return runTask(documents().createSupplierOrder(numbers())); }
    std::shared_ptr<SupplierOrder> newReturn() {
        return runTask(documents().createSupplierReturn(numbers()));
    }
    std::shared_ptr<SupplierOrder> newTransfer() {
        return runTask(documents().createStockTransfer(numbers()));
    }
    std::shared_ptr<SupplierOrderLine> addLine(const std::shared_ptr<SupplierOrder> &order,
                                               const QString &product) {
        runTask(documents().createStockOrderLine(order, product));
        return documents().linesOf(*order).back();
    }

    // A processed document whose sends the back end took, as this till keeps it.
    void markProcessed(const std::shared_ptr<SupplierOrder> &document) {
        document->status = kSupplierOrderCompleted;
        document->createdAt = QDateTime(QDate(2024, 6, 3), QTime(10, 20, 30));
        document->isUploaded = document->isSynced = true;
        document->save();
        for (const auto &line : documents().linesOf(*document)) {
            line->isUploaded = line->isSynced = true;
            line->save();
        }
    }

    template <class Screen> Screen &openDocument(Screen *screen, int width = 1400) {
        m_frame = screen;
        show(screen, width);
        stack.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&stack));
        waitForLines();
        return *screen;
    }
    void waitForLines() {
        ASSERT_TRUE(test::waitFor([this] { return !m_frame || !m_frame->isLoading(); }, 20000))
            << "the lines are still being fetched";
    }
    void waitForProcess() {
        ASSERT_TRUE(test::waitFor([this] { return !m_frame || !m_frame->isProcessing(); }, 20000))
            << "Process is still running";
    }
    // Types into the widget that has the focus, as a keyboard (or a wedge scanner) does.
    void typeIntoFocus(const QString &text, bool enter = true) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing has the focus";
        QTest::keyClicks(focus, text);
        if (enter)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Waits until the editor's own key target holds the focus again, then types the scan.
    void scan(const QString &code) {
        ASSERT_TRUE(test::waitFor([this] { return m_frame->keyTarget()->hasFocus(); }, 5000))
            << "the scanner's keys are not back";
        typeIntoFocus(code);
    }
    // Types as a person does: every key, Enter too, after a pause longer than a scanner leaves.
    void typeSlowly(const QString &text, bool enter = true) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "nothing has the focus";
        const int pause = scaledMs(durations().scanKeyGapMs) * 2 + 10;
        QTest::keyClicks(focus, text, Qt::NoModifier, pause);
        if (enter)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier, pause);
    }
    // Types into the field as a person does and Enter, which hands the keys back to the scanner.
    void typeIntoField(QWidget *field, const QString &text) {
        focusField(field);
        typeSlowly(text);
        ASSERT_TRUE(test::waitFor([this] { return m_frame->keyTarget()->hasFocus(); }, 5000))
            << "the field kept the keys after Enter";
    }
    void focusField(QWidget *field) {
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([field] { return field->hasFocus(); }, 5000));
    }

    // The till starts again: every screen of the stores gone, the stores and the box files closed
    // and opened afresh, with what the files hold. Records held from before are the old run's.
    void restartStores() {
        ASSERT_TRUE(test::waitFor(
            [this] { return registry->sendsInFlight().size() == 0 && httpRequestsInFlight() == 0; }, 20000));
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
    }
    std::shared_ptr<SupplierOrder> storedDocument(const QString &guid) {
        for (const auto &document : documents().supplierOrderBox().values())
            if (document && document->guid == guid)
                return document;
        return nullptr;
    }

    std::vector<std::pair<QString, QString>> writes() const {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &request : backend.requests())
            if (request.method != QLatin1String("GET"))
                out.emplace_back(request.method, request.path);
        return out;
    }
    bool toastShown(const QString &title, const QString &message) const {
        for (const Toast &toast : sink.toasts)
            if (toast.title == title && toast.message == message)
                return true;
        return false;
    }

    QPointer<StockDocumentFrame> m_frame;
};

} // namespace vantro::test
