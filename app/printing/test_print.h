// The test print: checks that a newly connected printer answers, how sizes and bold type look,
// whether 42 or 48 characters fit the paper, and how the printable ASCII characters come out.
#pragma once

#include <QByteArray>

namespace vantro {

// The same stream for every printer; reads no record.
QByteArray buildPrintTest();

} // namespace vantro
