// The file layer under a box: random reads and writes on one file, behind an interface so that
// tests can put a failing file in its place.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace vantro::db {

// One open file. Every failure throws DbError.
class BoxFile {
public:
    virtual ~BoxFile() = default;

    virtual qint64 size() = 0;
    // Reads up to count bytes at offset; fewer only at the end of the file.
    virtual qint64 read(qint64 offset, char *data, qint64 count) = 0;
    // Writes all count bytes at offset, or throws.
    virtual void write(qint64 offset, const char *data, qint64 count) = 0;
    virtual void truncate(qint64 length) = 0;
};

// Opens the file at path for reading and writing, creating it when it is missing (and emptying it
// when truncate is set).
using BoxFileOpener = std::function<std::unique_ptr<BoxFile>(const QString &path, bool truncate)>;

std::unique_ptr<BoxFile> openPosixBoxFile(const QString &path, bool truncate);

} // namespace vantro::db
