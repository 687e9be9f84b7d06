#include "tarvik/gameplay/Mission.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <string>

namespace Tarvik
{
namespace
{
constexpr uint64_t ALL_COMPONENTS = ~uint64_t(0);

template <class T>
uint64_t MaskOf()
{
    return Varn::Component<T>::s_type.mask;
}

// Gives every entity read from a level its runtime parts: a node at its
// stored place under the root, then the parts of its blueprint (renderable,
// light, camera, bounds, physics bodies, sounds).
class LevelEntityLoader : public Varn::EntityLoaderCallback
{
public:
    explicit LevelEntityLoader(World& world) : m_world(world) {}

    void Process(Varn::Entity entity, Varn::EntitiesState* state) override
    {
        const Varn::BlueprintComp* named = state->Get<Varn::BlueprintComp>(entity);
        const Varn::EntityBlueprints* blueprints = m_world.GetEntityBlueprints();
        const Varn::EntityBlueprint* blueprint =
            named != nullptr && blueprints != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
        Varn::Math::Transform transform;
        if (const Varn::PositionComp* position = state->Get<Varn::PositionComp>(entity))
            transform.position = position->m_position;
        if (const Varn::OrientComp* orient = state->Get<Varn::OrientComp>(entity))
            transform.orientation = orient->m_q;
        if (const Varn::ScaleComp* scale = state->Get<Varn::ScaleComp>(entity))
            transform.scale = scale->m_scale;
        m_world.CreateNodeAtRoot(entity, transform);
        if (blueprint == nullptr)
        {
            // A level entity without a known blueprint keeps its node and
            // components but gets nothing to show or simulate.
            if (named != nullptr)
                Varn::Log(("Error: level entity " + std::to_string(entity.id) +
                           " names the unknown blueprint \"" + named->m_blueprint.c_str() + "\"")
                              .c_str(),
                          VARN_SOURCE, __LINE__);
            return;
        }
        // The place stored with the entity wins over the blueprint's.
        const uint64_t placement =
            MaskOf<Varn::PositionComp>() | MaskOf<Varn::OrientComp>() | MaskOf<Varn::ScaleComp>();
        m_world.InitEntityComponents(*blueprint, entity, placement);
        ++m_built;
    }

    uint32_t GetBuilt() const noexcept { return m_built; }

private:
    World& m_world;
    uint32_t m_built = 0;
};
} // namespace

Mission::Mission(World* world, EntitySystem* entitySystem) : m_world(world), m_entitySystem(entitySystem) {}

Mission::~Mission() = default;

bool Mission::LoadNewGame(const Varn::UtfString& missionName)
{
    m_name = missionName;
    m_dataVersion = TarvikApp::GetDataVersion();
    const Varn::UtfString path =
        GetGameDataPath(FindMapDirectory(missionName, m_dataVersion), missionName) + ".entities";
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(path);
    if (stream == nullptr)
    {
        Varn::Log(
            (std::string("Error: Invalid map name: `") + missionName.c_str() + "` or missing .entities file!")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    return LoadEntities(*stream, path);
}

bool Mission::LoadSavedGame(const Varn::UtfString& campaignName,
                            const Varn::StreamRegistry::StreamList& entries)
{
    m_name = campaignName;
    Varn::MemoryStream version;
    m_dataVersion = "0";
    if (ReadSaveEntry(entries, "version", version) && version.GetSize() > 0)
        m_dataVersion = Varn::UtfString(std::string(reinterpret_cast<const char*>(version.GetData()),
                                                    static_cast<size_t>(version.GetSize()))
                                            .c_str());
    Varn::MemoryStream entities;
    if (!ReadSaveEntry(entries, campaignName + ".entities", entities))
    {
        Varn::Log((std::string("Error: the save of `") + campaignName.c_str() + "` holds no .entities entry")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    return LoadEntities(entities, campaignName + ".entities");
}

void Mission::Update(float /*dt*/) {}

bool Mission::LoadEntities(Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    if (m_world == nullptr)
        return false;
    return ReadLevelEntities(*m_world, stream, source);
}

bool Mission::ReadLevelEntities(World& world, Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(world.GetEntityBlueprints());
    Varn::EntitySceneSerializer serializer(blueprints, ALL_COMPONENTS, false, false);
    Varn::IntrusivePtr<LevelEntityLoader> loader(new LevelEntityLoader(world));
    serializer.SetLoaderCallback(loader.get());
    const bool read = serializer.Read(stream, *world.GetEntityManager());
    if (!read)
        Varn::Log(
            (std::string("Error: the level entities of ") + source.c_str() + " could not be read").c_str(),
            VARN_SOURCE, __LINE__);
    return read;
}
} // namespace Tarvik
