// A toast sink that keeps every toast it is given, for tests of screens and controls.
#pragma once

#include "components/toast_service.h"

#include <vector>

namespace vantro::test {

class RecordingToastSink : public ToastSink {
public:
    void present(const Toast &toast) override { toasts.push_back(toast); }
    std::vector<Toast> toasts;
};

} // namespace vantro::test
