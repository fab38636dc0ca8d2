// The file layer under a box: random reads and writes on one file, behind an interface so that
// tests can put a failing or a recording file in its place.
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
    // Reads up to count bytes at offset; fewer only at the end of the file. Reads may come from
    // several threads at once (a large box decodes its records in shares side by side).
    virtual qint64 read(qint64 offset, char *data, qint64 count) = 0;
    // Writes all count bytes at offset, or throws.
    virtual void write(qint64 offset, const char *data, qint64 count) = 0;
    virtual void truncate(qint64 length) = 0;
    // Returns once what was written is on the disk (for a directory: its entries, after a rename).
    virtual void sync() = 0;
};

enum class FileMode {
    ReadWrite, // creating the file when it is missing
    Truncate,  // the same, emptied
    Directory, // an existing directory, opened only to sync it
};

// Opens the file at path in the given mode.
using BoxFileOpener = std::function<std::unique_ptr<BoxFile>(const QString &path, FileMode mode)>;

// How firmly a box keeps its writes when the power goes. Every box flushes around compaction.
enum class WriteSync {
    OnCompaction, // records that the back end can send again (the catalogue)
    EveryWrite,   // each write call is on the disk before it returns (sales and stock documents)
};

std::unique_ptr<BoxFile> openPosixBoxFile(const QString &path, FileMode mode);

// Whether the text of a failed box write (a file's error, or BoxDatabase::lastWriteFailure) ends in
// a reason that only room on the disk cures: no space left on the device, the disk quota used up,
// or a file as large as the system lets this program make one. The reasons are the system's own
// words, as the file layer gives them.
bool isDiskFullFailure(const QString &failure);

} // namespace vantro::db
