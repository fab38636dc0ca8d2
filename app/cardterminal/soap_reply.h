// Reading the card-terminal service's replies (and our own requests and error documents).
//
// A reply is outside input. It must be one well-formed XML document with one root element, at
// most kMaxReplyBytes of UTF-8, and without a DTD (so no entity of its own can expand); anything
// else is a FormatError, which the client turns into its "unexpected error" document.
//
// An element is found by its exact qualified name, without namespace processing, anywhere in the
// document; the first in document order counts, so <eft:ResponseCode> is not a ResponseCode. Its
// value is all text and CDATA inside it, at any depth.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

namespace vantro {

class SoapDocument {
public:
    static constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

    static SoapDocument parse(const QString &xml);

    // The first element of that name, or nothing when the document has none.
    std::optional<QString> value(QStringView name) const;
    // The same, empty when there is none.
    QString text(QStringView name) const { return value(name).value_or(QString()); }
    // Whether some element has this local name, with or without a prefix: how the kind of a
    // message (eftAuthReq, eftAuthRes, ...) is told whatever its envelope calls the namespace.
    bool hasElementNamed(QStringView localName) const;

    // The document as it was read.
    const QString &xml() const { return m_xml; }

private:
    QString m_xml;
    // Every text of the document in order; an element's value is one stretch of it.
    QString m_allText;
    QHash<QString, std::pair<qsizetype, qsizetype>> m_firstByName;
};

} // namespace vantro
