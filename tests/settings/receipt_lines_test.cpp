// The receipt-lines dialog over a signed-in till's receipt-line store and the stand-in back end:
// what it shows of each position, the index given on the first edit, Save's requests line by line
// (removed lines included), and a Save that loses its connection half-way.
#include "blocs/receipt_line_bloc.h"
#include "components/v_text_fields.h"
#include "models/receipt_line.h"
#include "settings/manage_lines_screen.h"
#include "settings_fixture.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

// Runs the receipt-lines dialog over the till's line store and checks both the stored records and
// the requests Save sends. A test opens the screen for one position, adds lines, types into them
// and saves. The screen and the tests share the same line objects, so the effects of typing and
// saving are read straight from the pointers. Tests delete one screen before opening the next,
// because controls are looked up by name across the whole stack.
class ReceiptLinesTest : public test::SettingsFixture {
protected:
    // Resets the counter, so closed counts for the screen opened last.
    ManageLinesScreen &open(const char *position) {
        closed = 0;
        return *show(new ManageLinesScreen(*context, QString::fromLatin1(position), [this] { ++closed; }),
                     700);
    }
    // Covers both positions, and also a removed line that is still held with its deletion stamp.
    std::vector<std::shared_ptr<ReceiptLine>> lines() {
        return registry->get<ReceiptLineBloc>().receiptLineBox().values();
    }
    // Waits for the store to grow by one before taking its last entry, which is the line just
    // added.
    std::shared_ptr<ReceiptLine> add(ManageLinesScreen &screen) {
        const size_t before = lines().size();
        screen.addLine();
        EXPECT_TRUE(test::waitFor([&] { return lines().size() == before + 1; }, 10000));
        return lines().back();
    }
    // Sends the text key by key, so the first character is already the first edit. Typing again
    // appends: "Thank you" and then "!" gives "Thank you!".
    void type(ManageLinesScreen &screen, const std::shared_ptr<ReceiptLine> &line, const QString &text) {
        VTextField *field = screen.fieldOf(line);
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Waits for the dialog and then for the sends still under way, so the recorded requests are
    // complete when the caller reads them. A failed ASSERT leaves this helper, not the calling
    // test.
    void saveAndWait(ManageLinesScreen &screen) {
        screen.save();
        ASSERT_TRUE(test::waitFor([&] { return !screen.isSaving(); }, 20000)) << "Save never ended";
        ASSERT_TRUE(test::waitFor([this] { return registry->sendsInFlight().size() == 0; }, 20000));
    }
    // The /receiptlines writes as "METHOD guid".
    QStringList lineWrites() {
        QStringList writes;
        for (const auto &request : backend.requests())
            if (request.path == QLatin1String("/receiptlines"))
                writes << request.method + QLatin1Char(' ') + request.formValue(QStringLiteral("guid"));
        return writes;
    }
    // A line without a guid gives an empty string.
    static QString guidOf(const std::shared_ptr<ReceiptLine> &line) { return line->guid.value_or(QString()); }
    int closed = 0;
};

TEST_F(ReceiptLinesTest, NoLinesSaveClosesWithoutARequest) {
    ManageLinesScreen &screen = open("Top");
    EXPECT_TRUE(screen.shownLines().empty());
    EXPECT_FALSE(control(QStringLiteral("linesRow0")));
    EXPECT_EQ(control<QLabel>(QStringLiteral("linesTitle"))->text(), "Manage Top Lines");
    backend.clearRequests();
    saveAndWait(screen);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(lineWrites().isEmpty());
}

TEST_F(ReceiptLinesTest, TheFirstEditGivesTheIndexOnce) {
    ManageLinesScreen &screen = open("Top");
    const auto first = add(screen);
    const auto second = add(screen);
    EXPECT_EQ(first->top, 1);
    EXPECT_EQ(first->cguid, "c1");
    EXPECT_EQ(first->sguid, "s1");
    ASSERT_TRUE(control(QStringLiteral("linesRow1")));
    type(screen, second, QStringLiteral("Bank: 123"));
    // The index is not the line's place: both lines are first typed into while two exist, and both
    // get 2. It is therefore not unique, and the display order checked below does not follow from
    // it.
    EXPECT_EQ(second->index, 2);
    type(screen, first, QStringLiteral("Thank you"));
    EXPECT_EQ(first->index, 2);
    type(screen, first, QStringLiteral("!"));
    EXPECT_EQ(first->index, 2);
    // Each edit is stored on the till at once.
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0]->content, "Thank you!");
    EXPECT_EQ(lines()[1]->content, "Bank: 123");
    // Typing is stored locally; nothing is posted before Save.
    EXPECT_TRUE(backend.requests(QStringLiteral("POST"), QStringLiteral("/receiptlines")).empty());
    // The order on the receipt stays the order of adding.
    EXPECT_EQ(screen.shownLines(), (std::vector<std::shared_ptr<ReceiptLine>>{first, second}));
}

TEST_F(ReceiptLinesTest, SaveCreatesThenUpdatesAndDeletesRemovedLinesOnce) {
    ManageLinesScreen &screen = open("Top");
    const auto blank = add(screen);
    const auto typed = add(screen);
    type(screen, typed, QStringLiteral("Bank: 123"));
    backend.clearRequests();
    saveAndWait(screen);
    EXPECT_EQ(closed, 1);
    // Neither line has been accepted yet, so both are created, in the order of adding.
    EXPECT_EQ(lineWrites(), (QStringList{"POST " + guidOf(blank), "POST " + guidOf(typed)}));
    // A line never typed into goes without content.
    const auto posts = backend.requests(QStringLiteral("POST"), QStringLiteral("/receiptlines"));
    EXPECT_FALSE(posts[0].formKeys().contains(QStringLiteral("content")));
    EXPECT_EQ(posts[1].formValue(QStringLiteral("content")), "Bank: 123");
    // The creation stamp arrives with acceptance and is what turns the next Save's POST into a
    // PATCH.
    EXPECT_TRUE(blank->createdAt.has_value());
    delete &screen;

    ManageLinesScreen &again = open("Top");
    ASSERT_EQ(again.shownLines().size(), 2u);
    again.removeLine(blank);
    EXPECT_EQ(again.shownLines().size(), 1u);
    // Runs pending deferred deletions, so a row widget waiting to be destroyed is not found by the
    // lookup below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(control(QStringLiteral("linesRow1")));
    backend.clearRequests();
    saveAndWait(again);
    // Live lines are sent first, then the removed ones.
    EXPECT_EQ(lineWrites(), (QStringList{"PATCH " + guidOf(typed), "DELETE " + guidOf(blank)}));
    const Json *held = backend.data().find(QStringLiteral("receiptlines"), guidOf(blank));
    ASSERT_TRUE(held);
    // The back end keeps the record and stamps it, whereas the till's store drops from two lines
    // to one.
    EXPECT_TRUE(held->contains("deleted_at"));
    EXPECT_EQ(lines().size(), 1u);
    delete &again;

    // Deleted once: the next Save sends only the live line.
    ManageLinesScreen &third = open("Top");
    backend.clearRequests();
    saveAndWait(third);
    EXPECT_EQ(lineWrites(), (QStringList{"PATCH " + guidOf(typed)}));
}

TEST_F(ReceiptLinesTest, ARemovedLineNeverAcceptedOnlyStaysHidden) {
    ManageLinesScreen &screen = open("Bottom");
    const auto line = add(screen);
    type(screen, line, QStringLiteral("Draft"));
    screen.removeLine(line);
    backend.clearRequests();
    saveAndWait(screen);
    // The line has no creation stamp, so the back end holds nothing to delete. It stays on the
    // till, marked as deleted.
    EXPECT_TRUE(lineWrites().isEmpty());
    EXPECT_TRUE(line->deletedAt.has_value());
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(ReceiptLinesTest, EachPositionShowsAndSendsOnlyItsOwnLines) {
    ManageLinesScreen &bottom = open("Bottom");
    const auto footer = add(bottom);
    type(bottom, footer, QStringLiteral("Goodbye"));
    EXPECT_EQ(footer->top, 0);
    delete &bottom;

    ManageLinesScreen &top = open("Top");
    EXPECT_TRUE(top.shownLines().empty());
    EXPECT_EQ(control<QLabel>(QStringLiteral("linesTitle"))->text(), "Manage Top Lines");
    const auto header = add(top);
    backend.clearRequests();
    saveAndWait(top);
    // The footer is still unsent at this point, yet saving the top lines leaves it alone.
    EXPECT_EQ(lineWrites(), (QStringList{"POST " + guidOf(header)}));
    delete &top;

    ManageLinesScreen &again = open("Bottom");
    // Shared pointers compare by address, so the reopened screen must show the very same record.
    EXPECT_EQ(again.shownLines(), std::vector<std::shared_ptr<ReceiptLine>>{footer});
    EXPECT_EQ(control<QLabel>(QStringLiteral("linesTitle"))->text(), "Manage Bottom Lines");
}

TEST_F(ReceiptLinesTest, ALostConnectionStopsSaveAndTheNextSaveStartsOver) {
    ManageLinesScreen &screen = open("Top");
    const auto accepted = add(screen);
    type(screen, accepted, QStringLiteral("One"));
    saveAndWait(screen);
    ASSERT_TRUE(accepted->createdAt.has_value());
    delete &screen;

    ManageLinesScreen &again = open("Top");
    const auto fresh = add(again);
    type(again, fresh, QStringLiteral("Two"));
    // Only the POST loses its connection; the accepted line's PATCH, which comes first, still gets
    // through.
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/receiptlines"), test::Answer::drop());
    backend.clearRequests();
    saveAndWait(again);
    // open reset the counter after the first Save, so 0 means the failed Save left the dialog
    // open.
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("Offline")));
    EXPECT_EQ(lineWrites().first(), "PATCH " + guidOf(accepted));
    // Without a creation stamp the line is still new, so the next Save posts it again.
    EXPECT_FALSE(fresh->createdAt.has_value());
    EXPECT_TRUE(control(QStringLiteral("linesSave"))->isVisible());

    backend.clearTrouble();
    backend.clearRequests();
    saveAndWait(again);
    EXPECT_EQ(closed, 1);
    // The earlier PATCH is repeated: Save keeps no note of how far it came.
    EXPECT_EQ(lineWrites(), (QStringList{"PATCH " + guidOf(accepted), "POST " + guidOf(fresh)}));
    EXPECT_TRUE(fresh->createdAt.has_value());
}

} // namespace
