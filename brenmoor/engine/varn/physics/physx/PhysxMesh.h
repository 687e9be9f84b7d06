#pragma once
// Physics mesh resources: one per "*.nxs" file of the resource groups, named
// by the file's name there and filed in the global physics mesh manager
// (PhysxMeshManager). Loading reads the file on a load worker and builds the
// collision mesh of its kind (BulletMeshShape); bodies then take their shapes
// from that mesh.
//
// A file that is missing, empty, of an unknown kind or malformed is logged
// and leaves the resource Unloaded with no mesh, so that shapes built on it
// fail at once and a later request tries the file again.
#include "varn/concurrent/FutureFwd.h"
#include "varn/math/Aabb.h"
#include "varn/physics/bullet/BulletMeshShapes.h"
#include "varn/physics/PhysicsMesh.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class MemoryStream;
class ResourceManager;

class PhysxMesh : public PhysicsMesh
{
public:
    // The kinds (GetType).
    static constexpr uint32_t MT_CONVEX = 0;
    static constexpr uint32_t MT_TRIANGLE = 1;
    static constexpr uint32_t MT_HEIGHTFIELD = 2;

    PhysxMesh(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader);
    ~PhysxMesh() override;

    // The kind of the mesh the last successful load built (MT_CONVEX before
    // any).
    uint32_t GetType() const;
    // The box around a convex or triangle mesh's points; the empty box for a
    // height field and while there is no mesh.
    Math::Aabb<float> GetLocalBounds() const;
    // The mesh; null until a load builds one and again after Unload. Bodies
    // keep the reference as long as they keep shapes made from it.
    IntrusivePtr<BulletMeshShape> GetMesh() const;
    // The file as read; null before it was read and after Unload.
    IntrusivePtr<MemoryStream> GetData() const;

private:
    friend class PhysxMeshLoader;

    // Read from any thread while a loader step may run on a worker. Held
    // apart: boost.thread's headers are costly for this header's users.
    std::unique_ptr<boost::mutex> m_lock;
    IntrusivePtr<BulletMeshShape> m_mesh;
    uint32_t m_type = MT_CONVEX;
    IntrusivePtr<MemoryStream> m_data;
};

// The loader of the physics mesh manager; every step runs on a load worker.
// Its log switch ("PhysxMesh: Prepare <name>", "PhysxMesh: Loading <name>")
// is off.
class PhysxMeshLoader : public ResourceLoader
{
public:
    PhysxMeshLoader() noexcept : ResourceLoader(KIND_WORKER, false) {}

    // Reads the file into memory: Preparing -> Prepared, or back to Unloaded
    // (logged) when no resource group holds it.
    void Prepare(IntrusivePtr<Resource> resource) override;
    // Reads the file when Prepare has not, builds the mesh: Loading ->
    // Loaded, or back to Unloaded (logged) when the file is missing or
    // malformed.
    void Load(IntrusivePtr<Resource> resource) override;
    // Drops the mesh and the file: Unloading -> Unloaded.
    void Unload(IntrusivePtr<Resource> resource) override;

    // Turns the step logs on or off.
    void SetLogging(bool log) noexcept { m_log = log; }
};
} // namespace Varn
