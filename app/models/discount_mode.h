// Whether a discount is a percentage or an amount. Shared by the discount field, the basket and
// promotions.
#pragma once

#include <QString>

namespace vantro {

enum class DiscountMode { percentage, value };

// "DiscountMode.percentage" or "DiscountMode.value".
inline QString discountModeText(DiscountMode mode) {
    return mode == DiscountMode::percentage ? QStringLiteral("DiscountMode.percentage")
                                            : QStringLiteral("DiscountMode.value");
}

} // namespace vantro
