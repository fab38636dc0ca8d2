// A processed stock document of every kind (order, received stock, return, transfer) as its editor
// shows it: every field locked and drawn read-only (nothing darker than the theme's muted text, no
// arrow or calendar that offers a choice, no hint that invites typing), its lines without a remove
// button, and in a narrow window a long product name cut with an ellipsis beside whole figures.
// And an editor's form that fits its window under no scroll bar.
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "stock_documents_fixture.h"
#include "suppliers/stock_transfer_editor_screen.h"
#include "suppliers/supplier_invoices_editor_screen.h"
#include "suppliers/supplier_order_editor_screen.h"
#include "suppliers/supplier_return_editor_screen.h"
#include "support/wait.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace vantro;
using namespace vantro::test;

namespace {

enum class ProcessedKind { order, received, supplierReturn, transfer };

const char *processedKindName(ProcessedKind kind) {
    switch (kind) {
    case ProcessedKind::order:
        return "order";
    case ProcessedKind::received:
        return "received";
    case ProcessedKind::supplierReturn:
        return "return";
    case ProcessedKind::transfer:
        break;
    }
    return "transfer";
}

const QString kProcessedLineName =
    QStringLiteral("Karoo Provisions Greek Yoghurt Double Cream - 1 kg Tub / Plain");

// The lightness of the darkest pixel the widget paints over the page: read-only text is the
// theme's muted grey, its edges lighter still; live text and icons are the theme's near-black.
int darkestOverPage(QWidget *widget) {
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(ThemeService::current().pageBackground);
    {
        QPainter painter(&image);
        painter.drawPixmap(0, 0, widget->grab());
    }
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, image.pixelColor(x, y).lightness());
    return darkest;
}

class ProcessedDocumentsTest : public StockDocumentsFixture {
protected:
    void SetUp() override {
        StockDocumentsFixture::SetUp();
        storeSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Wholesale"));
        storeSite(QStringLiteral("s2"), QStringLiteral("Harbour"));
        storeProduct(QStringLiteral("p-1"), QStringLiteral("YGT-1KG"), 39.9, 15.0,
                     [](Product &p) { p.name = kProcessedLineName; });
    }

    std::shared_ptr<SupplierOrder> newDocument(ProcessedKind kind) {
        switch (kind) {
        case ProcessedKind::order:
            return newOrder();
        case ProcessedKind::received:
            return runTask(documents().createSupplierInvoice(numbers()));
        case ProcessedKind::supplierReturn:
            return newReturn();
        case ProcessedKind::transfer:
            break;
        }
        return newTransfer();
    }
    // The processed document with one line, its sends all taken, as this till keeps it.
    std::shared_ptr<SupplierOrder> processedDocument(ProcessedKind kind) {
        auto document = newDocument(kind);
        addLine(document, QStringLiteral("p-1"));
        document->docNumber = QStringLiteral("REF-1");
        document->supplierGuid = QStringLiteral("sup-1");
        document->sendingLocationGuid = QStringLiteral("s1");
        document->receivingLocationGuid = QStringLiteral("s2");
        markProcessed(document);
        return document;
    }
    StockDocumentFrame &open(ProcessedKind kind, std::shared_ptr<SupplierOrder> document, int width) {
        StockDocumentFrame &editor = openEditor(kind, std::move(document), width);
        // The form laid out again for the lines the opening brought.
        QTest::qWait(50);
        return editor;
    }
    StockDocumentFrame &openEditor(ProcessedKind kind, std::shared_ptr<SupplierOrder> document, int width) {
        switch (kind) {
        case ProcessedKind::order:
            return openDocument(new SupplierOrderEditorScreen(*context, std::move(document), [] {}, [] {}),
                                width);
        case ProcessedKind::received:
            return openDocument(
                new SupplierInvoicesEditorScreen(*context, std::move(document), [] {}, [] {}), width);
        case ProcessedKind::supplierReturn:
            return openDocument(
                new SupplierReturnEditorScreen(*context, std::move(document), [] {}, [] {}), width);
        case ProcessedKind::transfer:
            break;
        }
        return openDocument(new StockTransferEditorScreen(*context, std::move(document), [] {}, [] {}),
                            width);
    }
    // The kind's own choosers (supplier, locations).
    std::vector<VLockableRecordDropdown *> kindDropdowns(ProcessedKind kind) {
        std::vector<VLockableRecordDropdown *> out;
        for (auto *dropdown : m_frame->findChildren<VLockableRecordDropdown *>())
            out.push_back(dropdown);
        EXPECT_EQ(out.size(), kind == ProcessedKind::order ? 1u : 2u) << processedKindName(kind);
        return out;
    }

    ThemeService theme{ThemeService::Mode::Light, [] { return QPalette(); }};
};

TEST_F(ProcessedDocumentsTest, EveryKindShowsItsFieldsReadOnlyAndItsLinesWithoutRemoval) {
    const int muted = ThemeService::current().mutedText.lightness();
    for (const ProcessedKind kind : {ProcessedKind::order, ProcessedKind::received,
                                     ProcessedKind::supplierReturn, ProcessedKind::transfer}) {
        SCOPED_TRACE(processedKindName(kind));
        auto document = processedDocument(kind);
        StockDocumentFrame &editor = open(kind, document, 560);
        ASSERT_FALSE(editor.isEditable());

        EXPECT_FALSE(editor.referenceField()->isEnabled());
        EXPECT_FALSE(editor.noteField()->isEnabled());
        EXPECT_TRUE(editor.noteField()->placeholderText().isEmpty());
        EXPECT_FALSE(editor.dateField()->isEnabledFlag());
        EXPECT_FALSE(editor.dateField()->calendarMark()->isVisible());
        std::vector<QWidget *> readOnly{editor.dateField(), editor.referenceField(), editor.noteField()};
        for (VLockableRecordDropdown *dropdown : kindDropdowns(kind)) {
            EXPECT_FALSE(dropdown->isEnabledFlag());
            readOnly.push_back(dropdown);
        }
        for (QWidget *field : readOnly)
            EXPECT_GE(darkestOverPage(field), muted - 2) << field->objectName().toStdString();

        const auto line = documents().linesOf(*document).front();
        OrderLine *row = editor.row(line->guid.value());
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->removeButton()->isVisible());
        backend.clearRequests();
        row->removeButton()->click();
        QTest::qWait(20);
        EXPECT_EQ(documents().linesOf(*document).size(), 1u);
        EXPECT_TRUE(writes().empty());
        row->toggleExpanded();
        TRY_VERIFY_WITH_TIMEOUT(row->quantityText()->isVisible(), 5000);
        for (QWidget *field : std::initializer_list<QWidget *>{row->quantityText(), row->costField(),
                                                                row->noteField()}) {
            EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
            EXPECT_GE(darkestOverPage(field), muted - 2) << field->objectName().toStdString();
        }
        EXPECT_TRUE(row->noteField()->placeholderText().isEmpty());

        // At 560 the long name gives way: cut, whole in its tooltip, the amount whole at the edge.
        QLabel *name = row->nameLabel();
        const QString whole = kProcessedLineName + QStringLiteral(" (YGT-1KG)");
        EXPECT_EQ(name->text(), whole);
        EXPECT_LT(name->width(), name->fontMetrics().horizontalAdvance(whole));
        EXPECT_EQ(name->toolTip(), whole);
        QLabel *amount = row->amountLabel();
        EXPECT_GE(amount->width(), amount->sizeHint().width());
        EXPECT_LE(amount->mapTo(row, QPoint(amount->width(), 0)).x(), row->width());
        EXPECT_LE(name->geometry().right(), amount->geometry().left());
        delete m_frame.data();
    }
}

TEST_F(ProcessedDocumentsTest, ADraftKeepsItsLiveFieldsAndRemoveButtons) {
    const int muted = ThemeService::current().mutedText.lightness();
    auto document = newOrder();
    const auto line = addLine(document, QStringLiteral("p-1"));
    StockDocumentFrame &editor = open(ProcessedKind::order, document, 1400);
    ASSERT_TRUE(editor.isEditable());
    OrderLine *row = editor.row(line->guid.value());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->removeButton()->isVisible());
    EXPECT_TRUE(row->removeButton()->isEnabled());
    EXPECT_EQ(row->nameLabel()->toolTip(), QString()); // the whole name has the room
    EXPECT_EQ(editor.noteField()->placeholderText(), "Enter...");
    for (VLockableRecordDropdown *dropdown : kindDropdowns(ProcessedKind::order)) {
        EXPECT_TRUE(dropdown->isEnabledFlag());
        EXPECT_LT(darkestOverPage(dropdown), muted - 20); // its arrow, in the live text colour
    }
}

// The space under the form's last section is the first to give way: a form as tall as the room
// under the header shows whole, with no scroll bar; a lower window scrolls it.
TEST_F(ProcessedDocumentsTest, AFormThatFitsItsWindowShowsNoScrollBar) {
    auto document = newTransfer();
    addLine(document, QStringLiteral("p-1"));
    StockDocumentFrame &editor = open(ProcessedKind::transfer, document, 1280);
    auto *scroll = editor.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && scroll->widget());
    const int form = scroll->widget()->minimumSizeHint().height();
    const int fits = scroll->mapTo(&stack, QPoint(0, 0)).y() + form;
    for (const auto &[height, scrolls] : {std::pair{fits, false}, std::pair{fits - 40, true}}) {
        stack.resize(1280, height);
        QTest::qWait(50);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, scrolls) << height;
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), scrolls) << height;
    }
}

} // namespace
