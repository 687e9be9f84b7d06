#pragma once
// A precache list: the resources a level (or the whole game) will need, so
// that they load in the background before the mission starts instead of
// stalling it on first use. The lists are read from key/value text: the
// game's common list and each level's ".precache" file.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/serialization/SelfAwareType.h"

#include <boost/thread/mutex.hpp>

namespace Varn
{
class EntityBlueprints;
}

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
    // queues the closing marker. A name no manager knows is logged as a
    // warning. Each listed blueprint is precached (PrecacheBlueprint) from
    // the given blueprints, else from the running game's; without either
    // the blueprint list is passed over. A blueprint reached twice in one
    // pass is walked once.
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
    // false before any Precache.
    bool IsFinished();
    // Unloads every listed resource its manager holds.
    void Unload();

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
    // The closing marker of the last Precache.
    Varn::IntrusivePtr<Varn::Resource> m_marker;
    boost::mutex m_lock;
    bool m_finished = false;
};

// The eight lists under the keys precache files use. Runs at start-up;
// callable again.
void RegisterScenePrecacheType();
} // namespace Tarvik
