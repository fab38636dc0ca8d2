/*
 * Reads a document in one pass and answers lookups from an index instead of a tree. parse joins
 * all text into m_allText and records, for the first element of each name, where its text starts
 * and ends; value then cuts out that stretch. A SoapDocument is returned only after the whole
 * input was read without error, so the lookups need no checks of their own.
 */
#include "cardterminal/soap_reply.h"

#include "platform/errors.h"

#include <QXmlStreamReader>
#include <vector>

namespace vantro {

namespace {

FormatError soapParseError(const QString &why) {
    return FormatError(QStringLiteral("The reply is not a usable XML document: ") + why);
}

} // namespace

SoapDocument SoapDocument::parse(const QString &xml) {
    // Every UTF-16 unit is at least one UTF-8 byte, so the cheap test comes first.
    if (xml.size() > kMaxReplyBytes || xml.toUtf8().size() > kMaxReplyBytes)
        throw soapParseError(QStringLiteral("larger than 1 MiB"));

    SoapDocument document;
    document.m_xml = xml;
    QXmlStreamReader reader(xml);
    // Names keep their prefix as written, and a prefix that was never declared is not an error.
    reader.setNamespaceProcessing(false);
    // Open elements; `first` marks the first element of its name, whose stretch of text is kept.
    struct OpenElement {
        QString name;
        bool first;
    };
    std::vector<OpenElement> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        // Predefined entities such as "&amp;" arrive as ordinary characters; this token stands for
        // an entity the reader could not resolve.
        case QXmlStreamReader::EntityReference:
            throw soapParseError(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString();
            const bool first = !document.m_firstByName.contains(name);
            // The end is unknown until the element closes, so -1 holds its place. For
            // <a>x<b>yz</b></a> the joined text is "xyz", with a at 0 to 3 and b at 1 to 3.
            if (first)
                document.m_firstByName.insert(name, {document.m_allText.size(), -1});
            open.push_back({name, first});
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                // Only the element that made the entry may close it; otherwise a later or nested
                // element of the same name would move the end.
                if (open.back().first)
                    document.m_firstByName[open.back().name].second = document.m_allText.size();
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            // Text of repeated elements is added too, since it belongs to the value of their
            // parents.
            if (!open.empty())
                document.m_allText += reader.text();
            break;
        default:
            break;
        }
    }
    // The loop also ends on malformed input, so this check must come before the document is used.
    if (reader.hasError())
        throw soapParseError(reader.errorString());
    if (document.m_firstByName.isEmpty())
        throw soapParseError(QStringLiteral("no root element"));
    return document;
}

std::optional<QString> SoapDocument::value(QStringView name) const {
    const auto found = m_firstByName.constFind(name.toString());
    if (found == m_firstByName.constEnd())
        return std::nullopt;
    // An element without text gives an empty string, not nullopt, so callers can tell it from a
    // missing one.
    return m_allText.mid(found->first, found->second - found->first);
}

// For "eftAuthRes", "eft:eftAuthRes" matches but "xeftAuthRes" does not, as a colon must stand
// before the name. The size test keeps that index from going below zero.
bool SoapDocument::hasElementNamed(QStringView localName) const {
    for (auto it = m_firstByName.constBegin(); it != m_firstByName.constEnd(); ++it) {
        const QString &name = it.key();
        if (name == localName || (name.endsWith(localName) && name.size() > localName.size() &&
                                  name.at(name.size() - localName.size() - 1) == QLatin1Char(':')))
            return true;
    }
    return false;
}

} // namespace vantro
