/*
 * Looks up the profile box by name and passes BackEnd::none to the base.
 */
#include "blocs/sns_profile_bloc.h"

namespace vantro {

SNSProfileBloc::SNSProfileBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_snsProfileBox(lookUpBox<SNSProfile>(QStringLiteral("snsProfileBox"))) {}

} // namespace vantro
