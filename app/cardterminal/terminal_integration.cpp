/*
 * Takes the general settings store from the registry and leaves the check to the settings
 * overload.
 */
#include "cardterminal/terminal_integration.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/store_registry.h"
#include "cardterminal/terminal_settings.h"

namespace vantro {

bool checkNUEFTIntegration(StoreRegistry &registry) {
    return checkNUEFTIntegration(registry.get<GeneralSettingBloc>());
}

} // namespace vantro
