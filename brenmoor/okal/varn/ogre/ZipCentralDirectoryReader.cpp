#include "varn/ogre/ZipCentralDirectoryReader.h"

#include "varn/StringStream.h"
#include "varn/base/Errors.h"
#include "varn/base/LittleEndian.h"

#include <algorithm>
#include <vector>

namespace Varn
{
namespace
{
const uint8_t END_RECORD_SIGNATURE[4] = {0x50, 0x4B, 0x05, 0x06};
const uint8_t FILE_HEADER_SIGNATURE[4] = {0x50, 0x4B, 0x01, 0x02};

bool IsMagicFound(const uint8_t* bytes, const uint8_t (&signature)[4])
{
    return std::equal(signature, signature + 4, bytes);
}

// Reads until count bytes are in or the stream has no more.
int32_t ReadFully(SeekableStream& stream, uint8_t* buffer, int32_t count)
{
    int32_t done = 0;
    while (done < count)
    {
        const int32_t got = stream.Read(buffer + done, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
} // namespace

bool ZipCentralDirectoryReader::ReadEndRecord(SeekableStream& stream)
{
    m_stream = &stream;
    m_entriesRead = 0;
    m_damaged = false;
    const int32_t size = stream.GetSize();
    if (size < 0)
    {
        // A file that could not be opened, or one of 2 GiB or more.
        if (enable_logs)
            Log("offset > size, probably parsing not zip file", VARN_SOURCE, __LINE__);
        return false;
    }
    if (size < static_cast<int32_t>(sizeof(END_RECORD_SIGNATURE)))
        return false;

    // The record and its longest possible comment fit in the tail.
    const int32_t tailLength = std::min<int32_t>(size, END_RECORD_SIZE + MAX_COMMENT_LENGTH);
    const int32_t tailStart = size - tailLength;
    std::vector<uint8_t> tail(static_cast<size_t>(tailLength));
    if (stream.Seek(tailStart, 0) != tailStart)
        return false;
    const int32_t got = ReadFully(stream, tail.data(), tailLength);

    bool signatureSeen = false;
    for (int32_t position = got - END_RECORD_SIZE; position >= 0; --position)
    {
        const uint8_t* record = tail.data() + position;
        if (!IsMagicFound(record, END_RECORD_SIGNATURE))
            continue;
        signatureSeen = true;
        const int64_t recordOffset = static_cast<int64_t>(tailStart) + position;
        const uint32_t directorySize = LoadLe32(record + 12);
        const uint32_t directoryOffset = LoadLe32(record + 16);
        const uint16_t commentLength = LoadLe16(record + 20);
        if (recordOffset + END_RECORD_SIZE + commentLength != size)
            continue;
        if (static_cast<int64_t>(directoryOffset) + directorySize > recordOffset)
            continue;
        m_entriesOnDisk = LoadLe16(record + 8);
        m_totalEntries = LoadLe16(record + 10);
        m_directorySize = directorySize;
        m_directoryOffset = directoryOffset;
        return true;
    }
    if (!signatureSeen)
        return ReadCutEndRecord(tail.data(), got, tailStart);
    if (enable_logs)
        Log("Zip end of central directory record damaged: no consistent record found", VARN_SOURCE, __LINE__);
    return false;
}

bool ZipCentralDirectoryReader::ReadCutEndRecord(const uint8_t* tail, int32_t got, int32_t tailStart)
{
    // A record that the end of the file cuts short: its fields up to the
    // directory offset still serve when they are all there; the comment length
    // and the comment are never needed.
    constexpr int32_t NEEDED = 20;
    for (int32_t position = got - static_cast<int32_t>(sizeof(END_RECORD_SIGNATURE));
         position >= 0 && position > got - END_RECORD_SIZE; --position)
    {
        const uint8_t* record = tail + position;
        if (!IsMagicFound(record, END_RECORD_SIGNATURE))
            continue;
        const int64_t recordOffset = static_cast<int64_t>(tailStart) + position;
        if (got - position < NEEDED)
        {
            if (enable_logs)
            {
                StringStream message;
                message << "Zip end of central directory record cut short: the file ends " << got - position
                        << " bytes into it";
                Log(message.str().c_str(), VARN_SOURCE, __LINE__);
            }
            return false;
        }
        const uint32_t directorySize = LoadLe32(record + 12);
        const uint32_t directoryOffset = LoadLe32(record + 16);
        if (static_cast<int64_t>(directoryOffset) + directorySize > recordOffset)
        {
            if (enable_logs)
                Log("Zip end of central directory record cut short and damaged: its directory lies past it",
                    VARN_SOURCE, __LINE__);
            return false;
        }
        if (enable_logs)
            Log("Zip end of central directory record cut short: read without its comment length", VARN_SOURCE,
                __LINE__);
        m_entriesOnDisk = LoadLe16(record + 8);
        m_totalEntries = LoadLe16(record + 10);
        m_directorySize = directorySize;
        m_directoryOffset = directoryOffset;
        return true;
    }
    return false;
}

bool ZipCentralDirectoryReader::ReadEntries(ZipCentralDirectoryEntry& entry)
{
    if (m_stream == nullptr || m_damaged || m_entriesRead >= m_totalEntries)
        return false;

    uint8_t header[FILE_HEADER_SIZE];
    const int32_t readBytes = ReadFully(*m_stream, header, FILE_HEADER_SIZE);
    if (readBytes < FILE_HEADER_SIZE || !IsMagicFound(header, FILE_HEADER_SIGNATURE))
    {
        m_damaged = true;
        if (enable_logs)
        {
            StringStream message;
            message << "Zip central directory damaged: file header " << m_entriesRead
                    << (readBytes < FILE_HEADER_SIZE ? " cut short" : " without its signature") << ", "
                    << m_entriesRead << " of " << m_totalEntries << " entries read";
            Log(message.str().c_str(), VARN_SOURCE, __LINE__);
        }
        return false;
    }

    entry.versionNeeded = LoadLe16(header + 6);
    entry.flags = LoadLe16(header + 8);
    entry.method = LoadLe16(header + 10);
    entry.compressedSize = LoadLe32(header + 20);
    entry.uncompressedSize = LoadLe32(header + 24);
    entry.nameLength = LoadLe16(header + 28);
    entry.extraLength = LoadLe16(header + 30);
    entry.commentLength = LoadLe16(header + 32);
    entry.localHeaderOffset = LoadLe32(header + 42);
    entry.name.resize(entry.nameLength);
    if (entry.nameLength > 0 && ReadFully(*m_stream, reinterpret_cast<uint8_t*>(&entry.name[0]),
                                          entry.nameLength) != entry.nameLength)
    {
        m_damaged = true;
        if (enable_logs)
        {
            StringStream message;
            message << "Zip central directory damaged: name of file header " << m_entriesRead
                    << " cut short, " << m_entriesRead << " of " << m_totalEntries << " entries read";
            Log(message.str().c_str(), VARN_SOURCE, __LINE__);
        }
        return false;
    }
    const int32_t skipped = static_cast<int32_t>(entry.extraLength) + entry.commentLength;
    if (skipped > 0)
        m_stream->Seek(skipped, 1);
    ++m_entriesRead;
    return true;
}
} // namespace Varn
