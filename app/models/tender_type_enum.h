// The tender kinds. A tender type stores its kind's number in `category`; the back end knows the
// kind by its label, which fromString reads back, so every label lower-cased is an accepted text.
#pragma once

#include <QList>
#include <QString>

namespace vantro {

enum class TenderTypeEnum {
    cash,
    card,
    account,
    eft,
    vantropay,
    bluemobi,
    masterpass,
    snapscan,
    zapper,
    sureswipe,
    tips,
    loyalty,
    corvane,
    pax,
};

struct TenderTypeEnumExtension {
    // Throws ArgumentError("Invalid tender type value") outside 0 to 13.
    static TenderTypeEnum fromValue(qint64 value);
    // The number of the kind that the text names, compared lower-cased and untrimmed. Throws
    // ArgumentError("Invalid tender type value: " + the text as given) for any other text.
    static qint64 fromString(const QString &text);

    static qint64 value(TenderTypeEnum kind) { return qint64(kind); }
    // The display text, also the category text sent to the back end ("VantroPay").
    static QString label(TenderTypeEnum kind);
    // The key of the kind's icon for getIconData ("strokeRoundedBank").
    static QString iconName(TenderTypeEnum kind);
    // The member name, the kind's JSON text ("vantropay").
    static QString name(TenderTypeEnum kind);
    // "TenderTypeEnum.cash".
    static QString toString(TenderTypeEnum kind);
    // Every kind in value order, as the settings screen offers them.
    static const QList<TenderTypeEnum> &values();
};

} // namespace vantro
