// The on-disk format of box files, stated once. The reader (binary_io, box) and the writer share
// these constants, so that nothing is written that a later opening would refuse. Tills in use hold
// files in this layout: every byte below binds.
//
// Files. All boxes lie in one directory. A box named N (lower-cased, A to Z only) has
//   N.box    the frames
//   N.boxc   the compaction file: only while a compaction runs, or after one was interrupted
//   N.lock   held with an exclusive lock while the box is open
//
// Box file. Frames one after the other from offset 0, no header, no gaps. Multi-byte numbers are
// little-endian. A frame is
//   u32 length L (of the whole frame, these 4 bytes and the check value included) | key |
//   value (absent in a deletion frame) | u32 check value
// where the check value is zlib's CRC-32 of the first L - 4 bytes. A frame shorter than 8 bytes,
// one that runs past the end of the file and one whose check value is wrong are damaged: opening
// cuts the file there (after keeping a copy of it, and reading back the whole frames after the
// damage). A tail with no whole frame in it is an append that was never finished, and is only cut
// off: a last frame that runs past the end, a length shorter than a frame (the zeros of a power cut
// included), or a frame whose check value is zeros; a frame that ends inside the file with a wrong
// check value that is not zeros is damage. A frame whose check value is right but that cannot be
// decoded fails the opening.
//
// Key. 0 then u32: an integer key; 1 then u8 n and n bytes of UTF-8: a text key.
//
// The read-back note. A frame under the text key kReadBackNoteKey is no record: its value is the
// list of texts naming the kept copies (the names of their folders under recovery/) whose records
// were read back into this box. The last such frame counts; compaction keeps it and clearing the
// box writes it again. No record may be stored under that key.
//
// Value. One type byte, then its data:
//   0 null | 1 whole number (double) | 2 real (double) | 3 truth value (1 byte, non-zero is true)
//   4 text (u32 byte count, UTF-8) | 5 byte list (u32 count, bytes)
//   6 whole numbers / 7 reals (u32 count, doubles) | 8 truth values (u32 count, bytes)
//   9 texts (u32 count, then u32 byte count and UTF-8 each) | 10 mixed list (u32 count, values)
//   11 map (u32 count, then key value and value each) | 12 references (u32 count, u8 box name
//   length, Latin-1 name, keys) | 16 zone-less date-time (double ms since the epoch, read as local)
//   17 big integer (u8 length, decimal text) | 18 date-time (double ms since the epoch, u8 1 = UTC)
//   32 + t a record of the encoder registered under type number t: u8 field count, then per field
//   u8 field number and its value.
// Bytes 13 to 15 and 19 to 31 are reserved.
#pragma once

#include <QtGlobal>

namespace vantro::db::format {

// ---- files ----
inline constexpr char kBoxFileExtension[] = ".box";
inline constexpr char kCompactionFileSuffix = 'c'; // appended to the box file's name
inline constexpr char kLockFileExtension[] = ".lock";
// Beside a copy N.box under recovery/<time>/: N.read once its records were read back, N.moved when
// a recovery moved the whole file there (rather than a cut keeping a copy of it).
inline constexpr char kReadBackMarkerExtension[] = ".read";
inline constexpr char kMovedMarkerExtension[] = ".moved";

// ---- frames ----
inline constexpr qsizetype kLengthOffset = 0;
inline constexpr qsizetype kLengthSize = 4;
inline constexpr qsizetype kKeyOffset = kLengthOffset + kLengthSize;
inline constexpr qsizetype kChecksumSize = 4; // the last bytes of the frame
inline constexpr qsizetype kMinFrameLength = kLengthSize + kChecksumSize;

// ---- keys ----
enum KeyByte : quint8 {
    IntegerKey = 0,
    TextKey = 1,
};
inline constexpr qsizetype kMaxTextKeyBytes = 255;
inline constexpr char16_t kReadBackNoteKey[] = u"\0read back";

// ---- values ----
enum TypeByte : quint8 {
    NullType = 0,
    WholeNumberType = 1,
    RealType = 2,
    BoolType = 3,
    TextType = 4,
    ByteListType = 5,
    WholeNumberListType = 6,
    RealListType = 7,
    BoolListType = 8,
    TextListType = 9,
    MixedListType = 10,
    MapType = 11,
    RecordRefsType = 12,
    ZonelessDateTimeType = 16,
    BigIntType = 17,
    DateTimeType = 18,
    FirstRecordType = 32,
};
inline constexpr int kMaxTypeNumber = 255 - FirstRecordType; // record type numbers 0 to 223
inline constexpr qsizetype kMaxBoxNameBytes = 255;           // of a list of references
inline constexpr qsizetype kMaxBigIntDigits = 255;

// ---- limits both sides keep ----
// Date-times: 100,000,000 days either side of the epoch, in milliseconds.
inline constexpr double kMaxDateTimeMsecs = 8.64e15;
// Mixed lists, maps and records nest at most this deep, the frame's own value counting as 1.
inline constexpr int kMaxNestingDepth = 64;

// ---- compaction ----
// Compacted when the stale frames are more than this many and more than 15% of the entries.
inline constexpr qint64 kCompactionMinStale = 60;
inline constexpr qint64 kCompactionRatioNumerator = 3; // 3 / 20 = 15%
inline constexpr qint64 kCompactionRatioDenominator = 20;
inline constexpr qint64 kCompactionBufferSize = 64000;

} // namespace vantro::db::format
