#pragma once
// The engine's one string type.
//
// UtfString holds UTF-8 bytes in storage of its own: texts of up to 15 bytes
// live inside the object, longer ones in a heap buffer taken from, and given
// back to, the string's own allocator. The lower-case members are the usual
// byte interface (positions and lengths in bytes); the UpperCamel members
// measure positions and counts in characters (code points).
//
// A character starts at a lead byte whose form gives the length of its
// sequence (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4); any other lead
// byte (a stray continuation byte 10xxxxxx, or 11111xxx) is one character of
// one byte. Continuation bytes are not validated.
//
// Character positions and counts are unsigned: npos (or -1) means "to the
// end", and positions past the text are clamped to its end. Character results
// are signed, -1 meaning "not found".

#include "varn/Allocator.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Varn
{
// A 16-bit code unit, the width that wide texts have in files and hashes.
using WChar = char16_t;
using WideString = std::basic_string<char16_t, std::char_traits<char16_t>, StlAllocatorProxy<char16_t>>;
using NarrowString = std::basic_string<char, std::char_traits<char>, StlAllocatorProxy<char>>;

class UtfString
{
public:
    using value_type = char;
    using traits_type = std::char_traits<char>;
    using allocator_type = StlAllocatorProxy<char>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = char&;
    using const_reference = const char&;
    using pointer = char*;
    using const_pointer = const char*;
    using iterator = char*;
    using const_iterator = const char*;

    static constexpr size_type npos = static_cast<size_type>(-1);
    // The largest size in bytes.
    static constexpr size_type MAX_SIZE = npos - 1;
    // The capacity of the storage inside the object (an empty string's capacity).
    static constexpr size_type INLINE_CAPACITY = 15;

    // Construction. Unless an allocator is given, the default one
    // (AllocatorCore::Instance) is used; a copy keeps its source's allocator.
    UtfString() noexcept;
    explicit UtfString(AllocatorCore* core) noexcept;
    explicit UtfString(const allocator_type& allocator) noexcept;
    UtfString(const char* text);
    UtfString(const char* text, AllocatorCore* core);
    UtfString(const char* bytes, size_type count);
    UtfString(const char* bytes, size_type count, AllocatorCore* core);
    UtfString(size_type count, char byte);
    UtfString(const UtfString& other);
    // Takes the other string's buffer and allocator; the other is left empty.
    UtfString(UtfString&& other) noexcept;
    ~UtfString();

    // Assignment keeps this string's allocator, except move assignment,
    // which takes the other's buffer together with its allocator.
    UtfString& operator=(const UtfString& other);
    UtfString& operator=(UtfString&& other) noexcept;
    UtfString& operator=(const char* text);
    UtfString& operator=(char byte);

    allocator_type get_allocator() const noexcept { return m_allocator; }

    // Byte access.
    const char* c_str() const noexcept { return Text(); }
    const char* data() const noexcept { return Text(); }
    char* data() noexcept { return Text(); }
    size_type size() const noexcept { return m_size; }
    size_type length() const noexcept { return m_size; }
    size_type capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    static constexpr size_type max_size() noexcept { return MAX_SIZE; }

    char& operator[](size_type pos) noexcept { return Text()[pos]; }
    const char& operator[](size_type pos) const noexcept { return Text()[pos]; }
    char& at(size_type pos);
    const char& at(size_type pos) const;
    char& front() noexcept { return Text()[0]; }
    const char& front() const noexcept { return Text()[0]; }
    char& back() noexcept { return Text()[m_size - 1]; }
    const char& back() const noexcept { return Text()[m_size - 1]; }

    iterator begin() noexcept { return Text(); }
    iterator end() noexcept { return Text() + m_size; }
    const_iterator begin() const noexcept { return Text(); }
    const_iterator end() const noexcept { return Text() + m_size; }
    const_iterator cbegin() const noexcept { return Text(); }
    const_iterator cend() const noexcept { return Text() + m_size; }

    // Byte operations.
    void clear() noexcept;
    void reserve(size_type newCapacity);
    void resize(size_type newSize);
    void resize(size_type newSize, char byte);
    void push_back(char byte);
    void pop_back() noexcept;

    UtfString& append(const UtfString& other);
    UtfString& append(const UtfString& other, size_type pos, size_type count = npos);
    UtfString& append(const char* text);
    UtfString& append(const char* bytes, size_type count);
    UtfString& append(size_type count, char byte);
    UtfString& operator+=(const UtfString& other) { return append(other); }
    UtfString& operator+=(const char* text) { return append(text); }
    UtfString& operator+=(char byte)
    {
        push_back(byte);
        return *this;
    }

    UtfString& assign(const UtfString& other);
    UtfString& assign(UtfString&& other) noexcept;
    UtfString& assign(const UtfString& other, size_type pos, size_type count = npos);
    UtfString& assign(const char* text);
    UtfString& assign(const char* bytes, size_type count);
    UtfString& assign(size_type count, char byte);

    UtfString& insert(size_type pos, const UtfString& other);
    UtfString& insert(size_type pos, const char* text);
    UtfString& insert(size_type pos, const char* bytes, size_type count);
    UtfString& insert(size_type pos, size_type count, char byte);

    UtfString& erase(size_type pos = 0, size_type count = npos);

    UtfString& replace(size_type pos, size_type count, const UtfString& other);
    UtfString& replace(size_type pos, size_type count, const char* text);
    UtfString& replace(size_type pos, size_type count, const char* bytes, size_type newCount);
    UtfString& replace(size_type pos, size_type count, size_type newCount, char byte);

    // A new string on the default allocator.
    UtfString substr(size_type pos = 0, size_type count = npos) const;

    // Byte searches; npos when not found.
    size_type find(const UtfString& needle, size_type pos = 0) const noexcept;
    size_type find(const char* needle, size_type pos = 0) const noexcept;
    size_type find(const char* needle, size_type pos, size_type count) const noexcept;
    size_type find(char byte, size_type pos = 0) const noexcept;
    size_type rfind(const UtfString& needle, size_type pos = npos) const noexcept;
    size_type rfind(const char* needle, size_type pos = npos) const noexcept;
    size_type rfind(const char* needle, size_type pos, size_type count) const noexcept;
    size_type rfind(char byte, size_type pos = npos) const noexcept;
    size_type find_first_of(const UtfString& set, size_type pos = 0) const noexcept;
    size_type find_first_of(const char* set, size_type pos = 0) const noexcept;
    size_type find_first_of(char byte, size_type pos = 0) const noexcept;
    size_type find_first_not_of(const UtfString& set, size_type pos = 0) const noexcept;
    size_type find_first_not_of(const char* set, size_type pos = 0) const noexcept;
    size_type find_first_not_of(char byte, size_type pos = 0) const noexcept;
    size_type find_last_of(const UtfString& set, size_type pos = npos) const noexcept;
    size_type find_last_of(const char* set, size_type pos = npos) const noexcept;
    size_type find_last_of(char byte, size_type pos = npos) const noexcept;
    size_type find_last_not_of(const UtfString& set, size_type pos = npos) const noexcept;
    size_type find_last_not_of(const char* set, size_type pos = npos) const noexcept;
    size_type find_last_not_of(char byte, size_type pos = npos) const noexcept;

    // Byte-wise comparison, then the shorter first: <0, 0 or >0.
    int compare(const UtfString& other) const noexcept;
    int compare(const char* text) const noexcept;
    int compare(size_type pos, size_type count, const UtfString& other) const;
    int compare(size_type pos, size_type count, const char* text) const;

    // Swaps contents and allocators.
    void swap(UtfString& other) noexcept;

    // Character operations.

    // Number of characters in the whole text (past embedded 0 bytes too).
    int64_t Length() const noexcept;
    // Character index of the first occurrence of the needle's first
    // needleCount characters at or after the start character, or -1.
    int64_t Find(const char* needle, size_type start = 0, size_type needleCount = npos) const noexcept;
    int64_t Find(const UtfString& needle, size_type start = 0) const noexcept;
    // Index of the first character at or after start that is (is not) in the set, or -1.
    int64_t FindFirstOf(const UtfString& set, size_type start = 0) const noexcept;
    int64_t FindFirstOf(const char* set, size_type start = 0) const noexcept;
    int64_t FindFirstNotOf(const UtfString& set, size_type start = 0) const noexcept;
    int64_t FindFirstNotOf(const char* set, size_type start = 0) const noexcept;
    // Index of the last character at or before pos that is in the set's first
    // setCount characters (notInSet: that is not in them), or -1. A position
    // at or past the end means the last character.
    int64_t FindLastOf(const char* set, size_type pos = npos, size_type setCount = npos,
                       bool notInSet = false) const noexcept;
    // The characters [pos, pos + count) as a new string on the default allocator.
    UtfString Substr(size_type pos = 0, size_type count = npos) const;
    // This string becomes the characters [pos, pos + count) of source.
    UtfString& AssignChars(const UtfString& source, size_type pos, size_type count = npos);
    // Replaces the characters [pos, pos + count) with the replacement.
    UtfString& ReplaceChars(size_type pos, size_type count, const UtfString& replacement);
    UtfString& ReplaceChars(size_type pos, size_type count, const char* replacement);

    // Byte position of the first occurrence of the bytes at or after bytePos, or -1.
    int64_t FindBytes(const char* bytes, size_type bytePos = 0) const noexcept;
    int64_t FindBytes(const char* bytes, size_type bytePos, size_type byteCount) const noexcept;
    int64_t FindBytes(const UtfString& bytes, size_type bytePos = 0) const noexcept;
    // The bytes [bytePos, bytePos + byteCount) as a new string on the default allocator.
    UtfString SubstrBytes(size_type bytePos = 0, size_type byteCount = npos) const;

    // This string becomes a copy of source on the default allocator; copying
    // a string onto itself leaves it unchanged.
    UtfString& CopyWithDefaultAllocator(const UtfString& source);
    // A copy of this string on the default allocator.
    UtfString CopyWithDefaultAllocator() const;

    // Gives a heap buffer back to the allocator; the string becomes empty inline.
    void Reset() noexcept;

    // Decimal text of a 32-bit integer.
    static UtfString FromInt(int32_t value);
    static UtfString FromUInt(uint32_t value);
    // Each 16-bit unit encoded on its own as 1 to 3 bytes.
    static UtfString FromWide(const WChar* text);
    static UtfString FromWide(const WChar* units, size_type count);
    static UtfString FromWide(const WideString& text);

    // printf-style formatting into a new string on the default allocator.
    static UtfString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static UtfString FormatV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
    // The same into this string, which keeps its allocator.
    UtfString& AssignFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    UtfString& AssignFormattedV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    // Concatenation: the result takes the left string's allocator; a C text
    // on the left gives the default allocator.
    static UtfString Concat(const UtfString& left, const UtfString& right);
    static UtfString Concat(const UtfString& left, const char* right);
    static UtfString Concat(const char* left, const UtfString& right);

private:
    bool IsInline() const noexcept { return m_capacity <= INLINE_CAPACITY; }
    char* Text() noexcept { return IsInline() ? m_storage.m_inline : m_storage.m_heap; }
    const char* Text() const noexcept { return IsInline() ? m_storage.m_inline : m_storage.m_heap; }

    void InitEmpty() noexcept;
    void InitFrom(const char* bytes, size_type count);
    // The capacity to grow to for a request of `requested` bytes.
    size_type GrowthCapacity(size_type requested) const noexcept;
    // Makes room for `newSize` bytes keeping the first `keep` bytes of text.
    void Grow(size_type newSize, size_type keep);
    void ReleaseHeap() noexcept;
    // Byte offset of the character `charPos` (clamped to the end or the first 0 byte).
    size_type CharToByte(size_type charPos, size_type fromByte = 0) const noexcept;
    // Number of characters in the bytes [0, bytePos).
    int64_t ByteToChar(size_type bytePos) const noexcept;

    allocator_type m_allocator;
    union Storage
    {
        char m_inline[INLINE_CAPACITY + 1];
        char* m_heap;
    } m_storage;
    size_type m_size;
    size_type m_capacity;
};

UtfString operator+(const UtfString& left, const UtfString& right);
UtfString operator+(const UtfString& left, const char* right);
UtfString operator+(const char* left, const UtfString& right);
UtfString operator+(const UtfString& left, char right);
UtfString operator+(UtfString&& left, const UtfString& right);
UtfString operator+(UtfString&& left, const char* right);
UtfString operator+(UtfString&& left, char right);

inline bool operator==(const UtfString& a, const UtfString& b) noexcept
{
    return a.size() == b.size() && a.compare(b) == 0;
}
inline bool operator==(const UtfString& a, const char* b) noexcept
{
    return a.compare(b) == 0;
}
inline bool operator==(const char* a, const UtfString& b) noexcept
{
    return b.compare(a) == 0;
}
inline bool operator!=(const UtfString& a, const UtfString& b) noexcept
{
    return !(a == b);
}
inline bool operator!=(const UtfString& a, const char* b) noexcept
{
    return !(a == b);
}
inline bool operator!=(const char* a, const UtfString& b) noexcept
{
    return !(a == b);
}
inline bool operator<(const UtfString& a, const UtfString& b) noexcept
{
    return a.compare(b) < 0;
}
inline bool operator<(const UtfString& a, const char* b) noexcept
{
    return a.compare(b) < 0;
}
inline bool operator<(const char* a, const UtfString& b) noexcept
{
    return b.compare(a) > 0;
}
inline bool operator>(const UtfString& a, const UtfString& b) noexcept
{
    return a.compare(b) > 0;
}
inline bool operator>(const UtfString& a, const char* b) noexcept
{
    return a.compare(b) > 0;
}
inline bool operator>(const char* a, const UtfString& b) noexcept
{
    return b.compare(a) < 0;
}
inline bool operator<=(const UtfString& a, const UtfString& b) noexcept
{
    return a.compare(b) <= 0;
}
inline bool operator<=(const UtfString& a, const char* b) noexcept
{
    return a.compare(b) <= 0;
}
inline bool operator<=(const char* a, const UtfString& b) noexcept
{
    return b.compare(a) >= 0;
}
inline bool operator>=(const UtfString& a, const UtfString& b) noexcept
{
    return a.compare(b) >= 0;
}
inline bool operator>=(const UtfString& a, const char* b) noexcept
{
    return a.compare(b) >= 0;
}
inline bool operator>=(const char* a, const UtfString& b) noexcept
{
    return b.compare(a) <= 0;
}

inline void swap(UtfString& a, UtfString& b) noexcept
{
    a.swap(b);
}

// Writes all bytes of the text (embedded 0 bytes included).
std::ostream& operator<<(std::ostream& stream, const UtfString& text);

// Byte length of the UTF-8 character that starts with this lead byte, by the
// lead-byte rule; a byte that cannot start a character counts alone.
inline size_t Utf8CharacterLength(unsigned char lead) noexcept
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Decodes UTF-8 bytes into code points by the lead-byte rule; returns the end
// of the output. A sequence cut short by `end` takes only the bytes present.
template <class OutputIt>
OutputIt Utf8ToUtf32(const char* begin, const char* end, OutputIt output)
{
    while (begin < end)
    {
        const uint8_t lead = static_cast<uint8_t>(*begin++);
        uint32_t codePoint;
        int more;
        if (lead < 0x80)
        {
            codePoint = lead;
            more = 0;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            codePoint = lead & 0x1F;
            more = 1;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            codePoint = lead & 0x0F;
            more = 2;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            codePoint = lead & 0x07;
            more = 3;
        }
        else
        {
            codePoint = lead;
            more = 0;
        }
        for (; more > 0 && begin < end; --more)
            codePoint = (codePoint << 6) | (static_cast<uint8_t>(*begin++) & 0x3F);
        *output++ = codePoint;
    }
    return output;
}

// Encodes code points as UTF-8 (1 to 4 bytes each); returns the end of the output.
template <class InputIt, class OutputIt>
OutputIt Utf32ToUtf8(InputIt begin, InputIt end, OutputIt output)
{
    for (; begin != end; ++begin)
    {
        const uint32_t c = static_cast<uint32_t>(*begin);
        if (c < 0x80)
        {
            *output++ = static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            *output++ = static_cast<char>(0xC0 | (c >> 6));
            *output++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c <= 0xFFFF)
        {
            *output++ = static_cast<char>(0xE0 | (c >> 12));
            *output++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *output++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            *output++ = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            *output++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *output++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *output++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return output;
}
} // namespace Varn
