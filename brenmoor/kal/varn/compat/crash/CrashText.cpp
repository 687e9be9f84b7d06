#include "varn/compat/crash/CrashText.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Varn
{
namespace Compat
{
CrashText::CrashText(char* buffer, size_t capacity) : CrashText(buffer, capacity, -1) {}

CrashText::CrashText(char* buffer, size_t capacity, int fd)
    : m_buffer(buffer), m_capacity(capacity), m_size(0), m_fd(fd), m_error(0)
{
    if (m_capacity > 0)
        m_buffer[0] = '\0';
}

void CrashText::Clear()
{
    m_size = 0;
    if (m_capacity > 0)
        m_buffer[0] = '\0';
}

CrashText& CrashText::Append(const char* text)
{
    return text != nullptr ? Append(text, std::strlen(text)) : *this;
}

CrashText& CrashText::Append(const char* text, size_t count)
{
    if (m_capacity == 0)
        return *this;
    while (count > 0)
    {
        // One byte stays free for the terminating zero.
        size_t room = m_capacity - 1 - m_size;
        if (room == 0)
        {
            if (m_fd < 0 || !Flush())
                return *this;
            room = m_capacity - 1;
        }
        const size_t piece = count < room ? count : room;
        std::memcpy(m_buffer + m_size, text, piece);
        m_size += piece;
        m_buffer[m_size] = '\0';
        text += piece;
        count -= piece;
    }
    return *this;
}

CrashText& CrashText::Append(char c)
{
    return Append(&c, 1);
}

CrashText& CrashText::AppendUnsigned(uint64_t value)
{
    char digits[24];
    size_t count = 0;
    do
    {
        digits[sizeof(digits) - 1 - count] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++count;
    } while (value != 0);
    return Append(digits + sizeof(digits) - count, count);
}

CrashText& CrashText::AppendDecimal(int64_t value)
{
    if (value < 0)
    {
        Append('-');
        // Negating in unsigned arithmetic also covers the smallest value.
        return AppendUnsigned(0 - static_cast<uint64_t>(value));
    }
    return AppendUnsigned(static_cast<uint64_t>(value));
}

CrashText& CrashText::AppendHex(uint64_t value, int32_t minDigits)
{
    static const char HEX[] = "0123456789abcdef";
    char digits[16];
    int32_t count = 0;
    do
    {
        digits[sizeof(digits) - 1 - count] = HEX[value & 0xF];
        value >>= 4;
        ++count;
    } while (value != 0 || (count < minDigits && count < 16));
    Append("0x", 2);
    return Append(digits + sizeof(digits) - count, static_cast<size_t>(count));
}

bool CrashText::Flush()
{
    if (m_fd < 0)
        return m_error == 0;
    if (m_error == 0 && m_size > 0 && !WriteAll(m_fd, m_buffer, m_size))
        m_error = errno != 0 ? errno : EIO;
    Clear();
    return m_error == 0;
}

bool WriteAll(int fd, const char* data, size_t count)
{
    while (count > 0)
    {
        const ssize_t written = write(fd, data, count);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
        {
            errno = EIO;
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}
} // namespace Compat
} // namespace Varn
