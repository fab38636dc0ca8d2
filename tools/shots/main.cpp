// Renders every shot in the light and the dark theme into PNG files:
//   vantro-shots [output directory, default build/shots] [name filter]
//   vantro-shots --check [name filter]   renders every shot the same way but writes no file
// VANTRO_SHOTS_SHARD=K/N renders only every Nth shot from the Kth, so that a check can run as N
// programs side by side.
// The run fails when Qt prints a warning, or a shot's layout fails one of the checks of
// shotFaults(): a window that grows wider than the width it was given (the screen it stands for)
// or asks a greater least width than that, or two controls that cover each other; or a table cuts
// a text while it has the width to show it (cut_cells.h); or a text reads under 4.5:1 of contrast
// in the painted picture (readability_checks.h); or one of the checks of what a reader meets fails
// (a scroll bar with next to nothing to scroll, a notice over a figure, a report's table body
// squeezed at the opening width, a table that cuts a text while its figures scroll sideways, a
// text under 4.5:1 on a colour a shop picked for a record).
// A shot's toasts and message bars stand over the widget it builds, as the App's stand over its
// main window: they are in its pictures and its checks.
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "cut_cells.h"
#include "gallery.h"
#include "layout_checks.h"
#include "platform/durations.h"
#include "readability_checks.h"
#include "support/event_wait.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTextStream>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

int galleryWarnings = 0;
QtMessageHandler galleryPreviousHandler = nullptr;

// What the offscreen platform says of every window; no fault of the App's.
bool galleryPlatformNotice(const QString &message) {
    return message.startsWith(QLatin1String("This plugin does not support")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"));
}

void galleryMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !galleryPlatformNotice(message))
        ++galleryWarnings;
    if (galleryPreviousHandler)
        galleryPreviousHandler(type, context, message);
}

bool animating() {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (const QAbstractAnimation *animation : window->findChildren<QAbstractAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0)
                return true;
        }
    }
    return false;
}

// Every check of a shot's layout, each fault one line. `givenWidth` is the width the shot gave its
// window (none for a shot that kept the size its widget chose).
QStringList shotFaults(const QWidget *built, std::optional<int> givenWidth) {
    QStringList faults;
    if (givenWidth) {
        if (built->width() > *givenWidth)
            faults << QStringLiteral("grew from %1 to %2 pixels wide").arg(*givenWidth).arg(built->width());
        // The narrowest the window may be made: no more than the screen it stands for.
        if (const int least = built->minimumSizeHint().width(); least > *givenWidth)
            faults << QStringLiteral("asks at least %1 pixels of width on a screen %2 wide")
                          .arg(least)
                          .arg(*givenWidth);
    }
    for (const QString &pair : vantro::shots::overlappingControls(built))
        faults << QStringLiteral("overlapping controls: ") + pair;
    return faults;
}

// The checks of what a reader meets beyond the layout's own.
QStringList readerFaults(const QWidget *built, const QWidget *target, std::optional<int> givenWidth) {
    QStringList faults = vantro::shots::shortScrollBars(built);
    if (target != built && !built->isAncestorOf(target))
        faults << vantro::shots::shortScrollBars(target);
    faults << vantro::shots::noticesOverFigures(target);
    faults << vantro::shots::shortReportBodies(built, givenWidth);
    faults << vantro::shots::cutWhileScrolling(target);
    faults.removeDuplicates();
    return faults;
}

// The toasts of a shot stand over the widget the shot builds, as the App's stand over its main
// window, so that the shot paints them and the checks see them. A toast told while the widget is
// still being built waits for it.
class ShotToastSink final : public vantro::ToastSink {
public:
    void present(const vantro::Toast &toast) override {
        if (m_sink)
            m_sink->present(toast);
        else if (!m_closed)
            m_waiting.push_back(toast);
    }
    // The cards go with the window (the sink is its child).
    void attach(QWidget *window) {
        m_sink = new vantro::WidgetToastSink(window);
        for (const vantro::Toast &toast : std::exchange(m_waiting, {}))
            m_sink->present(toast);
    }
    // What the shot's widget tells as it goes is not shown.
    void close() {
        m_closed = true;
        m_sink = nullptr;
        m_waiting.clear();
    }

private:
    QPointer<vantro::WidgetToastSink> m_sink;
    std::vector<vantro::Toast> m_waiting;
    bool m_closed = false;
};

} // namespace

void vantro::shots::pause(int ms) {
    QTest::qWait(std::max(1, int(ms * kTimeScale)));
    // Long enough for the slowest slide at the gallery's scale; a shot still moving after it is
    // taken as it stands.
    (void)vantro::test::waitFor([] { return !animating(); }, 2000);
    // What the last steps of an animation asked for (a layout, a row's new height) comes in a
    // few turns of the loop.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    galleryPreviousHandler = qInstallMessageHandler(galleryMessages);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool checkOnly = args.size() > 1 && args.at(1) == QLatin1String("--check");
    const QString outDir = args.size() > 1 && !checkOnly ? args.at(1) : QStringLiteral("build/shots");
    const QString filter = args.size() > 2 ? args.at(2) : QString();

    std::vector<vantro::shots::Shot> shots;
    vantro::shots::addComponentShots(shots);
    vantro::shots::addDropdownShots(shots);
    vantro::shots::addSignInShots(shots);
    vantro::shots::addPaymentShots(shots);
    vantro::shots::addCustomerPaymentShots(shots);
    vantro::shots::addPayoutShots(shots);
    vantro::shots::addShellBarShots(shots);
    vantro::shots::addSiteScreenShots(shots);
    vantro::shots::addTillShots(shots);
    vantro::shots::addSaleDetailShots(shots);
    vantro::shots::addBasketProductShots(shots);
    vantro::shots::addSalesHistoryShots(shots);
    vantro::shots::addVariantShots(shots);
    vantro::shots::addBrandShots(shots);
    vantro::shots::addReportShots(shots);
    vantro::shots::addCatalogueAxesShots(shots);
    vantro::shots::addPromotionShots(shots);
    vantro::shots::addSupplierShots(shots);
    vantro::shots::addStockDocumentShots(shots);
    vantro::shots::addSettingsShots(shots);
    vantro::shots::addSettingsRecordShots(shots);
    vantro::shots::addUpdateShots(shots);
    vantro::shots::addStockTakeShots(shots);
    vantro::shots::addCashUpShots(shots);
    vantro::shots::addBarcodeShots(shots);
    vantro::shots::addProductPanelShots(shots);
    vantro::shots::addProductShots(shots);
    vantro::shots::addHomeShots(shots);
    vantro::shots::addShellListShots(shots);

    int shardIndex = 0;
    int shardCount = 1;
    if (const QString shard = qEnvironmentVariable("VANTRO_SHOTS_SHARD"); !shard.isEmpty()) {
        const QStringList parts = shard.split(QLatin1Char('/'));
        bool indexOk = false;
        bool countOk = false;
        if (parts.size() == 2) {
            shardIndex = parts.at(0).toInt(&indexOk);
            shardCount = parts.at(1).toInt(&countOk);
        }
        if (!indexOk || !countOk || shardCount < 1 || shardIndex < 0 || shardIndex >= shardCount) {
            QTextStream(stderr) << "VANTRO_SHOTS_SHARD must be K/N with 0 <= K < N" << Qt::endl;
            return 2;
        }
    }

    QTextStream out(stdout);
    const vantro::ScopedDurationScale fast(vantro::shots::kTimeScale);
    int written = 0;
    int faulty = 0;
    int cutTexts = 0;
    int readerFaulty = 0;
    // Every shot is rendered into this one image, grown to the largest shot, for the check of its
    // texts' contrast: the painting is the same as the picture's and nothing is encoded.
    QImage canvas;
    for (const auto &[themeName, mode] :
         {std::pair{QStringLiteral("light"), vantro::ThemeService::Mode::Light},
          std::pair{QStringLiteral("dark"), vantro::ThemeService::Mode::Dark}}) {
        vantro::ThemeService theme(mode, [] { return QPalette(); });
        const QString dir = outDir + QLatin1Char('/') + themeName;
        if (!checkOnly && !QDir().mkpath(dir)) {
            out << "cannot create " << dir << Qt::endl;
            return 1;
        }
        for (std::size_t index = 0; index < shots.size(); ++index) {
            const auto &shot = shots[index];
            if (int(index % std::size_t(shardCount)) != shardIndex)
                continue;
            if (!filter.isEmpty() && !shot.name.contains(filter))
                continue;
            ShotToastSink sink;
            vantro::ToastPresenter toasts(sink);
            std::unique_ptr<QWidget> built(shot.build(toasts));
            sink.attach(built.get());
            const int givenWidth = built->width();
            const bool sized = built->testAttribute(Qt::WA_Resized);
            built->show();
            vantro::shots::pause(30);
            QWidget *target = shot.capture ? shot.capture(built.get()) : built.get();
            vantro::shots::pause(30);
            const QSize size = target->size().expandedTo(canvas.size());
            if (size != canvas.size())
                canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
            // What a widget leaves unpainted shows the page under it, as in the window.
            QPainter(&canvas).fillRect(QRect(QPoint(), target->size()),
                                       target->palette().color(QPalette::Window));
            target->render(&canvas);
            if (const QString file = dir + QLatin1Char('/') + shot.name + QStringLiteral(".png");
                !checkOnly && !target->grab().save(file)) {
                out << "cannot write " << file << Qt::endl;
                return 1;
            }
            ++written;
            const std::optional<int> screenWidth = sized ? std::optional(givenWidth) : std::nullopt;
            QStringList faults = shotFaults(built.get(), screenWidth);
            const vantro::shots::ContrastFaults contrast = vantro::shots::textContrastFaults(target, canvas);
            for (const QString &line : contrast.faults)
                faults << QStringLiteral("low contrast: ") + line;
            for (const QString &fault : faults)
                out << shot.name << " (" << themeName << "): " << fault << Qt::endl;
            if (!faults.isEmpty())
                ++faulty;
            QStringList reader = readerFaults(built.get(), target, screenWidth);
            for (const QString &line : contrast.onRecordColours)
                reader << QStringLiteral("low contrast on a record's colour: ") + line;
            for (const QString &fault : reader)
                out << shot.name << " (" << themeName << "): " << fault
                    << Qt::endl;
            if (!reader.isEmpty())
                ++readerFaulty;
            cutTexts += vantro::shots::reportCutCells(shot.name + QStringLiteral(" (") + themeName + QLatin1Char(')'),
                                                      target, out, screenWidth);
            sink.close();
        }
    }
    if (checkOnly)
        out << "rendered " << written << " images" << Qt::endl;
    else
        out << "wrote " << written << " images to " << QDir(outDir).absolutePath() << Qt::endl;
    if (galleryWarnings > 0)
        out << galleryWarnings << " Qt warnings" << Qt::endl;
    if (faulty > 0)
        out << faulty << " shots with layout faults" << Qt::endl;
    if (cutTexts > 0)
        out << cutTexts << " table faults (texts cut with room to spare, empty columns, sideways scrolling at 1440)" << Qt::endl;
    if (readerFaulty > 0)
        out << readerFaulty
            << " shots with faults of scroll bars, notices, report bodies, texts cut while figures scroll or"
            << " texts on records' colours" << Qt::endl;
    const bool clean = galleryWarnings == 0 && faulty == 0 && cutTexts == 0 && readerFaulty == 0;
    return written > 0 && clean ? 0 : 1;
}
