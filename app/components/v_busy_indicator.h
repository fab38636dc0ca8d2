// The 40 by 40 progress indicator that stands in for a dialog's main button while its action runs.
#pragma once

class QWidget;

namespace vantro {

// Hidden at first, named "processingIndicator"; the parent owns it.
QWidget *newBusyIndicator(QWidget *parent);

} // namespace vantro
