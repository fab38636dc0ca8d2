/*
 * Opens and holds no connection, so closing completes at once and disposal only drops the
 * listeners of the changed signal.
 */
#include "printing/socket_mobile_bloc.h"

#include "platform/uncaught.h"

namespace vantro {

SocketMobileBloc::SocketMobileBloc(const StoreServices &) {}

QCoro::Task<> SocketMobileBloc::close() {
    co_return;
}

void SocketMobileBloc::dispose() {
    fireAndForget(close());
    disconnect(this, &SocketMobileBloc::changed, nullptr, nullptr);
}

} // namespace vantro
