// The level loader's side of reading a level or a saved mission: the
// entities read are checked against the game's blueprints, then finished and
// registered with the world by the entity system's post-load pass, parents
// before their children; a level that does not read whole leaves nothing
// behind.
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/system/EntitySystem.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/component/BlueprintComp.h"

#include <string>

namespace Tarvik
{
namespace
{
constexpr uint64_t ALL_COMPONENTS = ~uint64_t(0);

// What the reader reads, in order, so that a level naming a blueprint the
// game does not have can be refused whole. Nothing is finished here.
class ReadRecord : public Varn::EntityLoaderCallback
{
public:
    void Process(Varn::Entity entity, Varn::EntitiesState* /*state*/) override { m_read.push_back(entity); }

    const Varn::Vector<Varn::Entity>& GetRead() const noexcept { return m_read; }

private:
    Varn::Vector<Varn::Entity> m_read;
};

// Logs every entity that names a blueprint the game does not have; whether
// all of them name known ones.
bool NameKnownBlueprints(World& world, const Varn::Vector<Varn::Entity>& read)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    bool known = true;
    for (const Varn::Entity entity : read)
    {
        const Varn::BlueprintComp* named = state->Get<Varn::BlueprintComp>(entity);
        if (named == nullptr || named->m_blueprint.empty() ||
            (blueprints != nullptr && blueprints->Find(named->m_blueprint) != nullptr))
            continue;
        Varn::Log(("Error: level entity " + std::to_string(entity.id) + " names the unknown blueprint \"" +
                   named->m_blueprint.c_str() + "\"")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        known = false;
    }
    return known;
}
} // namespace

bool Mission::ReadLevelEntities(World& world, Varn::SeekableStream& stream, const Varn::UtfString& source,
                                bool keepIds, EntitySystem* finisher)
{
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(world.GetEntityBlueprints());
    Varn::EntitySceneSerializer serializer(blueprints, ALL_COMPONENTS, keepIds, false);
    Varn::IntrusivePtr<ReadRecord> record(new ReadRecord());
    serializer.SetLoaderCallback(record.get());
    // A stream that does not read whole is taken back by the reader itself.
    const bool read = serializer.Read(stream, *world.GetEntityManager());
    if (read && NameKnownBlueprints(world, record->GetRead()))
    {
        Varn::IntrusivePtr<EntitySystem> own;
        if (finisher == nullptr)
        {
            own = new EntitySystem(&world);
            finisher = own.get();
        }
        finisher->PostprocessLoadedEntities();
        if (Varn::enable_logs)
            Varn::Log(("The level " + std::string(source.c_str()) + " registered " +
                       std::to_string(record->GetRead().size()) + " entities")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        return true;
    }
    // Nothing of a broken level stays: nothing was finished yet, so the
    // entities read are all there is to take back.
    for (const Varn::Entity entity : record->GetRead())
        if (world.IsEntityAlive(entity))
            world.DestroyEntity(entity);
    Varn::Log((std::string("Error: the level entities of ") + source.c_str() +
               " could not be read; the entities read so far are destroyed")
                  .c_str(),
              VARN_SOURCE, __LINE__);
    return false;
}
} // namespace Tarvik
