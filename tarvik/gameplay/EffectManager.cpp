#include "tarvik/gameplay/EffectManager.h"

#include "tarvik/app/OptionTables.h"
#include "tarvik/gameplay/EffectLimits.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/LightProxy.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Tarvik
{
namespace
{
template <class T>
uint64_t EffectMaskOf()
{
    return Varn::Component<T>::s_type.mask;
}

// Unknown names come from scripts and data: each is reported once, and only
// so many are remembered.
constexpr size_t UNKNOWN_BLUEPRINTS_REMEMBERED = 256;

// The light fades' value: the colour pair from its start to zero over the
// fade time, reporting the end once that time has passed.
struct EffectLightFadeFunction
{
    EffectManager::Vector4Pair start;
    float seconds;
    float time = 0.0f;

    std::pair<EffectManager::Vector4Pair, bool> operator()(float dt)
    {
        time += dt;
        const float t = std::min(std::max(time, 0.0f), seconds);
        const float left = seconds > 0.0f ? 1.0f - t / seconds : 0.0f;
        return {start * left, time > seconds};
    }
};

bool NearZero(const Varn::Math::Vector4<float>& v)
{
    constexpr float EPSILON = 1.1920929e-7f;
    return std::fabs(v.x) <= EPSILON && std::fabs(v.y) <= EPSILON && std::fabs(v.z) <= EPSILON &&
           std::fabs(v.w) <= EPSILON;
}

bool AtLeast(const Varn::Math::Vector4<float>& a, const Varn::Math::Vector4<float>& b)
{
    return a.x >= b.x && a.y >= b.y && a.z >= b.z && a.w >= b.w;
}

std::string EffectBlueprintName(uint32_t hash)
{
    const char* text = Varn::IdString::GetString(hash);
    return text != nullptr && text[0] != '\0' ? std::string(text) : std::to_string(hash);
}
} // namespace

EffectManager::EffectManager(World* world) : GameplayManager(world, "EffectManager")
{
    Init(nullptr, true);
}

EffectManager::EffectManager(World* world, Varn::SeekableStream* limits)
    : GameplayManager(world, "EffectManager")
{
    Init(limits, false);
}

EffectManager::~EffectManager()
{
    if (m_densityCallback != 0)
        if (Varn::Config* config = Varn::Config::Instance())
            config->UnregisterCallback(m_densityCallback);
}

void EffectManager::Init(Varn::SeekableStream* limits, bool fromResources)
{
    if (Varn::Config* config = Varn::Config::Instance())
    {
        m_densityCallback = config->RegisterCallback("g_effects_density",
                                                     [this](const Varn::UtfString&) { OnDensityChanged(); });
        OnDensityChanged();
        config->GetValue<int32_t>("lights_limits", m_lightsLimit, 2);
    }
    m_stripMask = EffectMaskOf<ShockWaveComp>() | EffectMaskOf<Varn::AffectorComp>() |
                  EffectMaskOf<Varn::LightComp>() | EffectMaskOf<Varn::RenderableDescComp>() |
                  EffectMaskOf<Varn::ParticleDescComp>();
    const Varn::Math::Aabb<float> box =
        m_world != nullptr ? m_world->GetSceneParams().m_boundingBox : Varn::Math::Aabb<float>();
    m_lightOctree.reset(new Octree<uint32_t>(box, 2));

    Varn::IntrusivePtr<Varn::OgreDataStream> opened;
    if (fromResources)
    {
        opened = Varn::OpenResourceStream(LIMITS_FILE);
        limits = opened.get();
    }
    // Without the file every transient effect is untracked and culled at
    // the default distance.
    if (limits != nullptr)
        LoadLimits(*limits);
}

bool EffectManager::LoadLimits(Varn::SeekableStream& stream)
{
    const bool read = m_limits.Read(stream);
    if (!read && Varn::enable_logs)
        Varn::Log((std::string("Error: ") + LIMITS_FILE + " is not a key/value text").c_str(), VARN_SOURCE,
                  __LINE__);
    return read;
}

void EffectManager::OnDensityChanged()
{
    if (const Varn::Config* config = Varn::Config::Instance())
        m_effectsLimit.store(ReadEffectsLimit(*config), std::memory_order_relaxed);
}

// ---- creation ---------------------------------------------------------------------------------------

bool EffectManager::IsFloating(Varn::Entity entity) const
{
    const WorldFxManager* fx = m_world != nullptr ? m_world->GetWorldFxManager() : nullptr;
    return fx != nullptr && fx->IsFloating(entity.id);
}

Varn::Entity EffectManager::Make(Varn::Entity parent, bool attached, Varn::IdString blueprint,
                                 Varn::IdString bone, const Varn::Math::Transform& transform,
                                 uint64_t excludeMask, Varn::IdString& made)
{
    if (m_world == nullptr)
        return Varn::Entity();
    Varn::Math::Vector3<float> check = transform.position;
    if (m_world->IsEntityAlive(parent))
    {
        if (const Varn::Node* node = m_world->GetNode(parent))
            check = node->GetDerivedPosition();
        if (IsFloating(parent))
            return Varn::Entity();
    }

    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* found = blueprints != nullptr && blueprint.GetValue() != 0
                                             ? blueprints->FindByHash(blueprint.GetValue())
                                             : nullptr;
    if (found != nullptr && (found->GetComponentMask() & EffectMaskOf<RandomBlueprintComp>()) != 0)
    {
        const RandomBlueprintComp* random = found->FindComponent<RandomBlueprintComp>();
        blueprint = random != nullptr ? random->PickBlueprint() : Varn::IdString();
        found = blueprint.GetValue() != 0 ? blueprints->FindByHash(blueprint.GetValue()) : nullptr;
    }
    // Blueprint 0 is "no effect": a caller whose data names none asks for
    // nothing, which is no fault to report.
    if (found == nullptr && blueprint.GetValue() == 0)
        return Varn::Entity();
    if (found == nullptr)
    {
        const uint32_t hash = blueprint.GetValue();
        const auto at = std::lower_bound(m_unknownBlueprints.begin(), m_unknownBlueprints.end(), hash);
        if ((at == m_unknownBlueprints.end() || *at != hash) &&
            m_unknownBlueprints.size() < UNKNOWN_BLUEPRINTS_REMEMBERED)
        {
            m_unknownBlueprints.insert(at, hash);
            if (Varn::enable_logs)
                Varn::Log(("Error: no effect blueprint " + EffectBlueprintName(hash) + ": no effect is made")
                              .c_str(),
                          VARN_SOURCE, __LINE__);
        }
        return Varn::Entity();
    }

    const Admission admission = Admit(blueprint.GetValue(), check, *found);
    uint64_t exclude = excludeMask;
    if (!admission.visible)
    {
        // Unseen: made without its visual parts, when anything is left.
        exclude |= m_stripMask;
        const uint64_t kept =
            ~(m_stripMask | EffectMaskOf<Varn::NoSaveComp>() | EffectMaskOf<LifeTimeComp>());
        if ((found->GetComponentMask() & kept) == 0)
            return Varn::Entity();
    }
    Varn::Entity effect;
    if (!attached)
        effect = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, exclude);
    else if (bone.GetValue() == 0)
        effect = m_world->CreateEntityFromBlueprint(blueprint.GetValue(), parent, transform, exclude);
    else
    {
        if (admission.visible && m_world->GetSkeleton(parent) == nullptr)
            return Varn::Entity();
        effect = m_world->CreateBoneChildEntityFromBlueprint(blueprint.GetValue(), parent, bone, transform,
                                                             exclude);
    }
    if (effect.IsValid() && admission.visible)
        AfterCreation(effect, check, admission);
    made = blueprint;
    return effect;
}

Varn::Entity EffectManager::CreateEffect(Varn::Entity parent, Varn::IdString blueprint, Varn::IdString bone,
                                         Varn::IdString tag, const Varn::Math::Transform& transform,
                                         uint64_t excludeMask)
{
    if (m_world == nullptr || !m_world->IsEntityAlive(parent))
        return Varn::Entity();
    Varn::IdString made;
    const Varn::Entity effect = Make(parent, true, blueprint, bone, transform, excludeMask, made);
    if (!effect.IsValid())
        return effect;
    Effect record;
    record.entity = effect;
    record.blueprint = blueprint;
    record.tag = tag;
    record.bone = bone;
    Record(parent, record);
    return effect;
}

bool EffectManager::CreateEffect(Varn::Entity& out, Varn::Entity parent, Varn::IdString blueprint,
                                 Varn::IdString bone, Varn::IdString tag,
                                 const Varn::Math::Transform& transform, uint32_t flags)
{
    out = CreateEffect(parent, blueprint, bone, tag, transform, static_cast<uint64_t>(flags));
    return out.IsValid();
}

Varn::Entity EffectManager::SpawnEffect(Varn::IdString blueprint, const Varn::Math::Transform& transform,
                                        Varn::Entity reference)
{
    Varn::IdString made;
    return Make(reference, false, blueprint, Varn::IdString(), transform, 0, made);
}

void EffectManager::Record(Varn::Entity parent, const Effect& effect)
{
    m_effects[parent.id].push_back(effect);
    m_parentOf[effect.entity.id] = parent.id;
}

// ---- queries ----------------------------------------------------------------------------------------

uint32_t EffectManager::CountEffects(Varn::Entity entity, Varn::IdString blueprint) const
{
    const auto found = m_effects.find(entity.id);
    if (found == m_effects.end())
        return 0;
    uint32_t count = 0;
    for (const Effect& effect : found->second)
        count += effect.blueprint == blueprint ? 1u : 0u;
    return count;
}

const Varn::Vector<EffectManager::Effect>* EffectManager::GetEffects(Varn::Entity entity) const
{
    const auto found = m_effects.find(entity.id);
    return found == m_effects.end() || found->second.empty() ? nullptr : &found->second;
}

void EffectManager::GetEntityEffects(Varn::Entity parent, Varn::Vector<Effect>& out) const
{
    const auto found = m_effects.find(parent.id);
    if (found != m_effects.end())
        out = found->second;
}

Varn::Entity EffectManager::FindParent(Varn::Entity effect) const
{
    const auto found = m_parentOf.find(effect.id);
    return found == m_parentOf.end() ? Varn::Entity() : Varn::Entity(found->second);
}

bool EffectManager::IsLimited(Varn::Entity effect) const
{
    return std::any_of(m_tracked.begin(), m_tracked.end(),
                       [effect](const Tracked& tracked) { return tracked.effect == effect; });
}

namespace
{
bool EffectOctreeHolds(const Octree<uint32_t>::Node* node, uint32_t id)
{
    if (node == nullptr)
        return false;
    for (const Octree<uint32_t>::Item& item : node->items)
        if (item.value == id)
            return true;
    for (const Octree<uint32_t>::Node* child : node->children)
        if (EffectOctreeHolds(child, id))
            return true;
    return false;
}
} // namespace

bool EffectManager::IsInLightOctree(Varn::Entity effect) const
{
    return m_lightOctree && EffectOctreeHolds(m_lightOctree->GetRoot(), effect.id);
}

// ---- removal ----------------------------------------------------------------------------------------

template <class Pick>
void EffectManager::RemoveWhere(Varn::Entity parent, bool all, Pick&& pick)
{
    const auto found = m_effects.find(parent.id);
    if (found == m_effects.end())
        return;
    Varn::Vector<Varn::Entity>& doomed = Varn::TempEntityList::Acquire();
    Varn::Vector<Effect>& effects = found->second;
    for (size_t i = 0; i < effects.size();)
    {
        if (pick(effects[i]))
        {
            doomed.push_back(effects[i].entity);
            effects.erase(effects.begin() + static_cast<std::ptrdiff_t>(i));
            if (!all)
                break;
        }
        else
            ++i;
    }
    // After the records: destroying an effect may come back here.
    for (const Varn::Entity effect : doomed)
        DestroyEffect(effect);
    Varn::TempEntityList::Release();
}

void EffectManager::RemoveEffect(Varn::Entity entity, Varn::IdString blueprint)
{
    RemoveWhere(entity, false, [blueprint](const Effect& e) { return e.blueprint == blueprint; });
}

void EffectManager::RemoveEffect(Varn::Entity entity, Varn::IdString blueprint, Varn::IdString bone)
{
    RemoveWhere(entity, false,
                [blueprint, bone](const Effect& e) { return e.blueprint == blueprint && e.bone == bone; });
}

void EffectManager::RemoveEffectsWithBlueprint(Varn::Entity parent, Varn::IdString blueprint)
{
    RemoveWhere(parent, true, [blueprint](const Effect& e) { return e.blueprint == blueprint; });
}

void EffectManager::RemoveEffectsWithBone(Varn::Entity parent, Varn::IdString bone)
{
    RemoveWhere(parent, true, [bone](const Effect& e) { return e.bone == bone; });
}

void EffectManager::RemoveTaggedEffects(Varn::Entity parent, Varn::IdString tag)
{
    RemoveWhere(parent, true, [tag](const Effect& e) { return e.tag == tag; });
}

void EffectManager::RemoveEntityEffects(Varn::Entity entity)
{
    GameplayCallTrace::Record(m_name, "RemoveEntityEffects", entity.id);
    const auto found = m_effects.find(entity.id);
    if (found == m_effects.end())
        return;
    Varn::Vector<Effect> effects;
    effects.swap(found->second);
    m_effects.erase(found);
    for (const Effect& effect : effects)
        DestroyEffect(effect.entity);
}

void EffectManager::DestroyEffect(Varn::Entity effect)
{
    Forget(effect);
    if (m_world != nullptr && m_world->IsEntityAlive(effect))
        m_world->DestroyEntity(effect);
}

void EffectManager::Forget(Varn::Entity effect)
{
    m_parentOf.erase(effect.id);
    const auto tracked = std::find_if(m_tracked.begin(), m_tracked.end(),
                                      [effect](const Tracked& entry) { return entry.effect == effect; });
    if (tracked != m_tracked.end())
        m_tracked.erase(tracked);
    if (m_lightOctree)
        m_lightOctree->Remove(effect.id);
}

void EffectManager::DetachEffect(Varn::Entity parent, Varn::IdString blueprint)
{
    const auto found = m_effects.find(parent.id);
    if (found == m_effects.end())
        return;
    Varn::Vector<Effect>& effects = found->second;
    const auto at = std::find_if(effects.begin(), effects.end(),
                                 [blueprint](const Effect& e) { return e.blueprint == blueprint; });
    if (at == effects.end())
        return;
    const Varn::Entity effect = at->entity;
    effects.erase(at);
    m_parentOf.erase(effect.id);
    if (m_world != nullptr && m_world->GetNode(effect) != nullptr)
        m_world->ResetNodeToRoot(effect);
}

void EffectManager::DetachEffect(Varn::Entity parent, Varn::IdString blueprint, Varn::IdString bone)
{
    const auto found = m_effects.find(parent.id);
    if (found == m_effects.end())
        return;
    Varn::Vector<Effect>& effects = found->second;
    const auto at = std::find_if(effects.begin(), effects.end(),
                                 [blueprint, bone](const Effect& e)
                                 { return e.blueprint == blueprint && e.bone == bone; });
    if (at == effects.end())
        return;
    const Varn::Entity effect = at->entity;
    effects.erase(at);
    m_parentOf.erase(effect.id);
    if (m_world != nullptr && m_world->GetNode(effect) != nullptr)
        m_world->ResetNodeToRoot(effect);
}

void EffectManager::ReattachBoneEffects(Varn::Entity parent)
{
    if (m_world == nullptr)
        return;
    Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(parent);
    if (skeleton == nullptr)
        return;
    RemoveWhere(parent, true,
                [this, skeleton, parent](const Effect& e)
                {
                    if (e.bone.GetValue() == 0)
                        return false;
                    Varn::Bone* bone = skeleton->FindNode(e.bone);
                    if (bone == nullptr || m_world->GetNode(e.entity) == nullptr)
                        return true;
                    m_world->AttachToBone(parent, e.entity, e.bone);
                    return false;
                });
}

// ---- blueprints and saves ---------------------------------------------------------------------------

namespace
{
Varn::Math::Transform EffectDescTransform(const EffectDesc& desc, bool alwaysUp)
{
    Varn::Math::Transform transform;
    transform.position = desc.m_offset;
    if (!alwaysUp)
        transform.orientation = desc.m_orientation;
    return transform;
}
} // namespace

void EffectManager::CreateBlueprintEffects(const Varn::EntityBlueprint& blueprint, Varn::Entity entity)
{
    const EffectComp* effects = blueprint.FindComponent<EffectComp>();
    const EffectDescComp* descs = blueprint.FindComponent<EffectDescComp>();
    // Copies: making an effect may reach the blueprints again.
    CreateListedEffects(entity, effects != nullptr ? *effects : EffectComp(),
                        descs != nullptr ? *descs : EffectDescComp());
}

void EffectManager::CreateBlueprintEffects(Varn::EntitiesState& state, Varn::Entity entity)
{
    const EffectComp* effects = state.Get<EffectComp>(entity);
    const EffectDescComp* descs = state.Get<EffectDescComp>(entity);
    const EffectComp savedEffects = effects != nullptr ? *effects : EffectComp();
    const EffectDescComp described = descs != nullptr ? *descs : EffectDescComp();
    state.RemoveComponent(entity, Varn::Component<EffectComp>::s_type.index);
    state.RemoveComponent(entity, Varn::Component<EffectDescComp>::s_type.index);
    CreateListedEffects(entity, savedEffects, described);
}

void EffectManager::CreateListedEffects(Varn::Entity entity, const EffectComp& savedEffects,
                                        const EffectDescComp& described)
{
    for (const EffectComp::Effect& saved : savedEffects.m_effects)
    {
        Effect record;
        record.entity = Varn::Entity(saved.m_id);
        record.blueprint = saved.m_bp;
        record.bone = saved.m_bone;
        record.tag = saved.m_type;
        record.alwaysUp = saved.m_alwaysUp;
        Record(entity, record);
    }
    for (const EffectDesc& desc : described.m_effects)
    {
        if (!desc.m_enabled)
            continue;
        const RandomEffect picked = desc.PickRandom();
        if (picked.m_blueprint.GetValue() == 0)
            continue;
        if (desc.m_delay > 0.0f)
        {
            // Arrives at the effect service, which makes it at the parent's
            // origin: the offset does not travel with it.
            if (m_world != nullptr)
                m_world->Post(Varn::HashString("Node"),
                              Varn::IntrusivePtr<Varn::Cms::Message>(new AttachEffectMsg(
                                  picked.m_blueprint.GetValue(), entity.id, picked.m_bone.GetValue())),
                              desc.m_delay);
            continue;
        }
        CreateEffect(entity, picked.m_blueprint, picked.m_bone, desc.m_group,
                     EffectDescTransform(desc, picked.m_alwaysUp), 0);
    }
}

void EffectManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    CreateBlueprintEffects(state, entity);
}

void EffectManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    CreateBlueprintEffects(blueprint, entity);
}

void EffectManager::SaveEffects(Varn::EntitiesState& state) const
{
    const NoSaveManager* noSave = m_world != nullptr ? m_world->GetNoSaveManager() : nullptr;
    for (const auto& entry : m_effects)
    {
        if (entry.second.empty())
            continue;
        EffectComp* saved = state.GetOrAdd<EffectComp>(Varn::Entity(entry.first));
        if (saved == nullptr)
            continue;
        for (const Effect& effect : entry.second)
        {
            if (noSave != nullptr && noSave->Contains(effect.entity.id))
                continue;
            EffectComp::Effect record;
            record.m_id = effect.entity.id;
            record.m_bp = effect.blueprint;
            record.m_bone = effect.bone;
            record.m_type = effect.tag;
            record.m_alwaysUp = effect.alwaysUp;
            saved->m_effects.push_back(record);
        }
    }
}

// ---- budget -----------------------------------------------------------------------------------------

EffectManager::Admission EffectManager::Admit(uint32_t blueprintHash,
                                              const Varn::Math::Vector3<float>& position,
                                              const Varn::EntityBlueprint& blueprint)
{
    Admission admission;
    const uint64_t mask = blueprint.GetComponentMask();
    if ((mask & EffectMaskOf<LifeTimeComp>()) == 0)
        return admission;
    admission.hasLight = (mask & EffectMaskOf<Varn::LightComp>()) != 0;
    float distance = EffectLimitTable::DEFAULT_DISTANCE;
    if (const EffectLimit* limit = m_limits.Find(blueprintHash))
    {
        admission.priority = limit->priority;
        admission.limited = true;
        distance = limit->distance;
    }
    const Varn::GraphicsProxyManager* proxies =
        m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    admission.visible = proxies != nullptr && proxies->IsSphereInAnyCamera(position, distance);
    if (admission.visible && admission.hasLight && admission.limited)
        EnforceLightLimit(position, blueprint);
    return admission;
}

void EffectManager::EnforceLightLimit(const Varn::Math::Vector3<float>& position,
                                      const Varn::EntityBlueprint& blueprint)
{
    const Varn::LightComp* light = blueprint.FindComponent<Varn::LightComp>();
    if (light == nullptr || !m_lightOctree)
        return;
    Varn::Vector<uint32_t> near;
    m_lightOctree->QuerySphere(Octree<uint32_t>::Sphere{0.5f * light->m_lightRange, position},
                               [&near](uint32_t id) { near.push_back(id); });
    const size_t limit = static_cast<size_t>(std::max(m_lightsLimit, 0));
    // The colours of the new effect's light: the older one fades from there.
    const Vector4Pair from{light->m_diffuse, light->m_specular};
    for (size_t first = 0; near.size() - first > limit; ++first)
    {
        const Varn::Entity older(near[first]);
        FadeOutForGood(older, from, 0.1f);
        m_lightOctree->Remove(older.id);
    }
}

void EffectManager::FadeOutForGood(Varn::Entity effect, const Vector4Pair& from, float seconds)
{
    Varn::AffectorManager* affectors = m_world != nullptr ? m_world->GetAffectorManager() : nullptr;
    if (affectors == nullptr)
        return;
    affectors->RemoveEntityAffectors(effect);
    affectors->CreateAffector<Vector4Pair>(
        effect,
        [](Varn::Entity entity, const Vector4Pair& value, Varn::World& world)
        {
            Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
            Varn::LightProxy* light = proxies != nullptr ? proxies->GetLightProxy(entity) : nullptr;
            if (light == nullptr)
                return;
            light->SetDiffuseColor(value.first);
            light->SetSpecularColor(value.second);
            if (NearZero(value.first) && NearZero(value.second))
                proxies->DestroyLightProxy(entity);
        },
        EffectLightFadeFunction{from, seconds}, true);
}

void EffectManager::AfterCreation(Varn::Entity effect, const Varn::Math::Vector3<float>& position,
                                  const Admission& admission)
{
    if (admission.priority != -1)
    {
        if (admission.hasLight && m_lightOctree)
            m_lightOctree->Insert(effect.id, position);
        m_tracked.push_back(Tracked{effect, admission.priority});
    }
    if (admission.hasLight)
        ScheduleLightFade(effect);
}

void EffectManager::ScheduleLightFade(Varn::Entity effect)
{
    float end = 0.0f;
    const Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    const auto* particles =
        proxies != nullptr ? static_cast<const Varn::ParticleRenderableProxy*>(
                                 proxies->FindRenderableProxy(effect, Varn::RenderableProxy::TYPE_PARTICLE))
                           : nullptr;
    if (particles != nullptr)
        if (Varn::ParticleManager* manager = Varn::ParticleManager::GetInstance())
            if (Varn::IntrusivePtr<Varn::Particle> resource =
                    manager->FindAs<Varn::Particle>(particles->GetTemplate().GetValue()))
                end = resource->GetDuration();
    if (LifeTimeManager* lifetimes = m_world->GetLifeTimeManager())
        if (const LifeTimeComp* life = lifetimes->Find(effect.id))
            end = std::min(end, life->GetRemaining());
    if (!(end > 0.0f))
        return;
    const float fade = std::min(0.4f, end);
    m_lightFades.push_back(LightFade{effect, end - fade, fade});
}

void EffectManager::Evict(Varn::Entity effect)
{
    if (Varn::GraphicsProxyManager* proxies =
            m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr)
    {
        proxies->DestroyEntityProxies(effect);
        if (const Varn::LightProxy* light = proxies->GetLightProxy(effect))
            FadeOutForGood(effect, Vector4Pair{light->GetDiffuseColor(), light->GetSpecularColor()}, 0.1f);
    }
    if (m_lightOctree)
        m_lightOctree->Remove(effect.id);
}

void EffectManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    if (m_world == nullptr)
        return;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    for (size_t i = 0; i < m_lightFades.size();)
    {
        LightFade& fade = m_lightFades[i];
        fade.delay -= dt;
        if (fade.delay > 0.0f)
        {
            ++i;
            continue;
        }
        const Varn::LightProxy* light = proxies != nullptr && m_world->IsEntityAlive(fade.effect)
                                            ? proxies->GetLightProxy(fade.effect)
                                            : nullptr;
        if (light != nullptr && affectors != nullptr)
        {
            affectors->RemoveEntityAffectors(fade.effect);
            affectors->CreateAffector<Vector4Pair>(
                fade.effect,
                [](Varn::Entity entity, const Vector4Pair& value, Varn::World& world)
                {
                    Varn::GraphicsProxyManager* lights = world.GetGraphicsProxyManager();
                    Varn::LightProxy* target = lights != nullptr ? lights->GetLightProxy(entity) : nullptr;
                    // Never brightens a light another fade dimmed further.
                    if (target == nullptr || !AtLeast(target->GetDiffuseColor(), value.first))
                        return;
                    target->SetDiffuseColor(value.first);
                    target->SetSpecularColor(value.second);
                },
                EffectLightFadeFunction{Vector4Pair{light->GetDiffuseColor(), light->GetSpecularColor()},
                                        fade.fade},
                true);
        }
        m_lightFades.erase(m_lightFades.begin() + static_cast<std::ptrdiff_t>(i));
    }

    const int32_t limit = GetEffectsLimit();
    if (static_cast<int64_t>(m_tracked.size()) <= static_cast<int64_t>(limit))
        return;
    int64_t excess = static_cast<int64_t>(m_tracked.size()) - limit;
    for (const std::unique_ptr<EffectLimit>& record : m_limits.GetRecords())
    {
        for (size_t i = 0; i < m_tracked.size() && excess > 0;)
        {
            if (m_tracked[i].priority != record->priority)
            {
                ++i;
                continue;
            }
            const Varn::Entity effect = m_tracked[i].effect;
            m_tracked.erase(m_tracked.begin() + static_cast<std::ptrdiff_t>(i));
            Evict(effect);
            --excess;
        }
        if (excess <= 0)
            break;
    }
}

void EffectManager::Events(uint32_t pass)
{
    if (pass == 0 && m_world != nullptr && m_world->GetEventManager() != nullptr)
        ProcessEvents(*m_world->GetEventManager());
}

void EffectManager::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<uint32_t>(events, 0,
                                       [this](uint32_t id)
                                       {
                                           const auto parent = m_parentOf.find(id);
                                           if (parent != m_parentOf.end())
                                           {
                                               const auto list = m_effects.find(parent->second);
                                               if (list != m_effects.end())
                                               {
                                                   Varn::Vector<Effect>& effects = list->second;
                                                   const auto at = std::find_if(
                                                       effects.begin(), effects.end(),
                                                       [id](const Effect& e) { return e.entity.id == id; });
                                                   if (at != effects.end())
                                                       effects.erase(at);
                                               }
                                           }
                                           Forget(Varn::Entity(id));
                                       });
}
} // namespace Tarvik
