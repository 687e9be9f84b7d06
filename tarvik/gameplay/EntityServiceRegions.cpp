// The entity service's separation regions: a script asks the move system to
// keep steered units away from an entity where it stands now.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystemMsgs.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"

#include <cstdio>
#include <string>

namespace Tarvik
{
namespace
{
// Posts the region to the move system (routed as "Node"); an entity without
// a scene node has no place to keep away from and posts nothing.
void RegionsPostRegion(EntityService& service, unsigned entity, float radius)
{
    World* world = service.GetWorld();
    const Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
        return;
    service.Post(Varn::GetTypeId<Varn::Cms::Node>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(
                     new AddSeparationRegionMsg(entity, node->GetDerivedPosition(), true, radius)));
}
} // namespace

void EntityService::AddSeparationRegion(unsigned entity)
{
    if (GameplayCallTrace::IsListening())
        GameplayCallTrace::Record("EntityService",
                                  ("AddSeparationRegion(unsigned) " + std::to_string(entity)).c_str());
    RegionsPostRegion(*this, entity, -1.0f);
}

void EntityService::AddSeparationRegion(unsigned entity, float radius)
{
    if (GameplayCallTrace::IsListening())
    {
        char digits[32];
        std::snprintf(digits, sizeof(digits), "%g", static_cast<double>(radius));
        GameplayCallTrace::Record("EntityService", ("AddSeparationRegion(unsigned, float) " +
                                                    std::to_string(entity) + " " + digits)
                                                       .c_str());
    }
    RegionsPostRegion(*this, entity, radius);
}
} // namespace Tarvik
