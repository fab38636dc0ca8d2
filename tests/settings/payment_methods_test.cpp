// The payment methods over a signed-in till's tender-type store and the stand-in back end: the
// split into default and custom methods, the tiles and their saves (one at a time), the add and
// edit dialogs with the reserved names, and what a lost connection does.
#include "blocs/tender_type_bloc.h"
#include "components/dialog_presenter.h"
#include "components/v_text_fields.h"
#include "models/tender_type.h"
#include "settings/tender_type_selection_widget.h"
#include "settings_fixture.h"
#include "support/wait.h"

using namespace vantro;

namespace {

// Exercises the payment methods section through its tiles and dialogs, and compares the widget's
// selection, the local box and the requests that reached the test back end. Records to start with
// are placed at the back end before open(), whose first load brings them into the box. A tile tap
// or a dialog's save then runs asynchronously, so tests call settle() before they count anything.
// The back end names a group as text, such as "Card", while the stored record holds a number, such
// as 1.
class PaymentMethodsTest : public test::SettingsFixture {
protected:
    // Returns only after the first load has ended, so tests can read the selection at once and
    // clear the opening requests without losing later ones.
    TenderTypeSelectionWidget &open(int width = 1000) {
        auto &widget = *show(new TenderTypeSelectionWidget(*context), width);
        settle(widget);
        return widget;
    }
    // Waits in two stages: first until the widget neither saves nor loads, then until the registry
    // has no send in flight, since a request may outlast the widget's busy state.
    void settle(TenderTypeSelectionWidget &widget) {
        ASSERT_TRUE(test::waitFor([&] { return !widget.isSaving() && !widget.isBusy(); }, 20000))
            << "the section stayed busy";
        ASSERT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
    }
    void tap(const char *kind) { click(QStringLiteral("paymentTile_") + QLatin1String(kind)); }
    std::vector<std::shared_ptr<TenderType>> stored() {
        return registry->get<TenderTypeBloc>().tenderTypeBox().values();
    }
    // Counts instead of looking for one match, so that duplicates show up. The name is compared
    // with its case, which keeps "Cash" and "CASH" apart.
    int storedOf(qint64 category, const char *name) {
        int count = 0;
        for (const auto &record : stored())
            count += record->category == category && record->name == QLatin1String(name) ? 1 : 0;
        return count;
    }
    // A tender type of the company as the back end holds it.
    void heldByBackEnd(const char *guid, const char *name, const char *category, int index) {
        // Only the back end is changed here; the box learns of the record at the next load, so
        // call this before open().
        backend.data().put(QStringLiteral("tender_types"), Json{{"guid", guid},
                                                                {"cguid", "c1"},
                                                                {"name", name},
                                                                {"category", category},
                                                                {"index", index},
                                                                {"live", "1"}});
    }
    // Counts since the last clearRequests(), or since the start of the test if there was none.
    size_t writes(const char *method) {
        return backend.requests(QString::fromLatin1(method), QStringLiteral("/tender_types")).size();
    }
    // A record selects the edit dialog, no record the add dialog. The result is null when the
    // layer holds another type than M, so M has to match that choice.
    template <class M>
    M *openModal(TenderTypeSelectionWidget &widget, std::shared_ptr<TenderType> record = {}) {
        DialogLayer *layer =
            record ? widget.showUpdateTenderTypeModal(record) : widget.showCreateTenderTypeModal();
        QCoreApplication::processEvents();
        return qobject_cast<M *>(layer->content());
    }
};

TEST_F(PaymentMethodsTest, AnEmptyBoxSelectsNothing) {
    TenderTypeSelectionWidget &widget = open();
    EXPECT_TRUE(widget.selectedKinds().isEmpty());
    EXPECT_TRUE(widget.customMethods().empty());
    EXPECT_FALSE(control(QStringLiteral("paymentChips"))->isVisible());
    EXPECT_FALSE(control(QStringLiteral("paymentBusy"))->isVisible());
    // The section asks the back end once on opening, even though the box is empty and nothing gets
    // selected.
    EXPECT_EQ(backend.requests(QStringLiteral("GET"), QStringLiteral("/tender_types")).size(), 1u);
}

TEST_F(PaymentMethodsTest, TheCardTileCreatesAndDeletesOneRecord) {
    TenderTypeSelectionWidget &widget = open();
    // Drops the opening GET, so that the order checked further down starts with the tap.
    backend.clearRequests();
    tap("card");
    settle(widget);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]->name, "Card");
    EXPECT_EQ(stored()[0]->category, 1);
    EXPECT_EQ(stored()[0]->index, 1);
    ASSERT_EQ(writes("POST"), 1u);
    EXPECT_EQ(
        backend.requests(QStringLiteral("POST"), QStringLiteral("/tender_types"))[0].formValue("category"),
        "Card");
    // The reload follows the POST, then the toast.
    std::vector<QString> order;
    for (const auto &request : backend.requests())
        if (request.path == QLatin1String("/tender_types"))
            order.push_back(request.method);
    EXPECT_EQ(order, (std::vector<QString>{"POST", "GET"}));
    EXPECT_EQ(widget.selectedKinds(), QList<TenderTypeEnum>{TenderTypeEnum::card});
    ASSERT_FALSE(sink.toasts.empty());
    EXPECT_EQ(sink.toasts.back().message, "Saved successfully");
    EXPECT_EQ(sink.toasts.back().title, "Payment Methods Updated");
    EXPECT_EQ(sink.toasts.back().type, ToastType::Success);

    // Taken before the second tap, because the record is gone from the box afterwards and the
    // DELETE has to name it.
    const QString guid = stored()[0]->guid.value_or(QString());
    backend.clearRequests();
    tap("card");
    settle(widget);
    EXPECT_TRUE(stored().empty());
    const auto deletes = backend.requests(QStringLiteral("DELETE"), QStringLiteral("/tender_types"));
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].formValue(QStringLiteral("guid")), guid);
    // The second tap only deletes; it must not also create the record again.
    EXPECT_EQ(writes("POST"), 0u);
    EXPECT_TRUE(widget.selectedKinds().isEmpty());
}

TEST_F(PaymentMethodsTest, CashIsNeverDeletedAndOtherCashNamesAreCustom) {
    // Both records are in the cash group. Only the exact name "Cash" belongs to the tile, so
    // "CASH" is listed among the custom methods.
    heldByBackEnd("tt-cash", "Cash", "Cash", 0);
    heldByBackEnd("tt-upper", "CASH", "Cash", 3);
    TenderTypeSelectionWidget &widget = open();
    EXPECT_EQ(widget.selectedKinds(), QList<TenderTypeEnum>{TenderTypeEnum::cash});
    ASSERT_EQ(widget.customMethods().size(), 1u);
    EXPECT_EQ(widget.customMethods()[0]->name, "CASH");
    EXPECT_TRUE(control(QStringLiteral("paymentChips"))->isVisible());

    backend.clearRequests();
    // The tile is selected, so this tap turns it off. For cash that sends no DELETE, and both
    // records stay in the box.
    tap("cash");
    settle(widget);
    EXPECT_EQ(writes("DELETE"), 0u);
    EXPECT_EQ(storedOf(0, "Cash"), 1);
    EXPECT_EQ(storedOf(0, "CASH"), 1);
    // The reload selects the tile again.
    EXPECT_EQ(widget.selectedKinds(), QList<TenderTypeEnum>{TenderTypeEnum::cash});
}

TEST_F(PaymentMethodsTest, FastTapsMakeOneRecordPerKind) {
    TenderTypeSelectionWidget &widget = open();
    backend.clearRequests();
    // The taps follow one another without settle(), so later ones can arrive while an earlier save
    // is still running.
    tap("card");
    tap("account");
    tap("pax");
    // The selection follows the taps at once, before the saves have ended.
    EXPECT_EQ(widget.selectedKinds(),
              (QList<TenderTypeEnum>{TenderTypeEnum::card, TenderTypeEnum::account, TenderTypeEnum::pax}));
    settle(widget);
    EXPECT_EQ(storedOf(1, "Card"), 1);
    EXPECT_EQ(storedOf(2, "Account"), 1);
    EXPECT_EQ(storedOf(13, "PAX"), 1);
    EXPECT_EQ(stored().size(), 3u);
    // One POST for each kind: a save that started again for each tap could otherwise send the same
    // kind twice.
    EXPECT_EQ(writes("POST"), 3u);
    EXPECT_EQ(writes("DELETE"), 0u);
    // A tap on and off again while the first save runs: the final selection wins.
    tap("account");
    // Card was on, so two taps bring it back to on and its one record must remain. Account was
    // tapped once and ends off, so its record goes.
    tap("card");
    tap("card");
    settle(widget);
    EXPECT_EQ(storedOf(2, "Account"), 0);
    EXPECT_EQ(storedOf(1, "Card"), 1);
    EXPECT_EQ(widget.selectedKinds(), (QList<TenderTypeEnum>{TenderTypeEnum::card, TenderTypeEnum::pax}));
}

TEST_F(PaymentMethodsTest, ReservedNamesAreRefusedAfterTrimming) {
    struct Case {
        const char *name;
        bool reserved;
    };
    // The name is trimmed and then compared with its case: " pax " becomes "pax" and is reserved,
    // as is "PAX", but "Pax" is not. Spaces alone trim to an empty name, which is not reserved.
    const Case cases[] = {{" pax ", true}, {"PAX", true},   {"cash", true},    {"Account", true},
                          {"Pax", false},  {"CASH", false}, {"card x", false}, {"   ", false}};
    for (const Case &c : cases)
        EXPECT_EQ(isReservedTenderTypeName(QString::fromLatin1(c.name)), c.reserved) << c.name;

    TenderTypeSelectionWidget &widget = open();
    auto *modal = openModal<CreateTenderTypeModal>(widget);
    ASSERT_TRUE(modal);
    // No group yet: nothing happens.
    modal->nameField()->setText(QStringLiteral("Voucher"));
    modal->add();
    modal->nameField()->setText(QStringLiteral(" pax "));
    EXPECT_TRUE(modal->isReservedName());
    EXPECT_TRUE(control(QStringLiteral("tenderModalReserved"))->isVisible());
    // With a group chosen, the reserved name is the only thing left that holds add() back.
    modal->chooseGroup(QStringLiteral("Card"));
    modal->add();
    modal->nameField()->setText(QStringLiteral("PAX"));
    modal->add();
    QCoreApplication::processEvents();
    EXPECT_EQ(writes("POST"), 0u);
    EXPECT_TRUE(stored().empty());
    // A refused add leaves the dialog open, so the name can be corrected in place.
    ASSERT_TRUE(topDialog(&stack));

    // The group chosen earlier still stands, so changing the name is enough for add() to go
    // through.
    modal->nameField()->setText(QStringLiteral("Pax"));
    EXPECT_FALSE(control(QStringLiteral("tenderModalReserved"))->isVisible());
    modal->add();
    ASSERT_TRUE(test::waitFor([this] { return !topDialog(&stack); }, 10000)) << "the dialog stayed open";
    ASSERT_TRUE(test::waitFor([&] { return widget.customMethods().size() == 1; }, 10000));
    settle(widget);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]->name, "Pax");
    // The category comes from the chosen group "Card", although the name resembles another tile's.
    EXPECT_EQ(stored()[0]->category, 1);
}

TEST_F(PaymentMethodsTest, ACustomMethodIsNumberedAfterTheRecords) {
    // The five records carry indexes 0 to 4, so their count and their highest index differ, which
    // the expected number below depends on.
    for (int i = 0; i < 5; ++i)
        heldByBackEnd(QStringLiteral("tt-%1").arg(i).toLatin1().constData(),
                      QStringLiteral("Method %1").arg(i).toLatin1().constData(), "Card", i);
    TenderTypeSelectionWidget &widget = open();
    ASSERT_EQ(stored().size(), 5u);
    auto *modal = openModal<CreateTenderTypeModal>(widget);
    modal->nameField()->setText(QStringLiteral("Voucher"));
    modal->chooseGroup(QStringLiteral("Loyalty"));
    modal->add();
    ASSERT_TRUE(test::waitFor([this] { return !topDialog(&stack); }, 10000));
    settle(widget);
    const auto posts = backend.requests(QStringLiteral("POST"), QStringLiteral("/tender_types"));
    ASSERT_EQ(posts.size(), 1u);
    // Five records give 5 + 1 = 6: the number follows the count of records, not the highest index,
    // which would give 4 + 1 = 5.
    EXPECT_EQ(posts[0].formValue(QStringLiteral("index")), "6");
    EXPECT_EQ(posts[0].formValue(QStringLiteral("name")), "Voucher");
    EXPECT_EQ(posts[0].formValue(QStringLiteral("category")), "Loyalty");
    // None of the five "Method" names is a tile's own, so all of them are custom, and the voucher
    // makes six.
    EXPECT_TRUE(test::waitFor([&] { return widget.customMethods().size() == 6; }, 10000));
}

TEST_F(PaymentMethodsTest, TheAddDialogWithADroppedConnectionStoresOneRecordAndCloses) {
    TenderTypeSelectionWidget &widget = open();
    // Without a count the failure lasts for the whole test, so no later attempt gets through
    // either.
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/tender_types"), test::Answer::drop());
    // The reload cannot reach the back end either, so the box shows what the dialog stored.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/tender_types"), test::Answer::drop());
    auto *modal = openModal<CreateTenderTypeModal>(widget);
    modal->nameField()->setText(QStringLiteral("Voucher"));
    modal->chooseGroup(QStringLiteral("Loyalty"));
    click(QStringLiteral("tenderModalAdd"));
    // The dialog is busy as soon as the click returns, which is what makes the second click
    // harmless: one record is stored, not two.
    EXPECT_TRUE(modal->isBusy());
    click(QStringLiteral("tenderModalAdd"));
    ASSERT_TRUE(test::waitFor([this] { return !topDialog(&stack); }, 20000)) << "the dialog stayed open";
    settle(widget);
    // The method is kept locally even though its POST was lost; the user is told by the "Offline"
    // toast.
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Offline")));
}

TEST_F(PaymentMethodsTest, TheEditDialogUpdatesAndDeletes) {
    heldByBackEnd("tt-voucher", "Voucher", "Loyalty", 1);
    TenderTypeSelectionWidget &widget = open();
    ASSERT_EQ(widget.customMethods().size(), 1u);
    auto record = widget.customMethods()[0];
    auto *modal = openModal<UpdateTenderTypeModal>(widget, record);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->nameField()->text(), "Voucher");
    // The dialog starts from the record: the group text "Loyalty" from the back end arrives as the
    // matching kind.
    EXPECT_EQ(modal->chosenKind(), TenderTypeEnum::loyalty);
    // The reserved names apply to edits too, so this update sends nothing and the dialog stays
    // open for the next one.
    modal->nameField()->setText(QStringLiteral("card"));
    modal->update();
    EXPECT_EQ(writes("PATCH"), 0u);
    modal->nameField()->setText(QStringLiteral(" Gift card "));
    modal->chooseGroup(QStringLiteral("Tips"));
    modal->update();
    ASSERT_TRUE(test::waitFor([this] { return !topDialog(&stack); }, 10000));
    settle(widget);
    const auto patches = backend.requests(QStringLiteral("PATCH"), QStringLiteral("/tender_types"));
    ASSERT_EQ(patches.size(), 1u);
    // The spaces around " Gift card " are trimmed before sending.
    EXPECT_EQ(patches[0].formValue(QStringLiteral("name")), "Gift card");
    EXPECT_EQ(patches[0].formValue(QStringLiteral("category")), "Tips");

    // A lost connection: the busy state clears and the user is told; the dialog stays.
    backend.failWith(QStringLiteral("DELETE"), QStringLiteral("/tender_types"), test::Answer::drop());
    // Read from the widget again, because the reload after the save may have put a new object in
    // the list.
    record = widget.customMethods()[0];
    modal = openModal<UpdateTenderTypeModal>(widget, record);
    modal->deleteMethod();
    // The dialog stays open after a lost connection, so modal is still valid here and can be used
    // for the second try.
    ASSERT_TRUE(test::waitFor([&] { return !modal->isBusy(); }, 20000));
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Offline")));
    ASSERT_TRUE(topDialog(&stack));
    // Ends the dropped connections, so the same dialog can now delete the method and close.
    backend.clearTrouble();
    modal->deleteMethod();
    ASSERT_TRUE(test::waitFor([this] { return !topDialog(&stack); }, 10000));
    ASSERT_TRUE(test::waitFor([&] { return widget.customMethods().empty(); }, 10000));
    settle(widget);
    EXPECT_TRUE(stored().empty());
}

TEST_F(PaymentMethodsTest, NarrowSectionsStackTheTiles) {
    // Pins the limit to the pixel: at a width of 600 the tiles are still side by side, at 599 they
    // are stacked.
    TenderTypeSelectionWidget &widget = open(600);
    EXPECT_FALSE(widget.tilesStacked());
    stack.resize(599, 800);
    // Lets pending layout events run, so that the new width has reached the section before it is
    // asked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.tilesStacked());
}

} // namespace
