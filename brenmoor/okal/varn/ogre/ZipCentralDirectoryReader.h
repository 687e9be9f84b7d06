#pragma once
// Reads the central directory of a zip file: the end record first, then the
// file headers one at a time. Only what the zip archive needs is kept; there
// is no ZIP64 or multi-disk support (32-bit offsets and sizes, at most 65,535
// entries, files below 2 GiB).
//
// Zip files are outside input (downloaded scenarios come as zips): a damaged
// directory is a logged error and the end of reading, never a failed check.
#include "varn/base/Streams.h"

#include <cstdint>
#include <string>

namespace Varn
{
// One central-directory file header as read.
struct ZipCentralDirectoryEntry
{
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint32_t localHeaderOffset = 0;
    // Byte for byte as stored.
    std::string name;
};

class ZipCentralDirectoryReader
{
public:
    // The fixed part of an end record and of a file header.
    static constexpr int32_t END_RECORD_SIZE = 22;
    static constexpr int32_t FILE_HEADER_SIZE = 46;
    // The end record's comment can be this long, so the record starts at most
    // this far plus its own size before the end of the file.
    static constexpr int32_t MAX_COMMENT_LENGTH = 65535;

    ZipCentralDirectoryReader() = default;

    // Finds the end record and takes its values. The record is the last
    // signature in the tail of the file whose record is consistent: its comment
    // reaches exactly to the end of the file and the directory it describes
    // lies before it. A signature inside entry data or the directory does not
    // pass for it. A record that the end of the file cuts short is read when
    // its fields up to the directory offset are there (with a log line), and
    // refused with a log line when they are not. False when there is none.
    bool ReadEndRecord(SeekableStream& stream);

    // Reads the next file header from the stream's position into the entry.
    // False when every entry of the end record has been read, or when the
    // directory is damaged (see IsDamaged); the entries read before stay good.
    bool ReadEntries(ZipCentralDirectoryEntry& entry);

    // True once a header was read short or lacked its signature.
    bool IsDamaged() const { return m_damaged; }

    uint16_t GetEntriesOnDisk() const { return m_entriesOnDisk; }
    uint16_t GetTotalEntries() const { return m_totalEntries; }
    uint32_t GetDirectorySize() const { return m_directorySize; }
    uint32_t GetDirectoryOffset() const { return m_directoryOffset; }
    uint32_t GetEntriesRead() const { return m_entriesRead; }

private:
    // The tail holds no whole record: looks for one cut short at its end.
    bool ReadCutEndRecord(const uint8_t* tail, int32_t got, int32_t tailStart);

    uint16_t m_entriesOnDisk = 0;
    uint16_t m_totalEntries = 0;
    uint32_t m_directorySize = 0;
    uint32_t m_directoryOffset = 0;
    SeekableStream* m_stream = nullptr;
    uint32_t m_entriesRead = 0;
    bool m_damaged = false;
};
} // namespace Varn
