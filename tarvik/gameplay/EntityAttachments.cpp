#include "tarvik/gameplay/EntityAttachments.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/SkeletonInstance.h"

#include <string>

namespace Tarvik
{
Varn::Entity SpawnAtAttachment(World& world, const Varn::UtfString& blueprint, Varn::Entity carrier,
                               const Varn::UtfString& attachment, const Varn::UtfString& team)
{
    const Varn::IdString blueprintId(blueprint);
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    if (blueprints == nullptr || blueprints->FindByHash(blueprintId.GetValue()) == nullptr)
    {
        Varn::Log((std::string("SpawnEntity: there is no blueprint ") + blueprint.c_str()).c_str(),
                  VARN_SOURCE, __LINE__);
        return Varn::Entity();
    }
    Varn::Math::Transform transform;
    Varn::SkeletonInstance* skeleton = carrier.IsValid() ? world.GetSkeleton(carrier) : nullptr;
    Varn::Attachment* point =
        skeleton != nullptr ? skeleton->FindAttachment(Varn::IdString(attachment)) : nullptr;
    if (point != nullptr)
    {
        // The carrier may have been made this tick: its pose is brought up
        // to date before the point is read.
        if (Varn::Node* node = world.GetNode(carrier))
            node->UpdateAndGetDerivedTransform();
        skeleton->UpdatePose();
        transform.position = point->GetWorldTransform().position;
        transform.orientation = point->GetWorldTransform().orientation;
    }
    else
        Varn::Log((std::string("SpawnEntity: entity ") + std::to_string(carrier.id) +
                   (skeleton == nullptr ? std::string(" has no skeleton")
                                        : std::string(" has no attachment ") + attachment.c_str()) +
                   "; " + blueprint.c_str() + " is made at the origin")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    const Varn::Entity made = world.CreateRootEntityFromBlueprint(blueprintId.GetValue(), transform, 0);
    if (made.IsValid())
        world.SetTeamOfTree(made, TeamFromName(team));
    return made;
}

void HangOnAttachment(World& world, Varn::Entity entity, Varn::Entity carrier, const Varn::UtfString& name)
{
    Varn::SkeletonInstance* skeleton = world.GetSkeleton(carrier);
    Varn::Node* node = world.GetNode(entity);
    if (skeleton != nullptr && node != nullptr && skeleton->FindNode(Varn::IdString(name)) != nullptr)
    {
        node->SetPosition(Varn::Math::Vector3<float>::ZERO);
        node->SetOrientation(Varn::Math::Quaternion<float>());
    }
    world.AttachToBone(carrier, entity, Varn::IdString(name));
}

void SetInitialScriptState(World& world, Varn::Entity entity, const Varn::UtfString& state)
{
    LuaManager* lua = world.GetLuaManager();
    if (LuaInstance* instance = lua != nullptr ? lua->FindInstance(entity.id) : nullptr)
        instance->SetInitialState(Varn::IdString(state));
}
} // namespace Tarvik
