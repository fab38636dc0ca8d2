// The pending-uploads dialog: its counts over seeded boxes, its icons, the advice queue section,
// its size, its upload buttons, and how often a busy upload makes it count again.
#include "blocs/brand_bloc.h"
#include "models/advise.h"
#include "models/barcode.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/product_tag_join.h"
#include "models/supplier_order.h"
#include "shell/v_sync_modal_screen.h"
#include "shell_bars_fixture.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>

using namespace vantro;

namespace {

class SyncModalTest : public test::ShellBarsTest {
protected:
    // T must be the type the named box holds. The setter fills the record before it is added, and
    // the same shared record is returned, so a test can change it later and save it.
    template <class T, class Setter> std::shared_ptr<T> stored(const char *boxName, Setter &&set) {
        auto record = test::makeRecord<T>(std::forward<Setter>(set));
        box<T>(QString::fromLatin1(boxName)).add(record);
        return record;
    }
    void storeBasket(const char *guid, std::optional<qint64> status, bool uploaded) {
        stored<Basket>("basketBox", [&](Basket &b) {
            b.guid = QString::fromLatin1(guid);
            b.status = status;
            b.isUploaded = uploaded;
        });
    }
    // The guid comes from the basket's, so storeLine("sale", false) makes "line-sale" in basket
    // "sale". Use it once per basket, or two lines share a guid.
    void storeLine(const char *basketGuid, bool uploaded) {
        stored<BasketLine>("basketLineBox", [&](BasketLine &l) {
            l.guid = QStringLiteral("line-") + QString::fromLatin1(basketGuid);
            l.basketGuid = QString::fromLatin1(basketGuid);
            l.isUploaded = uploaded;
        });
    }
    // Gives all nine settings the value "1", except `emptyKey`, which gets an empty one. It adds
    // records and replaces none: after a call with an empty key, a second call leaves the empty
    // record in front of the new one, so the box has to be cleared in between.
    void configureTerminal(const char *emptyKey = nullptr) {
        for (const char *key : {"merchant_id", "terminal_id", "nueft_url", "nueft_timeout",
                                "nueft_auth_approve_codes", "nueft_auth_reverse_codes",
                                "nueft_adv_approve_codes", "nueft_currency_code", "nueft_client_type"}) {
            stored<GeneralSetting>("generalSettingBox", [&](GeneralSetting &s) {
                s.setting = QString::fromLatin1(key);
                s.value = emptyKey && qstrcmp(key, emptyKey) == 0 ? QString() : QStringLiteral("1");
            });
        }
    }
    // `group` is the end of an object name: "brands" reads the label "count_brands". The label
    // must exist, as the result of the lookup is used directly.
    static QString countOf(const VSyncModalScreen &dialog, const char *group) {
        return dialog.findChild<QLabel *>(QStringLiteral("count_") + QString::fromLatin1(group))->text();
    }
    // The tick is the button's "done" property. A property that was never set also reads as false.
    static bool tickOf(const VSyncModalScreen &dialog, const char *group) {
        auto *button =
            dialog.findChild<QAbstractButton *>(QStringLiteral("upload_") + QString::fromLatin1(group));
        return button->property("done").toBool();
    }
};

// The counts go by the rule the till's own retry counts by: what the upload would send now.
TEST_F(SyncModalTest, CountsWhatIsStillWaitingByGroup) {
    // A product that went up, with only its tag link waiting; one removed before it was sent.
    stored<Product>("productBox", [](Product &p) {
        p.guid = QStringLiteral("p-1");
        p.live = QStringLiteral("1");
        p.isUploaded = true;
    });
    // Not marked as uploaded, yet it adds nothing, because it was deleted before it was ever sent.
    stored<Product>("productBox", [](Product &p) {
        p.guid = QStringLiteral("p-removed");
        p.live = QStringLiteral("1");
        p.deletedAt = QDateTime::currentDateTime();
    });
    // This link is the whole of the products count of 1. It is counted there and not under
    // productTags, which is expected to stay at 0 below.
    stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &j) { j.isUploaded = false; });
    storeBasket("open", 1, false); // an open basket: counted nowhere
    storeLine("open", false);
    storeBasket("sale", 3, false); // a waiting sale and its waiting line: both count
    storeLine("sale", false);
    storeBasket("sent", 3, true); // a sale that went up: its waiting line goes with the next upload
    storeLine("sent", false);
    stored<Brand>("brandBox", [](Brand &b) { b.guid = QStringLiteral("b-1"); });
    stored<Advise>("adviseBox", [](Advise &a) { a.guid = QStringLiteral("a-1"); });
    // Uploaded and deleted, so it is left out of both advice numbers and "a-1" alone makes them 1.
    stored<Advise>("adviseBox", [](Advise &a) {
        a.guid = QStringLiteral("a-2");
        a.isUploaded = true;
        a.deletedAt = QDateTime::currentDateTime();
    });

    VSyncModalScreen dialog(*registry);
    const PendingUploads &shown = dialog.shown();
    EXPECT_EQ(countOf(dialog, "products"), QStringLiteral("1"));
    EXPECT_FALSE(tickOf(dialog, "products"));
    // The three are the basket "sale", its line, and the line of "sent". The basket "sent" is
    // already up, and "open" adds neither itself nor its line.
    EXPECT_EQ(countOf(dialog, "baskets"), QStringLiteral("3"));
    EXPECT_FALSE(tickOf(dialog, "baskets"));
    EXPECT_EQ(shown[UploadGroup::brands].count, 1);
    EXPECT_FALSE(tickOf(dialog, "brands"));
    EXPECT_EQ(countOf(dialog, "advices"), QStringLiteral("1"));
    EXPECT_EQ(shown.queuedAdvices, 1);
    for (const char *group :
         {"attributes", "categories", "productTags", "tenders", "cashUps", "community", "stockDocuments"}) {
        EXPECT_EQ(countOf(dialog, group), QStringLiteral("0")) << group;
        EXPECT_TRUE(tickOf(dialog, group)) << group;
    }
    // The dialog is never shown here, so isVisible() would be false whatever the section's state.
    // isVisibleTo() asks whether it would appear if the dialog did.
    EXPECT_FALSE(dialog.findChild<QWidget *>(QStringLiteral("refusedSection"))->isVisibleTo(&dialog));
}

// Neither an open sale nor one set aside is sent by the upload, so neither counts.
TEST_F(SyncModalTest, BasketsCountOnlyWhatTheUploadSends) {
    storeBasket("open", 1, false);
    storeBasket("zero", 0, false);
    // The line is waiting too, but it stays out of the count along with its basket, unlike the
    // line of a sale that has gone up.
    storeLine("zero", false);
    VSyncModalScreen dialog(*registry);
    EXPECT_EQ(countOf(dialog, "baskets"), QStringLiteral("0"));
    EXPECT_TRUE(tickOf(dialog, "baskets"));
}

// Barcodes count with their products; stock documents have a row of their own, where processed
// ones that did not get through wait for Send Again, which the row's button does not do.
TEST_F(SyncModalTest, BarcodesCountWithProductsAndProcessedDocumentsWaitForSendAgain) {
    stored<Product>("productBox", [](Product &p) {
        p.guid = QStringLiteral("p-1");
        p.live = QStringLiteral("1");
        p.createdAt = QDateTime::currentDateTime();
        // With both flags set the product itself has nothing to send, so the products count of 1
        // can come only from barcode "bc-1".
        p.isUploaded = p.isSynced = true;
    });
    stored<Barcode>("barcodeBox", [](Barcode &b) {
        b.guid = QStringLiteral("bc-1");
        b.productGuid = QStringLiteral("p-1");
        b.barcode = QStringLiteral("6001");
    });
    stored<Barcode>("barcodeBox", [](Barcode &b) { // never typed: no barcode to send
        b.guid = QStringLiteral("bc-blank");
        b.productGuid = QStringLiteral("p-1");
    });
    stored<SupplierOrder>("supplierOrderBox", [](SupplierOrder &o) {
        o.guid = QStringLiteral("o-processed");
        o.status = 1;
        o.isUploaded = true; // its header went, the process request did not
    });
    stored<SupplierOrder>("supplierOrderBox", [](SupplierOrder &o) {
        o.guid = QStringLiteral("o-local-draft"); // a draft the back end never had: not sent
        o.status = 0;
    });
    VSyncModalScreen dialog(*registry);
    dialog.show();
    EXPECT_EQ(countOf(dialog, "products"), QStringLiteral("1"));
    EXPECT_EQ(countOf(dialog, "stockDocuments"), QStringLiteral("1"));
    EXPECT_FALSE(tickOf(dialog, "stockDocuments"));
    // The processed document is counted in its row and again here, which is what the note's "1
    // processed" is made from. The draft is in neither.
    EXPECT_EQ(dialog.shown().awaitingSendAgain, 1);
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("sendAgainNote"))->text(),
              QStringLiteral("1 processed, waiting for Send Again"));

    QTest::mouseClick(dialog.findChild<QWidget *>(QStringLiteral("upload_products")), Qt::LeftButton);
    // The upload runs through the event loop, so the count falls some time after the click and has
    // to be waited for.
    EXPECT_TRUE(
        test::waitFor([&dialog] { return countOf(dialog, "products") == QStringLiteral("0"); }, 20000));
    // One request for two stored barcodes: the blank one was not sent.
    EXPECT_EQ(backend.requests("POST", "/barcodes").size(), 1u);
    QTest::mouseClick(dialog.findChild<QWidget *>(QStringLiteral("upload_stockDocuments")), Qt::LeftButton);
    // No request is expected, so there is no event to wait for. A fixed pause gives a wrongly sent
    // one time to arrive before the checks that none did.
    QTest::qWait(200);
    EXPECT_TRUE(backend.requests("POST", "/process-order").empty());
    EXPECT_TRUE(backend.requests("PATCH", "/supplierorder").empty());
    EXPECT_EQ(countOf(dialog, "stockDocuments"), QStringLiteral("1"));
}

// Tries three states in turn: no settings, all nine with one of them empty, and all nine filled.
// Only the last shows the queue.
TEST_F(SyncModalTest, TheAdviceQueueShowsOnlyWhenTheTerminalIsConfigured) {
    {
        // The inner scope ends this dialog before the settings change, so each state is judged by
        // a newly built one.
        VSyncModalScreen dialog(*registry);
        EXPECT_FALSE(dialog.showsAdviceQueue());
        // The advices row is there even without the queue section; the terminal's settings decide
        // only about the latter.
        EXPECT_NE(dialog.findChild<QWidget *>(QStringLiteral("row_advices")), nullptr);
    }
    configureTerminal("nueft_currency_code");
    {
        VSyncModalScreen dialog(*registry);
        EXPECT_FALSE(dialog.showsAdviceQueue());
    }
    box<GeneralSetting>(QStringLiteral("generalSettingBox")).clear(); // a setting is read from its first record
    configureTerminal();
    stored<Advise>("adviseBox", [](Advise &a) { a.guid = QStringLiteral("queued"); });
    VSyncModalScreen dialog(*registry);
    EXPECT_TRUE(dialog.showsAdviceQueue());
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("count_safQueue"))->text(), QStringLiteral("1"));
}

// Below a width of 700 the card is the width less 30, so 699 gives 669 and 600 gives 570. From 700
// up it is a flat 500, so the card is narrower at 700 than at 699.
TEST_F(SyncModalTest, TheCardTakesTheNarrowWidthLessThirtyOr500) {
    EXPECT_EQ(VSyncModalScreen::cardWidth(699), 669);
    EXPECT_EQ(VSyncModalScreen::cardWidth(700), 500);
    for (const auto &[width, card] : {std::pair{600, 570}, std::pair{1200, 500}}) {
        QWidget host;
        host.resize(width, 900);
        host.show();
        DialogLayer *layer = DialogLayer::present(&host, new VSyncModalScreen(*registry));
        // Checked on a presented dialog too, so that the layer is known to apply the computed
        // width. In a host 900 high the card may be at most 870 high when narrow and 840 when
        // wide.
        EXPECT_EQ(layer->content()->width(), card) << width;
        EXPECT_LE(layer->content()->height(), 900 - (width < 700 ? 30 : 60)) << width;
    }
}

TEST_F(SyncModalTest, AButtonUploadsItsGroupAndTheCountFalls) {
    stored<Brand>("brandBox", [](Brand &b) { b.guid = QStringLiteral("b-1"); });
    stored<Brand>("brandBox", [](Brand &b) { b.guid = QStringLiteral("b-2"); });
    VSyncModalScreen dialog(*registry);
    dialog.show();
    EXPECT_EQ(countOf(dialog, "brands"), QStringLiteral("2"));
    QTest::mouseClick(dialog.findChild<QWidget *>(QStringLiteral("upload_brands")), Qt::LeftButton);
    EXPECT_TRUE(
        test::waitFor([&dialog] { return countOf(dialog, "brands") == QStringLiteral("0"); }, 20000));
    EXPECT_TRUE(tickOf(dialog, "brands"));
    // Two brands make two requests, one for each record, and the check after it shows that the
    // button left another group alone.
    EXPECT_EQ(backend.requests("POST", "/brands").size(), 2u);
    EXPECT_TRUE(backend.requests("POST", "/categories").empty());
}

// Guards the cost of a busy upload. The dialog must gather a burst of change signals into one
// count; counting 5000 records again for each of 5000 signals would mean 25 million record visits.
TEST_F(SyncModalTest, ManyRecordsMarkedSyncedInOneTurnCostOneRecompute) {
    BrandBloc &brands = registry->get<BrandBloc>();
    std::vector<std::shared_ptr<Brand>> records;
    for (int i = 0; i < 5000; ++i)
        records.push_back(
            stored<Brand>("brandBox", [i](Brand &b) { b.guid = QStringLiteral("b-%1").arg(i); }));
    VSyncModalScreen dialog(*registry);
    EXPECT_EQ(dialog.shown()[UploadGroup::brands].count, 5000);
    // Taken after the dialog is built, so its first count is not charged to the burst.
    const int before = dialog.recomputeCount();
    // Nothing in this loop returns to the event loop, so the changes all fall within one turn, and
    // a recompute put off until later cannot run before the drain below.
    for (const auto &brand : records) {
        brand->isUploaded = true;
        brand->isSynced = true;
        brand->save();
        Q_EMIT brands.changed(); // as the store tells its listeners after each accepted write
    }
    test::drainEvents();
    // Allows one recompute more than the test's name promises, but still fails if the number grows
    // with the records.
    EXPECT_LE(dialog.recomputeCount() - before, 2);
    // The low number must not come from skipping the work: after the drain the label has to show
    // the final state, with all 5000 marked as sent.
    EXPECT_EQ(countOf(dialog, "brands"), QStringLiteral("0"));
}

} // namespace
