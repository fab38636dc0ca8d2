// The device's brand as the loading screen read it from the device facts: empty until then, and
// on devices whose facts carry none. The printer discovery offers the built-in printer service
// when it reads "SUNMI"; the support page shows it.
#pragma once

#include <QString>

namespace vantro {

QString platformBrand();
void setPlatformBrand(const QString &brand);

} // namespace vantro
