#include "varn/graphics/particle/ParticleRenderable.h"

#include "varn/base/Errors.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/particle/ParticleKit.h"

#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgreRenderQueue.h>
#include <OgreRenderQueueSortingGrouping.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace Varn
{
namespace
{
// Logs a material and key that cannot be drawn once, not every frame.
void LogUndrawable(const Ogre::Material* material, uint32_t key, const char* why, int32_t line)
{
    static std::mutex mutex;
    static std::set<std::pair<const Ogre::Material*, uint32_t>> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged.insert({material, key}).second)
            return;
    }
    const std::string name = material != nullptr ? material->getName() : std::string("(none)");
    Log(("Particle output of material " + name + ", technique key " + std::to_string(key) +
         " is not drawn: " + why)
            .c_str(),
        VARN_SOURCE, line);
}

Ogre::Material* ErrorMaterial()
{
    if (MaterialManager* materials = MaterialManager::GetInstance())
        if (IntrusivePtr<Material> error = materials->FindMaterial(IdString("error").GetValue()))
            return error->GetOgreResource().get();
    if (Ogre::MaterialManager* ogre = Ogre::MaterialManager::getSingletonPtr())
        return ogre->getByName("error", Ogre::RGN_AUTODETECT).get();
    return nullptr;
}

// Turns the renderables of the queue into sub-renderables of one group.
class ParticleVisitor : public Ogre::QueuedRenderableVisitor
{
public:
    explicit ParticleVisitor(Vector<ParticleSubRenderable>& slots) : m_slots(slots) {}

    void SetGroup(uint8_t group) noexcept { m_group = group; }

    void visit(Ogre::RenderablePass* item) override { Add(item->renderable); }
    void visit(const Ogre::Pass*, Ogre::RenderableList& renderables) override
    {
        for (Ogre::Renderable* renderable : renderables)
            Add(renderable);
    }

private:
    void Add(Ogre::Renderable* renderable)
    {
        // A renderable of a technique with several passes is listed once
        // per pass; it gets one sub-renderable.
        if (std::find(m_seen.begin(), m_seen.end(), renderable) != m_seen.end())
            return;
        m_seen.push_back(renderable);
        m_slots.emplace_back();
        ParticleSubRenderable& sub = m_slots.back();
        Ogre::RenderOperation op;
        renderable->getRenderOperation(op);
        Ogre::Matrix4 world;
        renderable->getWorldTransforms(&world);
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                sub.world[column * 4 + row] = world[row][column];
        sub.vertexData = op.vertexData;
        sub.indexData = op.indexData;
        sub.operationType = static_cast<uint32_t>(op.operationType);
        sub.useIndexes = op.useIndexes ? 1 : 0;
        sub.SetQueueGroup(m_group);
        const Ogre::MaterialPtr& material = renderable->getMaterial();
        sub.material = material ? material.get() : ErrorMaterial();
        sub.techniqueKey = ParticleKit::GetTechniqueKey(*renderable);
        sub.source = renderable;
    }

    Vector<ParticleSubRenderable>& m_slots;
    Vector<Ogre::Renderable*> m_seen;
    uint8_t m_group = 0;
};

// One Ogre render queue per thread, for the frame tasks that rebuild at once.
// A queue filled under one kit (and its root) is not used under the next:
// the thread then starts a new one.
Ogre::RenderQueue& ThreadRenderQueue()
{
    thread_local std::unique_ptr<Ogre::RenderQueue> queue;
    thread_local uint64_t kit = 0;
    const uint64_t current = ParticleKit::GetInstallCount();
    if (!queue || kit != current)
    {
        queue.reset(new Ogre::RenderQueue());
        kit = current;
    }
    return *queue;
}

// Empties a queue of our own. Ogre's RenderQueue::clear empties the scene
// managers' queues (all of them, whichever thread calls it) and leaves the
// queue it is called on as it was.
void ClearOwnQueue(Ogre::RenderQueue& queue)
{
    for (const std::unique_ptr<Ogre::RenderQueueGroup>& group : queue._getQueueGroups())
        if (group)
            group->clear(false);
}

const Ogre::Quaternion& QuarterTurnAboutX()
{
    static const Ogre::Quaternion turn(Ogre::Degree(90.0f), Ogre::Vector3::UNIT_X);
    return turn;
}
} // namespace

// ---- Sub-renderables ----

ParticleSubRenderable::ParticleSubRenderable() : SimpleRenderable(1) {}

ParticleSubRenderable::ParticleSubRenderable(const ParticleSubRenderable& other)
    : SimpleRenderable(other.GetTypeIndex()), useIndexes(other.useIndexes), techniqueKey(other.techniqueKey),
      material(other.material), source(other.source)
{
    // The data stay the kit's: a copy borrows them as the original does.
    vertexData = other.vertexData;
    indexData = other.indexData;
    operationType = other.operationType;
    SetQueueGroup(other.GetOwnQueueGroup());
    SetVisibilityMask(other.GetVisibilityMask());
    SetMaterialTraits(other.GetMaterialTraits());
    std::copy(other.world, other.world + 16, world);
}

uint32_t ParticleSubRenderable::GetPasses(PassEntry* out, uint32_t capacity) const
{
    if (material == nullptr)
    {
        LogUndrawable(material, techniqueKey, "no material", __LINE__);
        return 0;
    }
    Ogre::Technique* technique = ParticleTechniqueBuilder::GetTechniqueForKey(*material, techniqueKey);
    if (technique == nullptr)
    {
        LogUndrawable(material, techniqueKey, "the material has no technique for the key", __LINE__);
        return 0;
    }
    const uint32_t passes = technique->getNumPasses();
    if (passes > capacity)
    {
        LogUndrawable(material, techniqueKey, "the technique has more passes than a draw takes", __LINE__);
        return 0;
    }
    for (uint32_t i = 0; i < passes; ++i)
    {
        out[i].renderable = this;
        out[i].pass = technique->getPass(static_cast<unsigned short>(i));
    }
    return passes;
}

// ---- Particle renderables ----

ParticleRenderable::ParticleRenderable() : SynchronizableRenderable(TYPE_INDEX) {}

ParticleRenderable::~ParticleRenderable()
{
    // The pool's systems go with their resources when the particle manager
    // is gone already.
    if (m_system != nullptr && m_particle != nullptr && ParticleManager::GetInstance() != nullptr)
        m_particle->ReturnSystem(m_system);
}

void ParticleRenderable::Init(GraphicsScene* scene, IdString particleTemplate)
{
    m_scene = scene;
    m_template = particleTemplate;
    ParticleManager* particles = ParticleManager::GetInstance();
    IntrusivePtr<Resource> resource =
        particles != nullptr ? particles->Load(particleTemplate.GetValue()) : IntrusivePtr<Resource>();
    if (resource == nullptr)
    {
        Log(("No particle template " + std::to_string(particleTemplate.GetValue()) + " (" +
             std::string(particleTemplate.GetString() != nullptr ? particleTemplate.GetString() : "") +
             "): the particle renderable stays empty")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return;
    }
    auto* particle = static_cast<Particle*>(resource.get());
    particle->LoadMaterials();
    m_system = particle->AcquireSystem();
    if (m_system == nullptr)
        return;
    m_particle = particle;
    if (m_slots.capacity() < particle->GetTechniqueCount())
        m_slots.reserve(particle->GetTechniqueCount());
}

void ParticleRenderable::FadeOut(float seconds)
{
    m_fadeOutSeconds = seconds;
    if (m_system != nullptr && (m_flags & FLAG_STARTED) != 0)
        m_system->StopFade(seconds);
}

void ParticleRenderable::RequestRelease(GraphicsScene* scene)
{
    if (scene != nullptr)
        m_scene = scene;
    if (m_system == nullptr || m_particle == nullptr || !m_particle->IsFadeOut())
    {
        ReleaseNow();
        return;
    }
    m_system->DisableEmitters();
    m_flags |= FLAG_RELEASING;
}

void ParticleRenderable::ReleaseNow()
{
    if (m_system != nullptr && m_particle != nullptr)
        m_particle->ReturnSystem(m_system);
    m_system = nullptr;
    m_particle = nullptr;
    m_slots.clear();
    SetReleaseCountdown(RELEASE_PACKETS);
    if (m_scene != nullptr)
        m_scene->RemoveRenderable(this);
    m_scene = nullptr;
}

void ParticleRenderable::Update(float seconds)
{
    if (m_system == nullptr)
        return;
    if ((m_flags & FLAG_STARTED) == 0)
    {
        m_system->Start();
        m_flags |= FLAG_STARTED;
        // What was asked before the start holds from it.
        if (m_fadeOutSeconds > 0.0f)
            m_system->StopFade(m_fadeOutSeconds);
        if (IsReleasing())
            m_system->DisableEmitters();
    }
    m_system->Update(seconds);
    m_radius = m_system->GetBoundingRadius();
}

void ParticleRenderable::SyncTransform(const float position[3], const float orientation[4])
{
    if (m_system == nullptr || IsReleasing())
        return;
    Ogre::SceneNode* node = m_system->GetNode();
    std::copy(position, position + 3, m_position);
    node->setPosition(position[0], position[1], position[2]);
    node->setOrientation(Ogre::Quaternion(orientation[0], orientation[1], orientation[2], orientation[3]) *
                         QuarterTurnAboutX());
    node->setScale(Ogre::Vector3::UNIT_SCALE);
}

bool ParticleRenderable::HasRunningSystem() const
{
    return m_system != nullptr && !m_system->IsStopped();
}

void ParticleRenderable::SetVisible(bool visible) noexcept
{
    m_flags = static_cast<uint8_t>(visible ? (m_flags | FLAG_VISIBLE) : (m_flags & ~FLAG_VISIBLE));
}

void ParticleRenderable::RebuildSubRenderables()
{
    if (!HasRunningSystem())
        return;
    m_slots.clear();
    if (!IsVisible())
        return;
    Ogre::RenderQueue& queue = ThreadRenderQueue();
    ClearOwnQueue(queue);
    m_system->UpdateRenderQueue(queue);
    ParticleVisitor visitor(m_slots);
    const Ogre::RenderQueue::RenderQueueGroupMap& groups = queue._getQueueGroups();
    for (size_t id = 0; id < Ogre::RENDER_QUEUE_COUNT; ++id)
    {
        if (!groups[id])
            continue;
        visitor.SetGroup(static_cast<uint8_t>(id));
        for (auto priorities = groups[id]->getIterator(); priorities.hasMoreElements(); priorities.moveNext())
        {
            const Ogre::RenderPriorityGroup& group = *priorities.peekNextValue();
            group.getSolidsBasic().acceptVisitor(&visitor, Ogre::QueuedRenderableCollection::OM_PASS_GROUP);
            group.getTransparents().acceptVisitor(&visitor,
                                                  Ogre::QueuedRenderableCollection::OM_SORT_DESCENDING);
            group.getTransparentsUnsorted().acceptVisitor(
                &visitor, Ogre::QueuedRenderableCollection::OM_SORT_DESCENDING);
        }
    }
    // The queue keeps nothing of this system once the slots are filled: its
    // renderables may be gone before the thread's next rebuild.
    ClearOwnQueue(queue);
}

void ParticleRenderable::UploadRenderData()
{
    if (HasRunningSystem() && !m_slots.empty())
        m_system->UploadRenderData();
}

Vector<ParticleSubRenderable>* ParticleRenderable::GetSubRenderables()
{
    return HasRunningSystem() ? &m_slots : nullptr;
}

uint32_t ParticleRenderable::GetPassCount() const
{
    return HasRunningSystem() ? static_cast<uint32_t>(m_slots.size()) : 0;
}
} // namespace Varn
