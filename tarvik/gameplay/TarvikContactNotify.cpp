#include "tarvik/gameplay/TarvikContactNotify.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/resource/ResourceManager.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace Tarvik
{
namespace
{
Varn::Vector<std::string> SplitCells(const std::string& line)
{
    Varn::Vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ','))
    {
        const size_t first = cell.find_first_not_of(" \t\r");
        const size_t last = cell.find_last_not_of(" \t\r");
        cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
    }
    return cells;
}

void LogMatrixError(const char* source, size_t line, const std::string& what)
{
    Varn::Log(("Error: " + std::string(source) + " line " + std::to_string(line) + ": " + what).c_str(),
              VARN_SOURCE, __LINE__);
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

bool TarvikContactNotify::LoadCollisionMatrix(Varn::Physics& physics)
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(COLLISION_MATRIX_FILE);
    if (stream == nullptr)
    {
        Varn::Log((std::string("Error: missing collision matrix ") + COLLISION_MATRIX_FILE).c_str(),
                  VARN_SOURCE, __LINE__);
        return false;
    }
    std::string text(static_cast<size_t>(std::max<int32_t>(stream->GetSize(), 0)), '\0');
    const int32_t read = text.empty() ? 0 : stream->Read(&text[0], static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(std::max<int32_t>(read, 0)));
    return ParseCollisionMatrix(physics, text, COLLISION_MATRIX_FILE);
}

bool TarvikContactNotify::ParseCollisionMatrix(Varn::Physics& physics, const std::string& text,
                                               const char* source)
{
    std::istringstream in(text);
    std::string line;
    Varn::Vector<uint8_t> columns;
    bool haveHeader = false;
    size_t lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        const Varn::Vector<std::string> cells = SplitCells(line);
        if (cells.empty() || (cells.size() == 1 && cells[0].empty()) || cells[0].rfind("//", 0) == 0)
            continue;
        if (!haveHeader)
        {
            for (size_t i = 1; i < cells.size(); ++i)
            {
                if (cells[i].empty())
                {
                    LogMatrixError(source, lineNumber, "a column without a group name");
                    return false;
                }
                columns.push_back(Varn::Physics::GroupIdFromName(Varn::UtfString(cells[i].c_str())));
            }
            haveHeader = true;
            continue;
        }
        if (cells[0].empty() || cells.size() > columns.size() + 1)
        {
            LogMatrixError(source, lineNumber, "a row needs a group name and at most one cell per column");
            return false;
        }
        const uint8_t row = Varn::Physics::GroupIdFromName(Varn::UtfString(cells[0].c_str()));
        for (size_t i = 1; i < cells.size(); ++i)
        {
            if (cells[i].empty())
                continue;
            char* end = nullptr;
            errno = 0;
            const long flags = std::strtol(cells[i].c_str(), &end, 10);
            if (errno != 0 || end == cells[i].c_str() || *end != '\0' || flags < 0 || flags > 15)
            {
                LogMatrixError(source, lineNumber,
                               "the cell \"" + cells[i] + "\" is not a flag number from 0 to 15");
                return false;
            }
            physics.SetCollisionPair(row, columns[i - 1], static_cast<uint8_t>(flags));
        }
    }
    if (!haveHeader)
    {
        LogMatrixError(source, lineNumber, "no header row of group names");
        return false;
    }
    return true;
}

void TarvikContactNotify::OnContact(const Varn::PhysicsContactReport* reports, uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Varn::PhysicsContactReport& report = reports[i];
        if (report.objectA == nullptr || report.objectB == nullptr)
            continue;
        m_collected.push_back(Contact{report.objectA->GetEntity(), report.objectB->GetEntity()});
    }
}

void TarvikContactNotify::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_contacts.swap(m_collected);
    m_collected.clear();
}
} // namespace Tarvik
