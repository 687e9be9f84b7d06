#include "tarvik/gameplay/GameplaySystems.h"

#include "tarvik/gameplay/mission/NavigationGraphLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
namespace
{
void LogBossMovement(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}
} // namespace

BossMovementSystem::BossMovementSystem(World* world) : WorldSystem(world)
{
    RegisterHandler(Varn::GetTypeId<InitBossMovementMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& init = static_cast<const InitBossMovementMsg&>(message);
                        if (NavigationGraphLibrary::Instance().Find(init.m_graphName) == nullptr)
                        {
                            LogBossMovement(std::string("Boss movement of ") +
                                                std::to_string(init.m_entity.id) +
                                                ": there is no navigation graph " + init.m_graphName.c_str(),
                                            __LINE__);
                            return;
                        }
                        // A new movement replaces the entity's old one.
                        Movement movement;
                        movement.target = init.m_target.id;
                        movement.graphName = init.m_graphName;
                        movement.collisionGroup = init.m_collisionGroup;
                        movement.firstNumber = init.m_firstNumber;
                        movement.dangerZoneWidth = init.m_dangerZoneWidth;
                        movement.flag = init.m_flag;
                        movement.pathWidth = init.m_pathWidth;
                        movement.splineName = Varn::UtfString("boss_path_");
                        movement.splineName += std::to_string(init.m_entity.id).c_str();
                        m_movements[init.m_entity.id] = movement;
                    });
    RegisterHandler(Varn::GetTypeId<RequestSplineNameForBossMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& request = static_cast<const RequestSplineNameForBossMsg&>(message);
                        const Movement* movement = FindMovement(request.m_entity.id);
                        if (movement != nullptr && message.GetSender() != Varn::Cms::INVALID_NODE_ID)
                            Send(message.GetSender(), Varn::IntrusivePtr<Varn::Cms::Message>(
                                                          new SplineNameForBossMsg(movement->splineName)));
                    });
    RegisterHandler(Varn::GetTypeId<HideBossPathMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto found =
                            m_movements.find(static_cast<const HideBossPathMsg&>(message).m_entity.id);
                        if (found != m_movements.end())
                            found->second.pathHidden = true;
                    });
    RegisterHandler(Varn::GetTypeId<RemoveBossMovementMsg>(), [this](Varn::Cms::Message& message)
                    { m_movements.erase(static_cast<const RemoveBossMovementMsg&>(message).m_entity.id); });
}

const BossMovementSystem::Movement* BossMovementSystem::FindMovement(uint32_t entity) const
{
    const auto found = m_movements.find(entity);
    return found != m_movements.end() ? &found->second : nullptr;
}
} // namespace Tarvik
