#pragma once
// The game's physics contact callback. The physics calls it while it
// completes a step (on the logic stage's worker); the logic step flushes what
// it collected once per step on the server's thread.
//
// It also loads the collision matrix: "scripts/physics/collision_matrix.csv"
// is a table whose first row names the groups of the columns and whose
// other rows start with a group name followed by one cell per column. A cell
// is the pair's flags as a number (1 report, 2 modify, 4 collide, 8 swept);
// an empty cell leaves the pair as it is. Lines starting with "//" are notes.
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/physics/PhysicsInterface.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace Varn
{
class Physics;
}

namespace Tarvik
{
class World;

// A router node too: the local server registers it beside the world.
class TarvikContactNotify : public Varn::Cms::Node, public Varn::PhysicsContactNotifyCallback
{
public:
    static constexpr const char* COLLISION_MATRIX_FILE = "scripts/physics/collision_matrix.csv";

    // A touch that began in the last step, between two entities.
    struct Contact
    {
        uint32_t entityA;
        uint32_t entityB;
    };

    // Reads the matrix resource into the physics' collision pairs. False,
    // logged, when it is missing or malformed (pairs set before the fault stay).
    static bool LoadCollisionMatrix(Varn::Physics& physics);
    // The same from the text of a matrix; source names it in log lines.
    static bool ParseCollisionMatrix(Varn::Physics& physics, const std::string& text, const char* source);

    // After the world's initialisation.
    void Bind(World* world) noexcept { m_world = world; }
    World* GetWorld() const noexcept { return m_world; }

    void OnContact(const Varn::PhysicsContactReport* reports, uint32_t count) override;
    // Publishes the contacts collected since the last flush.
    void Flush();
    // The contacts published by the last flush.
    const Varn::Vector<Contact>& GetContacts() const noexcept { return m_contacts; }

private:
    World* m_world = nullptr;
    std::mutex m_mutex;
    Varn::Vector<Contact> m_collected;
    Varn::Vector<Contact> m_contacts;
};

// Registers the game's 32 collision group names with the physics in their
// fixed order, so that they hold the ids 0 to 31 (the bits of group masks).
// The file system calls it once, before the game data's scripts are parsed;
// a name some data registered earlier keeps its id.
void RegisterCollisionGroups();
} // namespace Tarvik
