#include "tarvik/app/AllocatorCmds.h"

#include "varn/app/console/Console.h"

#include <mutex>

namespace Tarvik
{
std::atomic<bool> g_showAllocatorStats{false};

namespace
{
std::mutex& DetailsNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

Varn::UtfString& DetailsName()
{
    static Varn::UtfString name;
    return name;
}

// "0" or "1", with an optional sign and leading zeros; false for anything else.
bool ParseSwitch(const Varn::UtfString& text, bool& value)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size())
        return false;
    while (at + 1 < text.size() && text[at] == '0')
        ++at;
    if (at + 1 != text.size() || (text[at] != '0' && text[at] != '1'))
        return false;
    if (negative && text[at] == '1')
        return false;
    value = text[at] == '1';
    return true;
}
} // namespace

Varn::UtfString GetAllocatorDetailsName()
{
    std::lock_guard<std::mutex> lock(DetailsNameMutex());
    return DetailsName();
}

void ShowAllocatorStatsCommand(const Varn::Cmd* /*command*/, const Varn::Vector<Varn::UtfString>& words)
{
    bool value = false;
    if (words.size() == 2 && ParseSwitch(words[1], value))
    {
        g_showAllocatorStats.store(value, std::memory_order_relaxed);
        return;
    }
    Varn::Console::Instance().Print("show_allocator_stats [ 0|1 ]");
}

void ShowAllocatorDetailsCommand(const Varn::Cmd* /*command*/, const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() == 2)
    {
        std::lock_guard<std::mutex> lock(DetailsNameMutex());
        DetailsName() = words[1];
        return;
    }
    Varn::Console::Instance().Print("show_allocator_details [ allocator_name ]");
}

void RegisterAllocatorCommands()
{
    Varn::Console& console = Varn::Console::Instance();
    console.RegisterCommandName("show_allocator_stats");
    console.RegisterCommand("show_allocator_stats", &ShowAllocatorStatsCommand);
    console.RegisterCommandName("show_allocator_details");
    console.RegisterCommand("show_allocator_details", &ShowAllocatorDetailsCommand);
}
} // namespace Tarvik
