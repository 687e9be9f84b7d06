#pragma once
// The globe of the menu scene, shared by the main menu and the mission
// selection. The sample scene's globe stands still: it has no markers to
// find and nothing to turn yet.
namespace Tarvik
{
class World;

class MenuEarth
{
public:
    explicit MenuEarth(World& world) : m_world(world) {}

    // Finds the globe's marker entities on its first call.
    void Prepare() { m_prepared = true; }
    void Update(float /*dt*/) {}

    bool IsPrepared() const { return m_prepared; }
    World& GetWorld() const { return m_world; }

private:
    World& m_world;
    bool m_prepared = false;
};
} // namespace Tarvik
