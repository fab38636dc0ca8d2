/*
 * Looks up card-terminal settings by scanning the general setting records and turns their texts
 * into code lists and a time-out. Every call reads the box again, so changed settings count from
 * the next call.
 */
#include "cardterminal/terminal_settings.h"

#include "blocs/general_setting_bloc.h"
#include "platform/log.h"

namespace vantro {

std::optional<QString> firstSettingValue(const GeneralSettingBloc &settings, const char *key) {
    const QString wanted = QString::fromLatin1(key);
    // Null records are skipped. The first match decides, even when it holds no value.
    for (const auto &record : settings.generalSettingBox().values())
        if (record && record->setting == wanted)
            return record->value;
    return std::nullopt;
}

QStringList codeList(const std::optional<QString> &value) {
    if (!value)
        return {};
    // Empty pieces are kept: "00,,08" gives three entries, and an empty text gives one empty
    // entry.
    return value->split(QLatin1Char(','));
}

int terminalTimeoutMs(const std::optional<QString> &value) {
    if (value) {
        bool ok = false;
        // Blanks around the number are accepted, but "60s" or a number too large for int fails and
        // falls through to the default.
        const int timeout = value->trimmed().toInt(&ok);
        if (ok && timeout > 0)
            return timeout;
    }
    debugLog(QStringLiteral("nueft_timeout \"") + value.value_or(QString()) +
             QStringLiteral("\" is not a positive whole number; using ") +
             QString::number(kDefaultTerminalTimeoutMs) + QStringLiteral(" ms."));
    return kDefaultTerminalTimeoutMs;
}

bool checkNUEFTIntegration(const GeneralSettingBloc &settings) {
    using namespace terminal_setting;
    for (const char *key : {kMerchantId, kTerminalId, kUrl, kTimeout, kAuthApproveCodes, kAuthReverseCodes,
                            kAdvApproveCodes, kCurrencyCode, kClientType}) {
        // Any record of the key with a value counts, wherever it stands and whatever its active
        // flag: an empty first record beside a filled one does not hide the setting.
        const QString wanted = QString::fromLatin1(key);
        bool set = false;
        for (const auto &record : settings.generalSettingBox().values())
            set = set || (record && record->setting == wanted && record->value && !record->value->isEmpty());
        // One unset key is enough to return false.
        if (!set)
            return false;
    }
    return true;
}

} // namespace vantro
