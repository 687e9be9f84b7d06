#pragma once
// Text building for code that runs in a signal handler: no allocation, no
// locks, no stdio. The text goes into a buffer given by the caller; with a
// file descriptor a full buffer is written out with write(2) and reused,
// without one the text is cut at the buffer's end.
#include <cstddef>
#include <cstdint>

namespace Varn
{
namespace Compat
{
class CrashText
{
public:
    // A text kept in the buffer (zero-terminated; capacity includes the zero).
    CrashText(char* buffer, size_t capacity);
    // A text written to fd in pieces of at most capacity bytes.
    CrashText(char* buffer, size_t capacity, int fd);

    CrashText(const CrashText&) = delete;
    CrashText& operator=(const CrashText&) = delete;

    CrashText& Append(const char* text);
    CrashText& Append(const char* text, size_t count);
    CrashText& Append(char c);
    CrashText& AppendDecimal(int64_t value);
    CrashText& AppendUnsigned(uint64_t value);
    // "0x" and lower-case hexadecimal digits, at least minDigits of them.
    CrashText& AppendHex(uint64_t value, int32_t minDigits = 1);

    // Writes what is buffered to the file descriptor. False when a write
    // failed now or earlier (errno is kept from that failure in Error()).
    bool Flush();
    int Error() const { return m_error; }

    const char* Text() const { return m_buffer; }
    size_t Size() const { return m_size; }
    void Clear();

private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_size;
    int m_fd;
    int m_error;
};

// Writes all bytes to fd, going on after short writes and EINTR. False with
// errno set on failure.
bool WriteAll(int fd, const char* data, size_t count);
} // namespace Compat
} // namespace Varn
