#pragma once
// Developer console commands that switch on the allocator report the
// rendering state prints: the summary of all allocators, and the details of
// one allocator chosen by name. Registered before main, so they exist from
// the first console line.
#include "varn/Containers.h"
#include "varn/UtfString.h"

#include <atomic>

namespace Varn
{
class Cmd;
}

namespace Tarvik
{
extern std::atomic<bool> g_showAllocatorStats;

// The name of the allocator whose details the report lists; empty for none.
// Written by the console's thread and read by the renderer's, so handed over
// under a lock.
Varn::UtfString GetAllocatorDetailsName();

void ShowAllocatorStatsCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void ShowAllocatorDetailsCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);

// Registers both with the console ("show_allocator_stats" first).
void RegisterAllocatorCommands();
} // namespace Tarvik
