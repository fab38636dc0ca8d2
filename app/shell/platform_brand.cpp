/*
 * Keeps one brand string for the whole process in a function-local static, created empty at first
 * use.
 */
#include "shell/platform_brand.h"

namespace vantro {

namespace platform_brand_detail {
QString &brandValue() {
    static QString value;
    return value;
}
} // namespace platform_brand_detail

QString platformBrand() {
    return platform_brand_detail::brandValue();
}

void setPlatformBrand(const QString &brand) {
    platform_brand_detail::brandValue() = brand;
}

} // namespace vantro
