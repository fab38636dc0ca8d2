// The services of the kit's barcode label dialogs, taken from a screen's context.
#pragma once

#include "components/barcode_label_dialog.h"

namespace vantro {

struct ScreenContext;

LabelDialogServices labelDialogServices(const ScreenContext &context);

} // namespace vantro
