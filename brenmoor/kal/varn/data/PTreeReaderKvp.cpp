#include "varn/data/PTreeReaderKvp.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Varn
{
namespace
{
enum class KvpState : uint8_t
{
    ExpectKey,
    Key,
    AfterKey,
    Value,
    AfterEntry
};

enum class Section : uint8_t
{
    None,
    Active,
    Skipping
};

// The only symbol the conditional sections know: the desktop platform.
constexpr char DEFINED_SYMBOL[] = "win32";
constexpr size_t DEFINED_SYMBOL_LENGTH = sizeof(DEFINED_SYMBOL) - 1;

// Bytes that may be read past the end of the valid bytes of the buffer by
// the 16-byte scans; they are kept zero.
constexpr size_t SCAN_SLACK = 16;

// The steps run once per key or value are small and called from many places
// of the state table: left to itself the compiler calls them, and the calls'
// register saves cost as much as the steps.
#if defined(__GNUC__)
#define KVP_STEP inline __attribute__((always_inline))
#else
#define KVP_STEP inline
#endif

inline bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The first byte of [p, end) that is (Wanted) or is not (!Wanted) one of
// Set, or end. The 16-byte form may look at up to SCAN_SLACK bytes past end,
// which the buffer provides.
template <bool Wanted, char... Set>
inline const char* FirstWhere(const char* p, const char* end)
{
#if defined(__SSE2__)
    while (p < end)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i members = _mm_setzero_si128();
        ((members = _mm_or_si128(members, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Set)))), ...);
        const int mask = (Wanted ? _mm_movemask_epi8(members) : ~_mm_movemask_epi8(members)) & 0xFFFF;
        if (mask != 0)
        {
            const char* found = p + __builtin_ctz(static_cast<unsigned>(mask));
            return found < end ? found : end;
        }
        p += 16;
    }
    return end;
#else
    while (p != end && ((*p == Set) || ...) != Wanted)
        ++p;
    return p;
#endif
}

// The first byte of [p, end) that is one of Stops, or end.
template <char... Stops>
inline const char* ScanFor(const char* p, const char* end)
{
    return FirstWhere<true, Stops...>(p, end);
}

// The first byte of [p, end) that is neither a blank nor a line break, or end.
inline const char* SkipSpace(const char* p, const char* end)
{
    return FirstWhere<false, ' ', '\t', '\r', '\n'>(p, end);
}

// One pass over the stream.
//
// The stream is read in chunks into a buffer of the parser's own; every
// position the parser works with is the logical one (the byte after the last
// one it used). When reading stops before the end of the input (after the
// first top-level block, or on a refused nesting depth) the stream is sought
// back to that logical position, so the caller finds it exactly behind the
// last byte used, as if the stream had been pulled byte by byte. A reader
// that stops after each block starts with a small chunk and doubles it, so
// it reads little beyond a small block.
//
// A key or value is a run of consecutive input bytes (a comment or a line
// break always ends it), so it is kept as a range of the buffer and copied
// once, into the tree. Only when the buffer is refilled in the middle of one
// is the part read so far moved to a string of its own.
class KvpParser
{
public:
    KvpParser(SeekableStream& stream, PTree& target, bool readWhole)
        : m_stream(stream), m_readWhole(readWhole), m_start(stream.Tell()), m_size(stream.GetSize()),
          m_streamPosition(m_start), m_bufferPosition(m_start), m_chunk(readWhole ? MAX_CHUNK : FIRST_CHUNK),
          m_countedTo(m_start)
    {
        m_cursor = m_buffer;
        m_end = m_buffer;
        std::memset(m_buffer, 0, SCAN_SLACK);
        m_stack.reserve(8);
        m_stack.push_back(&target);
        m_token.reserve(512);
    }

    ~KvpParser()
    {
        if (m_heapBuffer != nullptr)
            AllocatorCore::Instance()->Deallocate(m_heapBuffer);
    }

    KvpParser(const KvpParser&) = delete;
    KvpParser& operator=(const KvpParser&) = delete;

    bool Run()
    {
        if (m_size <= 0 || m_start >= m_size)
            return true;

        Parse();
        AddPendingEntry();

        // Leave the stream right behind the last byte used. At the end of the
        // input everything read was used and the stream is already there.
        const int32_t position = LogicalPosition();
        if (position != m_streamPosition)
            m_stream.Seek(position, 0);
        return m_ok;
    }

private:
    static constexpr int32_t FIRST_CHUNK = 1024;
    static constexpr int32_t MAX_CHUNK = 64 * 1024;
    // Room for the longest look-ahead ("#ifndef ") next to a full chunk.
    static constexpr int32_t LOOKAHEAD = 8;
    static constexpr int32_t LOCAL_BUFFER = 4096;

    int32_t LogicalPosition() const { return m_bufferPosition + static_cast<int32_t>(m_cursor - m_buffer); }

    // ---- Input ----

    // Keeps the unread bytes, moved to the front of the buffer, and reads
    // more behind them. False when no more bytes came.
    bool Refill()
    {
        // What the buffer still holds of the key or value being read, and of
        // a pending key, is moved out before those bytes are dropped.
        const bool tokenOpen = m_tokenStart != nullptr;
        if (tokenOpen && m_cursor != m_tokenStart)
            m_token.append(m_tokenStart, static_cast<size_t>(m_cursor - m_tokenStart));
        if (m_keyPending && m_keyInBuffer)
        {
            m_pendingKey.assign(m_keyBegin, m_keyLength);
            m_keyInBuffer = false;
        }

        const size_t unread = static_cast<size_t>(m_end - m_cursor);
        m_bufferPosition = LogicalPosition();
        if (unread != 0 && m_cursor != m_buffer)
            std::memmove(m_buffer, m_cursor, unread);
        m_cursor = m_buffer;
        m_end = m_buffer + unread;
        const bool more = ReadMore(unread);
        if (tokenOpen)
            m_tokenStart = m_cursor;
        std::memset(m_buffer + (m_end - m_buffer), 0, SCAN_SLACK);
        return more;
    }

    bool ReadMore(size_t unread)
    {
        if (m_exhausted)
            return false;
        int32_t wanted = m_chunk;
        const int32_t left = m_size - m_streamPosition;
        if (wanted > left)
            wanted = left;
        if (wanted <= 0)
        {
            m_exhausted = true;
            return false;
        }
        if (static_cast<size_t>(wanted) + unread > m_capacity)
            GrowBuffer(unread);
        if (static_cast<size_t>(wanted) + unread > m_capacity)
            wanted = static_cast<int32_t>(m_capacity - unread);

        int32_t got = m_stream.Read(m_buffer + unread, wanted);
        if (got < 0)
            got = 0;
        if (got > wanted)
            got = wanted;
        if (got < wanted)
            m_exhausted = true; // a short read means the end, as it does for a single byte
        m_end += got;
        m_streamPosition += got;
        if (m_chunk < MAX_CHUNK)
            m_chunk *= 2;
        return got > 0;
    }

    // Moves to a heap buffer that holds a full chunk (or all of a smaller
    // input). Without memory the local buffer stays in use, with smaller reads.
    void GrowBuffer(size_t unread)
    {
        if (m_heapBuffer != nullptr)
            return;
        const int64_t input = static_cast<int64_t>(m_size) - m_start;
        const size_t capacity = static_cast<size_t>((input < MAX_CHUNK ? input : MAX_CHUNK) + LOOKAHEAD);
        if (capacity <= m_capacity)
            return;
        char* heap = static_cast<char*>(AllocatorCore::Instance()->Allocate(capacity + SCAN_SLACK));
        if (heap == nullptr)
            return;
        std::memcpy(heap, m_buffer, unread);
        m_heapBuffer = heap;
        m_buffer = heap;
        m_cursor = heap;
        m_end = heap + unread;
        m_capacity = capacity;
    }

    // Makes count unread bytes available when the input has them.
    bool Ensure(size_t count)
    {
        while (static_cast<size_t>(m_end - m_cursor) < count)
        {
            if (!Refill())
                return false;
        }
        return true;
    }

    // ---- Directives ----

    // True when the bytes after the "#" at the cursor are text.
    bool FollowsHash(const char* text, size_t length)
    {
        return Ensure(1 + length) && std::memcmp(m_cursor + 1, text, length) == 0;
    }

    // The rest of the line after "#ifdef " or "#ifndef " (the line break is
    // consumed with it); true when it is exactly the defined symbol.
    bool ReadSymbol()
    {
        size_t length = 0;
        bool same = true;
        for (;;)
        {
            if (m_cursor == m_end && !Refill())
                break;
            const char c = *m_cursor++;
            if (IsLineBreak(c))
                break;
            if (length >= DEFINED_SYMBOL_LENGTH || c != DEFINED_SYMBOL[length])
                same = false;
            ++length;
        }
        return same && length == DEFINED_SYMBOL_LENGTH;
    }

    // The cursor is on a "#" where a key may start. True when the "#" was
    // used up (a directive, or a dropped "#" in a skipped section); false
    // when it goes on as an ordinary character.
    bool Directive()
    {
        if (m_section == Section::None)
        {
            const bool ifdef = FollowsHash("ifdef ", 6);
            const bool ifndef = !ifdef && FollowsHash("ifndef ", 7);
            if (!ifdef && !ifndef)
                return false;
            m_cursor += ifdef ? 7 : 8;
            const bool defined = ReadSymbol();
            m_section = ifdef == defined ? Section::Active : Section::Skipping;
            return true;
        }
        if (FollowsHash("endif", 5))
        {
            // The rest of the line is read normally.
            m_cursor += 6;
            m_section = Section::None;
            return true;
        }
        if (m_section != Section::Skipping)
            return false;
        ++m_cursor;
        return true;
    }

    // ---- Keys and values ----

    // A key or value starts at the byte at `at` of the buffer.
    void BeginToken(const char* at) { m_tokenStart = at; }

    // Ends the range of the key or value being read at the cursor; bytes
    // after this (a comment) are not part of it.
    void CloseToken()
    {
        if (m_tokenStart == nullptr)
            return;
        if (m_cursor != m_tokenStart)
            m_token.append(m_tokenStart, static_cast<size_t>(m_cursor - m_tokenStart));
        m_tokenStart = nullptr;
    }

    struct Text
    {
        const char* bytes;
        size_t size;
    };

    // The key or value that ends before `end`: its bytes in the buffer, or
    // the string they were moved to. An unquoted value loses the blanks at
    // its end; its first byte is never a blank (blanks before a value are
    // skipped), so only blanks read as part of the value are removed.
    KVP_STEP Text TakeToken(const char* end, bool trimEnd)
    {
        Text text;
        if (m_token.empty())
        {
            text.bytes = m_tokenStart != nullptr ? m_tokenStart : "";
            text.size = m_tokenStart != nullptr ? static_cast<size_t>(end - m_tokenStart) : 0;
        }
        else
        {
            if (m_tokenStart != nullptr && end != m_tokenStart)
                m_token.append(m_tokenStart, static_cast<size_t>(end - m_tokenStart));
            text.bytes = m_token.data();
            text.size = m_token.size();
        }
        m_tokenStart = nullptr;
        if (trimEnd)
        {
            while (text.size != 0 && IsBlank(text.bytes[text.size - 1]))
                --text.size;
        }
        return text;
    }

    // The entry of a key is added to the tree once its value is known (or
    // once anything else follows: another key, a brace, the end), so that a
    // new child is only written, not read back while its memory is still on
    // its way. Nothing else is added to the tree while a key is pending, so
    // the children come out in the same order.
    KVP_STEP void EndKey(const char* end)
    {
        AddPendingEntry();
        const Text key = TakeToken(end, false);
        if (m_token.empty())
        {
            m_keyBegin = key.bytes;
            m_keyLength = key.size;
            m_keyInBuffer = true;
        }
        else
        {
            m_pendingKey.swap(m_token);
            m_token.clear();
            m_keyInBuffer = false;
        }
        m_keyPending = true;
    }

    // A value always follows its key, whose entry is then still pending; the
    // current entry would take it otherwise.
    KVP_STEP void EndValue(const char* end, bool trimEnd)
    {
        const Text value = TakeToken(end, trimEnd);
        if (m_keyPending)
            AddEntry(value);
        else if (m_entry != nullptr)
            m_entry->Value().assign(value.bytes, value.size);
        if (!m_token.empty())
            m_token.clear();
    }

    KVP_STEP void AddPendingEntry()
    {
        if (m_keyPending)
            AddEntry(Text{"", 0});
    }

    // Appends the pending key with this value to the top of the block stack,
    // as PTree::AddChild does, copying the key and the value in place.
    KVP_STEP void AddEntry(const Text& value)
    {
        const char* key = m_keyInBuffer ? m_keyBegin : m_pendingKey.data();
        const size_t keyLength = m_keyInBuffer ? m_keyLength : m_pendingKey.size();
        PTree& child = m_stack.back()
                           ->GetChildren()
                           .emplace_back(std::piecewise_construct, std::forward_as_tuple(key, keyLength),
                                         std::forward_as_tuple())
                           .second;
        if (value.size != 0)
            child.Value().assign(value.bytes, value.size);
        m_entry = &child;
        m_keyPending = false;
    }

    // ---- The state table ----

    // The state table, run over the buffer with the cursor in a local. Each
    // state consumes what it can and goes straight on to the state that
    // follows; refills, comments, directives and errors go through the
    // member functions, with the cursor stored before and loaded after.
    // Bytes are looked at before they are used, so a look-ahead never has to
    // give anything back.
    void Parse()
    {
        const char* p = m_cursor;
        const char* end = m_end;

        const auto refill = [&]()
        {
            m_cursor = p;
            const bool more = Refill();
            p = m_cursor;
            end = m_end;
            return more;
        };
        // p is on a "/": true when a second one follows.
        const auto isComment = [&]()
        {
            if (end - p < 2)
            {
                m_cursor = p;
                const bool two = Ensure(2);
                p = m_cursor;
                end = m_end;
                if (!two)
                    return false;
            }
            return p[1] == '/';
        };
        // p is on "//": ends the key or value being read before it, drops
        // the rest of the line and consumes the line break, which then acts
        // as one. False when the input ends first.
        const auto skipComment = [&]()
        {
            m_cursor = p;
            CloseToken();
            p += 2;
            for (;;)
            {
                const char* lineBreak = ScanFor<'\r', '\n'>(p, end);
                if (lineBreak != end)
                {
                    p = lineBreak + 1;
                    return true;
                }
                p = end;
                if (!refill())
                    return false;
            }
        };
        // Member calls that look at the cursor.
        const auto store = [&]() { m_cursor = p; };
        const auto load = [&]()
        {
            p = m_cursor;
            end = m_end;
        };

        char c = 0;

    dispatch:
        if (m_stopped)
        {
            store();
            return;
        }
        if (m_section == Section::Skipping)
            goto skipping;
        switch (m_state)
        {
        case KvpState::ExpectKey:
        case KvpState::AfterEntry:
            goto expectKey;
        case KvpState::Key:
            if (m_quoted)
                goto quotedKey;
            goto key;
        case KvpState::AfterKey:
            goto afterKey;
        case KvpState::Value:
            if (m_quoted)
                goto quotedValue;
            goto value;
        }
        goto dispatch;

    expectKey: // ExpectKey or AfterEntry
        p = SkipSpace(p, end);
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto expectKey;
        }
        c = *p;
        if (c == '/')
        {
            if (isComment())
            {
                if (!skipComment())
                    goto endOfInput;
                goto expectKey;
            }
            // A single "/" begins a key.
        }
        else if (c == '#')
        {
            store();
            const bool used = Directive();
            load();
            if (used)
                goto dispatch;
            // No directive: the "#" begins a key.
        }
        else if (c == '"')
        {
            ++p;
            m_quoted = true;
            m_state = KvpState::Key;
            BeginToken(p);
            goto quotedKey;
        }
        else if (c == '{')
        {
            ++p;
            store();
            if (m_state == KvpState::ExpectKey)
            {
                // No entry to own the block: drop the brace.
                SyntaxError(UtfString::Format("Syntax error: unexpected '{' character in line %d",
                                              static_cast<int>(CurrentLine())),
                            __LINE__);
                goto expectKey;
            }
            OpenBlock();
            goto dispatch;
        }
        else if (c == '}')
        {
            ++p;
            store();
            CloseBlock();
            goto dispatch;
        }
        BeginToken(p);
        ++p;
        m_state = KvpState::Key;
        goto key;

    key: // an unquoted key
        p = ScanFor<' ', '\t', '\r', '\n', '/'>(p, end);
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto key;
        }
        c = *p;
        if (c == '/')
        {
            if (!isComment())
            {
                ++p;
                goto key;
            }
            if (!skipComment())
                goto endOfInput;
            c = '\n';
        }
        else
        {
            ++p;
        }
        EndKey(p - 1);
        if (IsBlank(c))
        {
            m_state = KvpState::AfterKey;
            goto afterKey;
        }
        m_state = KvpState::AfterEntry;
        goto expectKey;

    quotedKey:
        p = ScanFor<'"', '\r', '\n', '/'>(p, end);
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto quotedKey;
        }
        c = *p;
        if (c == '/')
        {
            if (!isComment())
            {
                ++p;
                goto quotedKey;
            }
            if (!skipComment())
                goto endOfInput;
            c = '\n';
        }
        else
        {
            ++p;
        }
        m_quoted = false;
        EndKey(p - 1);
        if (c == '"')
        {
            m_state = KvpState::AfterKey;
            goto afterKey;
        }
        m_state = KvpState::AfterEntry;
        goto expectKey;

    afterKey:
        while (p != end && IsBlank(*p))
            ++p;
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto afterKey;
        }
        c = *p;
        if (c == '/')
        {
            if (isComment())
            {
                if (!skipComment())
                    goto endOfInput;
                m_state = KvpState::AfterEntry;
                goto expectKey;
            }
            // A single "/" begins a value.
        }
        else if (IsLineBreak(c))
        {
            ++p;
            m_state = KvpState::AfterEntry;
            goto expectKey;
        }
        else if (c == '"')
        {
            ++p;
            m_quoted = true;
            m_state = KvpState::Value;
            BeginToken(p);
            goto quotedValue;
        }
        else if (c == '{')
        {
            ++p;
            store();
            OpenBlock();
            goto dispatch;
        }
        else if (c == '}')
        {
            ++p;
            if (enable_logs)
            {
                store();
                const UtfString message = UtfString::Format(
                    "Syntax error: unexpected '}' character in line %d", static_cast<int>(CurrentLine()));
                Log(message.c_str(), VARN_SOURCE, __LINE__);
            }
            m_ok = false;
            goto afterKey;
        }
        BeginToken(p);
        ++p;
        m_state = KvpState::Value;
        goto value;

    value: // an unquoted value
        p = ScanFor<'\r', '\n', '/'>(p, end);
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto value;
        }
        if (*p == '/')
        {
            if (!isComment())
            {
                ++p;
                goto value;
            }
            if (!skipComment())
                goto endOfInput;
        }
        else
        {
            ++p;
        }
        EndValue(p - 1, true);
        m_state = KvpState::AfterEntry;
        goto expectKey;

    quotedValue:
        p = ScanFor<'"', '\r', '\n', '/'>(p, end);
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto quotedValue;
        }
        if (*p == '/')
        {
            if (!isComment())
            {
                ++p;
                goto quotedValue;
            }
            if (!skipComment())
                goto endOfInput;
        }
        else
        {
            ++p;
        }
        m_quoted = false;
        EndValue(p - 1, false);
        m_state = KvpState::AfterEntry;
        goto expectKey;

    skipping: // only comments and "#endif" matter
        p = ScanFor<'/', '#'>(p, end);
        if (p == end)
        {
            if (!refill())
                goto endOfInput;
            goto skipping;
        }
        if (*p == '/')
        {
            if (!isComment())
            {
                ++p;
                goto skipping;
            }
            if (!skipComment())
                goto endOfInput;
            goto skipping;
        }
        if (m_state == KvpState::ExpectKey || m_state == KvpState::AfterEntry)
        {
            // Uses up the "#": the end of the section, or a dropped byte.
            store();
            Directive();
            load();
            goto dispatch;
        }
        ++p;
        goto skipping;

    endOfInput:
        store();
        FinishInput();
    }

    void OpenBlock()
    {
        AddPendingEntry();
        if (static_cast<int32_t>(m_stack.size()) > PTreeReaderKvp::MAX_DEPTH)
        {
            SyntaxError(UtfString::Format("Syntax error: blocks nested deeper than %d levels in line %d",
                                          static_cast<int>(PTreeReaderKvp::MAX_DEPTH),
                                          static_cast<int>(CurrentLine())),
                        __LINE__);
            m_stopped = true;
            return;
        }
        m_stack.push_back(m_entry);
        m_state = KvpState::ExpectKey;
    }

    void CloseBlock()
    {
        AddPendingEntry();
        m_state = KvpState::ExpectKey;
        if (m_stack.size() <= 1)
        {
            // A "}" with no open block: the target tree stays on the stack.
            const UtfString message = UtfString::Format("Syntax error: unexpected '}' character in line %d",
                                                        static_cast<int>(CurrentLine()));
            Log(message.c_str(), VARN_SOURCE, __LINE__);
            m_ok = false;
            return;
        }
        m_stack.pop_back();
        if (m_stack.size() == 1 && !m_readWhole)
            m_stopped = true;
    }

    // A last line without a line break still gives its entry.
    void FinishInput()
    {
        if (m_state == KvpState::Key)
            EndKey(m_cursor);
        else if (m_state == KvpState::Value)
            EndValue(m_cursor, !m_quoted);
        m_quoted = false;
        AddPendingEntry();
        if (m_stack.size() > 1)
        {
            Log("Syntax error: missing '}'", VARN_SOURCE, __LINE__);
            m_ok = false;
        }
    }

    void SyntaxError(const UtfString& message, int32_t line)
    {
        Log(message.c_str(), VARN_SOURCE, line);
        m_ok = false;
    }

    // ---- Line numbers ----

    // LF, CR and CR LF each end a line. Only the error messages need line
    // numbers, so lines are counted when one is asked for, from where the
    // previous count stopped. Bytes that already left the buffer are read
    // again from the stream, which is then put back where it was.
    static int32_t LineEnds(const char* begin, const char* end, char& previous)
    {
        int32_t count = 0;
        for (const char* p = begin; p != end; ++p)
        {
            const char c = *p;
            count += (c == '\r') | ((c == '\n') & (previous != '\r'));
            previous = c;
        }
        return count;
    }

    // The line of the byte just consumed.
    int32_t CurrentLine()
    {
        const int32_t target = LogicalPosition();
        if (m_countedTo < m_bufferPosition)
        {
            char bytes[512];
            m_stream.Seek(m_countedTo, 0);
            while (m_countedTo < m_bufferPosition)
            {
                int32_t wanted = m_bufferPosition - m_countedTo;
                if (wanted > static_cast<int32_t>(sizeof(bytes)))
                    wanted = static_cast<int32_t>(sizeof(bytes));
                const int32_t got = m_stream.Read(bytes, wanted);
                if (got <= 0 || got > wanted)
                    break;
                m_linesCounted += LineEnds(bytes, bytes + got, m_lastCounted);
                m_countedTo += got;
            }
            m_stream.Seek(m_streamPosition, 0);
            // Whatever could not be read again is not counted.
            m_countedTo = m_bufferPosition;
        }
        if (m_countedTo < target)
        {
            const char* from = m_buffer + (m_countedTo - m_bufferPosition);
            m_linesCounted += LineEnds(from, m_cursor, m_lastCounted);
            m_countedTo = target;
        }
        return 1 + m_linesCounted;
    }

    SeekableStream& m_stream;
    const bool m_readWhole;
    const int32_t m_start;
    const int32_t m_size;

    // The buffer holds the stream's bytes [m_bufferPosition, m_streamPosition);
    // m_cursor is the next byte to use, m_end the end of what was read.
    int32_t m_streamPosition;
    int32_t m_bufferPosition;
    int32_t m_chunk;
    bool m_exhausted = false;
    char* m_buffer = m_localBuffer;
    char* m_heapBuffer = nullptr;
    size_t m_capacity = LOCAL_BUFFER;
    const char* m_cursor;
    const char* m_end;

    // Line ends counted in the bytes before m_countedTo, and the last of
    // those bytes (a CR there makes a following LF part of the same line end).
    int32_t m_countedTo;
    int32_t m_linesCounted = 0;
    char m_lastCounted = 0;

    Vector<PTree*> m_stack;
    // The node most recently added.
    PTree* m_entry = nullptr;
    // The key or value being read: the bytes from m_tokenStart on (null when
    // none are in the buffer), after those moved to m_token.
    const char* m_tokenStart = nullptr;
    UtfString m_token;
    // A key whose entry is not added yet: in the buffer, or moved out.
    bool m_keyPending = false;
    bool m_keyInBuffer = false;
    const char* m_keyBegin = nullptr;
    size_t m_keyLength = 0;
    UtfString m_pendingKey;
    bool m_quoted = false;
    KvpState m_state = KvpState::ExpectKey;
    Section m_section = Section::None;
    bool m_stopped = false;
    bool m_ok = true;

    char m_localBuffer[LOCAL_BUFFER + SCAN_SLACK];
};
} // namespace

PTreeReaderKvp::PTreeReaderKvp(PTree& target) : PTreeReader(target), m_readWhole(1) {}

PTreeReaderKvp::PTreeReaderKvp(PTree& target, int32_t readWhole) : PTreeReader(target), m_readWhole(readWhole)
{
}

bool PTreeReaderKvp::Read(SeekableStream& stream)
{
    KvpParser parser(stream, m_tree, m_readWhole != 0);
    return parser.Run();
}
} // namespace Varn
