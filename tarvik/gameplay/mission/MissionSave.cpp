// The mission's save package. Everything the package holds is taken on the
// calling (server) thread while no simulation step runs; the pool tasks
// only turn those copies into text and compressed entries, so the
// simulation may go on meanwhile.
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/graph/Grid.h"
#include "varn/physics/Physics.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <boost/thread/future.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tarvik
{
struct Mission::SaveGatherings
{
    // The last step of each save still written (or done, until the next
    // save or the wait drops it).
    Varn::Vector<boost::shared_future<void>> pending;
};

void Mission::WaitForSaveGatherings()
{
    if (m_saveGatherings == nullptr)
        return;
    Varn::Vector<boost::shared_future<void>> pending;
    pending.swap(m_saveGatherings->pending);
    for (const boost::shared_future<void>& gathering : pending)
        gathering.wait();
}

namespace
{
// What the tasks read: copies made before they start.
struct MissionSaveCopies
{
    Varn::UtfString prefix;
    Varn::IntrusivePtr<MissionFlow> flow;
    Statistics leadingStatistics;
    Varn::Vector<Statistics> otherStatistics;
    bool twoPlayers = false;
    SceneParams sceneParams;
    Varn::UtfString mapName;
    Varn::UtfString contentVersion;
    Varn::MemoryStream physics;
    Varn::MemoryStream graph;
    Varn::IntrusivePtr<Varn::EntitiesState> snapshot;
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints;
    // Set by the parts of the package once each is written whole.
    bool physicsWhole = true;
    bool recordsWhole = false;
    bool sceneWhole = false;
};

bool WriteRecordEntry(Varn::SavePackage& package, const Varn::UtfString& name, Varn::TypeDesc* type,
                      void* record)
{
    Varn::MemoryStream text;
    bool written = false;
    {
        Varn::TextSerializer serializer(text, Varn::Serializer::MODE_WRITE, false);
        written = serializer.Serialize(type, record);
    }
    return Mission::WriteSaveEntry(package, name, text) && written;
}

bool WriteTextEntry(Varn::SavePackage& package, const Varn::UtfString& name, const Varn::UtfString& value)
{
    Varn::MemoryStream text;
    const int32_t size = static_cast<int32_t>(std::string(value.c_str()).size());
    if (size > 0)
        text.Write(value.c_str(), size);
    return Mission::WriteSaveEntry(package, name, text);
}

void LogSaveError(const std::string& text)
{
    Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

void LogSaveLine(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

boost::future<Varn::SavePackage> Mission::BuildSave(const Varn::UtfString& prefix)
{
    LogSaveLine("Mission " + std::string(GetMapBaseName().c_str()) + " is saved " + DescribeCoreHealth());
    auto copies = std::make_shared<MissionSaveCopies>();
    copies->prefix = prefix;
    copies->mapName = GetMapBaseName();
    copies->contentVersion = m_contentVersion;
    // The flow's copy, made ready to resume from: the live flow goes on
    // running while the tasks write.
    copies->flow = new MissionFlow(*m_flow);
    copies->flow->PrepareForSave(&m_rewardStates);
    RegisterStatisticsTypes();

    Varn::SavePackage fixedEntries;
    for (const char* suffix : {".logic", ".stats", ".game"})
        Varn::StreamRegistry::GetOrCreate(fixedEntries, prefix + suffix);
    Varn::StreamRegistry::GetOrCreate(fixedEntries, "map_name.map");
    Varn::StreamRegistry::GetOrCreate(fixedEntries, "version");

    ExcludedEntitySet excluded;
    if (m_world != nullptr)
    {
        copies->twoPlayers = m_world->GetPlayerCount() > 1;
        if (copies->twoPlayers)
            Varn::StreamRegistry::GetOrCreate(fixedEntries, prefix + "_second.stats");
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            if (!player || player->GetStatistics() == nullptr)
                continue;
            if (player->GetInfo().is_leading_player)
                copies->leadingStatistics = *player->GetStatistics();
            else
                copies->otherStatistics.push_back(*player->GetStatistics());
        }
        copies->sceneParams = m_world->GetSceneParams();
        m_world->CollectSaveExcluded(excluded);

        // The entity state as it stands, with the managers' run-time state
        // and the looping sounds written into it, without what is never saved.
        copies->snapshot = new Varn::EntitiesState();
        m_world->GetEntitiesState()->CopyAllTo(*copies->snapshot, ~uint64_t(0));
        if (Varn::SoundManager* sounds = m_world->GetSoundManager())
            sounds->StoreLoopingSounds(*copies->snapshot);
        m_world->WriteManagerSaveState(*copies->snapshot);
        for (const uint32_t id : excluded)
            copies->snapshot->RemoveAllComponents(Varn::Entity(id));
        copies->blueprints = m_world->GetEntityBlueprints();

        // The physics scene is stepped by the stage's worker between ticks:
        // it is read here, where no step runs.
        if (Varn::Physics* physics = m_world->GetPhysics())
        {
            const Varn::Vector<uint32_t> leftOut(excluded.begin(), excluded.end());
            copies->physicsWhole = physics->Serialize(copies->physics, true, leftOut);
            if (!copies->physicsWhole)
                LogSaveError("Error: the physics state of the save " + std::string(prefix.c_str()) +
                             " could not be written");
        }
        if (Varn::Grid* grid = m_world->GetGrid(); grid != nullptr && grid->GetGraph() != nullptr)
            grid->SaveGraph(copies->graph);
    }

    auto package = std::make_shared<Varn::SavePackage>(std::move(fixedEntries));
    Varn::Vector<boost::future<void>> parts;
    parts.push_back(Varn::RunAsync(
        [copies, package]()
        {
            Varn::SavePackage& entries = *package;
            const Varn::UtfString& p = copies->prefix;
            Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
            bool whole = WriteRecordEntry(entries, p + ".logic", registry.GetOrRegister<MissionFlow>(),
                                          copies->flow.get());
            Varn::TypeDesc* statistics = registry.GetOrRegister<Statistics>();
            whole = WriteRecordEntry(entries, p + ".stats", statistics, &copies->leadingStatistics) && whole;
            if (copies->twoPlayers)
                for (Statistics& other : copies->otherStatistics)
                    whole = WriteRecordEntry(entries, p + "_second.stats", statistics, &other) && whole;
            whole = WriteRecordEntry(entries, p + ".game", registry.GetOrRegister<SceneParams>(),
                                     &copies->sceneParams) &&
                    whole;
            whole = WriteTextEntry(entries, "map_name.map", copies->mapName) && whole;
            whole = WriteTextEntry(entries, "version", copies->contentVersion) && whole;
            copies->recordsWhole = whole;
        }));
    auto entities = std::make_shared<Varn::MemoryStream>();
    parts.push_back(Varn::RunAsync(
        [copies, entities]()
        {
            if (copies->snapshot == nullptr)
            {
                copies->sceneWhole = true;
                return;
            }
            Varn::Vector<Varn::Entity> all;
            copies->snapshot->GetAllEntities(all);
            for (const Varn::Entity entity : all)
                if (copies->snapshot->Get<Varn::NoSaveComp>(entity) != nullptr)
                    copies->snapshot->RemoveAllComponents(entity);
            Varn::EntitySceneSerializer serializer(
                copies->blueprints, ~Varn::Component<Varn::CameraComp>::s_type.mask, true, false);
            copies->sceneWhole = serializer.Write(*entities, *copies->snapshot);
        }));
    // A part that could not be written would be stored over the good
    // checkpoint: the package then fails (the request processor stores
    // nothing and the player is told), as it does when a part ends in an
    // error. The parts are waited for without a thread of their own, which
    // could outlive the task pool at exit; the package is finished on the
    // pool.
    auto finished = std::make_shared<boost::promise<Varn::SavePackage>>();
    boost::future<Varn::SavePackage> result = finished->get_future();
    boost::future<void> gathered = Varn::collect(std::move(parts), Varn::GetDefaultTaskExecutor())
        .then(Varn::GetDefaultTaskExecutor(),
              [copies, package, entities, finished](boost::future<Varn::Vector<boost::future<void>>>)
              {
                  Varn::SavePackage& entries = *package;
                  bool whole = copies->physicsWhole && copies->recordsWhole && copies->sceneWhole;
                  whole = WriteSaveEntry(entries, copies->prefix + ".physics", copies->physics) && whole;
                  whole = WriteSaveEntry(entries, copies->prefix + ".grid", copies->graph) && whole;
                  whole = WriteSaveEntry(entries, copies->prefix + ".entities", *entities) && whole;
                  if (whole)
                  {
                      finished->set_value(std::move(entries));
                      return;
                  }
                  const std::string message = "Error: the save " + std::string(copies->prefix.c_str()) +
                                              " could not be written whole";
                  LogSaveError(message + "; the stored one is kept");
                  finished->set_exception(boost::copy_exception(std::runtime_error(message)));
              });
    // Kept until the mission goes, which waits for it.
    if (m_saveGatherings == nullptr)
        m_saveGatherings = std::make_shared<SaveGatherings>();
    Varn::Vector<boost::shared_future<void>>& pending = m_saveGatherings->pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const boost::shared_future<void>& done) { return done.is_ready(); }),
                  pending.end());
    pending.push_back(gathered.share());
    return result;
}
} // namespace Tarvik
