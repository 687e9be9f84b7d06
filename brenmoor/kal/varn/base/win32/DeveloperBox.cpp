#include "varn/base/win32/DeveloperBox.h"

#include "varn/application/ApplicationAbstract.h"
#include "varn/compat/dialog/MessageBox.h"
#include "varn/script/Lua.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Varn
{
namespace
{
constexpr UtfString::size_type MAX_LINE_BYTES = 110;

// Open boxes of this thread. A failed check inside an open box opens a second
// one; a third would mean the box itself keeps failing.
thread_local int32_t t_openBoxes = 0;

std::atomic<DeveloperBox::TestHook> g_testHook{nullptr};

bool IsNonEmpty(const char* text)
{
    return text != nullptr && text[0] != '\0';
}

UtfString GetCaption()
{
    ApplicationAbstract* application = ApplicationAbstract::GetCurrent();
    return application != nullptr ? application->GetDescription().m_revision : UtfString();
}

// The box cannot scroll, so the whole text also goes to stderr, with plain
// line ends.
void MirrorToStderr(const UtfString& caption, const UtfString& text)
{
    UtfString plain;
    if (!caption.empty())
    {
        plain.append(caption);
        plain.push_back('\n');
    }
    for (char c : text)
    {
        if (c != '\r')
            plain.push_back(c);
    }
    if (!plain.empty() && plain.back() != '\n')
        plain.push_back('\n');
    std::fwrite(plain.data(), 1, plain.size(), stderr);
    std::fflush(stderr);
}

int32_t ShowRecord(const DeveloperBox::Record& record)
{
    const UtfString text = DeveloperBox::BuildText(record);
    MirrorToStderr(record.caption, text);

    const bool failure = record.kind == DeveloperBox::KIND_FAILURE;
    const int32_t buttonId = failure ? DeveloperBox::ID_ABORT : DeveloperBox::ID_OK;
    const int32_t result =
        Compat::ShowMessageBox(failure ? Compat::MessageBoxIcon::ERROR : Compat::MessageBoxIcon::INFORMATION,
                               record.caption.c_str(), text.c_str(), failure ? "Abort" : "Ok", buttonId);
    if (result == DeveloperBox::ID_ABORT)
        return DeveloperBox::ANSWER_CRASH;
    // A failure box that cannot be shown (no display, no usable video
    // driver) must not let the failed check go on: the program would run on
    // past a broken assumption with nobody told but stderr.
    if (result < 0 && failure)
        return DeveloperBox::ANSWER_CRASH;
    return DeveloperBox::ANSWER_CONTINUE;
}

void AppendLine(UtfString& out, const char* bytes, UtfString::size_type count)
{
    out.append(bytes, count);
    out.push_back('\n');
}

// The Lua virtual machine's frames show under this name; ELF symbols have no
// leading underscore.
bool MatchesLuaFrame(const UtfString& text, UtfString::size_type pos, UtfString::size_type* length)
{
    static const char* const NAMES[] = {"_lj_BC_FUNCC", "lj_BC_FUNCC"};
    for (const char* name : NAMES)
    {
        const UtfString::size_type n = std::strlen(name);
        if (pos + n <= text.size() && text.compare(pos, n, name) == 0)
        {
            *length = n;
            return true;
        }
    }
    return false;
}
} // namespace

int32_t DeveloperBox::Show(int32_t kind, const char* message, const char* trace, const char* file,
                           int32_t line)
{
    ++t_openBoxes;
    if (t_openBoxes > 2)
        return ANSWER_CRASH;

    Record record;
    record.caption = GetCaption();
    record.kind = kind;
    if (IsNonEmpty(message))
    {
        record.message = message;
        PrepareText(record.message);
    }
    if (IsNonEmpty(trace))
    {
        record.trace = trace;
        PrepareText(record.trace);
    }
    if (IsNonEmpty(file))
        record.file = file;

    const TestHook hook = g_testHook.load();
    const int32_t answer = hook != nullptr ? hook(kind, message, trace, file, line) : ShowRecord(record);

    --t_openBoxes;
    return answer;
}

DeveloperBox::TestHook DeveloperBox::SetTestHook(TestHook hook)
{
    return g_testHook.exchange(hook);
}

void DeveloperBox::PrepareText(UtfString& text)
{
    UtfString wrapped;
    wrapped.reserve(text.size() + text.size() / MAX_LINE_BYTES + 2);
    UtfString::size_type start = 0;
    while (start < text.size())
    {
        UtfString::size_type end = text.find('\n', start);
        if (end == UtfString::npos)
            end = text.size();
        UtfString::size_type length = end - start;
        const char* piece = text.data() + start;
        if (length == 0)
            wrapped.push_back('\n');
        while (length > 0)
        {
            const UtfString::size_type slice = length < MAX_LINE_BYTES ? length : MAX_LINE_BYTES;
            AppendLine(wrapped, piece, slice);
            piece += slice;
            length -= slice;
        }
        start = end + 1;
    }

    UtfString named;
    const IdString chunk = Lua::ms_currentChunkId;
    if (!chunk.IsEmpty())
    {
        UtfString replacement("LUA SCRIPT: ");
        replacement.append(chunk.GetString());
        named.reserve(wrapped.size());
        for (UtfString::size_type pos = 0; pos < wrapped.size();)
        {
            UtfString::size_type length = 0;
            if (MatchesLuaFrame(wrapped, pos, &length))
            {
                named.append(replacement);
                pos += length;
            }
            else
            {
                named.push_back(wrapped[pos]);
                ++pos;
            }
        }
    }
    else
    {
        named.swap(wrapped);
    }

    UtfString result;
    result.reserve(named.size() + named.size() / 8 + 2);
    for (UtfString::size_type pos = 0; pos < named.size(); ++pos)
    {
        const char c = named[pos];
        if (c == '\r' && pos + 1 < named.size() && named[pos + 1] == '\n')
            continue;
        if (c == '\n')
            result.push_back('\r');
        result.push_back(c);
    }
    text.swap(result);
}

UtfString DeveloperBox::BuildText(const Record& record)
{
    UtfString text;
    if (!record.file.empty())
    {
        text.append("File: ");
        text.append(record.file);
        text.append("\r\n");
    }
    if (!record.message.empty())
    {
        if (!text.empty())
            text.append("\r\n");
        text.append("Message:\r\n");
        text.append(record.message);
    }
    if (!record.trace.empty())
    {
        if (!text.empty())
            text.append("\r\n");
        text.append("Trace:\r\n");
        text.append(record.trace);
    }
    return text;
}
} // namespace Varn
