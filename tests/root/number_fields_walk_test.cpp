// Every number field of the screens, walked with hostile texts. The fields are found on each
// opened screen as the widgets that declare a number kind (the kit's number fields and steppers
// do), so a field added to one of these screens joins the walk by itself. For each field and text:
// the text is typed (or pasted), the field left with Tab, and the screen's own action run (Save,
// Complete, ...). A text the field's rule refuses must stay in the field while it is typed and
// leave the field marked, the stored numbers exactly as they were, and nothing derived from it in
// the stored records or the requests sent; a text it takes may change the record, but no stored or
// sent number passes the bounds.
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/product_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "cashup/cashup_cash_screen.h"
#include "catalogue/promotion_editor_screen.h"
#include "components/number_rule.h"
#include "components/v_text_fields.h"
#include "manage/manage_fixture.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/cents.h"
#include "models/community.h"
#include "models/general_setting.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "platform/json.h"
#include "printing/receipt_sources.h"
#include "printing/sale_receipt.h"
#include "products/standard_editor.h"
#include "settings/customers/customer_editor_screen.h"
#include "settings/general_settings_screen.h"
#include "settings/tender_type_selection_widget.h"
#include "stocktake/stocktake_count_screen.h"
#include "suppliers/order_line.h"
#include "support/async.h"
#include "support/wait.h"
#include "till/basket_product.h"
#include "till/till_basket.h"
#include "till/till_payment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <set>

using namespace vantro;

namespace {

// The hostile set, and how each is put into the field.
struct Hostile {
    const char *name;
    QString text;
    bool pasted = false;
};

void PrintTo(const Hostile &hostile, std::ostream *os) {
    *os << hostile.name;
}

const std::vector<Hostile> &hostileTexts() {
    static const std::vector<Hostile> texts{
        {"twenty digits", QStringLiteral("98765432109876543210")},
        {"minus five", QStringLiteral("-5")},
        {"exponent", QStringLiteral("1e20")},
        {"trailing letters", QStringLiteral("12abc")},
        {"hex", QStringLiteral("0x10")},
        {"Arabic-Indic digits", QString::fromUtf8("\u0663\u0664\u0667")},
        {"pasted line break", QStringLiteral("73\n84"), true},
        {"zero", QStringLiteral("0")},
    };
    return texts;
}

// The numbers a reading of the text or of a prefix of it would give: none of them may reach a
// record or a request while the text is refused. One-digit readings are left out (a record holds
// 1s and 0s of its own).
std::set<double> readingsOf(const QString &text) {
    std::set<double> out;
    QString latin;
    for (const QChar c : text)
        latin += c.isDigit() ? QChar(u'0' + c.digitValue()) : c;
    static const QRegularExpression number(QStringLiteral(R"([+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?)"));
    for (qsizetype end = 1; end <= latin.size(); ++end) {
        auto it = number.globalMatch(latin.left(end));
        while (it.hasNext()) {
            const QString found = it.next().captured();
            bool ok = false;
            const double value = found.toDouble(&ok);
            if (ok && std::abs(value) >= 10)
                out.insert(value);
        }
    }
    if (latin.contains(QStringLiteral("0x")))
        out.insert(16);
    return out;
}

// Every number of a JSON value ("path=value"), dates and stamps left out.
void numbersOf(const Json &value, const QString &path, std::vector<std::pair<QString, double>> &out) {
    static const QRegularExpression decimal(QStringLiteral(R"(^-?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$)"));
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (key.endsWith(QStringLiteral("_at")) || key.endsWith(QStringLiteral("At")))
                continue;
            numbersOf(it.value(), path + QLatin1Char('.') + key, out);
        }
    } else if (value.is_array()) {
        int i = 0;
        for (const Json &element : value)
            numbersOf(element, path + QLatin1Char('[') + QString::number(i++) + QLatin1Char(']'), out);
    } else if (value.is_number() && !value.is_boolean()) {
        out.emplace_back(path, value.get<double>());
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (decimal.match(text).hasMatch())
            out.emplace_back(path, text.toDouble());
    }
}

using Numbers = std::vector<std::pair<QString, double>>;

// Key by key, as a keyboard of any script types them.
void typeText(QWidget *field, const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(field, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Whether the rule refuses the text, a lone sign or point (the start of a number) left aside.
bool refusedByRule(const QString &text, NumberKind kind) {
    static const QRegularExpression start(QStringLiteral(R"(^[+-]?\.?$)"));
    const TypedNumber number = readNumber(text, kind);
    return number.refused() ||
           (number.state == TypedNumber::State::NotNumber && !start.match(text.trimmed()).hasMatch());
}

// One screen of the walk: how it is opened over the fixture's stores, the records whose numbers
// it writes, and its action.
struct ScreenRow {
    const char *name;
    std::function<QWidget *()> open;
    std::function<Numbers()> stored;
    std::function<void(QWidget *)> act;
};

class NumberFieldsWalkTest : public test::ManageFixture, public ::testing::WithParamInterface<Hostile> {
protected:
    template <class T> Numbers recordNumbers(const QString &boxName) {
        Numbers out;
        int i = 0;
        for (const auto &record : box<T>(boxName).values())
            numbersOf(record->toJson(), boxName + QLatin1Char('[') + QString::number(i++) + QLatin1Char(']'),
                      out);
        return out;
    }
    // The numbers of the requests from the n-th on: query, form and JSON body.
    Numbers sentNumbers(std::size_t first) const {
        Numbers out;
        const auto all = backend.requests();
        for (std::size_t i = first; i < all.size(); ++i) {
            Json fields = Json::object();
            for (const auto &[key, value] : all[i].form)
                fields[key.toStdString()] = value.toStdString();
            for (const auto &[key, value] : all[i].query)
                fields["?" + key.toStdString()] = value.toStdString();
            numbersOf(fields, all[i].method + QLatin1Char(' ') + all[i].path, out);
            const QByteArray raw = all[i].body.trimmed();
            if (raw.startsWith('{') || raw.startsWith('['))
                numbersOf(parseJson(raw), all[i].method + QLatin1Char(' ') + all[i].path, out);
        }
        return out;
    }
    void waitQuiet() {
        EXPECT_TRUE(test::waitFor(
            [this] { return registry->sendsInFlight().size() == 0 && httpRequestsInFlight() == 0; }, 20000));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Product> storeProduct(const QString &guid, double cost, double sell) {
        auto record = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = QStringLiteral("Item ") + guid;
            p.sku = guid.toUpper();
            p.type = 1;
            p.isPhysical = 1;
            p.live = QStringLiteral("1");
            p.cost = cost;
            p.sell = sell;
            p.vat = 15.0;
            p.isSynced = p.isUploaded = true;
        });
        box<Product>(QStringLiteral("productBox")).add(record);
        return record;
    }

    std::vector<ScreenRow> screens() {
        std::vector<ScreenRow> rows;
        rows.push_back(ScreenRow{
            "promotion editor",
            [this]() -> QWidget * {
                if (box<Promotion>(QStringLiteral("promotionBox")).values().empty()) {
                    storeProduct(QStringLiteral("pa"), 4.0, 30.0);
                    box<Promotion>(QStringLiteral("promotionBox"))
                        .add(test::makeRecord<Promotion>([](Promotion &p) {
                            p.guid = QStringLiteral("p1");
                            p.cguid = QStringLiteral("c1");
                            p.name = QStringLiteral("Winter");
                            p.active = 1;
                            p.discountValue = 20.0;
                        }));
                    box<PromotionProduct>(QStringLiteral("promotionProductBox"))
                        .add(test::makeRecord<PromotionProduct>([](PromotionProduct &r) {
                            r.guid = QStringLiteral("r1");
                            r.promotionGuid = QStringLiteral("p1");
                            r.productGuid = QStringLiteral("pa");
                            r.discountPercentage = 20.0;
                        }));
                }
                const auto promotion = box<Promotion>(QStringLiteral("promotionBox")).values().front();
                auto *screen = new PromotionEditorScreen(
                    *context, promotion, [] {}, [] {});
                show(screen);
                EXPECT_TRUE(test::waitFor([screen] { return !screen->isLoading(); }, 20000));
                return screen;
            },
            [this] {
                Numbers out = recordNumbers<Promotion>(QStringLiteral("promotionBox"));
                const Numbers rules = recordNumbers<PromotionProduct>(QStringLiteral("promotionProductBox"));
                out.insert(out.end(), rules.begin(), rules.end());
                return out;
            },
            [](QWidget *screen) { static_cast<PromotionEditorScreen *>(screen)->save(); }});
        rows.push_back(ScreenRow{"product editor",
                                 [this]() -> QWidget * {
                                     std::shared_ptr<Product> product =
                                         registry->get<ProductBloc>().productByGuid(QStringLiteral("pb"));
                                     if (!product) {
                                         product = storeProduct(QStringLiteral("pb"), 4.0, 30.0);
                                         product->lowStockWarningAmount = 3;
                                         product->weight = 2.0;
                                         product->isSynced = product->isUploaded = false;
                                         product->save();
                                     }
                                     auto *page = new QWidget;
                                     auto *layout = new QVBoxLayout(page);
                                     layout->addWidget(new StandardEditor(*context, product, page));
                                     layout->addStretch(1);
                                     show(page, 900);
                                     return page;
                                 },
                                 [this] { return recordNumbers<Product>(QStringLiteral("productBox")); },
                                 [](QWidget *) {}});
        rows.push_back(ScreenRow{
            "stock-take count",
            [this]() -> QWidget * {
                if (!registry->get<ProductBloc>().productByGuid(QStringLiteral("pc"))) {
                    storeProduct(QStringLiteral("pc"), 4.0, 30.0);
                    box<Onhand>(QStringLiteral("onhandBox")).add(test::makeRecord<Onhand>([](Onhand &o) {
                        o.sguid = QStringLiteral("s1");
                        o.productGuid = QStringLiteral("pc");
                        o.onhandQty = 7.0;
                    }));
                }
                // Each walk counts a stocktake of its own (Complete ends the last one).
                if (!registry->get<StockTakeBloc>().currentStockTake())
                    test::runTask(registry->get<StockTakeBloc>().createFullStockTake());
                auto *screen = new StockTakeCountScreen(
                    *context, [] {}, [] {}, [](const std::shared_ptr<StockTake> &) {});
                show(screen);
                stack.activateWindow();
                return screen;
            },
            [this] {
                Numbers out = recordNumbers<StockTakeLine>(QStringLiteral("stockTakeLineBox"));
                const Numbers onhand = recordNumbers<Onhand>(QStringLiteral("onhandBox"));
                out.insert(out.end(), onhand.begin(), onhand.end());
                return out;
            },
            [this](QWidget *screen) {
                auto *complete = screen->findChild<QAbstractButton *>(QStringLiteral("stockTakeComplete"));
                ASSERT_TRUE(complete);
                complete->click();
                auto *count = static_cast<StockTakeCountScreen *>(screen);
                EXPECT_TRUE(test::waitFor([count] { return !count->isBusy(); }, 20000));
                waitQuiet();
            }});
        rows.push_back(ScreenRow{
            "delivery line",
            [this]() -> QWidget * {
                SupplierOrderBloc &documents = registry->get<SupplierOrderBloc>();
                if (!m_order) {
                    storeProduct(QStringLiteral("pd"), 4.0, 30.0);
                    m_order = test::runTask(documents.createSupplierOrder(
                        [this](const QString &kind) { return generateDocNumber(*registry, kind); }));
                    test::runTask(documents.createStockOrderLine(m_order, QStringLiteral("pd")));
                }
                auto *page = new QWidget;
                auto *layout = new QVBoxLayout(page);
                auto *row = new OrderLine(*registry, m_order, documents.linesOf(*m_order).back(), true, page);
                layout->addWidget(row);
                layout->addStretch(1);
                show(page);
                row->toggleExpanded();
                EXPECT_TRUE(test::waitFor([row] { return row->costField()->isVisible(); }, 5000));
                return page;
            },
            [this] {
                Numbers out = recordNumbers<SupplierOrderLine>(QStringLiteral("supplierOrderLineBox"));
                const Numbers orders = recordNumbers<SupplierOrder>(QStringLiteral("supplierOrderBox"));
                out.insert(out.end(), orders.begin(), orders.end());
                return out;
            },
            [](QWidget *) {}});
        rows.push_back(ScreenRow{
            "customer editor",
            [this]() -> QWidget * {
                if (box<Community>(QStringLiteral("communityBox")).values().empty())
                    box<Community>(QStringLiteral("communityBox")).add(test::makeRecord<Community>([](Community &c) {
                        c.guid = QStringLiteral("cu-1");
                        c.cguid = QStringLiteral("c1");
                        c.name = QStringLiteral("Ann");
                        c.type = QStringLiteral("0"); // an account customer
                        c.dailyLimit = 1.0;           // with a credit limit
                        c.creditLimit = 300.0;
                        c.live = QStringLiteral("1");
                    }));
                auto *screen = new CustomerEditorScreen(
                    *context, box<Community>(QStringLiteral("communityBox")).values().front(), [] {}, [] {});
                show(screen);
                return screen;
            },
            [this] { return recordNumbers<Community>(QStringLiteral("communityBox")); },
            [this](QWidget *screen) {
                auto *editor = static_cast<CustomerEditorScreen *>(screen);
                editor->save();
                EXPECT_TRUE(test::waitFor([editor] { return !editor->isSaving(); }, 20000));
                waitQuiet();
            }});
        rows.push_back(ScreenRow{
            "basket line editor",
            [this]() -> QWidget * {
                BasketBloc &baskets = registry->get<BasketBloc>();
                if (!m_basket) {
                    for (const char *name : {"Allow Change Quantity in Till", "Allow Item Discount in Till",
                                             "Allow Unit Price Change"})
                        grant(QString::fromLatin1(name));
                    m_basket = test::runTask(baskets.getMostRecentBasket());
                    const auto product = storeProduct(QStringLiteral("pe"), 4.0, 30.0);
                    test::runTask(baskets.addOrUpdateBasketLine(m_basket, product, 2));
                }
                auto *page = new QWidget;
                auto *layout = new QVBoxLayout(page);
                const auto line = baskets.basketLines(*m_basket->guid).front();
                auto *row = new BasketProduct(*context, m_basket, line, page);
                layout->addWidget(row);
                layout->addStretch(1);
                show(page, 1400);
                row->setExpanded(true);
                auto *holder = row->findChild<QWidget *>(QStringLiteral("basketProductEditorHolder"));
                EXPECT_TRUE(test::waitFor([holder] { return holder && holder->height() > 0; }, 10000));
                return page;
            },
            [this] {
                Numbers out = recordNumbers<BasketLine>(QStringLiteral("basketLineBox"));
                const Numbers baskets = recordNumbers<Basket>(QStringLiteral("basketBox"));
                out.insert(out.end(), baskets.begin(), baskets.end());
                return out;
            },
            [](QWidget *) {}});
        rows.push_back(ScreenRow{
            "cash-up count",
            [this]() -> QWidget * {
                // Each walk counts a cash-up of its own (Continue takes the last one past the count).
                for (const auto &done : box<CashUp>(QStringLiteral("cashUpBox")).values())
                    if (done->step >= 2) {
                        box<CashUp>(QStringLiteral("cashUpBox")).clear();
                        box<CashUpLine>(QStringLiteral("cashUpLineBox")).clear();
                        break;
                    }
                if (box<CashUp>(QStringLiteral("cashUpBox")).values().empty())
                    test::runTask(registry->get<CashUpBloc>().createCashUpBoilerplate(QStringLiteral("u1"), 0));
                auto *screen = new CashUpCashScreen(*context, {[] {}, [] {}, [] {}});
                show(screen, 1300);
                return screen;
            },
            [this] {
                Numbers out = recordNumbers<CashUp>(QStringLiteral("cashUpBox"));
                const Numbers lines = recordNumbers<CashUpLine>(QStringLiteral("cashUpLineBox"));
                out.insert(out.end(), lines.begin(), lines.end());
                return out;
            },
            [this](QWidget *screen) {
                auto *next = screen->findChild<QAbstractButton *>(QStringLiteral("cashContinue"));
                ASSERT_TRUE(next);
                next->click();
                waitQuiet();
            }});
        rows.push_back(ScreenRow{
            "payment split",
            [this]() -> QWidget * {
                if (box<TenderType>(QStringLiteral("tenderTypeBox")).values().empty()) {
                    for (const auto &[name, category] : {std::pair{"Cash", 0}, std::pair{"EFT", 3}})
                        box<TenderType>(QStringLiteral("tenderTypeBox"))
                            .add(test::makeRecord<TenderType>([&](TenderType &t) {
                                t.guid = QStringLiteral("tt-") + QString::fromLatin1(name);
                                t.name = QString::fromLatin1(name);
                                t.category = category;
                                t.live = QStringLiteral("1");
                            }));
                    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([](Basket &b) {
                        b.guid = QStringLiteral("b-pay");
                        b.sguid = QStringLiteral("s1");
                        b.status = 1;
                        b.documentNumber = QStringLiteral("B-PAY-1");
                        b.cashierGuid = QStringLiteral("u1");
                        b.incl = 115.0;
                        b.excl = 100.0;
                        b.vat = 15.0;
                    }));
                }
                SaleFigures figures;
                for (const auto &sale : box<Basket>(QStringLiteral("basketBox")).values())
                    if (sale->guid == QStringLiteral("b-pay"))
                        figures.basket = sale;
                figures.subtotal = 100.0;
                figures.vat = 15.0;
                figures.total = 115.0;
                auto *screen = new TillPaymentScreen(*context, figures);
                show(screen, 1300);
                // Two tenders: the split's amount fields.
                for (const char *name : {"Cash", "EFT"})
                    for (auto *tile : screen->findChildren<QPushButton *>(QStringLiteral("tenderTile")))
                        if (tile->property("tenderName").toString() == QString::fromLatin1(name)) {
                            tile->click(); // redraws the tiles
                            QCoreApplication::processEvents();
                            break;
                        }
                return screen;
            },
            [this] {
                Numbers out = recordNumbers<Basket>(QStringLiteral("basketBox"));
                const Numbers tenders = recordNumbers<Tender>(QStringLiteral("tenderBox"));
                out.insert(out.end(), tenders.begin(), tenders.end());
                return out;
            },
            [](QWidget *) {}});
        // The till's sale discount, at the till's full width and at a narrow one, as a percentage
        // and as an amount. The tip has no field: its text is the panel's own, and the walk checks
        // that no text typed here moves it.
        rows.push_back(saleDiscountRow("sale discount", 1400, false));
        rows.push_back(saleDiscountRow("sale discount, narrow till", 560, false));
        rows.push_back(saleDiscountRow("sale discount as an amount", 1400, true));
        rows.push_back(numberOfReceiptsRow("number of receipts", 1400));
        rows.push_back(numberOfReceiptsRow("number of receipts, narrow", 640));
        return rows;
    }

    // The basket panel of a sale with a line, for a cashier who may give a sale discount, in a
    // window of its own (the dialog lays over the panel's window, as over the till's), with the
    // sale discount button pressed; `asAmount` presses the dialog's amount button too.
    ScreenRow saleDiscountRow(const char *name, int width, bool asAmount) {
        return ScreenRow{
            name,
            [this, width, asAmount]() -> QWidget * {
                if (!m_sale) {
                    grant(QStringLiteral("Allow Basket Discount in Till"));
                    // As the panel keeps them: the sale discount and tip each as an amount and a
                    // percentage (absent ones it would write as 0 when it opens).
                    m_sale = test::makeRecord<Basket>([](Basket &b) {
                        b.guid = QStringLiteral("b-sale");
                        b.sguid = QStringLiteral("s1");
                        b.status = 1;
                        b.documentNumber = QStringLiteral("B-SALE-1");
                        b.cashierGuid = QStringLiteral("u1");
                        b.lineQty = 0;
                        b.discount = 0.0;
                        b.discountPercentage = 0.0;
                        b.tip = 0.0;
                        b.tipPercentage = 0.0;
                    });
                    box<Basket>(QStringLiteral("basketBox")).add(m_sale);
                    const auto product = storeProduct(QStringLiteral("pf"), 4.0, 34.5);
                    test::runTask(registry->get<BasketBloc>().addOrUpdateBasketLine(m_sale, product, 2));
                }
                auto *page = new QWidget;
                page->setObjectName(QStringLiteral("tillWindow"));
                auto *layout = new QVBoxLayout(page);
                layout->setContentsMargins(0, 0, 0, 0);
                auto *panel = new VTillBasket(*context, m_sale, page);
                layout->addWidget(panel);
                page->resize(width, 800);
                page->show();
                page->activateWindow();
                EXPECT_TRUE(test::waitFor([page] { return QApplication::activeWindow() == page; }, 20000));
                auto *button = page->findChild<QAbstractButton *>(QStringLiteral("saleDiscountButton"));
                EXPECT_TRUE(button && test::waitFor([button] { return button->isVisible(); }, 10000))
                    << "the till offers no sale discount";
                if (!button)
                    return page;
                QTest::mouseClick(button, Qt::LeftButton);
                auto *field = page->findChild<VTextFieldValueDiscount *>(QStringLiteral("saleDiscountField"));
                EXPECT_TRUE(field && test::waitFor([field] { return field->isVisible(); }, 10000))
                    << "the sale discount dialog shows no field";
                if (field && asAmount) {
                    auto *amount = field->findChild<QAbstractButton *>(QStringLiteral("amountModeButton"));
                    EXPECT_TRUE(amount);
                    if (amount)
                        QTest::mouseClick(amount, Qt::LeftButton);
                    EXPECT_EQ(field->numberKind(), NumberKind::Money);
                }
                QCoreApplication::processEvents();
                return page;
            },
            [this] {
                Numbers out = recordNumbers<Basket>(QStringLiteral("basketBox"));
                const Numbers lines = recordNumbers<BasketLine>(QStringLiteral("basketLineBox"));
                out.insert(out.end(), lines.begin(), lines.end());
                return out;
            },
            [this](QWidget *page) {
                // Whatever was taken, the sale's discount stays within the sale and its total is
                // not below zero.
                const double gross =
                    basket_totals::grossOf(registry->get<BasketBloc>().basketLines(*m_sale->guid));
                EXPECT_GE(m_sale->discount.value_or(0), 0.0);
                EXPECT_LE(basket_totals::toCents(m_sale->discount.value_or(0)),
                          basket_totals::toCents(gross));
                EXPECT_GE(m_sale->discountPercentage.value_or(0), 0.0);
                EXPECT_LE(m_sale->discountPercentage.value_or(0), 100.0);
                EXPECT_GE(basket_totals::toCents(m_sale->incl.value_or(0)), 0);
                auto *done = page->findChild<QAbstractButton *>(QStringLiteral("doneDiscountButton"));
                ASSERT_TRUE(done);
                QTest::mouseClick(done, Qt::LeftButton);
                EXPECT_TRUE(test::waitFor(
                    [page] { return !page->findChild<QWidget *>(QStringLiteral("saleDiscountDialog")); },
                    10000))
                    << "Done leaves the dialog open";
                waitQuiet();
            }};
    }

    // The general settings with automatic printing on and two receipts stored; the number is
    // saved with its own Save button.
    ScreenRow numberOfReceiptsRow(const char *name, int width) {
        return ScreenRow{
            name,
            [this, width]() -> QWidget * {
                auto settings = box<GeneralSetting>(QStringLiteral("generalSettingBox"));
                if (settings.values().empty())
                    for (const auto &[key, value] :
                         {std::pair{"auto_print_receipts", "1"}, std::pair{"number_of_receipts", "2"}})
                        settings.add(test::makeRecord<GeneralSetting>([&](GeneralSetting &g) {
                            g.guid = QStringLiteral("gs-") + QString::fromLatin1(key);
                            g.cguid = QStringLiteral("c1");
                            g.sguid = QStringLiteral("s1");
                            g.setting = QString::fromLatin1(key);
                            g.value = QString::fromLatin1(value);
                            g.active = 1;
                        }));
                auto *screen = new GeneralSettingsScreen(*context, [] {});
                show(screen, width);
                stack.activateWindow();
                EXPECT_TRUE(test::waitFor([screen] { return !screen->paymentMethods()->isBusy(); }, 20000));
                return screen;
            },
            [this] { return recordNumbers<GeneralSetting>(QStringLiteral("generalSettingBox")); },
            [this](QWidget *screen) {
                auto *general = static_cast<GeneralSettingsScreen *>(screen);
                auto *save =
                    general->findChild<QAbstractButton *>(QStringLiteral("generalNumberOfReceiptsSave"));
                ASSERT_TRUE(save);
                if (save->isVisible())
                    QTest::mouseClick(save, Qt::LeftButton);
                waitQuiet();
                // A refused text stays marked with the rule's message; what is stored is empty or a
                // number in its plain form, never a text the rule refuses, and prints 1 to 10 copies.
                VTextFieldNumber *field = general->numberOfReceiptsField();
                if (field->isMarkedRefused())
                    EXPECT_EQ(field->toolTip(), numberRuleMessage(NumberKind::Count));
                const auto records = box<GeneralSetting>(QStringLiteral("generalSettingBox")).values();
                for (const auto &record : records)
                    if (record->setting == QStringLiteral("number_of_receipts")) {
                        const QString value = record->value.value_or(QString());
                        const TypedNumber number = readNumber(value, NumberKind::Count);
                        EXPECT_TRUE(value.isEmpty() || number.fine())
                            << "stored \"" << value.toStdString() << "\"";
                        if (number.fine())
                            EXPECT_EQ(value,
                                      QString::number(number.value, 'f', QLocale::FloatingPointShortest));
                    }
                RecordListSources::Lists lists;
                lists.generalSettings = records;
                const int copies = numberOfReceipts(RecordListSources(lists));
                EXPECT_GE(copies, 1);
                EXPECT_LE(copies, kMaxReceiptCopies);
            }};
    }
    std::shared_ptr<SupplierOrder> m_order;
    std::shared_ptr<Basket> m_basket;
    std::shared_ptr<Basket> m_sale;

    // The screen's number fields, in the order of the widget tree.
    static std::vector<QPointer<QLineEdit>> numberFields(QWidget *screen) {
        std::vector<QPointer<QLineEdit>> out;
        for (QLineEdit *field : screen->findChildren<QLineEdit *>())
            if (field->property("numberKind").isValid() && field->isVisible() && field->isEnabled())
                out.emplace_back(field);
        return out;
    }
};

TEST_P(NumberFieldsWalkTest, ARefusedTextChangesNothingAndNoNumberPassesTheBounds) {
    const Hostile &hostile = GetParam();
    const std::vector<ScreenRow> rows = screens();
    for (const ScreenRow &row : rows) {
        SCOPED_TRACE(row.name);
        // The fields of a fresh screen, counted once; each is then walked on a screen of its own.
        QWidget *first = row.open();
        ASSERT_TRUE(first);
        const std::size_t count = numberFields(first).size();
        EXPECT_GT(count, 0u) << "a screen of the walk shows no number field";
        QStringList names;
        for (const auto &field : numberFields(first))
            names << field->objectName();
        if (qEnvironmentVariableIsSet("VANTRO_WALK_LIST"))
            qInfo("%s: %s", row.name, qPrintable(names.join(QLatin1Char(','))));
        delete first;
        waitQuiet();
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(names.value(qsizetype(i)).toStdString());
            QWidget *screen = row.open();
            const std::vector<QPointer<QLineEdit>> fields = numberFields(screen);
            ASSERT_EQ(fields.size(), count);
            QLineEdit *field = fields[i];
            const auto kind = NumberKind(field->property("numberKind").toInt());
            waitQuiet();
            const Numbers before = row.stored();
            std::set<double> held; // every number the walk's stores hold before the text is typed
            for (const ScreenRow &any : rows)
                for (const auto &entry : any.stored())
                    held.insert(entry.second);
            const std::size_t sentBefore = backend.requests().size();

            field->setFocus();
            ASSERT_TRUE(test::waitFor([field] { return field->hasFocus(); }, 5000));
            field->selectAll();
            // A refused text stays in the field while it is typed, marked: a screen that put
            // another text in its place (the stored value, say) would take what the next keys add
            // to that text, a number nobody typed.
            QString refusedText;
            QString replacedBy;
            bool edited = false; // the field tells of a typed change before it tells of the change
            const auto typed = QObject::connect(field, &QLineEdit::textEdited, field, [&] { edited = true; });
            const auto watch =
                QObject::connect(field, &QLineEdit::textChanged, field, [&](const QString &text) {
                    if (!refusedText.isEmpty() && !edited && replacedBy.isEmpty())
                        replacedBy = text;
                    edited = false;
                    const auto now = field->property("numberKind");
                    refusedText =
                        now.isValid() && refusedByRule(text, NumberKind(now.toInt())) ? text : QString();
                    // Replaced while the change was being told (the field already shows another text).
                    if (!refusedText.isEmpty() && field->text() != text && replacedBy.isEmpty())
                        replacedBy = field->text();
                });
            if (hostile.pasted) {
                QGuiApplication::clipboard()->setText(hostile.text);
                field->paste();
            } else {
                typeText(field, hostile.text);
            }
            QObject::disconnect(watch);
            QObject::disconnect(typed);
            EXPECT_EQ(replacedBy, QString()) << "the screen replaced a refused text while \""
                                             << hostile.text.toStdString() << "\" was typed";
            const QString shown = field->text();
            QTest::keyClick(field, Qt::Key_Return);
            if (field)
                QTest::keyClick(field, Qt::Key_Tab);
            QCoreApplication::processEvents();
            const TypedNumber read = readNumber(shown, kind);
            const bool taken = read.fine() || read.state == TypedNumber::State::Empty;
            // The field leaves by Tab and opens nothing over the controls around it.
            if (field)
                EXPECT_FALSE(field->hasFocus()) << "Tab stays in the field";
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_FALSE(QToolTip::isVisible());

            if (!taken) {
                if (field && field->text() == shown)
                    EXPECT_TRUE(field->property("refused").toBool())
                        << "\"" << shown.toStdString() << "\" not marked";
                EXPECT_EQ(row.stored(), before)
                    << "a refused \"" << shown.toStdString() << "\" changed the record";
            }
            row.act(screen);
            waitQuiet();
            Numbers after = row.stored();
            const Numbers sent = sentNumbers(sentBefore);
            after.insert(after.end(), sent.begin(), sent.end());
            // Derived: a reading of the refused text that the stores did not hold before it was typed
            // (a number an earlier field took, or the fixture's own, is no sign of one).
            std::set<double> derived = taken ? std::set<double>{} : readingsOf(hostile.text);
            for (const double value : held)
                derived.erase(value);
            for (const auto &[path, value] : after) {
                EXPECT_TRUE(std::isfinite(value) && std::abs(value) <= kMaxMoneyAmount)
                    << path.toStdString() << " = " << value;
                if (!derived.empty())
                    EXPECT_EQ(derived.count(value), 0u) << path.toStdString() << " = " << value
                                                        << " comes from \"" << shown.toStdString() << "\"";
            }
            delete screen;
            waitQuiet();
        }
    }
}

// The walk finds a screen's number fields by their declared kind; this finds, in the sources of the
// App, every construction of the kit's number fields, and every text field of any class whose text
// is read as a number, so that a new one that does not declare its kind (and so would escape the
// walk and the rule's Tab and typing-round handling) fails here.
TEST(NumberFieldKinds, EveryNumberFieldOfTheAppDeclaresItsKind) {
    const QString appDir = QStringLiteral(VANTRO_TEST_DATA_DIR "/../../app");
    static const QRegularExpression made(
        QStringLiteral(R"(([\w>.\-\[\]]+)\s*(?:=\s*|\()new (VTextFieldCurrency|VTextFieldCurrencyCashup|)"
                       R"(VTextFieldDiscount|VTextFieldValueDiscount|VTextFieldQty)\b)"));
    static const QRegularExpression qtyFactory(
        QStringLiteral(R"re(([\w>.\-\[\]]+)\s*=\s*panelQtyField\("(\w+)")re"));
    static const QRegularExpression anonymous(
        QStringLiteral(R"re(static_cast<VTextFieldBase \*>\(new VTextFieldCurrency)re"));
    static const QRegularExpression readAsNumber(QStringLiteral(
        R"((?:centsOfText|cashUpCentsOfText|parseDecimal|amountFromText|toDouble|toInt|toLongLong|toFloat)\()"
        R"(\s*([\w>.\-\[\]]+)->text\(\)|([\w>.\-\[\]]+)->text\(\)(?:\.trimmed\(\))?\.to(?:Double|Int|LongLong|Float)\()"));
    // Wider: a text handed, among the arguments, to any helper whose name reads as a number
    // (setters left out), or kept in a local of a function that reads it as one further on.
    static const QRegularExpression numberCall(QStringLiteral(
        R"(\b((?!set)\w*(?:[Nn]umber|[Cc]ents|Real|Decimal|[Aa]mount|Double|Int|LongLong|Float|Value|Qty|Quantity)\w*))"
        R"(\s*\((?:[^();{}]|\([^();{}]*\))*?\b([\w>.\-\[\]]+?)(?:->|\.)text\(\))"));
    static const QRegularExpression keptText(QStringLiteral(
        R"((?:QString|auto)\s*&?\s*(\w+)\s*=\s*([\w>.\-\[\]]+?)(?:->|\.)text\(\)(?:\.trimmed\(\))?;)"));
    int found = 0;
    int readFields = 0;
    int widerFields = 0;
    QDirIterator files(appDir, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The kit's own fields and the factory whose callers declare the kind.
        if (path.endsWith(QStringLiteral("components/v_text_fields.cpp")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        const auto declares = [&source](const QString &name) {
            return source.contains(name + QStringLiteral("->setNumberKind(")) ||
                   source.contains(name + QStringLiteral(".setNumberKind("));
        };
        for (auto it = made.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            QString name = match.captured(1);
            if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
                continue; // a field made inside an expression: the check of its file below
            if (name == QStringLiteral("field") &&
                path.endsWith(QStringLiteral("products/panel_parts.cpp")) &&
                source.mid(match.capturedStart() - 200, 200).contains(QStringLiteral("panelQtyField")))
                continue; // the factory of panelQtyField, checked at its callers below
            ++found;
            EXPECT_TRUE(declares(name))
                << path.toStdString() << ": " << name.toStdString() << " declares no number kind";
        }
        for (auto it = qtyFactory.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(2).endsWith(QStringLiteral("Unit")))
                continue; // a unit ("kg") is text
            ++found;
            EXPECT_TRUE(declares(match.captured(1)))
                << path.toStdString() << ": " << match.captured(1).toStdString()
                << " declares no number kind";
        }
        // A hand-written text field whose text is read as a number, whatever its class, is a
        // number field too: it declares its kind (and so joins the walk and the rule).
        for (auto it = readAsNumber.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            ++readFields;
            EXPECT_TRUE(declares(name)) << path.toStdString() << ": " << name.toStdString()
                                        << " is read as a number but declares no number kind";
        }
        // The wider net counts only names the file (or its header) makes or declares as a text
        // field: the till panel's own discount and tip texts, say, are no fields.
        QString declarations = source;
        QFile header(path.left(path.size() - 4) + QStringLiteral(".h"));
        if (header.open(QIODevice::ReadOnly))
            declarations += QString::fromUtf8(header.readAll());
        const auto isTextField = [&declarations](const QString &name) {
            const QString last =
                QRegularExpression::escape(name.section(QRegularExpression(QStringLiteral("->|\\.")), -1));
            const QString type = QStringLiteral(R"((?:QLineEdit|VTextField\w*|VPasswordTextField))");
            const QRegularExpression declared(
                type + QStringLiteral(R"(\s*\*\s*)") + last + QStringLiteral(R"(\b|QPointer<)") + type +
                QStringLiteral(R"(>\s*)") + last + QStringLiteral(R"(\b|\b)") + last +
                QStringLiteral(R"(\s*=\s*(?:new\s+|qobject_cast<))") + type);
            return declared.match(declarations).hasMatch();
        };
        const auto checkWider = [&](const QString &name, const QString &how) {
            if (!isTextField(name))
                return;
            ++widerFields;
            if (qEnvironmentVariableIsSet("VANTRO_WALK_LIST"))
                qInfo("read as a number: %s: %s (%s)", qPrintable(path.section(QLatin1Char('/'), -2)),
                      qPrintable(name), qPrintable(how));
            EXPECT_TRUE(declares(name))
                << path.toStdString() << ": " << name.toStdString() << " is read as a number ("
                << how.toStdString() << ") but declares no number kind";
        };
        for (auto it = numberCall.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            checkWider(match.captured(2), match.captured(1));
        }
        for (auto it = keptText.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            // The rest of the function: up to the next brace at the start of a line.
            const qsizetype end = source.indexOf(QStringLiteral("\n}"), match.capturedEnd());
            const QString rest = source.mid(match.capturedEnd(), end < 0 ? -1 : end - match.capturedEnd());
            const QString local = QRegularExpression::escape(match.captured(1));
            const QRegularExpression readsLocal(
                QStringLiteral(R"(\b)") + local +
                QStringLiteral(
                    R"((?:\.trimmed\(\))?\.to(?:Double|Int|LongLong|Float|UInt)\(|)"
                    R"(\b(?!set)\w*(?:[Nn]umber|[Cc]ents|Real|Decimal|[Aa]mount|Value|Qty|Quantity)\w*\s*\(\s*)") +
                local + QStringLiteral(R"(\b)"));
            if (readsLocal.match(rest).hasMatch())
                checkWider(match.captured(2), QStringLiteral("kept in ") + match.captured(1));
        }
        if (anonymous.match(source).hasMatch()) {
            ++found;
            EXPECT_TRUE(source.contains(QStringLiteral("setNumberKind("))) << path.toStdString();
        }
    }
    // The scan sees the fields (a change of the construction idiom would otherwise pass silently).
    EXPECT_GE(found, 20);
    EXPECT_GE(readFields, 2);
    EXPECT_GE(widerFields, 3);
}

// A number of receipts stored by an older version as typed, hostile texts included, prints one
// copy: never none, and never as many as the text would read.
TEST(NumberOfReceiptsSetting, AStoredHostileTextPrintsOneCopy) {
    std::vector<Hostile> texts = hostileTexts();
    // Small exponents and hex that would read as a few copies are no number either.
    texts.push_back({"small exponent", QStringLiteral("1e1")});
    texts.push_back({"small hex", QStringLiteral("0x3")});
    for (const Hostile &hostile : texts) {
        SCOPED_TRACE(hostile.name);
        RecordListSources::Lists lists;
        lists.generalSettings.push_back(test::makeRecord<GeneralSetting>([&](GeneralSetting &g) {
            g.setting = QStringLiteral("number_of_receipts");
            g.value = hostile.text;
            g.active = 1;
        }));
        EXPECT_EQ(numberOfReceipts(RecordListSources(lists)), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, NumberFieldsWalkTest, ::testing::ValuesIn(hostileTexts()),
                         [](const ::testing::TestParamInfo<Hostile> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
                             return name.toStdString();
                         });

} // namespace
