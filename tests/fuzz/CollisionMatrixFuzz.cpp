// The collision matrix reader on arbitrary text, with the game's 32
// collision groups registered first as the game does (so a name it does not
// know takes no new group), into a physics scene whose cells all hold a mark
// the reader never writes. Whatever it reads: the matrix stays symmetric, a
// cell it writes holds only the four flag bits, no cell changes unless the
// header names both its groups, and reading the same text again gives the
// same matrix.
#include "FuzzSupport.h"
#include "tarvik/physics/CollisionGroups.h"
#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/bullet/BulletPhysics.h"
#include "varn/physics/physx/PhysicsPhysx.h"

#include <algorithm>
#include <array>
#include <string>

namespace
{
constexpr uint32_t GROUPS = Varn::Bullet::Scene::GROUP_COUNT;
constexpr uint8_t MARK = 0x40;
using Matrix = std::array<uint8_t, GROUPS * GROUPS>;

// Making a physics world costs far more than reading a matrix: one is made
// at start-up and every cell is marked before each input.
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

void MarkMatrix(Varn::Physics& world)
{
    for (uint8_t a = 0; a < GROUPS; ++a)
        for (uint8_t b = a; b < GROUPS; ++b)
            world.SetCollisionPair(a, b, MARK);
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

// The groups the header line names (cells 1 on), by their ids.
std::array<bool, GROUPS> NamedGroups(const std::string& text)
{
    std::array<bool, GROUPS> named{};
    std::string header = text.substr(0, text.find('\n'));
    header.erase(std::remove(header.begin(), header.end(), '\r'), header.end());
    size_t start = header.find(',');
    while (start != std::string::npos)
    {
        const size_t end = header.find(',', start + 1);
        const std::string cell =
            header.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(cell.c_str()), id) && id < GROUPS)
            named[id] = true;
        start = end;
    }
    return named;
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
    MarkMatrix(world);
    const bool read = Tarvik::ReadCollisionMatrix(world, text, "fuzz.csv");
    const Matrix cells = ReadMatrix(world);
    const std::array<bool, GROUPS> named = NamedGroups(text);
    for (uint32_t a = 0; a < GROUPS; ++a)
    {
        for (uint32_t b = 0; b < GROUPS; ++b)
        {
            const uint8_t cell = cells[a * GROUPS + b];
            VarnFuzz::Require(cell == cells[b * GROUPS + a]);
            VarnFuzz::Require(cell == MARK || cell <= 15);
            VarnFuzz::Require(cell == MARK || (named[a] && named[b]));
        }
    }
    MarkMatrix(world);
    VarnFuzz::Require(Tarvik::ReadCollisionMatrix(world, text, "fuzz.csv") == read);
    VarnFuzz::Require(ReadMatrix(world) == cells);
    return 0;
}
