#include "tarvik/menu/screen/PauseMenuEntries.h"

#include "varn/base/Errors.h"
#include "varn/base/Streams.h"
#include "varn/data/PTreeReaderKvp.h"

#include <algorithm>

namespace Tarvik
{
bool KeepPauseMenuEntry(const Varn::UtfString& label, const PauseMenuEntryFilter& filter)
{
    if (label == "COMMON_Exit_Game")
        return filter.platform != "xbone" && filter.platform != "ps3" && filter.platform != "ps4";
    if (label == "COMMON_Leaderboards")
        return filter.platform != "win32" || filter.leaderboards;
    if (label == "COMMON_Achievements")
        return filter.platform != "win32" || filter.achievements;
    if (label == "COMMON_Credits")
        return !filter.china;
    return true;
}

bool ReadPauseMenuEntries(Varn::SeekableStream& stream, const PauseMenuEntryFilter& filter,
                          Varn::Vector<Varn::UtfString>& labels, Varn::Map<Varn::UtfString, Varn::UtfString>& actions)
{
    labels.clear();
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    if (!reader.Read(stream))
    {
        Varn::Log("Error: scripts/menu/pause_menu.dat could not be read", VARN_SOURCE, __LINE__);
        return false;
    }
    for (const auto& entry : tree)
    {
        if (!KeepPauseMenuEntry(entry.first, filter))
            continue;
        if (std::find(labels.begin(), labels.end(), entry.first) == labels.end())
            labels.push_back(entry.first);
        actions[entry.first] = entry.second.Value();
    }
    return true;
}
} // namespace Tarvik
