// Every pause, display time and time limit of the kit, in one table with its documented values, and
// beside it the size limits of the back end's answers. Tests shorten them all at once with
// ScopedDurationScale (and ScopedAnswerCapScale) instead of waiting through them.
#pragma once

#include <QtGlobal>

namespace vantro {

struct Durations {
    int toastMs = 5000;         // a toast without a duration of its own
    int cashupNoticeMs = 10000; // the notice under a cash-up amount field
    int unfinishedPaymentNoticeMs = 10000; // the notice over the Pay bar that a sale holds payments
    int dialogSlideMs = 300;    // a dialog sliding in from the bottom edge
    int syncDialogSlideMs = 200; // the pending-uploads dialog sliding in
    int barcodePreviewSlideMs = 200; // the barcode label preview sliding in
    int dropdownSettleMs = 200;       // a dropdown's search text stays unchanged this long before it counts
    int dropdownStoreSearchMs = 300;  // the further pause before a dropdown searches the record stores
    int loadingBarMs = 350;           // the loading bar moving to its new value
    int slowLoadingHintMs = 10000;    // the loading screen's "This may take a few minutes" appears
    int signOutPauseMs = 1000;        // "Signing out..." stays before the sign-in page opens
    int uploadBeforeClearingMs = 20000; // the longest wait for the upload before a site's records go
    int lineEditorExpandMs = 150;       // a basket line's editing area opening or closing
    int documentLineExpandMs = 150;     // a stock document line's editing area opening or closing
    int backendRequestMs = 15000;       // a back-end read or write whose transfer stalls this long fails
    int backendCheckMs = 5000;          // the same for the health check and the session validation
    int backendWholeMs = 60000;         // a back-end read or write ends by this, however its answer trickles
    int catalogueWholeMs = 300000;      // the same for a list a catalogue fills (products, barcodes, stock
                                        // on hand), which may run to a million rows
    int backendCheckWholeMs = 20000;    // the same for the health check and the session validation
    int saleSendWaitMs = 3000;          // a payment waits this long on its sends before the sale goes
                                        // on from the box (the sends go on by themselves)
    int cashupSendWaitMs = 3000;        // Complete waits this long on the cash-up's send before the
                                        // history opens (the send goes on by itself)
    int unsentRetryMs = 30000;          // records to send: the time between the till's own retries
    int unsentRetryMaxMs = 300000;      // the longest time between retries, doubled up to it after failures
    int unsentRetryPollMs = 100;        // a retry looks this often whether its sends have been answered
    int offlineProbeMs = 15000;         // known offline: the till asks this often whether the back end
                                        // answers again, with or without anything to send
    int listRefreshDelayMs = 2000;      // a list's health check to its fetch
    int listReloadDelayMs = 1000;       // a list's fetch to its fresh reading of the box
    int listSearchDebounceMs = 300;     // a list's search text unchanged this long before it filters
    int reportIdleMs = 60000;           // a report request whose connection stays silent is given up
    int reportWholeMs = 60000;          // a report request ends by this, however its answer trickles
    int reportFirstLoadMs = 2000;       // a report screen opening to its first report request
    int snackBarMs = 4000;              // a message bar without a duration of its own
    int sidebarSlideMs = 300;           // a section sidebar sliding in over a narrow window
    int couponFieldFadeMs = 200;        // the promotion editor's coupon field fading in
    int cashupTenderTypesToastMs = 15000; // the warning that payment methods changed under a cash-up
    int onboardingPageMs = 800;           // an onboarding page's buttons moving the pager
    int onboardingDotMs = 1000;           // an onboarding dot's tap moving the pager
    int productPanelFetchDelayMs = 2000;  // a product type panel opening to its fetch
    int productRowExpandMs = 150;         // a component or variant row, or an attribute's options, opening
    int productPanelFadeMs = 150;         // the product type tabs changing their panel
    int storageFailureToastMs = 30000;    // the notice that local data was damaged or could not be stored
    int scanKeyGapMs = 60;                // the longest pause between the keys of a wedge scanner's run
    int listReadWatchMs = 100;            // a large list being read is looked at for its progress
    int scanTablesStepMs = 10;            // the loading page's pause between the steps of making the scan tables
    int printerListingMs = 15000;         // the print system's listing of its queues (lpstat) is stopped
    int printJobToolMs = 60000;           // a print job's tool (lpr) that has not ended by then is stopped
    int pressSettleMs = 1500;             // a further press of Reprint this soon after its print ended
                                          // prints nothing: a burst of taps prints one set
    int workSliceMs = 8;                  // a long run of reads or writes on the UI thread hands the event
                                          // loop a turn after this long, so that the window goes on painting
};

// The most an answer of the back end may hold, by what it answers, in bytes: each is scaled to what
// an answer of that kind can hold, and one past it is cut off as it arrives. They form one table
// so that tests can shrink them as they shorten the durations.
struct AnswerCaps {
    qint64 recordBytes = 16LL << 20;     // a single record, a write's answer, a check, a setting
    qint64 listBytes = 256LL << 20;      // a list of records of any kind not named below
    qint64 catalogueBytes = 1536LL << 20; // products, barcodes, stock on hand: a million rows and more
    qint64 reportBytes = 512LL << 20;    // a report (a year of sales, line by line)
    qint64 fileBytes = 512LL << 20;      // a file or an image the back end hands over
};

// The table as documented; a screen reads a value and passes it through scaledMs() before it
// starts a timer with it.
const Durations &durations();

// The time a timer really waits for a duration: the duration times the current scale (1 outside
// tests), at least 1 ms.
int scaledMs(int ms);
// The length of a slice of work (workSliceMs): kept under a shortened scale, as it is no wait; under
// a scale of 0, 0: a slice then ends at every step (tests that look between the steps).
int sliceMs(int ms);

// Multiplies every duration by `scale` while it lives (tests: 0.01 turns 5 s into 50 ms; 0 makes
// every duration 1 ms).
class ScopedDurationScale {
public:
    explicit ScopedDurationScale(double scale);
    ~ScopedDurationScale();
    ScopedDurationScale(const ScopedDurationScale &) = delete;
    ScopedDurationScale &operator=(const ScopedDurationScale &) = delete;

private:
    double m_previous;
};

// The answer caps as documented, and the bytes a cap really allows: the cap times the current scale
// (1 outside tests), at least 1 KiB.
const AnswerCaps &answerCaps();
qint64 scaledBytes(qint64 bytes);

// Multiplies every answer cap by `scale` while it lives (tests: 1.0 / 1024 turns 16 MiB into 16 KiB).
class ScopedAnswerCapScale {
public:
    explicit ScopedAnswerCapScale(double scale);
    ~ScopedAnswerCapScale();
    ScopedAnswerCapScale(const ScopedAnswerCapScale &) = delete;
    ScopedAnswerCapScale &operator=(const ScopedAnswerCapScale &) = delete;

private:
    double m_previous;
};

} // namespace vantro
