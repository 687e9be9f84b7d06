#include "varn/graphics/MeshRenderableProxy.h"

#include "varn/base/Errors.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/MeshRenderRecord.h"
#include "varn/graphics/MeshRenderable.h"
#include "varn/graphics/material/Material.h"

#include <algorithm>
#include <string>

namespace Varn
{
namespace
{
std::string NameOf(IdString id)
{
    const char* text = id.GetString();
    return text != nullptr ? std::string(text) : std::to_string(id.GetValue());
}

IntrusivePtr<Mesh> FindMesh(IdString name)
{
    MeshManager* meshes = MeshManager::GetInstance();
    return meshes != nullptr ? meshes->FindAs<Mesh>(name.GetValue()) : IntrusivePtr<Mesh>();
}

bool IsLoadedMaterial(IdString name)
{
    MaterialManager* materials = MaterialManager::GetInstance();
    if (materials == nullptr || name.GetValue() == 0)
        return false;
    IntrusivePtr<Material> material = materials->FindMaterial(name.GetValue());
    return material != nullptr && material->IsLoaded();
}

// The material itself when it is loaded, else "error" with the log line.
IdString OverrideMaterial(IdString name)
{
    if (IsLoadedMaterial(name))
        return name;
    if (enable_logs)
        Log(("Error : Overriden Material is not exist! " + NameOf(name)).c_str(), VARN_SOURCE, __LINE__);
    return IdString("error");
}

bool IndexBelow(const std::pair<uint64_t, IdString>& entry, uint64_t subMesh)
{
    return entry.first < subMesh;
}

SynchronizableRenderable* TakeMeshRenderable(GraphicsProxyManager* manager)
{
    GraphicsScene* scene = manager != nullptr ? manager->GetGraphicsScene() : nullptr;
    return scene != nullptr ? scene->GetRenderablePools().CreateMeshRenderable() : nullptr;
}

SynchronizableRenderable* TakeParticleRenderable(GraphicsProxyManager* manager)
{
    GraphicsScene* scene = manager != nullptr ? manager->GetGraphicsScene() : nullptr;
    return scene != nullptr ? scene->GetRenderablePools().CreateParticleRenderable() : nullptr;
}
} // namespace

MeshRenderableProxy::MeshRenderableProxy(GraphicsProxyManager* manager) : RenderableProxy(manager, TYPE_MESH)
{
    SynchronizableRenderable* renderable = TakeMeshRenderable(manager);
    if (renderable == nullptr)
        return;
    renderable->SetProxy(this);
    SetSynchronizableRenderable(renderable);
}

MeshRenderableProxy::~MeshRenderableProxy()
{
    if (GetSynchronizableRenderable() != nullptr && GetManager() != nullptr)
        GetManager()->AppendCommand<RemoveRenderableGraphicsCmd>(GetSynchronizableRenderable());
}

MeshRenderable* MeshRenderableProxy::GetRenderable() const noexcept
{
    return static_cast<MeshRenderable*>(GetSynchronizableRenderable());
}

void MeshRenderableProxy::SetQueueGroup(uint8_t group)
{
    m_queueGroup = group;
    m_hasQueueGroup = true;
    m_resourcesDirty = true;
}

void MeshRenderableProxy::SetMesh(IdString mesh) noexcept
{
    m_mesh = mesh;
    m_resourcesDirty = true;
}

void MeshRenderableProxy::SetMaterial(IdString material)
{
    m_material = material;
    m_subMeshMaterials.clear();
    m_resourcesDirty = true;
}

void MeshRenderableProxy::SetMaterialParam(uint32_t index, IdString value)
{
    if (index != MATERIAL_PARAM)
    {
        Log("A mesh proxy has no material parameter of that index", VARN_SOURCE, __LINE__);
        return;
    }
    SetMaterial(value);
}

IdString MeshRenderableProxy::GetMaterialParam(uint32_t index) const
{
    return index == MATERIAL_PARAM ? m_material : IdString();
}

void MeshRenderableProxy::SetSubMeshMaterial(uint64_t subMesh, IdString material)
{
    const auto at =
        std::lower_bound(m_subMeshMaterials.begin(), m_subMeshMaterials.end(), subMesh, IndexBelow);
    if (at != m_subMeshMaterials.end() && at->first == subMesh)
        at->second = material;
    else
        m_subMeshMaterials.insert(at, std::make_pair(subMesh, material));
    m_resourcesDirty = true;
}

IdString MeshRenderableProxy::GetSubMeshMaterial(uint64_t subMesh) const
{
    const auto at =
        std::lower_bound(m_subMeshMaterials.begin(), m_subMeshMaterials.end(), subMesh, IndexBelow);
    return at != m_subMeshMaterials.end() && at->first == subMesh ? at->second : IdString();
}

void MeshRenderableProxy::Sync()
{
    if (!m_resourcesDirty)
        return;
    ApplyResources();
    m_resourcesDirty = false;
}

void MeshRenderableProxy::ApplyResources()
{
    MeshRenderable* renderable = GetRenderable();
    if (renderable == nullptr)
        return;
    IntrusivePtr<Mesh> mesh = FindMesh(m_mesh);
    if (mesh == nullptr)
    {
        if (enable_logs)
            Log(("Mesh " + NameOf(m_mesh) + " is missing.").c_str(), VARN_SOURCE, __LINE__);
    }
    else if (mesh->HasLoadFailed() && mesh.get() != FindMesh(IdString(ERROR_MESH)).get())
    {
        // Its file is missing or damaged (the loader logged why).
        if (enable_logs)
            Log(("Mesh " + NameOf(m_mesh) + " failed to load; " + ERROR_MESH + " is drawn instead").c_str(),
                VARN_SOURCE, __LINE__);
        mesh = nullptr;
    }
    else if (m_boneCount > MAX_BONES || mesh->GetBoneMapSize() > MeshRenderRecord::MAX_BONE_MAP_ENTRIES)
    {
        // Its bones would not fit the per-packet blocks or the bone-matrix
        // scratch; the error mesh shows the fault instead.
        Log(("Mesh " + NameOf(m_mesh) + " needs " + std::to_string(m_boneCount) + " bones and " +
             std::to_string(mesh->GetBoneMapSize()) + " bone map entries, more than can be drawn; " +
             ERROR_MESH + " is drawn instead")
                .c_str(),
            VARN_SOURCE, __LINE__);
        mesh = nullptr;
    }
    if (mesh == nullptr)
    {
        renderable->SetMesh(FindMesh(IdString(ERROR_MESH)));
        return;
    }
    renderable->SetMesh(mesh);
    Vector<MeshRenderable::SubRenderable>& subs = renderable->GetSubRenderables();
    if (m_hasQueueGroup && m_queueGroup != Renderable::DEFAULT_QUEUE_GROUP)
        for (MeshRenderable::SubRenderable& sub : subs)
            sub.queueGroup = m_queueGroup;
    if (m_material == IdString(UNSET_MATERIAL))
        return;
    // An empty override leaves the materials SetMesh gave each sub-mesh.
    if (m_material.GetValue() != 0 && m_material != IdString(""))
    {
        const IdString material = OverrideMaterial(m_material);
        for (MeshRenderable::SubRenderable& sub : subs)
            MeshRenderable::SetSubMaterial(sub, material);
    }
    for (const auto& entry : m_subMeshMaterials)
        if (entry.first < subs.size())
            MeshRenderable::SetSubMaterial(subs[entry.first], OverrideMaterial(entry.second));
}

ParticleRenderableProxy::ParticleRenderableProxy(GraphicsProxyManager* manager, IdString particleTemplate)
    : RenderableProxy(manager, TYPE_PARTICLE), m_template(particleTemplate)
{
    SetCastShadows(false);
    SynchronizableRenderable* renderable = TakeParticleRenderable(manager);
    if (renderable == nullptr)
        return;
    renderable->SetProxy(this);
    SetSynchronizableRenderable(renderable);
    manager->AppendCommand<AddRenderableGraphicsCmd>(renderable);
}

ParticleRenderableProxy::~ParticleRenderableProxy()
{
    if (!m_lingering && GetRenderable() != nullptr && GetManager() != nullptr)
        GetManager()->AppendCommand<ReleaseParticleSystemGraphicsCmd>(GetRenderable());
}

ParticleRenderable* ParticleRenderableProxy::GetRenderable() const noexcept
{
    return static_cast<ParticleRenderable*>(GetSynchronizableRenderable());
}

void ParticleRenderableProxy::FadeOut(float seconds)
{
    if (GetRenderable() != nullptr && GetManager() != nullptr)
        GetManager()->AppendCommand<FadeOutParticleSystemGraphicsCmd>(GetRenderable(), seconds);
}

void InitParticleRenderableGraphicsCmd::Execute(GraphicsScene& scene)
{
    m_renderable->Init(&scene, m_template);
}

void ReleaseParticleSystemGraphicsCmd::Execute(GraphicsScene& scene)
{
    m_renderable->RequestRelease(&scene);
}

void FadeOutParticleSystemGraphicsCmd::Execute(GraphicsScene&)
{
    m_renderable->FadeOut(m_seconds);
}
} // namespace Varn
