// Numbers on stock documents beyond what their fields take: a cost price typed into a line is
// refused under the field, Process names the line whose quantity no document takes, and a line
// stored with an out-of-range amount opens as it is.
#include "components/v_stepper.h"
#include "components/v_text_fields.h"
#include "stock_documents_fixture.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;
using namespace vantro::test;

namespace {

class DocumentNumbersTest : public StockDocumentsFixture {
protected:
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        storeSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Wholesale"));
        storeProduct(QStringLiteral("p-1"), QStringLiteral("SKU1"), 10.0, 15.0);
        storeProduct(QStringLiteral("p-2"), QStringLiteral("SKU2"), 4.0, 15.0);
    }
    SupplierOrderEditorScreen &open(std::shared_ptr<SupplierOrder> order, int width = 1400) {
        m_order = order;
        return openDocument(new SupplierOrderEditorScreen(*context, std::move(order), [] {}, [] {}), width);
    }
    SupplierOrderEditorScreen &editor() { return *static_cast<SupplierOrderEditorScreen *>(m_frame.data()); }
    OrderLine *expanded(const std::shared_ptr<SupplierOrderLine> &line) {
        OrderLine *row = editor().row(line->guid.value());
        EXPECT_TRUE(row);
        if (!row)
            return nullptr;
        row->toggleExpanded();
        EXPECT_TRUE(test::waitFor([&] { return row->costField()->isVisible(); }, 5000));
        return row;
    }
    void typeCost(OrderLine *row, const QString &text) {
        focusField(row->costField());
        row->costField()->selectAll();
        QTest::keyClicks(row->costField(), text);
    }

    std::shared_ptr<SupplierOrder> m_order;
};

TEST_F(DocumentNumbersTest, ACostPriceBeyondAPriceIsRefusedUnderTheField) {
    auto order = newOrder();
    auto line = addLine(order, QStringLiteral("p-1"));
    // The till's own width, where the message takes two lines under the field.
    open(order, 1280);
    OrderLine *row = expanded(line);
    ASSERT_TRUE(row);
    // Opened all the way before anything is typed.
    QWidget *editing = row->costField()->parentWidget()->parentWidget();
    TRY_VERIFY(editing->parentWidget()->height() > 0 &&
               editing->parentWidget()->height() == editing->sizeHint().height());
    // Typed key by key: once the text is refused the line is back at its last accepted cost
    // price, not at the prefix typed before the refused key; the minus sign is no price at all.
    const std::optional<double> before = line->sell;
    for (const char *typed : {"12345678901234567", "-5"}) {
        SCOPED_TRACE(typed);
        typeCost(row, QString::fromLatin1(typed));
        EXPECT_EQ(line->sell, before);
        EXPECT_TRUE(row->costMessage()->isVisible());
        EXPECT_EQ(row->costMessage()->text(), QStringLiteral("Enter an amount from 0.00 to 999,999,999.99"));
        EXPECT_TRUE(row->costField()->isMarkedRefused());
        // The message lies under its field, whole, inside the open editing area: it covers
        // nothing and is not cut off.
        QWidget *area = row->costField()->parentWidget()->parentWidget()->parentWidget();
        TRY_VERIFY(area->height() > 0);
        test::drainEvents();
        const QRect field(row->costField()->mapTo(area, QPoint()), row->costField()->size());
        const QRect message(row->costMessage()->mapTo(area, QPoint()), row->costMessage()->size());
        EXPECT_GE(message.top(), field.bottom());
        EXPECT_LE(message.bottom(), area->height());
        EXPECT_GE(message.height(), row->costMessage()->heightForWidth(message.width()));
        // The fields beside it stay level with it.
        EXPECT_LE(row->stepper()->mapTo(area, QPoint()).y(), field.top() + 2);
        EXPECT_EQ(row->costField()->mapTo(area, QPoint()).y(),
                  area->findChild<QWidget *>(QStringLiteral("orderLineNote"))->mapTo(area, QPoint()).y());
    }

    // The largest price is taken; a quantity whose amount at it no document holds is refused at
    // the quantity, and the line keeps its quantity and amount.
    typeCost(row, QStringLiteral("100000000"));
    EXPECT_FALSE(row->costMessage()->isVisible());
    EXPECT_EQ(line->sell, 1e8);
    const std::optional<double> quantity = line->qty;
    focusField(row->stepper()->field());
    row->stepper()->field()->selectAll();
    QTest::keyClicks(row->stepper()->field(), QStringLiteral("999999999"));
    EXPECT_EQ(line->qty, quantity);
    EXPECT_TRUE(row->stepper()->isMarkedRefused());
    EXPECT_TRUE(row->stepper()->field()->toolTip().startsWith(QStringLiteral("The line amount would be ")));
    EXPECT_TRUE(row->quantityMessage()->isVisible());
    EXPECT_EQ(row->quantityMessage()->text(), row->stepper()->field()->toolTip());
    EXPECT_EQ(row->amountLabel()->text(), QStringLiteral("100000000.00"));

    // And a cost price that takes the line past it is refused at the cost price.
    row->stepper()->field()->selectAll();
    QTest::keyClicks(row->stepper()->field(), QStringLiteral("5"));
    EXPECT_EQ(line->qty, 5.0);
    EXPECT_FALSE(row->quantityMessage()->isVisible());
    typeCost(row, QStringLiteral("999999999"));
    EXPECT_EQ(line->sell, 1e8);
    EXPECT_TRUE(row->costField()->isMarkedRefused());
    EXPECT_TRUE(
        row->costMessage()->text().startsWith(QStringLiteral("The line amount would be 4999999995.00")));
}

TEST_F(DocumentNumbersTest, ACostPriceThatTakesTheDocumentTotalPastTheBoundIsRefused) {
    auto order = newOrder();
    auto first = addLine(order, QStringLiteral("p-1"));
    auto second = addLine(order, QStringLiteral("p-2"));
    runTask(documents().updateSupplierOrderLine(first, std::nullopt, 5.0, 1e8, nullptr));
    open(order);
    OrderLine *row = expanded(second);
    ASSERT_TRUE(row);
    const std::optional<double> before = second->sell;
    // 600,000,000 fits the line; with the first line's 500,000,000 the document is past the bound.
    typeCost(row, QStringLiteral("600000000"));
    EXPECT_EQ(second->sell, before);
    EXPECT_TRUE(row->costField()->isMarkedRefused());
    EXPECT_TRUE(
        row->costMessage()->text().startsWith(QStringLiteral("The document total would be 1100000000.00: ")))
        << row->costMessage()->text().toStdString();
    typeCost(row, QStringLiteral("400000000"));
    EXPECT_EQ(second->sell, 4e8);
    EXPECT_FALSE(row->costMessage()->isVisible());
}

TEST_F(DocumentNumbersTest, ProcessNamesTheLineWhoseQuantityNoDocumentTakes) {
    for (const double quantity : {0.0, -1.0}) {
        SCOPED_TRACE(quantity);
        backend.clearRequests();
        auto order = newOrder();
        addLine(order, QStringLiteral("p-1"));
        auto wrong = addLine(order, QStringLiteral("p-2"));
        runTask(documents().updateSupplierOrderLine(wrong, std::nullopt, quantity, std::nullopt, nullptr));
        open(order);
        editor().referenceField()->setText(QStringLiteral("PO-77"));
        editor().chooseSupplier(QStringLiteral("sup-1"));
        editor().process();
        waitForProcess();
        EXPECT_TRUE(toastShown(QStringLiteral("Check the lines"),
                               QStringLiteral("The quantity of Product SKU2: Enter a quantity above 0, up to "
                                              "999,999,999.")));
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(order->status.value_or(0), 0);
    }
}

TEST_F(DocumentNumbersTest, ALineStoredBeyondAnyFieldOpensAsItIs) {
    auto order = newOrder();
    auto stored = std::make_shared<SupplierOrderLine>();
    stored->guid = QStringLiteral("l-huge");
    stored->orderGuid = order->guid;
    stored->productGuid = QStringLiteral("p-1");
    stored->qty = 999999999.0;
    stored->sell = 1e20;
    stored->cost = 1e29;
    runTask(documents().createOrderLineFromDB(stored));
    open(order);
    OrderLine *row = expanded(stored);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->amountLabel()->text(), QString::number(1e29, 'f', 2));
    EXPECT_EQ(row->costField()->text(), QStringLiteral("100000000000000000000.00"));
    EXPECT_TRUE(row->productCostLabel()->isVisible());
}

} // namespace
