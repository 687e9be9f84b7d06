// The systems' message handling: the AI system's formation messages.
#include "tarvik/gameplay/GameplaySystems.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"

#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
void LogSystemsInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

std::string SystemsText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

} // namespace

// ---- The AI system ----

AISystem::AISystem(World* world) : WorldSystem(world)
{
    RegisterHandler(Varn::GetTypeId<RegisterFormationsMsg>(), [this](Varn::Cms::Message& message)
                    { m_formations = static_cast<RegisterFormationsMsg&>(message).m_formations; });
    RegisterHandler(Varn::GetTypeId<CreateFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& create = static_cast<const CreateFormationMsg&>(message);
                        if (m_formations != nullptr)
                            m_formations->CreateFormation(create.m_name, create.m_descriptionName,
                                                          create.m_firstUnit, create.m_leader, create.m_kind);
                        else
                            LogSystemsInfo("Formation " + SystemsText(create.m_name) +
                                               " not created: the mission has no formation store",
                                           __LINE__);
                    });
    RegisterHandler(Varn::GetTypeId<AddToFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& add = static_cast<const AddToFormationMsg&>(message);
                        if (m_formations != nullptr)
                            m_formations->AddToFormation(add.m_name, add.m_unit, add.m_k);
                    });
    RegisterHandler(Varn::GetTypeId<ValidateFormationAtSpawnMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_formations != nullptr && GetWorld() != nullptr)
                            m_formations->ValidateFormationAtSpawn(
                                static_cast<const ValidateFormationAtSpawnMsg&>(message).m_name, *GetWorld());
                    });
    RegisterHandler(Varn::GetTypeId<RemoveFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_formations != nullptr)
                            m_formations->MarkFormationOfUnitForRemoval(
                                static_cast<const RemoveFormationMsg&>(message).m_unit);
                    });
    RegisterHandler(Varn::GetTypeId<RemoveUnitFromFormationMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (m_formations != nullptr)
                            m_formations->RemoveUnit(
                                static_cast<const RemoveUnitFromFormationMsg&>(message).m_unit);
                    });
}

void AISystem::AddAIComp(uint32_t entity, const AIComp& aiTemplate)
{
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (AIComp* ai = state->GetOrAdd<AIComp>(Varn::Entity(entity)))
    {
        ai->m_behaviors = aiTemplate.m_behaviors;
        ai->m_registered = aiTemplate.m_registered;
        ai->m_enabled = aiTemplate.m_enabled;
        ai->m_currentBehavior = aiTemplate.m_currentBehavior;
        Register(entity);
    }
}

} // namespace Tarvik
