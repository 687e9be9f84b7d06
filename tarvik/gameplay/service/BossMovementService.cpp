// The boss movement service: scripts set up, steer and show a boss's
// movement over its navigation graph. Every call but
// SetNodeAnimationMovement becomes one message, sent at once to the boss
// movement system, which ignores bosses it does not move.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/HashString.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"

namespace Tarvik
{
namespace
{
constexpr float BOSS_FIRST_REQUEST_DELAY = 3.0f;
constexpr int BOSS_DEFAULT_PATH_UNITS = 8;

Varn::Cms::NodeId BossMovementNodeType()
{
    return Varn::HashString("BossMovementSystem");
}
} // namespace

void BossMovementService::InitBossMovement(unsigned entity1, unsigned entity2, Varn::UtfString name1,
                                           Varn::UtfString name2, int number1, int number2, int number3)
{
    ServiceCallText::Record("BossMovementService",
                            "InitBossMovement(unsigned, unsigned, UtfString, UtfString, int, int, int)", entity1,
                            entity2, name1, name2, number1, number2, number3);
    StartBossMovement(entity1, entity2, name1, name2, number1, number2, number3);
}

void BossMovementService::InitBossMovement(unsigned entity1, unsigned entity2, Varn::UtfString name1,
                                           Varn::UtfString name2, int number1, int number2)
{
    ServiceCallText::Record("BossMovementService",
                            "InitBossMovement(unsigned, unsigned, UtfString, UtfString, int, int)", entity1, entity2,
                            name1, name2, number1, number2);
    StartBossMovement(entity1, entity2, name1, name2, number1, number2, BOSS_DEFAULT_PATH_UNITS);
}

void BossMovementService::StartBossMovement(unsigned boss, unsigned target, const Varn::UtfString& graph,
                                            const Varn::UtfString& blockingGroups, int arrivalRadius,
                                            int dangerRadius, int pathUnits)
{
    // Bosses set up by scripts never walk an edge twice.
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new InitBossMovementMsg(
                                Varn::Entity(boss), Varn::Entity(target), graph, blockingGroups, arrivalRadius,
                                dangerRadius, false, pathUnits)));
    // Blocking groups make the boss look for a way round what blocks it.
    if (!blockingGroups.empty())
        Post(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new RequestBossPathMsg(boss)),
             BOSS_FIRST_REQUEST_DELAY);
}

void BossMovementService::RemoveBossMovement(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "RemoveBossMovement(unsigned)", entity);
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveBossMovementMsg(Varn::Entity(entity))));
}

void BossMovementService::SetNodeAnimationMovement(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "SetNodeAnimationMovement(unsigned)", entity);
    World* world = GetWorld();
    const int32_t type = Varn::EntitiesState::TypeIndexOf<MovementComp>();
    if (world == nullptr || type < 0 || entity == Varn::Entity::INVALID_ID ||
        !world->IsEntityAlive(Varn::Entity(entity)))
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    // From now on only its node animations move the boss.
    if (state->Get<MovementComp>(Varn::Entity(entity)) != nullptr)
        state->RemoveComponent(Varn::Entity(entity), type);
}

void BossMovementService::ShowPath(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "ShowPath(unsigned)", entity);
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new ShowBossPathMsg(entity)));
}

void BossMovementService::HidePath(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "HidePath(unsigned)", entity);
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new HideBossPathMsg(Varn::Entity(entity))));
}

void BossMovementService::RequestBossPath(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "RequestBossPath(unsigned)", entity);
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new RequestBossPathMsg(entity)));
}

void BossMovementService::AcceptPath(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "AcceptPath(unsigned)", entity);
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new AcceptPathMsg(entity)));
}

void BossMovementService::RejectPath(unsigned entity)
{
    ServiceCallText::Record("BossMovementService", "RejectPath(unsigned)", entity);
    Send(BossMovementNodeType(), Varn::IntrusivePtr<Varn::Cms::Message>(new RejectPathMsg(entity)));
}
} // namespace Tarvik
