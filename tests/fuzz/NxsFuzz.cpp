// Physics mesh files (".nxs") on arbitrary bytes, loaded the way the game
// loads them: through the mesh manager's loader from a resource group. They
// come with the data and with downloaded scenarios: none may crash or fail a
// check. A file that loads is a mesh of the kind its tag names, whose shape
// a body can take; any other ends Unloaded without a mesh.
#include "FuzzOgre.h"
#include "varn/IdString.h"
#include "varn/physics/bullet/BulletMeshShapes.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

namespace
{
std::string s_file;
Varn::IntrusivePtr<Varn::PhysxMesh> s_mesh;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    s_file = VarnFuzz::StartOgre("nxsfuzz", {"fuzz.nxs"}) + "/fuzz.nxs";
    Varn::PhysxMeshManager::CreateInstance(
        Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1)));
    s_mesh = Varn::PhysxMeshManager::CreateMesh("fuzz.nxs");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!VarnFuzz::WriteFile(s_file, data, size))
        return 0;
    Varn::IntrusivePtr<Varn::PhysxMesh> loaded = Varn::PhysxMeshManager::LoadMesh(s_mesh->GetHandle());
    if (!loaded)
    {
        VarnFuzz::Require(s_mesh->GetState() == Varn::ResourceState::Unloaded && !s_mesh->GetMesh());
        return 0;
    }
    const Varn::IntrusivePtr<Varn::BulletMeshShape> mesh = loaded->GetMesh();
    VarnFuzz::Require(mesh && mesh->GetKind() == loaded->GetType());
    VarnFuzz::Require(size > 0 && "CTH"[loaded->GetType()] == static_cast<char>(data[0]));
    std::unique_ptr<btCollisionShape> shape =
        mesh->MakeInstance(Varn::Math::Vector3<float>(1.0f, 2.0f, 0.5f));
    VarnFuzz::Require(shape != nullptr);
    btVector3 low;
    btVector3 high;
    btTransform place;
    place.setIdentity();
    shape->getAabb(place, low, high);
    shape.reset();
    Varn::PhysxMeshManager::Instance()->Unload(loaded);
    VarnFuzz::Require(!loaded->GetMesh());
    return 0;
}
