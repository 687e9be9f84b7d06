// labels: unit
// The discarding stream: every count is reported done, no buffer is touched,
// and the one shared instance survives the references handed out to it.
#include <gtest/gtest.h>

#include "varn/base/NullStream.h"

#include <cstring>

namespace
{
TEST(NullStreamTest, CountsAreReportedDoneAndBuffersStayUntouched)
{
    Varn::NullStream& stream = Varn::NullStream::Instance();
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    // Reads take the buffer's size; the stream takes any count.
    for (int32_t count : {0, 1, 16, 1 << 30})
        EXPECT_EQ(count, stream.Write(buffer, count));
    for (int32_t count : {0, 1, 16})
        EXPECT_EQ(count, stream.Read(buffer, count));
    for (char c : buffer)
        EXPECT_EQ('x', c);
    EXPECT_EQ(0, stream.Seek(100, 0));
    EXPECT_EQ(0, stream.Tell());
    EXPECT_EQ(0, stream.GetSize());
}

TEST(NullStreamTest, TheSharedInstanceOutlivesItsHolders)
{
    Varn::NullStream* shared = &Varn::NullStream::Instance();
    {
        Varn::IntrusivePtr<Varn::SeekableStream> held(shared);
        EXPECT_EQ(2, shared->GetRefCount());
    }
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(shared, &Varn::NullStream::Instance());
}
} // namespace
