#include "tarvik/gameplay/mission/flow/WaveBoss.h"

#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/IdComp.h"

namespace Tarvik
{
namespace
{
Varn::IntrusivePtr<Varn::Cms::Message> WaveBossMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

Varn::Cms::NodeId BossMovementNodes()
{
    return Varn::HashString("BossMovementSystem");
}
} // namespace

WaveBoss::WaveBoss()
{
    m_type = WAVE_BOSS;
}

MissionChunk* WaveBoss::CopyForSave() const
{
    return new WaveBoss(*this);
}

void WaveBoss::LogBoss(const std::string& text, int32_t line) const
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

void WaveBoss::InitWave(World* world)
{
    BaseWave::InitWave(world);
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    Reset();
    RegisterHandler(Varn::GetTypeId<CoreIdMsg>(),
                    [this](Varn::Cms::Message& message) { OnCoreIdMsg(static_cast<CoreIdMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<UpdatePathMsg>(), [this](Varn::Cms::Message& /*message*/)
                    { Send(Varn::GetTypeId<Mission>(), WaveBossMessage(new RequestCoreIdMsg())); });
    RegisterHandler(Varn::GetTypeId<SplineNameForBossMsg>(), [this](Varn::Cms::Message& message)
                    { m_bossSpline = static_cast<SplineNameForBossMsg&>(message).m_splineName; });
    if (m_markerName.IsEmpty())
        m_markerName = Varn::IdString("marker/red");
}

void WaveBoss::OnCoreIdMsg(const CoreIdMsg& message)
{
    if (!IsPlaying() || m_skipped || !m_displayPath)
        return;
    for (const Enemy& enemy : m_enemies)
    {
        const Varn::Entity target =
            enemy.GetEndPointEntity().IsValid() ? enemy.GetEndPointEntity() : message.m_core;
        Send(BossMovementNodes(),
             WaveBossMessage(new InitBossMovementMsg(m_spawnPointEntity, target, Varn::UtfString(BOSS_GRAPH),
                                                     m_collisionGroup, BOSS_MOVEMENT_FIRST_NUMBER,
                                                     m_dangerZoneWidth, true, m_pathWidth)));
        Send(BossMovementNodes(), WaveBossMessage(new RequestSplineNameForBossMsg(m_spawnPointEntity)));
    }
}

void WaveBoss::HideBossPath()
{
    if (!m_displayPath)
        return;
    Send(BossMovementNodes(), WaveBossMessage(new HideBossPathMsg(m_spawnPointEntity)));
    Send(BossMovementNodes(), WaveBossMessage(new RemoveBossMovementMsg(m_spawnPointEntity)));
}

void WaveBoss::Enter()
{
    m_skipped = FlowSkipMode();
    if (IsPlaying() && !m_skipped)
    {
        LogBoss(std::string("[ENTER] WaveBoss ") + m_selfId.c_str(), __LINE__);
        m_bossGoneReported = false;
        Reset();
        Post(Varn::Cms::ALL_NODES, WaveBossMessage(new WaveStartedMsg(m_selfId)));
        m_active = true;
    }
    else
    {
        LogBoss(std::string("Skipping [ENTER] WaveBoss ") + m_selfId.c_str(), __LINE__);
        m_state = FINISHED;
    }
}

void WaveBoss::Execute(float dt)
{
    if (m_world != nullptr)
        ProcessDestroyedUnits(*m_world->GetEventManager());
    if (!IsPlaying() || m_skipped)
        return;
    m_timer.elapsed += dt;
    const uint32_t entries = static_cast<uint32_t>(m_enemies.size());
    if (m_currentEnemy >= entries)
    {
        m_state = FINISHED;
        return;
    }
    Enemy& enemy = m_enemies[m_currentEnemy];
    if (enemy.GetSpawnsLeft() > 0 && m_world != nullptr)
    {
        const bool delayPassed = m_timer.HasRunOut();
        if (delayPassed)
            enemy.Advance(dt);
        if (delayPassed && enemy.IsStarted() && (enemy.IsIntervalElapsed() || !m_spawnedAny))
        {
            World& world = *m_world;
            Varn::Node* boss = m_spawnPointEntity.IsValid() ? world.GetNode(m_spawnPointEntity) : nullptr;
            if (boss == nullptr)
            {
                // Players may well kill the boss before its entries are
                // through: nothing more comes from it.
                if (!m_bossGoneReported)
                {
                    m_bossGoneReported = true;
                    LogDataError((std::string("Boss wave ") + m_selfId.c_str() + ": the boss \"" +
                                  m_spawnPoint.c_str() +
                                  "\" is gone; its remaining spawns are counted as done")
                                     .c_str(),
                                 VARN_SOURCE, __LINE__);
                }
                enemy.DropSpawnsLeft();
            }
            else
            {
                const Varn::Math::Transform transform = boss->UpdateAndGetDerivedTransform();
                const Varn::Entity unit =
                    world.CreateRootEntityFromBlueprint(enemy.m_blueprint.GetValue(), transform, 0);
                SetUnitTeam(unit, ENEMY_TEAM);
                if (Varn::IdComp* id = world.GetEntitiesState()->GetOrAdd<Varn::IdComp>(unit))
                {
                    id->m_name = Varn::UtfString();
                    id->m_group = GetGroupLabel();
                }
                SetUpUnitScript(unit, enemy);
                enemy.Spawned();
                m_spawnedAny = true;
            }
        }
    }
    if (enemy.GetSpawnsLeft() <= 0)
        ++m_currentEnemy;
}

void WaveBoss::Exit()
{
    if (IsPlaying() && !m_skipped)
    {
        LogBoss(std::string("[EXIT] WaveBoss ") + m_selfId.c_str(), __LINE__);
        Post(Varn::Cms::ALL_NODES, WaveBossMessage(new WaveEndedMsg(m_selfId)));
    }
    else
        LogBoss(std::string("Skipping [EXIT] WaveBoss ") + m_selfId.c_str(), __LINE__);
}
} // namespace Tarvik
