#include "tarvik/gameplay/mission/flow/Intermission.h"

#include "tarvik/core/GameConstants.h"

namespace Tarvik
{
void Intermission::Setup(World* world)
{
    RegisterGlobalMsgHandler();
    m_world = world;
    if (HasScript())
        CreateScript(world, "intermission");
    // Scripts read the save check of every intermission; one the file does
    // not give starts as "no save taken here".
    bool hasSaveCheck = false;
    for (const DataBlock* block : m_dataBlocks)
        hasSaveCheck = hasSaveCheck || (block != nullptr && block->GetKind() == DataBlock::KIND_STRING &&
                                        block->m_key == SAVE_CHECK_INTERMISSION);
    if (!hasSaveCheck)
    {
        auto* check = new DataBlockString();
        check->m_key = SAVE_CHECK_INTERMISSION;
        check->m_value = NO_SAVE_ON_INTERMISSION;
        m_dataBlocks.push_back(check);
    }
    FillDatabase();
}
} // namespace Tarvik
