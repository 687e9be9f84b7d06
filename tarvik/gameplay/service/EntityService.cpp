// The entity service's own set-up and its dissolves; the rest of its script
// methods live with the bridge's shells until they are built.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/behaviour/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "varn/base/Errors.h"
#include "varn/math/Vector.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Tarvik
{
namespace
{
// The glow of a dissolving entity's edge.
const Varn::Math::Vector4<float> ENTITY_DISSOLVE_COLOUR(0.0f, 2.5f, 10.0f, 6.0f);
} // namespace

EntityService::EntityService(World* world) : RoutedWorldService(world)
{
    AddMessageHandler(Varn::GetTypeId<DissolveEntityMsg>(), &EntityService::OnDissolveEntity);
}

void EntityService::OnDissolveEntity(DissolveEntityMsg& message)
{
    DissolveEntity(message.m_entity, message.m_time, message.m_flag);
}

void EntityService::DissolveEntity(unsigned entity, float time, bool flag)
{
    // The call as every script method of the services records it.
    if (GameplayCallTrace::IsListening())
    {
        char call[96];
        std::snprintf(call, sizeof(call), "DissolveEntity(unsigned, float, bool) %u %g %s", entity,
                      static_cast<double>(time), flag ? "true" : "false");
        GameplayCallTrace::Record("EntityService", call);
    }
    World* world = GetWorld();
    WorldFxManager* fx = world != nullptr ? world->GetWorldFxManager() : nullptr;
    if (fx == nullptr || !world->IsEntityAlive(Varn::Entity(entity)))
        return;
    // A dissolve that never ends would keep the entity for good.
    if (!std::isfinite(time))
    {
        if (Varn::enable_logs)
            Varn::Log(("EntityService::DissolveEntity: the time of entity " + std::to_string(entity) +
                       " is not a number of seconds; it does not dissolve")
                          .c_str(),
                      "tarvik/gameplay/service/EntityService", __LINE__);
        return;
    }
    if (BehaviourManager* behaviours = world->GetBehaviourManager())
    {
        static const uint32_t TREE_DEF = Varn::HashString("TreeDef");
        if (Tree* tree = dynamic_cast<Tree*>(behaviours->FindBehaviour(entity, TREE_DEF)))
            if (tree->IsFallen())
                tree->RemoveRoot();
    }
    fx->StartDissolve(entity, time, flag, ENTITY_DISSOLVE_COLOUR);
}
} // namespace Tarvik
