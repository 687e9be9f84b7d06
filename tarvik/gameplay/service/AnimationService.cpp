// The animation service: skeletal animation states of an entity's skeleton,
// the one node animation an entity may play, and boss animations, which run
// over an entity and everything it owns.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/LuaAnimationListener.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/IdString.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/TempEntityList.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/node/NodeAnimationMap.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using AnimState = Varn::SkeletonInstance::AnimationState;

// Ownership read from data may loop back: a walk over owned entities ends
// this deep.
constexpr uint32_t MAX_BOSS_DEPTH = Varn::OwnershipMemMgr::MAX_OWNERSHIP_DEPTH;

Varn::SkeletonInstance* LivingSkeleton(const World* world, uint32_t entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetSkeleton(Varn::Entity(entity));
}

AnimState* FindState(const World* world, uint32_t entity, const Varn::UtfString& name)
{
    Varn::SkeletonInstance* skeleton = LivingSkeleton(world, entity);
    return skeleton != nullptr ? skeleton->FindAnimationState(Varn::IdString(name)) : nullptr;
}

Varn::IntrusivePtr<Varn::NodeAnimation> FindNodeAnimation(const Varn::UtfString& name)
{
    const Varn::NodeAnimationLibrary* library = Varn::NodeAnimationLibrary::GetInstance();
    return library != nullptr ? library->Find(Varn::IdString(name).GetValue())
                              : Varn::IntrusivePtr<Varn::NodeAnimation>();
}

// "<skeleton>/<animation>": the node animation that moves a boss part with
// its skeletal animation.
Varn::UtfString BossNodeAnimationName(const Varn::SkeletonInstance& skeleton, const Varn::UtfString& name)
{
    const Varn::Skeleton* definition = skeleton.GetSkeleton().get();
    Varn::UtfString text(definition != nullptr ? definition->GetName().c_str() : "");
    text += "/";
    text += name;
    return text;
}

const Varn::SkeletalAnim* FindSkeletalAnim(const Varn::SkeletonInstance& skeleton,
                                           const Varn::UtfString& name)
{
    const Varn::Skeleton* definition = skeleton.GetSkeleton().get();
    return definition != nullptr ? definition->FindAnimation(Varn::IdString(name).GetValue()) : nullptr;
}

// The entities the entity owns, directly or through others, into the list.
void CollectOwned(const World* world, uint32_t entity, Varn::Vector<Varn::Entity>& out, bool recursive)
{
    Varn::OwnershipManager* ownership = world->GetOwnershipManager();
    if (ownership != nullptr)
        ownership->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(entity), out, recursive);
}

void StartSkeletal(const World* world, uint32_t entity, const Varn::UtfString& name, bool loop, float factor)
{
    if (!std::isfinite(factor))
        return;
    if (AnimState* state = FindState(world, entity, name))
    {
        state->Enable();
        state->SetLoop(loop);
        state->SetSpeed(factor);
    }
}

void StopSkeletal(const World* world, uint32_t entity, const Varn::UtfString& name)
{
    if (AnimState* state = FindState(world, entity, name))
        state->Disable();
}

bool IsLiving(const World* world, uint32_t entity)
{
    return world != nullptr && entity != Varn::Entity::INVALID_ID &&
           world->IsEntityAlive(Varn::Entity(entity));
}

void StartNode(World* world, uint32_t entity, const Varn::UtfString& name, bool loop)
{
    if (!IsLiving(world, entity))
        return;
    const Varn::IntrusivePtr<Varn::NodeAnimation> animation = FindNodeAnimation(name);
    Varn::NodeAnimationManager* animations = world->GetNodeAnimationManager();
    if (!animation || animations == nullptr)
        return;
    // Refused (and logged) by the store when the entity plays one already.
    Varn::NodeAnimationInstance* instance =
        animations->GetNodeAnimationMemMgr().CreateInstance(Varn::Entity(entity), animation, loop);
    if (instance == nullptr)
        return;
    // The entity's script hears the node animation end through its
    // animation listener, when it has one.
    const LuaManager* scripts = world->GetLuaManager();
    const LuaInstance* record = scripts != nullptr ? scripts->FindInstance(entity) : nullptr;
    if (LuaAnimationListener* listener = record != nullptr ? record->GetAnimationListener() : nullptr)
        instance->AddListener(listener);
}

void StopNode(World* world, uint32_t entity)
{
    Varn::NodeAnimationManager* animations = world != nullptr ? world->GetNodeAnimationManager() : nullptr;
    if (animations == nullptr || !IsLiving(world, entity))
        return;
    Varn::NodeAnimationMemMgr& store = animations->GetNodeAnimationMemMgr();
    if (store.GetInstance(Varn::Entity(entity)) != nullptr)
        store.DestroyInstance(Varn::Entity(entity));
}

float NodeDuration(const Varn::UtfString& name)
{
    const Varn::IntrusivePtr<Varn::NodeAnimation> animation = FindNodeAnimation(name);
    return animation ? animation->GetLength() : -1.0f;
}

float SkeletalDuration(const Varn::SkeletonInstance& skeleton, const Varn::UtfString& name)
{
    const Varn::SkeletalAnim* animation = FindSkeletalAnim(skeleton, name);
    return animation != nullptr ? animation->GetLength() : -1.0f;
}
} // namespace

void AnimationService::StartAnim(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "StartAnim(unsigned, const UtfString&)", entity, name);
    StartSkeletal(GetWorld(), entity, name, true, 1.0f);
}

void AnimationService::StartAnim(unsigned entity, const Varn::UtfString& name, bool loop)
{
    ServiceCallText::Record("AnimationService", "StartAnim(unsigned, const UtfString&, bool)", entity, name,
                            loop);
    StartSkeletal(GetWorld(), entity, name, loop, 1.0f);
}

void AnimationService::StartAnim(unsigned entity, const Varn::UtfString& name, bool loop, float factor)
{
    ServiceCallText::Record("AnimationService", "StartAnim(unsigned, const UtfString&, bool, float)", entity,
                            name, loop, factor);
    StartSkeletal(GetWorld(), entity, name, loop, factor);
}

// The time is not used: the state starts from its beginning.
void AnimationService::StartAnimAt(unsigned entity, const Varn::UtfString& name, bool loop, float time)
{
    ServiceCallText::Record("AnimationService", "StartAnimAt(unsigned, const UtfString&, bool, float)",
                            entity, name, loop, time);
    StartSkeletal(GetWorld(), entity, name, loop, 1.0f);
}

void AnimationService::StartAnimAt(unsigned entity, const Varn::UtfString& name, bool loop, float time,
                                   float factor)
{
    ServiceCallText::Record("AnimationService", "StartAnimAt(unsigned, const UtfString&, bool, float, float)",
                            entity, name, loop, time, factor);
    StartSkeletal(GetWorld(), entity, name, loop, factor);
}

void AnimationService::StopAnim(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "StopAnim(unsigned, const UtfString&)", entity, name);
    StopSkeletal(GetWorld(), entity, name);
}

void AnimationService::StopAnims(unsigned entity)
{
    ServiceCallText::Record("AnimationService", "StopAnims(unsigned)", entity);
    Varn::SkeletonInstance* skeleton = LivingSkeleton(GetWorld(), entity);
    if (skeleton == nullptr)
        return;
    // Over a copy: a listener told of a stop may start other states.
    Varn::Vector<AnimState*> states;
    for (AnimState& state : skeleton->GetAnimationStates())
        states.push_back(&state);
    for (AnimState* state : states)
        state->Disable();
}

bool AnimationService::IsAnimActive(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "IsAnimActive(unsigned, const UtfString&)", entity, name);
    const AnimState* state = FindState(GetWorld(), entity, name);
    return state != nullptr && state->IsEnabled();
}

void AnimationService::SetAnimLooped(unsigned entity, const Varn::UtfString& name, bool loop)
{
    ServiceCallText::Record("AnimationService", "SetAnimLooped(unsigned, const UtfString&, bool)", entity,
                            name, loop);
    if (AnimState* state = FindState(GetWorld(), entity, name))
        state->SetLoop(loop);
}

void AnimationService::StartNodeAnim(unsigned entity, const Varn::UtfString& name, bool loop)
{
    ServiceCallText::Record("AnimationService", "StartNodeAnim(unsigned, const UtfString&, bool)", entity,
                            name, loop);
    StartNode(GetWorld(), entity, name, loop);
}

// Whatever the entity plays goes, whatever its name.
void AnimationService::StopNodeAnim(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "StopNodeAnim(unsigned, const UtfString&)", entity, name);
    StopNode(GetWorld(), entity);
}

void AnimationService::StartBossAnim(unsigned entity, const Varn::UtfString& name, bool loop)
{
    ServiceCallText::Record("AnimationService", "StartBossAnim(unsigned, const UtfString&, bool)", entity,
                            name, loop);
    StartBossAnimOn(entity, name, loop, 0);
}

void AnimationService::StartBossAnimOn(uint32_t entity, const Varn::UtfString& name, bool loop,
                                       uint32_t depth)
{
    World* world = GetWorld();
    Varn::SkeletonInstance* skeleton = LivingSkeleton(world, entity);
    if (skeleton == nullptr || depth > MAX_BOSS_DEPTH)
        return;
    const Varn::SkeletalAnim* animation = FindSkeletalAnim(*skeleton, name);
    StartNode(world, entity, BossNodeAnimationName(*skeleton, name), loop);
    if (animation != nullptr && animation->GetLength() > 0.0f)
        StartSkeletal(world, entity, name, loop, 1.0f);
    Varn::TempEntityList::Scope owned;
    CollectOwned(world, entity, owned.Get(), false);
    for (const Varn::Entity child : owned.Get())
        StartBossAnimOn(child.id, name, loop, depth + 1);
}

void AnimationService::SetBossAnimFactor(unsigned entity, const Varn::UtfString& name, float factor)
{
    ServiceCallText::Record("AnimationService", "SetBossAnimFactor(unsigned, const UtfString&, float)",
                            entity, name, factor);
    if (std::isfinite(factor))
        SetBossAnimFactorOn(entity, name, factor, 0);
}

void AnimationService::SetBossAnimFactorOn(uint32_t entity, const Varn::UtfString& name, float factor,
                                           uint32_t depth)
{
    World* world = GetWorld();
    Varn::SkeletonInstance* skeleton = LivingSkeleton(world, entity);
    if (skeleton == nullptr || depth > MAX_BOSS_DEPTH)
        return;
    if (AnimState* state = skeleton->FindAnimationState(Varn::IdString(name)))
        state->SetSpeed(factor);
    Varn::TempEntityList::Scope owned;
    CollectOwned(world, entity, owned.Get(), false);
    for (const Varn::Entity child : owned.Get())
        SetBossAnimFactorOn(child.id, name, factor, depth + 1);
}

void AnimationService::StopBossAnim(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "StopBossAnim(unsigned, const UtfString&)", entity, name);
    StopBossAnimOn(entity, name, 0);
}

void AnimationService::StopBossAnimOn(uint32_t entity, const Varn::UtfString& name, uint32_t depth)
{
    World* world = GetWorld();
    Varn::SkeletonInstance* skeleton = LivingSkeleton(world, entity);
    if (skeleton == nullptr || depth > MAX_BOSS_DEPTH)
        return;
    StopNode(world, entity);
    if (FindSkeletalAnim(*skeleton, name) != nullptr)
        StopSkeletal(world, entity, name);
    Varn::TempEntityList::Scope owned;
    CollectOwned(world, entity, owned.Get(), false);
    for (const Varn::Entity child : owned.Get())
        StopBossAnimOn(child.id, name, depth + 1);
}

float AnimationService::GetAnimDuration(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "GetAnimDuration(unsigned, const UtfString&)", entity, name);
    const Varn::SkeletonInstance* skeleton = LivingSkeleton(GetWorld(), entity);
    return skeleton != nullptr ? SkeletalDuration(*skeleton, name) : -1.0f;
}

// The entity is not consulted: node animations are the library's.
float AnimationService::GetNodeAnimDuration(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "GetNodeAnimDuration(unsigned, const UtfString&)", entity,
                            name);
    return NodeDuration(name);
}

float AnimationService::OwnBossAnimDuration(uint32_t entity, const Varn::UtfString& name)
{
    const Varn::SkeletonInstance* skeleton = LivingSkeleton(GetWorld(), entity);
    if (skeleton == nullptr)
        return -1.0f;
    return std::max(NodeDuration(BossNodeAnimationName(*skeleton, name)), SkeletalDuration(*skeleton, name));
}

// The longest over the tree is the longest of each entity's own: every
// entity of the tree is looked at once.
float AnimationService::GetBossAnimDuration(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("AnimationService", "GetBossAnimDuration(unsigned, const UtfString&)", entity,
                            name);
    World* world = GetWorld();
    if (!IsLiving(world, entity))
        return -1.0f;
    float longest = OwnBossAnimDuration(entity, name);
    Varn::TempEntityList::Scope owned;
    CollectOwned(world, entity, owned.Get(), true);
    for (const Varn::Entity child : owned.Get())
        longest = std::max(longest, OwnBossAnimDuration(child.id, name));
    return longest;
}
} // namespace Tarvik
