/*
 * Keeps one table of offered label names, each with the symbology it prints with, and answers both
 * the list of names and the lookup by name from it, so that neither can hold a name the other
 * lacks and a place in the table is also the place in the list.
 */
#include "pdfs/label_symbologies.h"

#include <array>
#include <utility>

namespace vantro::pdf {

namespace label_symbologies_detail {

// clang-format off
const std::array<std::pair<const char *, Symbology>, 14> kOffered{{
    {"Code128 (Standard Barcode)", Symbology::Code128},
    {"EAN-13 (Weighted Barcode)",  Symbology::Ean13},
    {"Code39",                     Symbology::Code39},
    {"Code93",                     Symbology::Code93},
    {"EAN-8",                      Symbology::Ean8},
    {"EAN-5",                      Symbology::Ean5},
    {"EAN-2",                      Symbology::Ean2},
    {"UPC-A",                      Symbology::UpcA},
    {"UPC-E",                      Symbology::UpcE},
    {"ITF",                        Symbology::Itf},
    {"ITF-14",                     Symbology::Itf14},
    {"ITF-16",                     Symbology::Itf},
    {"GS1-128",                    Symbology::Gs1_128},
    {"ISBN",                       Symbology::Isbn},
}};
// clang-format on

} // namespace label_symbologies_detail

const QStringList &labelSymbologyNames() {
    // Built from the table on the first call only; later calls return a reference to the same
    // list.
    static const QStringList names = [] {
        QStringList out;
        for (const auto &[name, symbology] : label_symbologies_detail::kOffered)
            out.append(QString::fromLatin1(name));
        return out;
    }();
    return names;
}

Symbology mapToWidgetBarcode(const QString &name) {
    for (const auto &[offered, symbology] : label_symbologies_detail::kOffered)
        if (name == QLatin1String(offered))
            return symbology;
    return Symbology::Code128;
}

} // namespace vantro::pdf
