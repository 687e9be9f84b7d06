#include "tarvik/gameplay/service/EffectService.h"

#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"

#include <cmath>
#include <cstdio>

namespace Tarvik
{
namespace
{
// "EffectService.<Name>(<parameter types>) <argument> ...".
template <class... Args>
void EffectServiceRecord(const char* signature, const Args&... args)
{
    ServiceCallText::Record("EffectService", signature, args...);
}

// The receiver of the delayed attachments: every node of the type "Node".
uint64_t EffectServiceReceiver()
{
    static const uint64_t receiver = Varn::HashString("Node");
    return receiver;
}

Varn::Math::Transform EffectServiceDescTransform(const EffectDesc& desc, bool alwaysUp)
{
    Varn::Math::Transform transform;
    transform.position = desc.m_offset;
    if (!alwaysUp)
        transform.orientation = desc.m_orientation;
    return transform;
}
} // namespace

EffectService::EffectService(World* world) : RoutedWorldService(world)
{
    GameplayCallTrace::Record("EffectService");
    AddMessageHandler(Varn::GetTypeId<AttachEffectMsg>(), &EffectService::OnAttachEffect);
    AddMessageHandler(Varn::GetTypeId<AttachEffectsMsg>(), &EffectService::OnAttachEffects);
    AddMessageHandler(Varn::GetTypeId<SpawnEffectMsg>(), &EffectService::OnSpawnEffect);
    AddMessageHandler(Varn::GetTypeId<SpawnDelayedEffectMsg>(), &EffectService::OnSpawnDelayedEffect);
    AddMessageHandler(Varn::GetTypeId<SpawnEffectsMsg>(), &EffectService::OnSpawnEffects);
}

EffectService::~EffectService()
{
    GameplayCallTrace::Record("~EffectService");
}

// ---- checks -----------------------------------------------------------------------------------------

Varn::IdString EffectService::FindEffectBlueprint(const char* name) const
{
    const World* world = GetWorld();
    if (world == nullptr || name == nullptr)
        return Varn::IdString();
    const uint32_t hash = Varn::HashString(name);
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    if (hash == 0 || blueprints == nullptr || blueprints->FindByHash(hash) == nullptr)
        return Varn::IdString();
    return Varn::IdString(name);
}

bool EffectService::HasNode(Varn::Entity entity) const
{
    const World* world = GetWorld();
    return world != nullptr && world->IsEntityAlive(entity) && world->GetNode(entity) != nullptr;
}

bool EffectService::HasBone(Varn::Entity entity, Varn::IdString bone) const
{
    const World* world = GetWorld();
    Varn::SkeletonInstance* skeleton =
        world != nullptr && world->IsEntityAlive(entity) ? world->GetSkeleton(entity) : nullptr;
    return skeleton != nullptr && skeleton->FindNode(bone) != nullptr;
}

Varn::Entity EffectService::Create(Varn::Entity entity, Varn::IdString blueprint, Varn::IdString bone,
                                   Varn::IdString type, const Varn::Math::Transform& transform) const
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    if (effects == nullptr)
        return Varn::Entity();
    return effects->CreateEffect(entity, blueprint, bone, type, transform, 0);
}

void EffectService::PostAttach(uint32_t blueprint, Varn::Entity entity, uint32_t bone, float delay)
{
    Post(EffectServiceReceiver(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new AttachEffectMsg(blueprint, entity.id, bone)), delay);
}

// ---- spawning ----------------------------------------------------------------------------------------

bool EffectService::FindAnchor(Varn::Entity entity, Varn::IdString bone, Varn::Math::Transform& anchor) const
{
    if (!HasNode(entity))
        return false;
    World* world = GetWorld();
    if (bone.IsEmpty())
    {
        anchor = world->GetNode(entity)->GetDerivedTransform();
        return true;
    }
    Varn::SkeletonInstance* skeleton = world->GetSkeleton(entity);
    const Varn::Bone* node = skeleton != nullptr ? skeleton->FindNode(bone) : nullptr;
    if (node == nullptr)
        return false;
    anchor = node->GetWorldTransform();
    return true;
}

Varn::Entity EffectService::Spawn(Varn::IdString blueprint, const Varn::Math::Transform& transform) const
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    return effects != nullptr ? effects->SpawnEffect(blueprint, transform) : Varn::Entity();
}

void EffectService::PostSpawn(uint32_t blueprint, Varn::Entity entity, uint32_t bone, float delay)
{
    Post(EffectServiceReceiver(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new SpawnDelayedEffectMsg(blueprint, entity.id, bone)),
         delay);
}

void EffectService::SpawnGroup(Varn::Entity entity, Varn::IdString group)
{
    World* world = GetWorld();
    if (world == nullptr || !world->IsEntityAlive(entity))
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const Varn::BlueprintComp* named = state ? state->Get<Varn::BlueprintComp>(entity) : nullptr;
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        named != nullptr && blueprints != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
    const EffectDescComp* descs = blueprint != nullptr ? blueprint->FindComponent<EffectDescComp>() : nullptr;
    if (descs == nullptr)
        return;
    // A copy: spawning may reach the blueprints again.
    const EffectDescComp described = *descs;
    for (const EffectDesc& desc : described.m_effects)
    {
        if (desc.m_group != group)
            continue;
        const RandomEffect picked = desc.PickRandom();
        if (picked.m_blueprint.GetValue() == 0)
            continue;
        if (desc.m_delay != 0.0f)
        {
            // Placed when it arrives, without the description's offset.
            PostSpawn(picked.m_blueprint.GetValue(), entity, picked.m_bone.GetValue(),
                      std::isfinite(desc.m_delay) ? desc.m_delay : 0.0f);
            continue;
        }
        Varn::Math::Transform anchor;
        if (!FindAnchor(entity, picked.m_bone, anchor))
            continue;
        Varn::Math::Transform transform = anchor;
        transform.position = anchor.position + anchor.orientation * desc.m_offset;
        if (!picked.m_alwaysUp)
            transform.orientation = desc.m_orientation;
        Spawn(picked.m_blueprint, transform);
    }
}

unsigned EffectService::SpawnEffect(unsigned entity, const char* name)
{
    EffectServiceRecord("SpawnEffect(unsigned, const char*)", entity, name);
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    Varn::Math::Transform anchor;
    if (blueprint.GetValue() == 0 || !FindAnchor(Varn::Entity(entity), Varn::IdString(), anchor))
        return Varn::Entity::INVALID_ID;
    return Spawn(blueprint, anchor).id;
}

unsigned EffectService::SpawnEffect(unsigned entity, const char* name1, const char* name2)
{
    EffectServiceRecord("SpawnEffect(unsigned, const char*, const char*)", entity, name1, name2);
    const Varn::IdString blueprint = FindEffectBlueprint(name1);
    if (blueprint.GetValue() == 0 || name2 == nullptr)
        return Varn::Entity::INVALID_ID;
    const Varn::IdString bone(name2);
    Varn::Math::Transform anchor;
    // An empty bone name names no bone: it does not stand for the entity.
    if (bone.IsEmpty() || !FindAnchor(Varn::Entity(entity), bone, anchor))
        return Varn::Entity::INVALID_ID;
    return Spawn(blueprint, anchor).id;
}

void EffectService::SpawnEffects(unsigned entity, const char* name)
{
    EffectServiceRecord("SpawnEffects(unsigned, const char*)", entity, name);
    if (name != nullptr)
        SpawnGroup(Varn::Entity(entity), Varn::IdString(name));
}

void EffectService::SpawnDelayedEffect(unsigned entity, const char* name, float value)
{
    EffectServiceRecord("SpawnDelayedEffect(unsigned, const char*, float)", entity, name, value);
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() == 0 || !std::isfinite(value))
        return;
    if (value == 0.0f)
    {
        SpawnEffect(entity, name);
        return;
    }
    PostSpawn(blueprint.GetValue(), Varn::Entity(entity), 0, value);
}

void EffectService::SpawnDelayedEffect(unsigned entity, const char* name1, const char* name2, float value)
{
    EffectServiceRecord("SpawnDelayedEffect(unsigned, const char*, const char*, float)", entity, name1, name2,
                        value);
    const Varn::IdString blueprint = FindEffectBlueprint(name1);
    if (blueprint.GetValue() == 0 || name2 == nullptr || !std::isfinite(value))
        return;
    const Varn::IdString bone(name2);
    if (bone.IsEmpty() || !HasNode(Varn::Entity(entity)) || !HasBone(Varn::Entity(entity), bone))
        return;
    if (value == 0.0f)
    {
        SpawnEffect(entity, name1, name2);
        return;
    }
    PostSpawn(blueprint.GetValue(), Varn::Entity(entity), bone.GetValue(), value);
}

void EffectService::SpawnDelayedEffects(unsigned entity, const char* name, float value)
{
    EffectServiceRecord("SpawnDelayedEffects(unsigned, const char*, float)", entity, name, value);
    if (name == nullptr || !std::isfinite(value))
        return;
    Post(EffectServiceReceiver(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new SpawnEffectsMsg(Varn::IdString(name).GetValue(), entity)),
         value);
}

void EffectService::SpawnDelayedEffects(unsigned entity1, unsigned entity2, const char* name)
{
    EffectServiceRecord("SpawnDelayedEffects(unsigned, unsigned, const char*)", entity1, entity2, name);
    World* world = GetWorld();
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() == 0 || !HasNode(Varn::Entity(entity1)) || !HasNode(Varn::Entity(entity2)))
        return;
    const Varn::Math::Vector3<float> from = world->GetNode(Varn::Entity(entity1))->GetDerivedPosition();
    const Varn::Math::Vector3<float> span =
        world->GetNode(Varn::Entity(entity2))->GetDerivedPosition() - from;
    const float length = span.Length();
    Varn::Math::Transform transform;
    transform.position = from;
    transform.orientation = Varn::Math::LookRotation(Varn::Math::Normalised(span));
    transform.scale = Varn::Math::Vector3<float>(length * 0.25f, 1.0f, 1.0f);
    world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
}

bool EffectService::HasEffect(unsigned entity, const char* name)
{
    EffectServiceRecord("HasEffect(unsigned, const char*)", entity, name);
    const World* world = GetWorld();
    const EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    return effects != nullptr && blueprint.GetValue() != 0 &&
           effects->HasEffect(Varn::Entity(entity), blueprint);
}

// ---- attaching --------------------------------------------------------------------------------------

unsigned EffectService::AttachEffect(unsigned entity, const char* name)
{
    EffectServiceRecord("AttachEffect(unsigned, const char*)", entity, name);
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() == 0 || !HasNode(Varn::Entity(entity)))
        return Varn::Entity::INVALID_ID;
    return Create(Varn::Entity(entity), blueprint, Varn::IdString(), Varn::IdString(),
                  Varn::Math::Transform())
        .id;
}

unsigned EffectService::AttachEffect(unsigned entity, const char* name1, const char* name2)
{
    EffectServiceRecord("AttachEffect(unsigned, const char*, const char*)", entity, name1, name2);
    const Varn::IdString blueprint = FindEffectBlueprint(name1);
    if (blueprint.GetValue() == 0 || name2 == nullptr)
        return Varn::Entity::INVALID_ID;
    const Varn::IdString bone(name2);
    if (!HasNode(Varn::Entity(entity)) || !HasBone(Varn::Entity(entity), bone))
        return Varn::Entity::INVALID_ID;
    return Create(Varn::Entity(entity), blueprint, bone, Varn::IdString(), Varn::Math::Transform()).id;
}

void EffectService::AttachEffects(unsigned entity, const char* name)
{
    EffectServiceRecord("AttachEffects(unsigned, const char*)", entity, name);
    World* world = GetWorld();
    if (world == nullptr || name == nullptr)
        return;
    const Varn::Entity parent(entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const Varn::BlueprintComp* named =
        state && world->IsEntityAlive(parent) ? state->Get<Varn::BlueprintComp>(parent) : nullptr;
    if (named == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log("ERROR : Entity is dead!", VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
    const EffectDescComp* descs = blueprint != nullptr ? blueprint->FindComponent<EffectDescComp>() : nullptr;
    if (descs == nullptr)
        return;
    // A copy: making an effect may reach the blueprints again.
    const EffectDescComp described = *descs;
    const Varn::IdString group(name);
    static const uint32_t EMPTY_NAME = Varn::HashString("");
    for (const EffectDesc& desc : described.m_effects)
    {
        if (desc.m_group != group)
            continue;
        const RandomEffect picked = desc.PickRandom();
        if (picked.m_blueprint.GetValue() == 0 || picked.m_blueprint.GetValue() == EMPTY_NAME)
            return;
        if (desc.m_delay != 0.0f)
        {
            PostAttach(picked.m_blueprint.GetValue(), parent, picked.m_bone.GetValue(), desc.m_delay);
            continue;
        }
        Create(parent, picked.m_blueprint, picked.m_bone, desc.m_group,
               EffectServiceDescTransform(desc, picked.m_alwaysUp));
    }
}

void EffectService::AttachEffects(unsigned entity, const Varn::Vector<EffectDesc>& descriptions,
                                  Varn::IdString group, Varn::IdString bone)
{
    const Varn::Entity parent(entity);
    for (const EffectDesc& desc : descriptions)
    {
        if (desc.m_group != group)
            continue;
        const RandomEffect picked = desc.PickRandom();
        if (picked.m_blueprint.GetValue() == 0)
            continue;
        // A delay that is no number counts as one that is not 0.
        if (!(desc.m_delay == 0.0f))
        {
            PostAttach(picked.m_blueprint.GetValue(), parent, bone.GetValue(),
                       std::isfinite(desc.m_delay) ? desc.m_delay : 0.0f);
            continue;
        }
        Create(parent, picked.m_blueprint, bone, Varn::IdString(), Varn::Math::Transform());
    }
}

void EffectService::AttachDelayedEffect(unsigned entity, const char* name, float value)
{
    EffectServiceRecord("AttachDelayedEffect(unsigned, const char*, float)", entity, name, value);
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() == 0 || !std::isfinite(value))
        return;
    if (value == 0.0f)
    {
        if (HasNode(Varn::Entity(entity)))
            Create(Varn::Entity(entity), blueprint, Varn::IdString(), Varn::IdString(),
                   Varn::Math::Transform());
        return;
    }
    PostAttach(blueprint.GetValue(), Varn::Entity(entity), 0, value);
}

void EffectService::AttachDelayedEffect(unsigned entity, const char* name1, const char* name2, float value)
{
    EffectServiceRecord("AttachDelayedEffect(unsigned, const char*, const char*, float)", entity, name1,
                        name2, value);
    const World* world = GetWorld();
    if (world == nullptr || !world->IsEntityAlive(Varn::Entity(entity)) ||
        world->GetSkeleton(Varn::Entity(entity)) == nullptr || name2 == nullptr)
        return;
    const Varn::IdString blueprint = FindEffectBlueprint(name1);
    if (blueprint.GetValue() == 0 || !std::isfinite(value))
        return;
    const Varn::IdString bone(name2);
    if (value == 0.0f)
    {
        if (HasNode(Varn::Entity(entity)) && HasBone(Varn::Entity(entity), bone))
            Create(Varn::Entity(entity), blueprint, bone, Varn::IdString(), Varn::Math::Transform());
        return;
    }
    PostAttach(blueprint.GetValue(), Varn::Entity(entity), bone.GetValue(), value);
}

void EffectService::AttachDelayedEffects(unsigned entity, const char* name, float value)
{
    EffectServiceRecord("AttachDelayedEffects(unsigned, const char*, float)", entity, name, value);
    if (name == nullptr || !std::isfinite(value))
        return;
    Post(
        EffectServiceReceiver(),
        Varn::IntrusivePtr<Varn::Cms::Message>(new AttachEffectsMsg(Varn::IdString(name).GetValue(), entity)),
        value);
}

// ---- detaching and destroying -------------------------------------------------------------------------

void EffectService::DetachEffect(unsigned entity, const char* name)
{
    EffectServiceRecord("DetachEffect(unsigned, const char*)", entity, name);
    World* world = GetWorld();
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() != 0 && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->DetachEffect(Varn::Entity(entity), blueprint);
}

void EffectService::DetachEffect(unsigned entity, const char* name1, const char* name2)
{
    EffectServiceRecord("DetachEffect(unsigned, const char*, const char*)", entity, name1, name2);
    World* world = GetWorld();
    const Varn::IdString blueprint = FindEffectBlueprint(name1);
    if (blueprint.GetValue() != 0 && name2 != nullptr && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->DetachEffect(Varn::Entity(entity), blueprint, Varn::IdString(name2));
}

void EffectService::DestroyEffect(unsigned entity, const char* name)
{
    EffectServiceRecord("DestroyEffect(unsigned, const char*)", entity, name);
    World* world = GetWorld();
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() != 0 && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->RemoveEffect(Varn::Entity(entity), blueprint);
}

void EffectService::DestroyEffect(unsigned entity, const char* name1, const char* name2)
{
    EffectServiceRecord("DestroyEffect(unsigned, const char*, const char*)", entity, name1, name2);
    World* world = GetWorld();
    const Varn::IdString blueprint = FindEffectBlueprint(name1);
    if (blueprint.GetValue() != 0 && name2 != nullptr && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->RemoveEffect(Varn::Entity(entity), blueprint, Varn::IdString(name2));
}

void EffectService::DestroyEffectsByBlueprint(unsigned entity, const char* name)
{
    EffectServiceRecord("DestroyEffectsByBlueprint(unsigned, const char*)", entity, name);
    World* world = GetWorld();
    const Varn::IdString blueprint = FindEffectBlueprint(name);
    if (blueprint.GetValue() != 0 && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->RemoveEffectsWithBlueprint(Varn::Entity(entity), blueprint);
}

void EffectService::DestroyEffectsByAttachment(unsigned entity, const char* name)
{
    EffectServiceRecord("DestroyEffectsByAttachment(unsigned, const char*)", entity, name);
    World* world = GetWorld();
    if (world != nullptr && name != nullptr && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->RemoveEffectsWithBone(Varn::Entity(entity), Varn::IdString(name));
}

void EffectService::DestroyEffectsByType(unsigned entity, const char* name)
{
    EffectServiceRecord("DestroyEffectsByType(unsigned, const char*)", entity, name);
    World* world = GetWorld();
    if (world != nullptr && name != nullptr && world->GetEffectManager() != nullptr)
        world->GetEffectManager()->RemoveTaggedEffects(Varn::Entity(entity), Varn::IdString(name));
}

// ---- messages ---------------------------------------------------------------------------------------

void EffectService::OnAttachEffect(AttachEffectMsg& message)
{
    const Varn::Entity parent(message.m_parent);
    if (!HasNode(parent))
        return;
    const Varn::IdString bone(message.m_bone);
    if (message.m_bone != 0 && !HasBone(parent, bone))
        return;
    // Made at the parent's origin: the description's offset does not travel.
    Create(parent, Varn::IdString(message.m_blueprint), bone, Varn::IdString(), Varn::Math::Transform());
}

void EffectService::OnAttachEffects(AttachEffectsMsg& message)
{
    if (!HasNode(Varn::Entity(message.m_entity)))
        return;
    const char* group = Varn::IdString::GetString(message.m_group);
    if (group != nullptr)
        AttachEffects(message.m_entity, group);
}

void EffectService::OnSpawnDelayedEffect(SpawnDelayedEffectMsg& message)
{
    // Where the entity (or its bone) is now; nothing when it died meanwhile.
    Varn::Math::Transform anchor;
    if (FindAnchor(Varn::Entity(message.m_entity), Varn::IdString(message.m_bone), anchor))
        Spawn(Varn::IdString(message.m_blueprint), anchor);
}

void EffectService::OnSpawnEffects(SpawnEffectsMsg& message)
{
    SpawnGroup(Varn::Entity(message.m_entity), Varn::IdString(message.m_group));
}

void EffectService::OnSpawnEffect(SpawnEffectMsg& message)
{
    World* world = GetWorld();
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    if (effects == nullptr)
        return;
    Varn::Math::Transform transform;
    transform.position = message.m_position;
    transform.orientation = message.m_rotation;
    effects->SpawnEffect(Varn::IdString(message.m_blueprint), transform);
}
} // namespace Tarvik
