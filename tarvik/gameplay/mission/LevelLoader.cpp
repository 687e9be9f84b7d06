// The level loader's side of reading a level or a saved mission: every
// entity read is post-processed and registered with the world; a level that
// does not read whole leaves nothing behind.
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/World.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"

#include <string>

namespace Tarvik
{
namespace
{
constexpr uint64_t ALL_COMPONENTS = ~uint64_t(0);
} // namespace

LoaderCallback::LoaderCallback(World& world)
    : EntityLoadPostprocess(world.GetSetup().soundLibrary), m_world(world)
{
}

void LoaderCallback::Process(Varn::Entity entity, Varn::EntitiesState* state)
{
    m_processed.push_back(entity);
    const Varn::BlueprintComp* named = state->Get<Varn::BlueprintComp>(entity);
    const Varn::EntityBlueprints* blueprints = m_world.GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        named != nullptr && blueprints != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
    // A level entity naming a blueprint the game does not have is a broken
    // level: the reader goes on, and the caller drops what was read.
    if (named != nullptr && !named->m_blueprint.empty() && blueprint == nullptr)
    {
        Varn::Log(("Error: level entity " + std::to_string(entity.id) + " names the unknown blueprint \"" +
                   named->m_blueprint.c_str() + "\"")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        m_failed = true;
        return;
    }
    const Varn::UtfString name = named != nullptr ? named->m_blueprint : Varn::UtfString();
    EntityLoadPostprocess::Process(entity, state);
    m_world.RegisterEntity(entity, blueprint);
    ++m_registered;
    if (Varn::enable_logs)
        Varn::Log(
            ("Level entity " + std::to_string(entity.id) + " registered (blueprint \"" + name.c_str() + "\")")
                .c_str(),
            VARN_SOURCE, __LINE__);
}

void LoaderCallback::DestroyProcessed()
{
    // The reader may have destroyed its entities already; what they own
    // (their children) is still recorded and goes as well.
    for (const Varn::Entity entity : m_processed)
    {
        Varn::Vector<Varn::Entity> owned;
        m_world.GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(entity, owned, true);
        for (const Varn::Entity member : owned)
            if (m_world.IsEntityAlive(member))
                m_world.DestroyEntity(member);
        if (m_world.IsEntityAlive(entity))
            m_world.DestroyEntity(entity);
    }
    m_processed.clear();
    m_registered = 0;
}

bool Mission::ReadLevelEntities(World& world, Varn::SeekableStream& stream, const Varn::UtfString& source,
                                bool keepIds)
{
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(world.GetEntityBlueprints());
    Varn::EntitySceneSerializer serializer(blueprints, ALL_COMPONENTS, keepIds, false);
    Varn::IntrusivePtr<LoaderCallback> loader(new LoaderCallback(world));
    serializer.SetLoaderCallback(loader.get());
    const bool read = serializer.Read(stream, *world.GetEntityManager());
    if (read && !loader->HasFailed())
    {
        if (Varn::enable_logs)
            Varn::Log(("The level " + std::string(source.c_str()) + " registered " +
                       std::to_string(loader->GetRegisteredCount()) + " entities")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        return true;
    }
    // Nothing of a broken level stays: the entities read so far go again.
    loader->DestroyProcessed();
    Varn::Log((std::string("Error: the level entities of ") + source.c_str() +
               " could not be read; the entities read so far are destroyed")
                  .c_str(),
              VARN_SOURCE, __LINE__);
    return false;
}
} // namespace Tarvik
