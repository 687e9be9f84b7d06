// The stream interfaces: a stream shared by reference runs its own
// destructor when the last reference goes, whichever interface holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "varn/base/Streams.h"

namespace
{
// A file over a string, enough to exercise every operation of the interfaces.
class StringFile : public Varn::File
{
public:
    explicit StringFile(int* destroyed) : m_destroyed(destroyed) {}
    ~StringFile() override { ++*m_destroyed; }

    int32_t Read(void* buffer, int32_t count) override
    {
        const int32_t available = static_cast<int32_t>(m_bytes.size()) - m_position;
        const int32_t copied = std::max(0, std::min(count, available));
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(copied));
        m_position += copied;
        return copied;
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        m_bytes.replace(static_cast<size_t>(m_position), static_cast<size_t>(count),
                        static_cast<const char*>(buffer), static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    int32_t Seek(int32_t offset, int32_t origin) override
    {
        const int32_t base = origin == 0 ? 0 : origin == 1 ? m_position : GetSize();
        m_position = std::max(0, std::min(base + offset, GetSize()));
        return m_position;
    }
    int32_t Tell() override { return m_position; }
    int32_t GetSize() override { return static_cast<int32_t>(m_bytes.size()); }
    int32_t Flush() override
    {
        ++flushes;
        return 0;
    }

    int flushes = 0;

private:
    int* m_destroyed;
    std::string m_bytes;
    int32_t m_position = 0;
};

TEST(StreamsTest, OperationsReachTheImplementationThroughEachInterface)
{
    int destroyed = 0;
    Varn::IntrusivePtr<StringFile> file(new StringFile(&destroyed));
    Varn::IntrusivePtr<Varn::IOStream> stream = file;
    Varn::IntrusivePtr<Varn::SeekableStream> seekable = file;

    EXPECT_EQ(5, stream->Write("hello", 5));
    EXPECT_EQ(5, seekable->GetSize());
    EXPECT_EQ(1, seekable->Seek(-4, 1));
    char buffer[8] = {};
    EXPECT_EQ(4, stream->Read(buffer, 8)); // fewer than asked: the end
    EXPECT_STREQ("ello", buffer);
    EXPECT_EQ(0, stream->Read(buffer, 8));
    EXPECT_EQ(5, seekable->Tell());
    EXPECT_EQ(0, static_cast<Varn::File&>(*file).Flush());
    EXPECT_EQ(1, file->flushes);
}

TEST(StreamsTest, LastReferenceRunsTheImplementationDestructor)
{
    int destroyed = 0;
    Varn::IntrusivePtr<Varn::IOStream> stream(new StringFile(&destroyed));
    {
        Varn::IntrusivePtr<Varn::File> file(static_cast<Varn::File*>(stream.get()));
        EXPECT_EQ(2, stream->GetRefCount());
    }
    EXPECT_EQ(0, destroyed);

    // Released on another thread than the one that used it.
    std::thread([moved = std::move(stream)]() mutable { moved.ResetToNull(); }).join();
    EXPECT_EQ(1, destroyed);
}

TEST(StreamsTest, StreamOnTheStackNeedsNoReferences)
{
    int destroyed = 0;
    {
        StringFile file(&destroyed);
        EXPECT_EQ(0, file.GetRefCount());
        EXPECT_EQ(3, file.Write("abc", 3));
    }
    EXPECT_EQ(1, destroyed);
}
} // namespace
