#include "varn/data/PTreeReaderKvp.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
enum class State
{
    ExpectKey,
    Key,
    AfterKey,
    Value,
    AfterEntry
};

enum class Section
{
    None,
    Active,
    Skipping
};

// The only symbol the conditional sections know: the desktop platform.
constexpr const char* DEFINED_SYMBOL = "win32";

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One pass over the stream. The stream is pulled one byte per call, so that
// a reader that stops after a block leaves the stream right behind it.
class KvpParser
{
public:
    KvpParser(SeekableStream& stream, PTree& target, bool readWhole)
        : m_stream(stream), m_readWhole(readWhole), m_position(stream.Tell()), m_size(stream.GetSize()),
          m_countedTo(m_position)
    {
        m_stack.reserve(8);
        m_stack.push_back(&target);
        m_token.reserve(512);
    }

    bool Run()
    {
        if (m_size <= 0 || m_position >= m_size)
            return true;

        char c = 0;
        while (!m_stopped && NextByte(c))
        {
            if (c == '/' && !SkipComment(c))
                break; // the input ended inside a comment
            if (c == '#' && (m_state == State::ExpectKey || m_state == State::AfterEntry) && Directive())
                continue;
            if (m_section == Section::Skipping)
                continue;
            Parse(c);
        }
        if (!m_stopped)
            FinishInput();
        return m_ok;
    }

private:
    // Reads the next byte; false at the end of the input. Line breaks are
    // counted the first time a byte is read, so stepping back to read bytes
    // again never counts a line twice.
    bool NextByte(char& c)
    {
        if (m_position >= m_size || m_stream.Read(&c, 1) != 1)
            return false;
        if (m_position >= m_countedTo)
        {
            if (c == '\r' || (c == '\n' && m_lastCounted != '\r'))
                ++m_line;
            m_lastCounted = c;
            m_countedTo = m_position + 1;
        }
        ++m_position;
        return true;
    }

    void StepBack(int32_t position)
    {
        m_stream.Seek(position, 0);
        m_position = position;
    }

    // True when the next bytes are text; otherwise the stream is put back.
    bool Match(const char* text)
    {
        const int32_t start = m_position;
        for (const char* p = text; *p != 0; ++p)
        {
            char c = 0;
            if (!NextByte(c) || c != *p)
            {
                StepBack(start);
                return false;
            }
        }
        return true;
    }

    // c is "/". A second "/" drops the rest of the line and c becomes the
    // line break; false when the input ends first. A lone "/" stays "/".
    bool SkipComment(char& c)
    {
        const int32_t afterSlash = m_position;
        char next = 0;
        if (!NextByte(next))
            return true;
        if (next != '/')
        {
            StepBack(afterSlash);
            return true;
        }
        for (;;)
        {
            if (!NextByte(next))
                return false;
            if (IsLineBreak(next))
            {
                c = next;
                return true;
            }
        }
    }

    // A "#" where a key may start. True when the "#" was used up (a
    // directive, or a dropped "#" in a skipped section); false when it goes
    // on as an ordinary character.
    bool Directive()
    {
        if (m_section == Section::None)
        {
            const bool ifdef = Match("ifdef ");
            const bool ifndef = !ifdef && Match("ifndef ");
            if (!ifdef && !ifndef)
                return false;
            UtfString symbol;
            char c = 0;
            while (NextByte(c) && !IsLineBreak(c))
                symbol.push_back(c);
            const bool defined = symbol == DEFINED_SYMBOL;
            m_section = ifdef == defined ? Section::Active : Section::Skipping;
            return true;
        }
        if (Match("endif"))
        {
            // The rest of the line is read normally.
            m_section = Section::None;
            return true;
        }
        return m_section == Section::Skipping;
    }

    void Parse(char c)
    {
        switch (m_state)
        {
        case State::ExpectKey:
        case State::AfterEntry:
            if (IsLineBreak(c) || IsBlank(c))
                return;
            if (c == '"')
            {
                m_quoted = true;
                m_state = State::Key;
            }
            else if (c == '{')
            {
                if (m_state == State::ExpectKey)
                {
                    // No entry to own the block: drop the brace.
                    SyntaxError(
                        UtfString::Format("Syntax error: unexpected '{' character in line %d", m_line),
                        __LINE__);
                    return;
                }
                OpenBlock();
            }
            else if (c == '}')
            {
                CloseBlock();
            }
            else
            {
                m_token.push_back(c);
                m_state = State::Key;
            }
            return;

        case State::Key:
            if (m_quoted)
            {
                if (c == '"' || IsLineBreak(c))
                {
                    m_quoted = false;
                    EndKey();
                    m_state = c == '"' ? State::AfterKey : State::AfterEntry;
                }
                else
                {
                    m_token.push_back(c);
                }
            }
            else if (IsBlank(c))
            {
                EndKey();
                m_state = State::AfterKey;
            }
            else if (IsLineBreak(c))
            {
                EndKey();
                m_state = State::AfterEntry;
            }
            else
            {
                m_token.push_back(c);
            }
            return;

        case State::AfterKey:
            if (IsBlank(c))
                return;
            if (IsLineBreak(c))
            {
                m_state = State::AfterEntry;
            }
            else if (c == '"')
            {
                m_quoted = true;
                m_state = State::Value;
            }
            else if (c == '{')
            {
                OpenBlock();
            }
            else if (c == '}')
            {
                if (enable_logs)
                {
                    const UtfString message =
                        UtfString::Format("Syntax error: unexpected '}' character in line %d", m_line);
                    Log(message.c_str(), VARN_SOURCE, __LINE__);
                }
                m_ok = false;
            }
            else
            {
                m_token.push_back(c);
                m_state = State::Value;
            }
            return;

        case State::Value:
            if (m_quoted)
            {
                if (c == '"' || IsLineBreak(c))
                {
                    m_quoted = false;
                    EndValue();
                    m_state = State::AfterEntry;
                }
                else
                {
                    m_token.push_back(c);
                }
            }
            else if (IsLineBreak(c))
            {
                EndUnquotedValue();
                m_state = State::AfterEntry;
            }
            else
            {
                m_token.push_back(c);
                m_trailingBlanks = IsBlank(c) ? m_trailingBlanks + 1 : 0;
            }
            return;
        }
    }

    void EndKey()
    {
        m_entry = &m_stack.back()->AddChild(m_token, UtfString());
        m_token.clear();
    }

    void EndValue()
    {
        m_entry->Value() = m_token;
        m_token.clear();
        m_trailingBlanks = 0;
    }

    void EndUnquotedValue()
    {
        m_token.resize(m_token.size() - m_trailingBlanks);
        EndValue();
    }

    void OpenBlock()
    {
        if (static_cast<int32_t>(m_stack.size()) > PTreeReaderKvp::MAX_DEPTH)
        {
            SyntaxError(UtfString::Format("Syntax error: blocks nested deeper than %d levels in line %d",
                                          static_cast<int>(PTreeReaderKvp::MAX_DEPTH), m_line),
                        __LINE__);
            m_stopped = true;
            return;
        }
        m_stack.push_back(m_entry);
        m_state = State::ExpectKey;
    }

    void CloseBlock()
    {
        m_state = State::ExpectKey;
        if (m_stack.size() <= 1)
        {
            // A "}" with no open block: the target tree stays on the stack.
            const UtfString message =
                UtfString::Format("Syntax error: unexpected '}' character in line %d", m_line);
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
        if (m_state == State::Key)
        {
            EndKey();
        }
        else if (m_state == State::Value)
        {
            if (m_quoted)
                EndValue();
            else
                EndUnquotedValue();
        }
        m_quoted = false;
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

    SeekableStream& m_stream;
    const bool m_readWhole;
    int32_t m_position;
    const int32_t m_size;
    // Bytes before this position have been counted for line numbers.
    int32_t m_countedTo;
    char m_lastCounted = 0;
    int32_t m_line = 1;

    Vector<PTree*> m_stack;
    PTree* m_entry = nullptr;
    UtfString m_token;
    bool m_quoted = false;
    size_t m_trailingBlanks = 0;
    State m_state = State::ExpectKey;
    Section m_section = Section::None;
    bool m_stopped = false;
    bool m_ok = true;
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
