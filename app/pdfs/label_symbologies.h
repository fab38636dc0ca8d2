// The barcode types offered when printing product labels, by the names the user picks from, and
// the symbology each name prints with. The product editor's label preview and the received-stock
// labels of the supplier screens both choose from this list.
#pragma once

#include "pdfs/barcode.h"

#include <QString>
#include <QStringList>

namespace vantro::pdf {

// The fourteen names in the order they are offered, "Code128 (Standard Barcode)" first.
const QStringList &labelSymbologyNames();

// The symbology of an offered name, compared exactly (letter case and blanks count); any other
// name prints as Code 128. "ITF" and "ITF-16" are both plain interleaved 2 of 5 of the digits as
// given, and "EAN-13 (Weighted Barcode)" a plain EAN-13 of the code.
Symbology mapToWidgetBarcode(const QString &name);

} // namespace vantro::pdf
