#include "tarvik/app/cmd/ServerCmds.h"

#include "tarvik/app/cmd/CmdArgs.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/World.h"

#include <cstdint>
#include <string>

namespace Tarvik
{
namespace
{
// The dump holds every component the world's entities have.
constexpr uint64_t ALL_COMPONENTS = ~uint64_t(0);
} // namespace

ServerCmds::ServerCmds(ServerCmdsTarget* owner) : m_owner(owner)
{
    Insert(Varn::IntrusivePtr<Cmd>(new Cmd("srv_dump_ents")),
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>&) { DumpEntities(); });

    Insert(Varn::IntrusivePtr<Cmd>(new Cmd("srv_game_pause")),
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>&) { Execute("srv_time_factor 0"); });

    Varn::IntrusivePtr<Cmd> timeFactor(new Cmd("srv_time_factor"));
    timeFactor->AddParameter("factorValue");
    Insert(timeFactor,
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>& words)
           {
               float factor = 1.0f;
               if (ParseTimeFactorWord(words[1], "srv_time_factor", factor))
                   m_owner->SetTimeFactor(factor);
           });

    // The line names no screen: the players go to the main menu.
    Insert(Varn::IntrusivePtr<Cmd>(new Cmd("srv_close")),
           [this](const Cmd*, const Varn::Vector<Varn::UtfString>&) { m_owner->CloseToMainMenu(); });
}

ServerCmds::~ServerCmds() = default;

void ServerCmds::DumpEntities() const
{
    Varn::World* world = m_owner->GetCommandWorld();
    if (world == nullptr)
    {
        Varn::Log("srv_dump_ents: the server has no world to dump", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::NativeFilePosix file;
    if (file.Open(DUMP_FILE, Varn::NativeFilePosix::MODE_WRITE) != 1)
    {
        Varn::Log((std::string("Error: srv_dump_ents cannot create ") + DUMP_FILE).c_str(), VARN_SOURCE,
                  __LINE__);
        return;
    }
    Varn::EntitySceneSerializer writer(
        Varn::IntrusivePtr<Varn::EntityBlueprints>(world->GetEntityBlueprints()), ALL_COMPONENTS, true,
        false);
    const bool complete = writer.Write(file, *world->GetEntitiesState());
    const bool flushed = file.Flush() == 1;
    const bool closed = file.Close() == 1;
    if (!flushed || !closed)
        Varn::Log((std::string("Error: srv_dump_ents could not write ") + DUMP_FILE).c_str(), VARN_SOURCE,
                  __LINE__);
    else if (!complete)
        Varn::Log(
            (std::string("Error: srv_dump_ents left out the entities it could not write from ") + DUMP_FILE)
                .c_str(),
            VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
