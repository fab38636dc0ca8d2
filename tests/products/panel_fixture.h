// The panels of the product editor over a signed-in till's boxes and the stand-in back end:
// products stored as the back end sent them or as the editor made them, a panel shown on the
// root stack at a width, and what the product box holds after a restart.
#pragma once

#include "blocs/product_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "manage/manage_fixture.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "products/attribute_selector.h"
#include "products/composite_editor.h"
#include "products/panel_parts.h"
#include "support/wait.h"

#include <QVBoxLayout>

namespace vantro::test {

inline const QDateTime kAccepted(QDate(2024, 3, 1), QTime(9, 0));

class PanelFixture : public ManageFixture {
protected:
    void TearDown() override {
        // The panels' fetches end before the stores go: a fetch reads the stores after its answer.
        for (int i = 0; i < stack.count(); ++i)
            waitForFetches(stack.widget(i));
        ManageFixture::TearDown();
    }

    // Waits until no panel on the page has a fetch under way (one still in its pause never starts).
    static void waitForFetches(QWidget *page) {
        const auto idle = [page] {
            for (auto *selector : page->findChildren<AttributeSelector *>())
                if (selector->isLoading())
                    return false;
            for (auto *editor : page->findChildren<CompositeEditor *>())
                if (editor->isFetching())
                    return false;
            return true;
        };
        TRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    }

    // Closes the page on top, once its panels' fetches have ended.
    void closePage() {
        QWidget *page = stack.currentWidget();
        waitForFetches(page);
        delete page;
    }

    ProductBloc &products() { return registry->get<ProductBloc>(); }

    // A product as the back end sent it: accepted and synced.
    std::shared_ptr<Product> storeProduct(const QString &guid, std::optional<QString> name, qint64 type,
                                          std::optional<double> cost, std::optional<double> sell,
                                          std::optional<double> vat = 15.0) {
        auto record = makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = std::move(name);
            p.type = type;
            p.live = QStringLiteral("1");
            p.cost = cost;
            p.sell = sell;
            p.vat = vat;
            p.createdAt = kAccepted;
            p.isSynced = p.isUploaded = true;
        });
        products().productBox().add(record);
        return record;
    }

    // A product the editor made and has not sent yet.
    std::shared_ptr<Product> storeNewProduct(const QString &guid, std::optional<QString> name, qint64 type,
                                             std::optional<double> cost, std::optional<double> sell,
                                             std::optional<double> vat = 15.0) {
        auto record = storeProduct(guid, std::move(name), type, cost, sell, vat);
        record->createdAt.reset();
        record->isSynced = record->isUploaded = false;
        record->save();
        return record;
    }

    std::shared_ptr<Composite> storeLine(const Product &composite, const Product &component, double qty,
                                         std::optional<double> sell, const QString &guid) {
        auto line = makeRecord<Composite>([&](Composite &c) {
            c.guid = guid;
            c.parentGuid = composite.guid;
            c.productGuid = component.guid;
            c.qty = qty;
            c.cost = component.cost;
            c.sell = sell;
            c.vat = component.vat;
            c.live = QStringLiteral("1");
            c.createdAt = kAccepted;
            c.isSynced = c.isUploaded = true;
        });
        products().compositeBox().add(line);
        return line;
    }

    // An attribute and its options as the back end sent them (accepted, synced), or made here.
    std::shared_ptr<Attribute> storeAttribute(const QString &guid, std::optional<QString> name,
                                              bool sent = true) {
        auto record = makeRecord<Attribute>([&](Attribute &a) {
            a.guid = guid;
            a.cguid = QStringLiteral("c1");
            a.name = std::move(name);
            a.live = QStringLiteral("1");
            if (sent)
                a.createdAt = kAccepted;
            a.isSynced = a.isUploaded = sent;
        });
        box<Attribute>(QStringLiteral("attributeBox")).add(record);
        return record;
    }
    std::shared_ptr<AttributeLine> storeOption(const QString &guid, const Attribute &attribute,
                                               std::optional<QString> name, bool sent = true) {
        auto record = makeRecord<AttributeLine>([&](AttributeLine &o) {
            o.guid = guid;
            o.cguid = QStringLiteral("c1");
            o.attributeGuid = attribute.guid;
            o.name = std::move(name);
            o.live = QStringLiteral("1");
            if (sent)
                o.createdAt = kAccepted;
            o.isSynced = o.isUploaded = sent;
        });
        box<AttributeLine>(QStringLiteral("attributeLineBox")).add(record);
        return record;
    }
    // A variant of the parent and its links to the options (a link gets a guid when `sent`).
    std::shared_ptr<Product> storeVariant(const Product &parent, const QString &guid,
                                          std::optional<QString> name,
                                          const std::vector<std::shared_ptr<AttributeLine>> &options,
                                          bool sent = true) {
        auto variant = storeProduct(guid, std::move(name), 4, parent.cost, parent.sell, parent.vat);
        variant->parent = parent.guid;
        if (!sent) {
            variant->createdAt.reset();
            variant->isSynced = variant->isUploaded = false;
        }
        variant->save();
        for (const auto &option : options)
            storeLink(parent, *variant, *option, sent);
        return variant;
    }
    std::shared_ptr<ProductVariantAttributeJoin> storeLink(const Product &parent, const Product &variant,
                                                           const AttributeLine &option, bool sent = true) {
        auto link = makeRecord<ProductVariantAttributeJoin>([&](ProductVariantAttributeJoin &l) {
            if (sent)
                l.guid = QStringLiteral("j-") + variant.guid.value_or(QString()) + QLatin1Char('-') +
                         option.guid.value_or(QString());
            l.cguid = QStringLiteral("c1");
            l.parentProductGuid = parent.guid;
            l.variantProductGuid = variant.guid;
            l.attributeGuid = option.attributeGuid;
            l.attributeLineGuid = option.guid;
            l.live = QStringLiteral("1");
            if (sent)
                l.createdAt = kAccepted;
            l.isSynced = l.isUploaded = sent;
        });
        box<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")).add(link);
        return link;
    }

    // The panel on a page of its own, shown at that width.
    template <class Panel> Panel &openPanel(Panel *panel, int width = 900) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        panel->setParent(page);
        layout->addWidget(panel);
        layout->addStretch(1);
        show(page, width);
        return *panel;
    }

    // Writes a field's text as typing does: the field takes the focus, its text is replaced.
    static void typeInto(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    // Chooses the tax type of that rate in a panel's tax chooser, as a tap on its entry does.
    static void chooseTax(PriceFields &prices, const QString &value) {
        SearchableDropdown &dropdown = prices.taxChooser()->dropdown();
        runTask(dropdown.controller().getItemsWithFutureRequest());
        const DropdownItemList items = dropdown.controller().items();
        ASSERT_TRUE(items);
        for (const auto &item : *items)
            if (item.value == value) {
                dropdown.chooseEntry(item);
                return;
            }
        FAIL() << "no tax type of " << value.toStdString();
    }

    // Whether a line of the debug log starts with the text.
    bool logged(const QString &start) const {
        for (const QString &line : log.lines())
            if (line.startsWith(start))
                return true;
        return false;
    }

    quint64 productWrites() { return products().productBox().changeCount(); }
    quint64 lineWrites() { return products().compositeBox().changeCount(); }

    // What the product box holds after a restart (the screens go first).
    std::shared_ptr<Product> reopenedProduct(const QString &guid) {
        while (stack.count() > 0) {
            waitForFetches(stack.widget(0));
            delete stack.widget(0);
        }
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        return registry->get<ProductBloc>().productByGuid(guid);
    }
};

} // namespace vantro::test
