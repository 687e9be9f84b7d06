#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/GameLogicKeeper.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/base/Tokenize.h"
#include "varn/serialization/Serializer.h"

namespace Tarvik
{
bool SerializeIdList(Varn::Serializer* serializer, void* member, const char* name)
{
    Varn::Vector<Varn::UtfString>& ids = *static_cast<Varn::Vector<Varn::UtfString>*>(member);
    Varn::UtfString joined;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i != 0)
            joined += "|";
        joined += ids[i];
    }
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, joined);
    const Varn::UtfString before = joined;
    if (!serializer->SerializeValue(name, joined))
        return false;
    // Unchanged text (an absent key among others) keeps the list as it is.
    if (joined != before)
        Varn::Tokenize(ids, joined, "|", false);
    return true;
}

void RegisterMissionFlowTypes()
{
    using Varn::TypeRegistry;
    TypeRegistry::RegisterFields<DataBlock>();
    TypeRegistry::RegisterFields<DataBlockString>();
    TypeRegistry::RegisterFields<DataBlockInt>();
    TypeRegistry::RegisterFields<DataBlockFloat>();
    TypeRegistry::RegisterFields<DataBlockRandomString>();
    TypeRegistry::RegisterFields<MissionChunk>();
    TypeRegistry::RegisterFields<LuaChunk>();
    TypeRegistry::RegisterFields<MissionStart>();
    TypeRegistry::RegisterFields<MissionEnd>();
    TypeRegistry::RegisterFields<OrBlock>();
    TypeRegistry::RegisterFields<SaveBlock>();
    TypeRegistry::RegisterFields<SkipMissionFlowStart>();
    TypeRegistry::RegisterFields<SkipMissionFlowEnd>();
    TypeRegistry::RegisterFields<Observer>();
    TypeRegistry::RegisterFields<Intermission>();
    TypeRegistry::RegisterFields<RewardUpgradeData>();
    TypeRegistry::RegisterFields<IntermissionSurvival>();
    TypeRegistry::RegisterFields<GameLogicKeeper>();
    TypeRegistry::RegisterFields<MissionFlow>();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionFlow>()
{
    using Tarvik::MissionFlow;
    TypeDesc* type = Get().GetOrRegister<MissionFlow>();
    type->AddField("MissionChunks", &MissionFlow::m_chunks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::MissionChunk>;
    type->AddField("dynamic_wave_counter", &MissionFlow::m_dynamicWaveCounter);
    type->AddField("save_counter", &MissionFlow::m_saveCounter);
    type->AddField("dynamic_survival_intermission_wave_counter",
                   &MissionFlow::m_dynamicSurvivalIntermissionWaveCounter);
    type->AddField("money_from_units_mod", &MissionFlow::m_moneyFromUnitsMod);
    type->AddField("current_damage_handicap", &MissionFlow::m_currentDamageHandicap);
    type->AddField("damage_handicap_step", &MissionFlow::m_damageHandicapStep);
    type->AddField("current_unit_move_handicap", &MissionFlow::m_currentUnitMoveHandicap);
    type->AddField("unit_move_handicap_step", &MissionFlow::m_unitMoveHandicapStep);
    type->AddField("current_survival_intermission", &MissionFlow::m_currentSurvivalIntermission);
    type->AddField("unlocked_survival_rewards", &MissionFlow::m_unlockedSurvivalRewards);
    type->AddField("should_stop_timer", &MissionFlow::m_shouldStopTimer);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Tarvik::RegisterMissionFlowTypes)
