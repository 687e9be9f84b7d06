#pragma once
// A precache list: the resources a level (or the whole game) will need, so
// that they load in the background before the mission starts instead of
// stalling it on first use. The lists are read from key/value text: the
// game's common list and each level's ".precache" file.
#include "tarvik/core/BlueprintPrecache.h"
#include "varn/RefCounter.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/serialization/SelfAwareType.h"

#include <boost/thread/mutex.hpp>

#include <atomic>

namespace Varn
{
class EntityBlueprints;
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class ScenePrecache : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("ScenePrecache")

    using NameList = Varn::Vector<Varn::UtfString>;

    // Empty lists. The name names the marker that closes a precache run
    // ("no_name" when empty).
    explicit ScenePrecache(const Varn::UtfString& name = Varn::UtfString());
    ScenePrecache(const ScenePrecache& other);
    ScenePrecache& operator=(const ScenePrecache& other);

    const Varn::UtfString& GetName() const { return m_name; }

    // Replaces the leading "maps/" of every `meshes` and `physics` entry by
    // the maps folder of the map for that data version (a level's meshes and
    // collision meshes live in its versioned folder; materials and the other
    // lists name shared resources).
    void ResolveMapPaths(const Varn::UtfString& mapName, const Varn::UtfString& dataVersion);
    // The same with the folder already found.
    void ReplaceMapFolder(const Varn::UtfString& mapsFolder);

    // The numbered parts of a base name, "<base>_p1", "<base>_p2" ... up to
    // the first whose ".mesh" the mesh manager does not hold (looked up, not
    // loaded), at most 255: each part's mesh joins `meshes`, and its
    // "_c1.nxs" joins `physics` when the physics mesh manager holds it.
    void AddMeshParts(const Varn::UtfString& base);

    // Asks every listed resource's manager for a background load, then
    // queues the closing marker; in the order: physics meshes, materials,
    // the GUI definitions' materials, meshes, skeletons, scripts,
    // blueprints, then particle systems (prepared, which waits). A name no
    // manager knows is logged as a warning (physics meshes excepted). Each
    // listed blueprint is precached (PrecacheBlueprint) from the given
    // blueprints, else from the running game's; without either the
    // blueprint list is passed over. A blueprint reached twice in one pass
    // is walked once. A second run waits for its own marker.
    void Precache(const Varn::EntityBlueprints* blueprints = nullptr);
    // Queues the background loads of every resource the running game's
    // blueprint of that name names, and of the blueprints it refers to
    // (effects, children, ammunition and weapons), recursively; a cycle of
    // references ends. False, and nothing loaded, when there is no such
    // blueprint.
    bool PrecacheBlueprint(const Varn::UtfString& name);
    // The same with the given blueprints.
    static bool PrecacheBlueprint(const Varn::EntityBlueprints& blueprints, const Varn::UtfString& name);
    // True once the closing marker of the last Precache has been reached;
    // false before any Precache. The first call that finds it reached runs
    // LoadSync, once for the precache's life, whichever threads ask.
    bool IsReady();
    // What must be loaded on a waiting thread once the background loads are
    // through: the particle systems (their loads waited for) and the physics
    // meshes.
    void LoadSync();
    // Unloads every listed resource its manager holds, the blueprints'
    // through UnloadBlueprint. With a sender, the scene library's unused
    // reloadable resources of the group "General" are then unloaded too, by
    // a command the sender posts to the render thread.
    void Unload(Varn::Cms::Node* sender = nullptr);
    // Unloads what the running game's blueprint of that name names and what
    // the blueprints it refers to name (the release walk of
    // PrecacheBlueprint); nothing for a name no blueprint has.
    void UnloadBlueprint(const Varn::UtfString& name);
    static void UnloadBlueprint(const Varn::EntityBlueprints& blueprints, const Varn::UtfString& name)
    {
        BlueprintPrecache walk(blueprints, BlueprintPrecache::PhysicsLoad::RELEASE);
        walk.Precache(blueprints.Find(name));
    }

    NameList m_materials;
    NameList m_meshes;
    NameList m_luaScripts;
    NameList m_skeletons;
    NameList m_physics;
    NameList m_guiGroups;
    NameList m_particles;
    NameList m_blueprints;

private:
    Varn::UtfString m_name;
    // The closing marker of the last Precache; m_markerLock guards the
    // handle, which IsReady reads on any thread.
    Varn::IntrusivePtr<Varn::Resource> m_marker;
    boost::mutex m_markerLock;
    // Held while LoadSync runs.
    boost::mutex m_lock;
    // Read by several threads outside the lock.
    std::atomic<bool> m_synced{false};
};

// The eight lists under the keys precache files use. Runs at start-up;
// callable again.
void RegisterScenePrecacheType();
} // namespace Tarvik
