// libFuzzer target: opens a box file made of the fuzzer's bytes.
#include "box_open_input.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {
QTemporaryDir *directory = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The repair messages would drown the fuzzer's own output.
    QLoggingCategory::setFilterRules(QStringLiteral("vantro.app.debug=false"));
    directory = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vantro::fuzz::openBoxFromBytes(directory->path(),
                                   QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
