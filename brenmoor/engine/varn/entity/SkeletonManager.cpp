#include "varn/entity/SkeletonManager.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/ParallelRanges.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/graphics/Skeleton.h"
#include "varn/perf/Profiler.h"

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

namespace Varn
{
SkeletonManager::SkeletonManager(NodeManager* nodes, SkeletonResourceManager* resources)
    : m_skeletons(nodes, AllocatorCore::Instance()), m_resources(resources)
{
}

SkeletonInstance* SkeletonManager::CreateSkeleton(Entity entity, uint32_t handle)
{
    if (m_resources == nullptr)
        return nullptr;
    IntrusivePtr<Skeleton> skeleton = m_resources->LoadSkeleton(handle);
    if (skeleton.get() == nullptr)
        return nullptr;
    return m_skeletons.CreateInstance(entity, skeleton);
}

void SkeletonManager::SetSkeleton(Entity entity, const SkeletonDescComp* desc,
                                  const AnimationComp* animations)
{
    if (desc == nullptr)
        return;
    m_skeletons.DestroyInstance(entity);
    SkeletonInstance* instance = CreateSkeleton(entity, desc->m_handle);
    if (instance == nullptr || animations == nullptr || animations->m_animations.empty())
        return;
    const float weight = 1.0f / static_cast<float>(animations->m_animations.size());
    for (const AnimationComp::Anim& anim : animations->m_animations)
    {
        AnimationState* state = instance->FindAnimationState(IdString(anim.m_animName));
        if (state == nullptr)
            continue;
        state->SetLoop(anim.m_animLoop);
        state->SetSpeed(anim.m_animFactor);
        state->SetWeight(weight);
        state->Enable();
        // A stored world carries how far each animation had played.
        state->SetTime(anim.m_animTime);
    }
}

void SkeletonManager::CreateFromBlueprint(const EntityBlueprint& blueprint, Entity entity)
{
    SetSkeleton(entity, blueprint.FindComponent<SkeletonDescComp>(),
                blueprint.FindComponent<AnimationComp>());
}

void SkeletonManager::CreateFromComponents(EntitiesState& state, Entity entity)
{
    SetSkeleton(entity, state.Get<SkeletonDescComp>(entity), state.Get<AnimationComp>(entity));
    state.RemoveComponent(entity, EntitiesState::TypeIndexOf<SkeletonDescComp>());
    state.RemoveComponent(entity, EntitiesState::TypeIndexOf<AnimationComp>());
}

void SkeletonManager::StoreToComponents(EntitiesState& state)
{
    for (const auto& entry : m_skeletons.GetInstances())
    {
        const Entity entity = entry.first;
        SkeletonInstance* instance = entry.second.get();
        if (SkeletonDescComp* desc = state.GetOrAdd<SkeletonDescComp>(entity))
            desc->m_handle = instance->GetSkeleton()->GetHandle();
        Vector<AnimationState>& states = instance->GetAnimationStates();
        if (std::none_of(states.begin(), states.end(), [](const AnimationState& s) { return s.IsEnabled(); }))
            continue;
        AnimationComp* animations = state.GetOrAdd<AnimationComp>(entity);
        if (animations == nullptr)
            continue;
        // Entries already there (copied from the blueprint) would start a
        // second time on loading and halve every weight.
        animations->m_animations.clear();
        for (const AnimationState& s : states)
        {
            if (s.IsEnabled())
                animations->AddAnimation(s.GetName().GetString(), s.IsLooping(), s.GetTime(), s.GetSpeed());
        }
    }
}

void SkeletonManager::ProcessDestroyedEntities(EventManager& events)
{
    ForEachDestroyedEntity(events, [this](Entity entity) { m_skeletons.DestroyInstance(entity); });
}

namespace
{
// With logs on, says once per skeleton and animation of the process that the
// animation plays: the first time an instance's state is a tenth of a
// second in.
void ReportProgress(const SkeletonInstance& instance)
{
    static constexpr float REPORT_TIME = 0.1f;
    static std::set<std::pair<uint32_t, uint32_t>> reported;
    const Skeleton* skeleton = instance.GetSkeleton().get();
    if (skeleton == nullptr)
        return;
    for (const SkeletonInstance::AnimationState* state : instance.GetActiveStates())
    {
        if (state->GetTime() < REPORT_TIME ||
            !reported.insert({skeleton->GetHandle(), state->GetName().GetValue()}).second)
            continue;
        Log(UtfString::Format("Skeleton %s: %s at %.2f s", skeleton->GetName().c_str(),
                              state->GetAnimation()->GetName().c_str(), state->GetTime())
                .c_str(),
            VARN_SOURCE, __LINE__);
    }
}
} // namespace

void SkeletonManager::Update(float seconds)
{
    if (Profiler* profiler = Profiler::Get())
        profiler->ReportValue("skeleton_count", static_cast<float>(m_skeletons.GetInstances().size()), 1);
    for (const auto& group : m_skeletons.GetGroups())
    {
        for (SkeletonInstance* instance : group.second.instances)
        {
            instance->UpdateAnimations(seconds);
            instance->ApplyAnimations();
            if (enable_logs)
                ReportProgress(*instance);
        }
    }
}

Vector<uint32_t> SkeletonManager::PlanBoneTasks(uint32_t groups, uint32_t processors)
{
    Vector<uint32_t> sizes;
    if (groups == 0)
        return sizes;
    const uint32_t ranges = std::min(groups, std::max(1u, processors < 2 ? 1u : processors));
    for (uint32_t i = 0; i < ranges; ++i)
        sizes.push_back(groups / ranges + (i < groups % ranges ? 1 : 0));
    return sizes;
}

void SkeletonManager::UpdateBones()
{
    UpdateBones(std::thread::hardware_concurrency());
}

void SkeletonManager::UpdateBones(uint32_t processors)
{
    Vector<const SkeletonMemMgr::SkeletonGrouped*> groups;
    for (const auto& group : m_skeletons.GetGroups())
        groups.push_back(&group.second);
    const Vector<uint32_t> plan = PlanBoneTasks(static_cast<uint32_t>(groups.size()), processors);
    if (plan.empty())
        return;
    const auto updateRange = [](const SkeletonMemMgr::SkeletonGrouped* const* range, uint32_t size)
    {
        for (uint32_t g = 0; g < size; ++g)
        {
            for (SkeletonInstance* instance : range[g]->instances)
            {
                instance->UpdateDerived(0, ALL_BONES);
                instance->UpdateBoneNodes();
            }
        }
    };
    // The last range runs on this thread, which would otherwise only wait:
    // a single range never leaves it. Every task ends before the ranges they
    // read go away.
    Vector<size_t> firsts;
    firsts.reserve(plan.size());
    size_t first = 0;
    for (const uint32_t size : plan)
    {
        firsts.push_back(first);
        first += size;
    }
    RunRanges(static_cast<uint32_t>(plan.size()),
              [&](uint32_t task) { updateRange(groups.data() + firsts[task], plan[task]); });
}

void SkeletonManager::UpdateFromNodes()
{
    for (const auto& group : m_skeletons.GetGroups())
    {
        for (SkeletonInstance* instance : group.second.instances)
            instance->UpdateWorldTransforms();
    }
}
} // namespace Varn
