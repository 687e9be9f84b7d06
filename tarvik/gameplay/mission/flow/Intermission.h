#pragma once
// The pause between waves, as far as the flow numbers the intermissions
// along its graph.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include <cstdint>

namespace Tarvik
{
class World;

class Intermission : public LuaChunk
{
public:
    VARN_SELF_AWARE_TYPE("Intermission")

    Intermission() { m_type = INTERMISSION; }
    Intermission(const Intermission& other) = default;

    // Once, when the flow starts: the global-message handler, the script
    // object (as "intermission"), the save check's default and the database.
    void Setup(World* world);

    // -1 until the flow (or the file) numbers it.
    int32_t m_currentIntermissionNumber = -1;
    // -1 until the flow stores the count of real intermissions on the way.
    int32_t m_maxIntermissionsCount = -1;
    // A fake intermission shares the number of the real one before it.
    bool m_fakeIntermission = false;

private:
    World* m_world = nullptr;
};
} // namespace Tarvik
