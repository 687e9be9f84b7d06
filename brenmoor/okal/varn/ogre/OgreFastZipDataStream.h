#pragma once
// The Ogre data stream of one zip entry.
//
// A stored entry is read straight from the zip file. A deflated entry is
// inflated (raw deflate) into a window of up to 1 MiB: reads are served from
// the window, forward moves inflate further, and a move before the window
// starts inflating again from the entry's first byte. The 1 MiB input and
// output buffers belong to the thread that opened the stream and are shared
// by every stream that thread opens in the archive; each stream carries its
// own claim on them, so a stream whose buffers another stream has used since
// rewinds and inflates forward to its position on its next read.
//
// Every access to the zip file goes through the archive's one file handle
// under the archive's file mutex. Damaged or truncated entry data ends the
// stream early: the read delivers what it could, one line is logged and eof
// is true from then on.
#include "varn/RefCounter.h"

#include <OgreDataStream.h>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>

typedef struct z_stream_s z_stream;

namespace Varn
{
class NativeFilePosix;
class OgreFastZipArchive;

// The pair of buffers of one thread in one archive.
class FastZipThreadData : public RefCounter
{
public:
    static constexpr uint32_t BUFFER_SIZE = 1048576;
    static constexpr size_t BUFFER_ALIGNMENT = 128;

    FastZipThreadData();
    ~FastZipThreadData() override;
    FastZipThreadData(const FastZipThreadData&) = delete;
    FastZipThreadData& operator=(const FastZipThreadData&) = delete;

    // False when either buffer could not be allocated.
    bool HasBuffers() const { return m_inputBuffer != nullptr && m_outputBuffer != nullptr; }
    // A claim no other stream of this thread data holds.
    uint32_t NewClaim() { return ++m_lastClaim; }

    uint8_t* m_inputBuffer;
    uint8_t* m_outputBuffer;
    // The claim of the stream that last used the buffers (0: none).
    uint32_t m_owner;

private:
    uint32_t m_lastClaim;
};

// The decompressed bytes now in the output buffer.
struct ZipInflateWindow
{
    int32_t count = 0;
    int32_t position = 0;
    // Offset in the uncompressed entry of the window's first byte.
    int32_t base = 0;
    uint8_t* data = nullptr;

    bool Covers(int32_t offset) const { return base <= offset && offset - base < count; }
};

// The inflate state of one deflated entry.
class ZipInflater
{
public:
    // What one Inflate call came to.
    static constexpr int32_t INFLATE_DAMAGED = -1;

    ZipInflater() = default;
    ~ZipInflater();
    ZipInflater(const ZipInflater&) = delete;
    ZipInflater& operator=(const ZipInflater&) = delete;

    // Sets up zlib for raw deflate. False when zlib could not be set up.
    bool Init(uint8_t* inputBuffer, uint32_t inputCapacity);
    bool IsInitialised() const { return m_stream != nullptr; }
    // Rewinds to the first compressed byte of the entry.
    void Restart(NativeFilePosix* file, boost::mutex* fileMutex, uint32_t compressedSize, uint32_t dataStart);
    // Inflates into up to room bytes at destination. Returns the bytes produced
    // (more than 0 while the entry has more), 0 at the end of the deflate
    // stream, INFLATE_DAMAGED when the data is damaged or ends before the
    // deflate stream does.
    int32_t Inflate(int32_t room, uint8_t* destination);

private:
    // Reads the next piece of the entry's compressed bytes; false when none is left.
    bool Refill();

    z_stream* m_stream = nullptr;
    NativeFilePosix* m_file = nullptr;
    boost::mutex* m_fileMutex = nullptr;
    // Compressed bytes of the entry not read yet.
    uint32_t m_refillSize = 0;
    uint32_t m_inputPosition = 0;
    uint32_t m_dataStart = 0;
    uint8_t* m_inputBuffer = nullptr;
    uint32_t m_inputCapacity = 0;
    bool m_ended = false;
    bool m_damaged = false;
};

class OgreFastZipDataStream : public Ogre::DataStream
{
public:
    // Called by the archive's open only. Reads the entry's local header to
    // find its data (see HasDataOffset).
    OgreFastZipDataStream(const Ogre::String& name, const OgreFastZipArchive* archive, NativeFilePosix* file,
                          boost::mutex* fileMutex, uint16_t method, uint32_t uncompressedSize,
                          uint32_t compressedSize, uint32_t localHeaderOffset, uint8_t* outputBuffer,
                          uint8_t* inputBuffer, uint32_t* bufferOwner, uint32_t claim);
    ~OgreFastZipDataStream() override;
    OgreFastZipDataStream(const OgreFastZipDataStream&) = delete;
    OgreFastZipDataStream& operator=(const OgreFastZipDataStream&) = delete;

    size_t read(void* buffer, size_t count) override;
    void skip(long count) override;
    void seek(size_t position) override;
    size_t tell() const override;
    bool eof() const override;
    void close() override;

    // False when the local header could not be read (or zlib not set up): the
    // archive then refuses the entry.
    bool HasDataOffset() const { return m_located; }
    uint32_t GetDataOffset() const { return m_dataOffset; }
    // True once damaged or truncated data ended the stream early.
    bool HasFailed() const { return m_failed; }

    // Reads count bytes at a file offset under the file mutex; the bytes read
    // (0 when the offset cannot be reached).
    static int32_t ReadAt(NativeFilePosix* file, boost::mutex* fileMutex, int64_t offset, void* buffer,
                          int32_t count);

private:
    // Brings the window over the position (see the class comment). False when
    // the entry's data ends before the position.
    bool PrepareRead();
    void Restart();
    bool InflateStep();
    int32_t ReadInflated(uint8_t* buffer, int32_t count);
    // Ends the stream early and says so once.
    void Fail(const char* what);

    uint32_t m_stored;
    const OgreFastZipArchive* m_archive;
    NativeFilePosix* m_file;
    boost::mutex* m_fileMutex;
    int32_t m_position;
    uint32_t m_dataOffset;
    uint32_t* m_bufferOwner;
    uint32_t m_claim;
    uint32_t m_compressedSize;
    uint32_t m_uncompressedSize;
    uint8_t* m_outputBuffer;
    ZipInflateWindow* m_window;
    ZipInflater m_inflater;
    bool m_located;
    bool m_failed;
};
} // namespace Varn
