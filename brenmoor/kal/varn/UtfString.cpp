#include "varn/UtfString.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Varn
{
namespace
{
[[noreturn]] void ThrowTooLong()
{
    throw std::length_error("string too long");
}
[[noreturn]] void ThrowBadPosition()
{
    throw std::out_of_range("invalid string position");
}

// Length of the UTF-8 sequence that starts with this lead byte; malformed
// lead bytes (stray continuation bytes, 11111xxx) stand for themselves.
inline std::size_t SequenceLength(char lead) noexcept
{
    const auto b = static_cast<uint8_t>(lead);
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Decodes the character at text[pos] (never reading at or past end); returns
// the code point and stores the number of bytes taken.
uint32_t DecodeAt(const char* text, std::size_t pos, std::size_t end, std::size_t* taken) noexcept
{
    const std::size_t length = SequenceLength(text[pos]);
    const char* begin = text + pos;
    const char* stop = text + (end - pos < length ? end : pos + length);
    uint32_t codePoint = 0;
    Utf8ToUtf32(begin, stop, &codePoint);
    *taken = static_cast<std::size_t>(stop - begin);
    return codePoint;
}

// Byte length of the first `count` characters of a zero-terminated text.
std::size_t CharsToBytes(const char* text, std::size_t count) noexcept
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count && text[bytes] != 0; ++i)
    {
        const std::size_t length = SequenceLength(text[bytes]);
        ++bytes;
        // A sequence cut short by the terminator ends there.
        for (std::size_t k = 1; k < length && text[bytes] != 0; ++k)
            ++bytes;
    }
    return bytes;
}

// The characters of a set, decoded once per membership test as the set is
// usually a handful of separators.
bool InSet(uint32_t codePoint, const char* set, std::size_t setBytes) noexcept
{
    std::size_t pos = 0;
    while (pos < setBytes)
    {
        std::size_t taken = 0;
        if (DecodeAt(set, pos, setBytes, &taken) == codePoint)
            return true;
        pos += taken;
    }
    return false;
}

// The start position plus the number of characters passed from the byte
// offset until one whose membership in the set is the one sought; -1 at the end.
int64_t FirstWithMembership(const char* text, std::size_t size, std::size_t offset, std::size_t start,
                            const char* set, std::size_t setBytes, bool inSet) noexcept
{
    int64_t passed = 0;
    for (std::size_t pos = offset; pos < size; ++passed)
    {
        std::size_t taken = 0;
        if (InSet(DecodeAt(text, pos, size, &taken), set, setBytes) == inSet)
            return static_cast<int64_t>(start) + passed;
        pos += taken;
    }
    return -1;
}

bool Overlaps(const char* pointer, const char* begin, std::size_t count) noexcept
{
    const auto p = reinterpret_cast<std::uintptr_t>(pointer);
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    return p >= b && p <= b + count;
}

std::string_view View(const UtfString& s) noexcept
{
    return std::string_view(s.data(), s.size());
}

// The default allocator as strings made without one take it. Its accessor
// is a call with a first-use guard, which costs as much as making a short
// text; the answer never changes, so it is kept here after the first ask.
// Constant-initialised, so strings made by other units' static
// initialisers find it (empty at first) too.
std::atomic<AllocatorCore*> g_defaultCore{nullptr};

inline AllocatorCore* DefaultCore() noexcept
{
    AllocatorCore* core = g_defaultCore.load(std::memory_order_relaxed);
    if (core == nullptr)
    {
        core = AllocatorCore::Instance();
        g_defaultCore.store(core, std::memory_order_relaxed);
    }
    return core;
}

// Copies count bytes, sizeof(Word) <= count <= 2 * sizeof(Word), as two
// words that may overlap, both loaded before either is stored.
template <class Word>
inline void MoveWordPair(char* target, const char* source, std::size_t count) noexcept
{
    Word head;
    Word tail;
    std::memcpy(&head, source, sizeof(Word));
    std::memcpy(&tail, source + count - sizeof(Word), sizeof(Word));
    std::memcpy(target, &head, sizeof(Word));
    std::memcpy(target + count - sizeof(Word), &tail, sizeof(Word));
}

// Copies count bytes; the source may overlap the target. Most texts are a
// few bytes (keys, names, numbers), for which a call of the library's copy
// costs more than the copy: up to 16 bytes are loaded whole before anything
// is stored, which is what makes an overlap harmless.
inline void MoveBytes(char* target, const char* source, std::size_t count) noexcept
{
    if (count > 16)
    {
        std::memmove(target, source, count);
    }
    else if (count >= 8)
    {
        MoveWordPair<uint64_t>(target, source, count);
    }
    else if (count >= 4)
    {
        MoveWordPair<uint32_t>(target, source, count);
    }
    else if (count != 0)
    {
        const char first = source[0];
        const char middle = source[count / 2];
        const char last = source[count - 1];
        target[0] = first;
        target[count / 2] = middle;
        target[count - 1] = last;
    }
}
} // namespace

// ---- construction ---------------------------------------------------------

inline void UtfString::InitEmpty() noexcept
{
    std::memset(m_storage.m_inline, 0, sizeof(m_storage.m_inline));
    m_size = 0;
    m_capacity = INLINE_CAPACITY;
}

inline void UtfString::InitFrom(const char* bytes, size_type count)
{
    InitEmpty();
    // Most texts fit inside the object: copied there with no further test,
    // and with no register saved for the longer path, which is a call.
    if (count <= INLINE_CAPACITY)
    {
        MoveBytes(m_storage.m_inline, bytes, count);
        m_size = count;
        return;
    }
    [this, bytes, count]() __attribute__((noinline))
    {
        if (count > MAX_SIZE)
            ThrowTooLong();
        Grow(count, 0);
        std::memcpy(m_storage.m_heap, bytes, count);
        m_storage.m_heap[count] = 0;
        m_size = count;
    }();
}

UtfString::UtfString() noexcept : m_allocator(DefaultCore())
{
    InitEmpty();
}

UtfString::UtfString(AllocatorCore* core) noexcept : m_allocator(core)
{
    InitEmpty();
}

UtfString::UtfString(const allocator_type& allocator) noexcept : m_allocator(allocator)
{
    InitEmpty();
}

UtfString::UtfString(const char* text) : m_allocator(DefaultCore())
{
    InitFrom(text, text != nullptr ? std::strlen(text) : 0);
}

UtfString::UtfString(const char* text, AllocatorCore* core) : m_allocator(core)
{
    InitFrom(text, text != nullptr ? std::strlen(text) : 0);
}

UtfString::UtfString(const char* bytes, size_type count) : m_allocator(DefaultCore())
{
    InitFrom(bytes, count);
}

UtfString::UtfString(const char* bytes, size_type count, AllocatorCore* core) : m_allocator(core)
{
    InitFrom(bytes, count);
}

UtfString::UtfString(size_type count, char byte) : m_allocator(DefaultCore())
{
    InitEmpty();
    append(count, byte);
}

UtfString::UtfString(const UtfString& other) : m_allocator(other.m_allocator)
{
    InitFrom(other.data(), other.size());
}

UtfString::UtfString(UtfString&& other) noexcept : m_allocator(other.m_allocator)
{
    m_storage = other.m_storage;
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    other.InitEmpty();
}

UtfString::~UtfString()
{
    ReleaseHeap();
}

UtfString& UtfString::operator=(const UtfString& other)
{
    if (this != &other)
        assign(other.data(), other.size());
    return *this;
}

UtfString& UtfString::operator=(UtfString&& other) noexcept
{
    return assign(std::move(other));
}

UtfString& UtfString::operator=(const char* text)
{
    return assign(text);
}

UtfString& UtfString::operator=(char byte)
{
    return assign(1, byte);
}

// ---- storage --------------------------------------------------------------

void UtfString::ReleaseHeap() noexcept
{
    if (!IsInline())
        m_allocator.deallocate(m_storage.m_heap, m_capacity + 1);
}

void UtfString::Reset() noexcept
{
    ReleaseHeap();
    InitEmpty();
}

UtfString::size_type UtfString::GrowthCapacity(size_type requested) const noexcept
{
    const size_type candidate = requested | INLINE_CAPACITY;
    if (candidate > MAX_SIZE)
        return requested;
    const size_type old = m_capacity;
    if (old / 2 > candidate / 3)
        return old <= MAX_SIZE - old / 2 ? old + old / 2 : MAX_SIZE;
    return candidate;
}

void UtfString::Grow(size_type newSize, size_type keep)
{
    if (newSize > MAX_SIZE)
        ThrowTooLong();
    const size_type capacity = GrowthCapacity(newSize);
    char* buffer = m_allocator.allocate(capacity + 1);
    if (keep != 0)
        std::memcpy(buffer, Text(), keep);
    buffer[keep] = 0;
    ReleaseHeap();
    m_storage.m_heap = buffer;
    m_capacity = capacity;
}

void UtfString::clear() noexcept
{
    m_size = 0;
    Text()[0] = 0;
}

void UtfString::reserve(size_type newCapacity)
{
    if (newCapacity > m_capacity)
        Grow(newCapacity, m_size);
}

void UtfString::resize(size_type newSize)
{
    resize(newSize, 0);
}

void UtfString::resize(size_type newSize, char byte)
{
    if (newSize <= m_size)
    {
        m_size = newSize;
        Text()[newSize] = 0;
    }
    else
    {
        append(newSize - m_size, byte);
    }
}

void UtfString::push_back(char byte)
{
    append(1, byte);
}

void UtfString::pop_back() noexcept
{
    if (m_size != 0)
    {
        --m_size;
        Text()[m_size] = 0;
    }
}

char& UtfString::at(size_type pos)
{
    if (pos >= m_size)
        ThrowBadPosition();
    return Text()[pos];
}

const char& UtfString::at(size_type pos) const
{
    if (pos >= m_size)
        ThrowBadPosition();
    return Text()[pos];
}

// ---- byte editing ---------------------------------------------------------

// Both editing primitives work the same way: the bytes [pos, pos + count)
// give way to n new bytes; when the result does not fit, a new buffer is
// built (the old one is released only after the new bytes were copied, so a
// source inside this string stays readable).
UtfString& UtfString::replace(size_type pos, size_type count, const char* bytes, size_type newCount)
{
    if (pos > m_size)
        ThrowBadPosition();
    if (count > m_size - pos)
        count = m_size - pos;
    const size_type rest = m_size - count;
    if (newCount > MAX_SIZE - rest)
        ThrowTooLong();
    const size_type newSize = rest + newCount;
    const size_type tail = m_size - pos - count;
    char* text = Text();
    if (newSize > m_capacity)
    {
        const size_type capacity = GrowthCapacity(newSize);
        char* buffer = m_allocator.allocate(capacity + 1);
        // Only the parts there are: an assignment has neither a head nor a tail.
        if (pos != 0)
            std::memcpy(buffer, text, pos);
        if (newCount != 0)
            std::memcpy(buffer + pos, bytes, newCount);
        if (tail != 0)
            std::memcpy(buffer + pos + newCount, text + pos + count, tail);
        buffer[newSize] = 0;
        ReleaseHeap();
        m_storage.m_heap = buffer;
        m_capacity = capacity;
        m_size = newSize;
        return *this;
    }
    if (newCount != 0 && Overlaps(bytes, text, m_size))
    {
        // The source lies inside this text: work from a copy of it.
        const UtfString copy(bytes, newCount, m_allocator.GetCore());
        return replace(pos, count, copy.data(), newCount);
    }
    std::memmove(text + pos + newCount, text + pos + count, tail);
    if (newCount != 0)
        std::memcpy(text + pos, bytes, newCount);
    m_size = newSize;
    text[newSize] = 0;
    return *this;
}

UtfString& UtfString::replace(size_type pos, size_type count, size_type newCount, char byte)
{
    if (pos > m_size)
        ThrowBadPosition();
    if (count > m_size - pos)
        count = m_size - pos;
    const size_type rest = m_size - count;
    if (newCount > MAX_SIZE - rest)
        ThrowTooLong();
    const size_type newSize = rest + newCount;
    const size_type tail = m_size - pos - count;
    char* text = Text();
    if (newSize > m_capacity)
    {
        const size_type capacity = GrowthCapacity(newSize);
        char* buffer = m_allocator.allocate(capacity + 1);
        std::memcpy(buffer, text, pos);
        std::memset(buffer + pos, byte, newCount);
        std::memcpy(buffer + pos + newCount, text + pos + count, tail);
        buffer[newSize] = 0;
        ReleaseHeap();
        m_storage.m_heap = buffer;
        m_capacity = capacity;
        m_size = newSize;
        return *this;
    }
    std::memmove(text + pos + newCount, text + pos + count, tail);
    std::memset(text + pos, byte, newCount);
    m_size = newSize;
    text[newSize] = 0;
    return *this;
}

UtfString& UtfString::replace(size_type pos, size_type count, const UtfString& other)
{
    return replace(pos, count, other.data(), other.size());
}

UtfString& UtfString::replace(size_type pos, size_type count, const char* text)
{
    return replace(pos, count, text, std::strlen(text));
}

UtfString& UtfString::append(const UtfString& other)
{
    return replace(m_size, 0, other.data(), other.size());
}

UtfString& UtfString::append(const UtfString& other, size_type pos, size_type count)
{
    if (pos > other.size())
        ThrowBadPosition();
    return replace(m_size, 0, other.data() + pos, std::min(count, other.size() - pos));
}

UtfString& UtfString::append(const char* text)
{
    return replace(m_size, 0, text, std::strlen(text));
}

UtfString& UtfString::append(const char* bytes, size_type count)
{
    return replace(m_size, 0, bytes, count);
}

UtfString& UtfString::append(size_type count, char byte)
{
    return replace(m_size, 0, count, byte);
}

UtfString& UtfString::assign(const UtfString& other)
{
    if (this != &other)
        replace(0, m_size, other.data(), other.size());
    return *this;
}

UtfString& UtfString::assign(UtfString&& other) noexcept
{
    if (this != &other)
    {
        ReleaseHeap();
        m_allocator = other.m_allocator;
        m_storage = other.m_storage;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.InitEmpty();
    }
    return *this;
}

UtfString& UtfString::assign(const UtfString& other, size_type pos, size_type count)
{
    if (pos > other.size())
        ThrowBadPosition();
    return replace(0, m_size, other.data() + pos, std::min(count, other.size() - pos));
}

UtfString& UtfString::assign(const char* text)
{
    return replace(0, m_size, text, std::strlen(text));
}

UtfString& UtfString::assign(const char* bytes, size_type count)
{
    // What fits replaces the text in place (the source may be part of it).
    if (count <= m_capacity)
    {
        char* text = Text();
        MoveBytes(text, bytes, count);
        text[count] = 0;
        m_size = count;
        return *this;
    }
    return replace(0, m_size, bytes, count);
}

UtfString& UtfString::assign(size_type count, char byte)
{
    return replace(0, m_size, count, byte);
}

UtfString& UtfString::insert(size_type pos, const UtfString& other)
{
    return replace(pos, 0, other.data(), other.size());
}

UtfString& UtfString::insert(size_type pos, const char* text)
{
    return replace(pos, 0, text, std::strlen(text));
}

UtfString& UtfString::insert(size_type pos, const char* bytes, size_type count)
{
    return replace(pos, 0, bytes, count);
}

UtfString& UtfString::insert(size_type pos, size_type count, char byte)
{
    return replace(pos, 0, count, byte);
}

UtfString& UtfString::erase(size_type pos, size_type count)
{
    return replace(pos, count, static_cast<const char*>(nullptr), 0);
}

UtfString UtfString::substr(size_type pos, size_type count) const
{
    return SubstrBytes(pos, count);
}

void UtfString::swap(UtfString& other) noexcept
{
    std::swap(m_allocator, other.m_allocator);
    std::swap(m_storage, other.m_storage);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

// ---- byte searches and comparison ----------------------------------------

UtfString::size_type UtfString::find(const UtfString& needle, size_type pos) const noexcept
{
    return View(*this).find(View(needle), pos);
}
UtfString::size_type UtfString::find(const char* needle, size_type pos) const noexcept
{
    return View(*this).find(needle, pos);
}
UtfString::size_type UtfString::find(const char* needle, size_type pos, size_type count) const noexcept
{
    return View(*this).find(needle, pos, count);
}
UtfString::size_type UtfString::find(char byte, size_type pos) const noexcept
{
    return View(*this).find(byte, pos);
}
UtfString::size_type UtfString::rfind(const UtfString& needle, size_type pos) const noexcept
{
    return View(*this).rfind(View(needle), pos);
}
UtfString::size_type UtfString::rfind(const char* needle, size_type pos) const noexcept
{
    return View(*this).rfind(needle, pos);
}
UtfString::size_type UtfString::rfind(const char* needle, size_type pos, size_type count) const noexcept
{
    return View(*this).rfind(needle, pos, count);
}
UtfString::size_type UtfString::rfind(char byte, size_type pos) const noexcept
{
    return View(*this).rfind(byte, pos);
}
UtfString::size_type UtfString::find_first_of(const UtfString& set, size_type pos) const noexcept
{
    return View(*this).find_first_of(View(set), pos);
}
UtfString::size_type UtfString::find_first_of(const char* set, size_type pos) const noexcept
{
    return View(*this).find_first_of(set, pos);
}
UtfString::size_type UtfString::find_first_of(char byte, size_type pos) const noexcept
{
    return View(*this).find_first_of(byte, pos);
}
UtfString::size_type UtfString::find_first_not_of(const UtfString& set, size_type pos) const noexcept
{
    return View(*this).find_first_not_of(View(set), pos);
}
UtfString::size_type UtfString::find_first_not_of(const char* set, size_type pos) const noexcept
{
    return View(*this).find_first_not_of(set, pos);
}
UtfString::size_type UtfString::find_first_not_of(char byte, size_type pos) const noexcept
{
    return View(*this).find_first_not_of(byte, pos);
}
UtfString::size_type UtfString::find_last_of(const UtfString& set, size_type pos) const noexcept
{
    return View(*this).find_last_of(View(set), pos);
}
UtfString::size_type UtfString::find_last_of(const char* set, size_type pos) const noexcept
{
    return View(*this).find_last_of(set, pos);
}
UtfString::size_type UtfString::find_last_of(char byte, size_type pos) const noexcept
{
    return View(*this).find_last_of(byte, pos);
}
UtfString::size_type UtfString::find_last_not_of(const UtfString& set, size_type pos) const noexcept
{
    return View(*this).find_last_not_of(View(set), pos);
}
UtfString::size_type UtfString::find_last_not_of(const char* set, size_type pos) const noexcept
{
    return View(*this).find_last_not_of(set, pos);
}
UtfString::size_type UtfString::find_last_not_of(char byte, size_type pos) const noexcept
{
    return View(*this).find_last_not_of(byte, pos);
}

int UtfString::compare(const UtfString& other) const noexcept
{
    return View(*this).compare(View(other));
}

int UtfString::compare(const char* text) const noexcept
{
    return View(*this).compare(text);
}

int UtfString::compare(size_type pos, size_type count, const UtfString& other) const
{
    if (pos > m_size)
        ThrowBadPosition();
    return View(*this).substr(pos, count).compare(View(other));
}

int UtfString::compare(size_type pos, size_type count, const char* text) const
{
    if (pos > m_size)
        ThrowBadPosition();
    return View(*this).substr(pos, count).compare(text);
}

// ---- character positions --------------------------------------------------

UtfString::size_type UtfString::CharToByte(size_type charPos, size_type fromByte) const noexcept
{
    const char* text = Text();
    size_type pos = fromByte;
    for (size_type i = 0; i < charPos; ++i)
    {
        if (pos >= m_size || text[pos] == 0)
            break;
        pos += SequenceLength(text[pos]);
    }
    // A sequence cut short by the end of the text ends there.
    return pos < m_size ? pos : m_size;
}

int64_t UtfString::ByteToChar(size_type bytePos) const noexcept
{
    const char* text = Text();
    int64_t count = 0;
    for (size_type pos = 0; pos < bytePos && pos < m_size; pos += SequenceLength(text[pos]))
        ++count;
    return count;
}

int64_t UtfString::Length() const noexcept
{
    return ByteToChar(m_size);
}

int64_t UtfString::Find(const char* needle, size_type start, size_type needleCount) const noexcept
{
    const size_type offset = CharToByte(start);
    const size_type needleBytes = CharsToBytes(needle, needleCount);
    const int64_t found = FindBytes(needle, offset, needleBytes);
    return found < 0 ? -1 : ByteToChar(static_cast<size_type>(found));
}

int64_t UtfString::Find(const UtfString& needle, size_type start) const noexcept
{
    return Find(needle.c_str(), start);
}

int64_t UtfString::FindFirstOf(const UtfString& set, size_type start) const noexcept
{
    return FirstWithMembership(Text(), m_size, CharToByte(start), start, set.data(), set.size(), true);
}

int64_t UtfString::FindFirstOf(const char* set, size_type start) const noexcept
{
    return FirstWithMembership(Text(), m_size, CharToByte(start), start, set, std::strlen(set), true);
}

int64_t UtfString::FindFirstNotOf(const UtfString& set, size_type start) const noexcept
{
    return FirstWithMembership(Text(), m_size, CharToByte(start), start, set.data(), set.size(), false);
}

int64_t UtfString::FindFirstNotOf(const char* set, size_type start) const noexcept
{
    return FirstWithMembership(Text(), m_size, CharToByte(start), start, set, std::strlen(set), false);
}

int64_t UtfString::FindLastOf(const char* set, size_type pos, size_type setCount,
                              bool notInSet) const noexcept
{
    const int64_t length = Length();
    if (length == 0)
        return -1;
    if (pos >= static_cast<size_type>(length))
        pos = static_cast<size_type>(length - 1);
    const size_type setBytes = CharsToBytes(set, setCount);
    const char* text = Text();
    size_type offset = CharToByte(pos);
    if (offset >= m_size)
    {
        // The conversion stopped at the end: start from the last lead byte.
        offset = m_size - 1;
        while (offset > 0 && (static_cast<uint8_t>(text[offset]) & 0xC0) == 0x80)
            --offset;
    }
    for (int64_t steps = 0;; ++steps)
    {
        size_type taken = 0;
        if (InSet(DecodeAt(text, offset, m_size, &taken), set, setBytes) != notInSet)
            return static_cast<int64_t>(pos) - steps;
        if (offset == 0)
            return -1;
        --offset;
        while (offset > 0 && (static_cast<uint8_t>(text[offset]) & 0xC0) == 0x80)
            --offset;
    }
}

UtfString UtfString::Substr(size_type pos, size_type count) const
{
    const size_type begin = CharToByte(pos);
    const size_type end = CharToByte(count, begin);
    return UtfString(Text() + begin, end - begin);
}

UtfString& UtfString::AssignChars(const UtfString& source, size_type pos, size_type count)
{
    const size_type begin = source.CharToByte(pos);
    const size_type end = source.CharToByte(count, begin);
    return replace(0, m_size, source.data() + begin, end - begin);
}

UtfString& UtfString::ReplaceChars(size_type pos, size_type count, const UtfString& replacement)
{
    const size_type begin = CharToByte(pos);
    const size_type end = CharToByte(count, begin);
    return replace(begin, end - begin, replacement.data(), replacement.size());
}

UtfString& UtfString::ReplaceChars(size_type pos, size_type count, const char* replacement)
{
    const size_type begin = CharToByte(pos);
    const size_type end = CharToByte(count, begin);
    return replace(begin, end - begin, replacement, std::strlen(replacement));
}

int64_t UtfString::FindBytes(const char* bytes, size_type bytePos) const noexcept
{
    return FindBytes(bytes, bytePos, std::strlen(bytes));
}

int64_t UtfString::FindBytes(const char* bytes, size_type bytePos, size_type byteCount) const noexcept
{
    const size_type found = View(*this).find(bytes, bytePos, byteCount);
    return found == npos ? -1 : static_cast<int64_t>(found);
}

int64_t UtfString::FindBytes(const UtfString& bytes, size_type bytePos) const noexcept
{
    return FindBytes(bytes.data(), bytePos, bytes.size());
}

UtfString UtfString::SubstrBytes(size_type bytePos, size_type byteCount) const
{
    if (bytePos > m_size)
        ThrowBadPosition();
    return UtfString(Text() + bytePos, std::min(byteCount, m_size - bytePos));
}

// ---- copies, numbers, wide text ------------------------------------------

UtfString& UtfString::CopyWithDefaultAllocator(const UtfString& source)
{
    if (this == &source)
        return *this;
    AllocatorCore* core = AllocatorCore::Instance();
    if (m_allocator.GetCore() != core)
    {
        Reset();
        m_allocator = allocator_type(core);
    }
    return assign(source.data(), source.size());
}

UtfString UtfString::CopyWithDefaultAllocator() const
{
    return UtfString(data(), size());
}

UtfString UtfString::FromInt(int32_t value)
{
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    UtfString text = FromUInt(magnitude);
    if (value < 0)
        text.insert(0, 1, '-');
    return text;
}

UtfString UtfString::FromUInt(uint32_t value)
{
    char digits[10];
    char* end = digits + sizeof(digits);
    char* p = end;
    do
    {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return UtfString(p, static_cast<size_type>(end - p));
}

UtfString UtfString::FromWide(const WChar* text)
{
    return FromWide(text, std::char_traits<char16_t>::length(text));
}

UtfString UtfString::FromWide(const WChar* units, size_type count)
{
    UtfString result;
    for (size_type i = 0; i < count; ++i)
    {
        // Each unit on its own: the halves of a surrogate pair become two
        // three-byte sequences, as the engine's text files expect.
        char bytes[3];
        const uint32_t unit = units[i];
        const char* end = Utf32ToUtf8(&unit, &unit + 1, bytes);
        result.append(bytes, static_cast<size_type>(end - bytes));
    }
    return result;
}

UtfString UtfString::FromWide(const WideString& text)
{
    return FromWide(text.data(), text.size());
}

// ---- formatting -----------------------------------------------------------

UtfString UtfString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    UtfString text;
    text.AssignFormattedV(format, arguments);
    va_end(arguments);
    return text;
}

UtfString UtfString::FormatV(const char* format, va_list arguments)
{
    UtfString text;
    text.AssignFormattedV(format, arguments);
    return text;
}

UtfString& UtfString::AssignFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    AssignFormattedV(format, arguments);
    va_end(arguments);
    return *this;
}

UtfString& UtfString::AssignFormattedV(const char* format, va_list arguments)
{
    // Print twice (measure, then into our own buffer) rather than through a
    // temporary buffer.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
    {
        clear();
        return *this;
    }
    const size_type size = static_cast<size_type>(length);
    resize(size + 1);
    std::vsnprintf(data(), size + 1, format, arguments);
    resize(size);
    return *this;
}

// ---- concatenation --------------------------------------------------------

UtfString UtfString::Concat(const UtfString& left, const UtfString& right)
{
    UtfString result(left.get_allocator());
    result.reserve(left.size() + right.size());
    result.append(left).append(right);
    return result;
}

UtfString UtfString::Concat(const UtfString& left, const char* right)
{
    const size_type rightSize = std::strlen(right);
    UtfString result(left.get_allocator());
    result.reserve(left.size() + rightSize);
    result.append(left).append(right, rightSize);
    return result;
}

UtfString UtfString::Concat(const char* left, const UtfString& right)
{
    const size_type leftSize = std::strlen(left);
    UtfString result;
    result.reserve(leftSize + right.size());
    result.append(left, leftSize).append(right);
    return result;
}

UtfString operator+(const UtfString& left, const UtfString& right)
{
    return UtfString::Concat(left, right);
}

UtfString operator+(const UtfString& left, const char* right)
{
    return UtfString::Concat(left, right);
}

UtfString operator+(const char* left, const UtfString& right)
{
    return UtfString::Concat(left, right);
}

UtfString operator+(const UtfString& left, char right)
{
    UtfString result(left);
    result.push_back(right);
    return result;
}

UtfString operator+(UtfString&& left, const UtfString& right)
{
    left.append(right);
    return std::move(left);
}

UtfString operator+(UtfString&& left, const char* right)
{
    left.append(right);
    return std::move(left);
}

UtfString operator+(UtfString&& left, char right)
{
    left.push_back(right);
    return std::move(left);
}

std::ostream& operator<<(std::ostream& stream, const UtfString& text)
{
    return stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}
} // namespace Varn
