#include "platform/destroy_aside.h"

#include <QThreadPool>

namespace vantro {

namespace {

class AsidePool final : public QThreadPool {
public:
    AsidePool() {
        setObjectName(QStringLiteral("destroyAside"));
        setMaxThreadCount(1);
    }
    ~AsidePool() override { waitForDone(); } // what is queued is destroyed before the end
};

Q_GLOBAL_STATIC(AsidePool, theAsidePool)

} // namespace

void runAside(std::function<void()> destroy) {
    theAsidePool()->start(std::move(destroy));
}

} // namespace vantro
