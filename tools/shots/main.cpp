// Renders every shot in the light and the dark theme into PNG files:
//   vantro-shots [output directory, default build/shots] [name filter]
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "gallery.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTextStream>
#include <QWidget>
#include <memory>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString outDir = args.size() > 1 ? args.at(1) : QStringLiteral("build/shots");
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

    QTextStream out(stdout);
    int written = 0;
    for (const auto &[themeName, mode] :
         {std::pair{QStringLiteral("light"), vantro::ThemeService::Mode::Light},
          std::pair{QStringLiteral("dark"), vantro::ThemeService::Mode::Dark}}) {
        vantro::ThemeService theme(mode, [] { return QPalette(); });
        const QString dir = outDir + QLatin1Char('/') + themeName;
        if (!QDir().mkpath(dir)) {
            out << "cannot create " << dir << Qt::endl;
            return 1;
        }
        for (const auto &shot : shots) {
            if (!filter.isEmpty() && !shot.name.contains(filter))
                continue;
            QWidget host;
            vantro::WidgetToastSink sink(&host);
            vantro::ToastPresenter toasts(sink);
            std::unique_ptr<QWidget> built(shot.build(toasts));
            built->show();
            QTest::qWait(30);
            QWidget *target = shot.capture ? shot.capture(built.get()) : built.get();
            QTest::qWait(30);
            const QString file = dir + QLatin1Char('/') + shot.name + QStringLiteral(".png");
            if (!target->grab().save(file)) {
                out << "cannot write " << file << Qt::endl;
                return 1;
            }
            ++written;
        }
    }
    out << "wrote " << written << " images to " << QDir(outDir).absolutePath() << Qt::endl;
    return written > 0 ? 0 : 1;
}
