// The barcode section of the product editors (rows and a duplicate warning, wide and narrow) and
// the label preview (the large label, and the small one with a tile its barcode type cannot
// encode, at two widths), over a small till of their own.
#include "blocs/barcode_bloc.h"
#include "blocs/product_bloc.h"
#include "gallery.h"
#include "manage_world.h"
#include "models/barcode.h"
#include "models/product.h"
#include "products/barcode_editor.h"
#include "products/barcode_preview_modal.h"

#include <QTest>

namespace vantro::shots {

namespace {

// Fills the boxes with two products. The tea owns a numeric code, a text code and an empty one;
// the coffee repeats the tea's text code, which gives the editor its duplicate.
void fillBarcodes(db::BoxDatabase &database) {
    auto product = std::make_shared<Product>();
    product->guid = QStringLiteral("p-tea");
    product->name = QStringLiteral("Rooibos Tea 80 bags, caffeine free");
    product->sku = QStringLiteral("TEA-80");
    product->sell = 54.99;
    product->type = 1;
    auto other = std::make_shared<Product>();
    other->guid = QStringLiteral("p-coffee");
    other->name = QStringLiteral("Filter Coffee");
    other->type = 1;
    database.box<Product>(QStringLiteral("productBox")).addAll({product, other});
    // Shared by the calls below through the lambda's reference capture, so the records get the
    // guids b0 to b3 in call order.
    int i = 0;
    auto code = [&](const std::shared_ptr<Product> &owner, const char *value) {
        auto barcode = std::make_shared<Barcode>();
        barcode->guid = QStringLiteral("b%1").arg(i++);
        barcode->cguid = QStringLiteral("c1");
        barcode->productGuid = owner->guid;
        barcode->barcode = QString::fromLatin1(value);
        barcode->isSynced = barcode->isUploaded = true;
        database.box<Barcode>(QStringLiteral("barcodeBox")).add(barcode);
    };
    code(product, "6001234567899");
    code(product, "TEA-80-BOX");
    code(product, "");
    code(other, "TEA-80-BOX");
}

class BarcodeWorld : public ManageWorld {
public:
    // The base class receives fillBarcodes as a callback, so the seed data stays in one place for
    // both kinds of shot.
    BarcodeWorld(int width, ToastPresenter &toasts)
        : ManageWorld(width, toasts, fillBarcodes) {}

    // The guid must match the one set in fillBarcodes; the preview shot dereferences the result
    // without a check.
    std::shared_ptr<Product> tea() const {
        return registry().get<ProductBloc>().productByGuid(QStringLiteral("p-tea"));
    }

    QWidget *openEditorPage() {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("barcodeEditorPage"));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(new BarcodeEditor(context(), tea(), page));
        // The stretch takes the spare height, which keeps the editor at the top of the page.
        layout->addStretch(1);
        return push(page);
    }
};

} // namespace

// Adds three shots per width, six in all: for 1000 these are barcode-editor-1000,
// barcode-preview-29x90-1000 and barcode-preview-17x54-1000. The lambdas capture width and small
// by value because they are stored in the shot and can outlive the loops.
void addBarcodeShots(std::vector<Shot> &shots) {
    for (const int width : {1000, 600}) {
        shots.push_back(
            {QStringLiteral("barcode-editor-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new BarcodeWorld(width, toasts);
                 world->openEditorPage();
                 return world;
             }});
        for (const bool small : {false, true}) {
            shots.push_back(
                {QStringLiteral("barcode-preview-%1-%2").arg(small ? "17x54" : "29x90").arg(width),
                 [width](ToastPresenter &toasts) -> QWidget * {
                     auto *world = new BarcodeWorld(width, toasts);
                     world->openEditorPage();
                     return world;
                 },
                 [small](QWidget *built) -> QWidget * {
                     // The cast holds only because the first callback of the same shot returns a
                     // BarcodeWorld; change the two together.
                     auto *world = static_cast<BarcodeWorld *>(built);
                     // The small label gets both codes. EAN-13 takes digits only, so TEA-80-BOX is
                     // the one it cannot encode once that type is chosen below, while the
                     // thirteen-digit code still fits.
                     QStringList values{QStringLiteral("6001234567899"), QStringLiteral("TEA-80-BOX")};
                     if (!small)
                         values = QStringList(QStringLiteral("6001234567899"));
                     DialogLayer *layer =
                         showBarcodePreviewModal(world, world->context(), *world->tea(), values);
                     // Only the small shot changes the choices, and only when a layer came back;
                     // the large one shows the modal as it opens.
                     if (small && layer) {
                         auto *modal = world->findChild<BarcodePreviewModal *>();
                         modal->chooseLabelSize(QStringLiteral("17x54"));
                         modal->chooseSymbology(QStringLiteral("EAN-13 (Weighted Barcode)"));
                     }
                     // Gives the dialog time to settle after it opens and after the choices above.
                     pause(600);
                     return world;
                 }});
        }
    }
}

} // namespace vantro::shots
