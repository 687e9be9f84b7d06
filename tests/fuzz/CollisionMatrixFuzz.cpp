// The collision matrix reader on arbitrary text, with the game's 32
// collision groups registered first as the game does (so a name it does not
// know takes no new group). Whatever it reads, the physics' matrix stays
// symmetric with cells of four flag bits, and reading the same text again
// gives the same matrix.
#include "FuzzSupport.h"
#include "tarvik/gameplay/TarvikContactNotify.h"
#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/bullet/BulletPhysics.h"
#include "varn/physics/physx/PhysicsPhysx.h"

#include <array>
#include <string>

namespace
{
constexpr uint32_t GROUPS = Varn::Bullet::Scene::GROUP_COUNT;
using Matrix = std::array<uint8_t, GROUPS * GROUPS>;

// Making a physics world costs far more than reading a matrix: one is made
// at start-up and every cell is cleared before each input.
Varn::Physics& World()
{
    static Varn::Physics* const world = []
    {
        Varn::IntrusivePtr<Varn::Physics> made(new Varn::Physics(nullptr));
        VarnFuzz::Require(made->Init(Varn::Config(), nullptr, nullptr,
                                     Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(),
                                                             Varn::Math::Vector3<float>(100, 100, 100))));
        // Kept to the end of the process: nothing of the engine is torn down
        // under it at exit.
        return made.Detach();
    }();
    return *world;
}

void ClearMatrix(Varn::Physics& world)
{
    for (uint8_t a = 0; a < GROUPS; ++a)
        for (uint8_t b = a; b < GROUPS; ++b)
            world.SetCollisionPair(a, b, 0);
}

Matrix ReadMatrix(Varn::Physics& world)
{
    const Varn::Bullet::Scene* scene = static_cast<Varn::PhysicsPhysx*>(world.GetBackend())->GetScene();
    Matrix cells{};
    for (uint32_t a = 0; a < GROUPS; ++a)
        for (uint32_t b = 0; b < GROUPS; ++b)
            cells[a * GROUPS + b] = scene->GetCollisionCell(a, b);
    return cells;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Tarvik::RegisterCollisionGroups();
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Varn::Physics& world = World();
    ClearMatrix(world);
    const bool read = Tarvik::TarvikContactNotify::ParseCollisionMatrix(world, text, "fuzz.csv");
    const Matrix cells = ReadMatrix(world);
    for (uint32_t a = 0; a < GROUPS; ++a)
    {
        for (uint32_t b = 0; b < GROUPS; ++b)
        {
            VarnFuzz::Require(cells[a * GROUPS + b] == cells[b * GROUPS + a]);
            VarnFuzz::Require(cells[a * GROUPS + b] <= 15);
        }
    }
    ClearMatrix(world);
    VarnFuzz::Require(Tarvik::TarvikContactNotify::ParseCollisionMatrix(world, text, "fuzz.csv") == read);
    VarnFuzz::Require(ReadMatrix(world) == cells);
    return 0;
}
