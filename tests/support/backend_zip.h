// Zip archives of stored (uncompressed) entries, as the stand-in's workbooks are sent, and the parts
// of any archive (stored or deflated) read back.
#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

namespace vantro::test {

using ZipEntries = QList<std::pair<QByteArray, QByteArray>>; // name, content

QByteArray storedZip(const ZipEntries &entries);
// The entries of an archive in their order, inflated; empty when the archive cannot be read.
ZipEntries zipEntries(const QByteArray &zip);

} // namespace vantro::test
