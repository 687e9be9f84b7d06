#pragma once
// A screen's hold on the player collection's lock, taken once however deep
// its calls nest. A screen that changes its nodes under the lock hears of
// the changes through its listeners, on the same thread, and the lock is
// not recursive.
#include "tarvik/core/PlayerInfo.h"

#include <cstdint>

namespace Tarvik
{
class ScreenPlayersLock
{
public:
    explicit ScreenPlayersLock(PlayerInfoCollection& players) : m_players(players), m_depth(0) {}
    ScreenPlayersLock(const ScreenPlayersLock&) = delete;
    ScreenPlayersLock& operator=(const ScreenPlayersLock&) = delete;

    void Lock()
    {
        if (m_depth++ == 0)
            m_players.Lock();
    }
    void Unlock()
    {
        if (--m_depth == 0)
            m_players.Unlock();
    }

private:
    PlayerInfoCollection& m_players;
    int32_t m_depth;
};
} // namespace Tarvik
