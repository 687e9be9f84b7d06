#pragma once
// What the benches of the game's tick set up before their worlds: physics
// stepping once per tick and the data version the mission reads its maps by.
#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/Vfs.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace GameBench
{
// Physics steps once per tick, a whole tick long, as the game runs it; logs off.
inline void ConfigureOneStepPerTick()
{
    static Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("physx_step_ms", "33.3333");
    Varn::enable_logs = false;
}

// The mission reads its level from the maps folder of the data version: a
// start-up folder holding version "1", read once per process.
inline void SetDataVersion()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char folder[] = "/tmp/game_benchXXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    const std::string data = std::string(folder) + "/data_startup";
    if (mkdir(data.c_str(), 0755) != 0)
        return;
    std::ofstream(data + "/version.txt") << "1";
    Tarvik::Vfs vfs(nullptr);
    vfs.MountArchives(folder);
    Tarvik::TarvikApp::ReadVersionFile(vfs);
}
} // namespace GameBench
