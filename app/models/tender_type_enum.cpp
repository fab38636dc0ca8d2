/*
 * Converts tender kinds between number, enum value and texts, all from one table whose row index
 * is the kind's number. Numbers and texts coming in pass through fromValue and fromString, which
 * throw ArgumentError for what the table lacks; a kind going out is looked up by info, which
 * checks nothing. A new kind therefore needs its row and its enumerator at the same position.
 */
#include "models/tender_type_enum.h"

#include "platform/errors.h"

#include <array>

namespace vantro {

namespace {

struct KindInfo {
    const char *name;
    const char *label;
    const char *iconName;
    // Lower-case texts that fromString takes for the kind; the label lower-cased is among them.
    std::array<const char *, 2> accepted;
};

// In value order: a kind's number is its position here.
constexpr std::array<KindInfo, 14> kKinds = {{
    {"cash", "Cash", "strokeRoundedMoney01", {"cash", nullptr}},
    {"card", "Card", "strokeRoundedCreditCard", {"card", nullptr}},
    {"account", "Account", "strokeRoundedWallet01", {"acc", "account"}},
    {"eft", "EFT", "strokeRoundedBank", {"eft", nullptr}},
    {"vantropay", "VantroPay", "strokeRoundedSmartPhone04", {"vantropay", "vantro pay"}},
    {"bluemobi", "BlueMobi", "strokeRoundedSmartPhone04", {"bluemobi", "blumobi"}},
    {"masterpass", "MasterPass", "strokeRoundedQrCode", {"masterpass", nullptr}},
    {"snapscan", "SnapScan", "strokeRoundedQrCode", {"snapscan", nullptr}},
    {"zapper", "Zapper", "strokeRoundedQrCode", {"zapper", nullptr}},
    {"sureswipe", "Sureswipe", "strokeRoundedSmartPhone04", {"sureswipe", nullptr}},
    {"tips", "Tips", "strokeRoundedTips", {"tips", nullptr}},
    {"loyalty", "Loyalty", "strokeRoundedLoyaltyCard", {"loyalty", nullptr}},
    {"corvane", "Corvane", "strokeRoundedSmartPhone04", {"corvane", nullptr}},
    {"pax", "PAX", "strokeRoundedSmartPhone04", {"pax", nullptr}},
}};

const KindInfo &info(TenderTypeEnum kind) {
    return kKinds[std::size_t(kind)];
}

} // namespace

TenderTypeEnum TenderTypeEnumExtension::fromValue(qint64 value) {
    // With 14 rows, 13 passes while 14 and -1 throw. The lookups in info rely on this check, since
    // the cast below accepts numbers that have no row.
    if (value < 0 || value >= qint64(kKinds.size()))
        throw ArgumentError(QStringLiteral("Invalid tender type value"));
    return TenderTypeEnum(value);
}

// "BluMobi" becomes "blumobi", the second text of row 5, and returns 5. The first match wins, so a
// text must not stand in two rows.
qint64 TenderTypeEnumExtension::fromString(const QString &text) {
    const QString lower = text.toLower();
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        for (const char *accepted : kKinds[i].accepted) {
            // An unused second slot is null and must be skipped: QLatin1String(nullptr) equals an
            // empty text, which would otherwise come back as 0, cash.
            if (accepted && lower == QLatin1String(accepted))
                return qint64(i);
        }
    }
    throw ArgumentError(QStringLiteral("Invalid tender type value: ") + text);
}

QString TenderTypeEnumExtension::label(TenderTypeEnum kind) {
    return QString::fromLatin1(info(kind).label);
}

QString TenderTypeEnumExtension::iconName(TenderTypeEnum kind) {
    return QString::fromLatin1(info(kind).iconName);
}

QString TenderTypeEnumExtension::name(TenderTypeEnum kind) {
    return QString::fromLatin1(info(kind).name);
}

QString TenderTypeEnumExtension::toString(TenderTypeEnum kind) {
    return QStringLiteral("TenderTypeEnum.") + name(kind);
}

const QList<TenderTypeEnum> &TenderTypeEnumExtension::values() {
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static const QList<TenderTypeEnum> all = [] {
        QList<TenderTypeEnum> list;
        for (std::size_t i = 0; i < kKinds.size(); ++i)
            list.append(TenderTypeEnum(i));
        return list;
    }();
    return all;
}

} // namespace vantro
