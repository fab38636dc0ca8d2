// The card-terminal settings as the client and the advice queue read them: the first general
// setting of the key in box order, whatever its active flag; a missing record is no value.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vantro {

class GeneralSettingBloc;

namespace terminal_setting {
inline constexpr const char *kMerchantId = "merchant_id";
inline constexpr const char *kTerminalId = "terminal_id";
inline constexpr const char *kUrl = "nueft_url";
inline constexpr const char *kTimeout = "nueft_timeout";
inline constexpr const char *kAuthApproveCodes = "nueft_auth_approve_codes";
inline constexpr const char *kAuthReverseCodes = "nueft_auth_reverse_codes";
inline constexpr const char *kAdvApproveCodes = "nueft_adv_approve_codes";
inline constexpr const char *kCurrencyCode = "nueft_currency_code";
inline constexpr const char *kClientType = "nueft_client_type";
} // namespace terminal_setting

// The time-out used when "nueft_timeout" is not a positive whole number.
inline constexpr int kDefaultTerminalTimeoutMs = 60000;

std::optional<QString> firstSettingValue(const GeneralSettingBloc &settings, const char *key);

// A code list setting split at commas; the pieces are compared as exact texts (no trimming).
QStringList codeList(const std::optional<QString> &value);

// "nueft_timeout" in milliseconds. A value that is missing or not a positive whole number would
// make every request fail at once (or never time out), so it is logged and 60000 is used.
int terminalTimeoutMs(const std::optional<QString> &value);

// Whether the card terminal is set up: each of the nine settings above holds a non-empty value.
bool checkNUEFTIntegration(const GeneralSettingBloc &settings);

} // namespace vantro
