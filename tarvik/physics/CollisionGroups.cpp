#include "tarvik/physics/CollisionGroups.h"

#include "varn/base/Errors.h"
#include "varn/container/Vector.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/resource/ResourceManager.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
constexpr const char* MATRIX_LOG_SOURCE = "tarvik/physics/CollisionGroups";
// A header cell that names no group.
constexpr uint8_t UNNAMED_GROUP = 0xFF;

// The cells of a line; an empty cell still counts, so "a," has two.
Varn::Vector<std::string> SplitCells(const std::string& line)
{
    Varn::Vector<std::string> cells;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos)
        {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

void LogMatrixError(const char* source, const std::string& what, int line)
{
    Varn::Log(("Error: collision matrix " + std::string(source) + ": " + what).c_str(), MATRIX_LOG_SOURCE, line);
}

bool FindWreckGroup(const char* name, uint8_t group)
{
    uint8_t id = 0;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id == group;
}
} // namespace

void RegisterCollisionGroups()
{
    // The order is the ids: data and saves store groups by number.
    static const char* const GROUPS[] = {
        "nav_blocker",
        "road",
        "trigger_unit",
        "trigger_all",
        "ground_unit",
        "air_unit",
        "wreck",
        "chunk",
        "chunk_builder",
        "world",
        "world_blocker",
        "ghost",
        "core",
        "debris",
        "laser_fence",
        "rocket",
        "shield",
        "destructor",
        "water",
        "destructible",
        "water_unit",
        "bullet",
        "shield_all",
        "boss",
        "shield_plasma",
        "hitbox",
        "shield_laser",
        "fence",
        "wreck_unit_ground",
        "collectable_debris",
        "destructor_idle",
        "trigger_projectile",
    };
    for (const char* name : GROUPS)
        Varn::Physics::GroupIdFromName(Varn::UtfString(name));
}

bool IsWreckGroup(uint8_t group)
{
    return FindWreckGroup("wreck", group) || FindWreckGroup("wreck_unit_ground", group);
}

uint8_t ParseCollisionFlags(const std::string& cell)
{
    static const struct
    {
        const char* word;
        uint8_t flag;
    } WORDS[] = {{"notify", 1}, {"modify", 2}, {"collide", 4}, {"ccd", 8}};
    uint8_t flags = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = std::min(cell.find('|', start), cell.size());
        const std::string word = cell.substr(start, bar - start);
        // A word given twice is still its one flag.
        for (const auto& known : WORDS)
            if (word == known.word)
                flags |= known.flag;
        if (bar == cell.size())
            return flags;
        start = bar + 1;
    }
}

bool LoadCollisionMatrix(Varn::Physics& physics, const Varn::UtfString& fileName)
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(fileName);
    if (stream == nullptr)
    {
        LogMatrixError(fileName.c_str(), "the file cannot be opened; the default pairs stay", __LINE__);
        return false;
    }
    std::string text(static_cast<size_t>(std::max<int32_t>(stream->GetSize(), 0)), '\0');
    const int32_t read = text.empty() ? 0 : stream->Read(&text[0], static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(std::max<int32_t>(read, 0)));
    return ReadCollisionMatrix(physics, text, fileName.c_str());
}

bool ReadCollisionMatrix(Varn::Physics& physics, const std::string& text, const char* source)
{
    Varn::Vector<uint8_t> groups;
    bool haveHeader = false;
    bool clean = true;
    size_t row = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        const Varn::Vector<std::string> cells = SplitCells(line);
        if (!haveHeader)
        {
            haveHeader = true;
            for (size_t j = 1; j < cells.size(); ++j)
            {
                uint8_t id = UNNAMED_GROUP;
                if (!Varn::Physics::FindGroupId(Varn::UtfString(cells[j].c_str()), id) ||
                    id >= Varn::Physics::MAX_COLLISION_GROUPS)
                {
                    LogMatrixError(source,
                                   "the header's cell " + std::to_string(j) + " \"" + cells[j] +
                                       "\" names no collision group; its row and column are skipped",
                                   __LINE__);
                    clean = false;
                    id = UNNAMED_GROUP;
                }
                groups.push_back(id);
            }
            continue;
        }
        ++row;
        if (row > groups.size())
        {
            // An empty line at the end holds no cells to skip.
            if (!line.empty())
            {
                LogMatrixError(source,
                               "row " + std::to_string(row) + " is past the header's " +
                                   std::to_string(groups.size()) + " groups and is skipped",
                               __LINE__);
                clean = false;
            }
            continue;
        }
        if (cells.size() > groups.size() + 1)
        {
            LogMatrixError(source,
                           "row " + std::to_string(row) + " has " + std::to_string(cells.size() - 1) +
                               " cells for the header's " + std::to_string(groups.size()) +
                               " groups; the cells past them are skipped",
                           __LINE__);
            clean = false;
        }
        const uint8_t rowGroup = groups[row - 1];
        if (rowGroup == UNNAMED_GROUP)
            continue;
        const size_t last = std::min(cells.size(), groups.size() + 1);
        for (size_t j = 1; j < last; ++j)
        {
            if (groups[j - 1] != UNNAMED_GROUP)
                physics.SetCollisionPair(rowGroup, groups[j - 1], ParseCollisionFlags(cells[j]));
        }
    }
    if (!haveHeader)
    {
        LogMatrixError(source, "the file has no header of group names", __LINE__);
        return false;
    }
    return clean;
}
} // namespace Tarvik
