#include "tarvik/gameplay/LogicTime.h"

#include <atomic>

namespace Tarvik
{
namespace
{
// Written by the local server's thread; read by scripts on the same thread
// and by anyone else (developer overlays), hence atomic.
std::atomic<float> s_logicTime{0.0f};
} // namespace

float GetLogicTime()
{
    return s_logicTime.load(std::memory_order_relaxed);
}

void SetLogicTime(float seconds)
{
    s_logicTime.store(seconds, std::memory_order_relaxed);
}

void AdvanceLogicTime(float seconds)
{
    // One writer: a plain load and store is enough.
    s_logicTime.store(s_logicTime.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
}
} // namespace Tarvik
