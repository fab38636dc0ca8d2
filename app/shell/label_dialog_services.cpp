#include "shell/label_dialog_services.h"

#include "shell/screen_context.h"

namespace vantro {

LabelDialogServices labelDialogServices(const ScreenContext &context) {
    return {context.toasts, context.platform.documentsFolder, context.platform.fileOpener,
            context.platform.urlOpener};
}

} // namespace vantro
