// The scanner store: empty for the whole run, with the usual change listeners.
#include "printing/socket_mobile_bloc.h"
#include "support/async.h"

#include <gtest/gtest.h>

using namespace vantro;

TEST(SocketMobileBloc, StartsEmptyAndHandsOutCopies) {
    SocketMobileBloc bloc;
    EXPECT_FALSE(bloc.isConnected());
    EXPECT_FALSE(bloc.hasScannedData());
    EXPECT_TRUE(bloc.scannedData().isEmpty());

    // The list comes from the getter, so appending to it must not reach the store; if the getter
    // exposed its own list, hasScannedData would turn true here.
    QList<DecodedScan> copy = bloc.scannedData();
    copy.append({QStringLiteral("6001234567890"), QStringLiteral("EAN-13")});
    EXPECT_FALSE(bloc.hasScannedData());
    EXPECT_TRUE(bloc.scannedData().isEmpty());
}

TEST(SocketMobileBloc, CloseRepeatsAndDisposeLetsListenersGo) {
    SocketMobileBloc bloc;
    // A second close must finish just like the first, without an error.
    test::runTask(bloc.close());
    test::runTask(bloc.close());

    int heard = 0;
    QObject::connect(&bloc, &SocketMobileBloc::changed, [&] { ++heard; });
    Q_EMIT bloc.changed();
    EXPECT_EQ(heard, 1);
    // dispose drops the connected lambda, so the next emission leaves heard at 1; calling dispose
    // again has to be harmless.
    bloc.dispose();
    Q_EMIT bloc.changed();
    EXPECT_EQ(heard, 1);
    bloc.dispose();
}
