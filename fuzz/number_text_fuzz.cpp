// libFuzzer target: the number fields' readers and the cents helpers on the fuzzer's bytes.
#include "number_text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vantro::fuzz::checkNumberInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
