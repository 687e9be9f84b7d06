#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/MapFiles.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/Mission.h"
#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/EntitiesState.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Tarvik
{
StateSystem::StateSystem(Varn::EntitiesState* state, World* world) : WorldSystem(world), m_state(state) {}

StateSystem::~StateSystem() = default;

StateService::StateService(Varn::EntitiesState* state) : m_state(state) {}

StateService::~StateService() = default;

void HudManager::Init(Varn::GuiScene* scene, SoundClient* soundClient)
{
    m_scene = scene;
    m_soundClient = soundClient;
    m_initialised = true;
}

void HudManager::Shutdown()
{
    m_scene = nullptr;
    m_soundClient = nullptr;
    m_initialised = false;
}

Varn::Camera* CameraManager::Find(Varn::IdString name) const
{
    const auto found = m_cameras.find(name);
    return found == m_cameras.end() ? nullptr : found->second;
}

namespace
{
// Numbers of one section; a value that is not a number is logged and left out.
void ReadNumbers(const Varn::PTree& section, const char* sectionName,
                 Varn::UnorderedMap<Varn::UtfString, double>& out)
{
    for (const Varn::PTree::Child& entry : section)
    {
        const char* text = entry.second.Value().c_str();
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(text, &end);
        if (end == text || errno == ERANGE)
        {
            Varn::Log((std::string("Error: ammo limits: ") + sectionName + " " + entry.first.c_str() + " \"" +
                       text + "\" is not a number")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            continue;
        }
        out[entry.first] = value;
    }
}
} // namespace

bool WeaponManager::LoadAmmoLimits(Varn::OgreDataStream* stream)
{
    // The file is part of the game data; without it every ammunition stays
    // unlimited, which the log says rather than reading a stream that is not there.
    if (stream == nullptr)
    {
        Varn::Log(
            (std::string("Error: missing ") + AMMO_LIMITS_FILE + ": ammunition stays unlimited").c_str(),
            VARN_SOURCE, __LINE__);
        return false;
    }
    Varn::PTree tree;
    const bool parsed = Varn::PTreeReaderKvp(tree).Read(*stream);
    if (const Varn::PTree* limits = tree.FindChild("ammo_limits"))
        ReadNumbers(*limits, "ammo_limits", m_ammoLimits);
    if (const Varn::PTree* weakness = tree.FindChild("weakness_parameters"))
        ReadNumbers(*weakness, "weakness_parameters", m_weakness);
    if (!parsed)
        Varn::Log((std::string("Error: ") + AMMO_LIMITS_FILE + " is not a key/value text").c_str(),
                  VARN_SOURCE, __LINE__);
    return parsed;
}

double WeaponManager::GetAmmoLimit(const Varn::UtfString& ammo) const
{
    const auto found = m_ammoLimits.find(ammo);
    return found == m_ammoLimits.end() ? -1.0 : found->second;
}

double WeaponManager::GetWeaknessParameter(const Varn::UtfString& key, double fallback) const
{
    const auto found = m_weakness.find(key);
    return found == m_weakness.end() ? fallback : found->second;
}

bool WorldFxManager::LoadWater(const Varn::UtfString& mapName, const Varn::UtfString& version)
{
    const Varn::UtfString path =
        Mission::GetGameDataPath(Mission::FindMapDirectory(mapName, version), mapName) + ".water";
    m_waterFile.clear();
    // A level without water has no such file: that is no error.
    if (!ResourceExists(path))
        return false;
    m_waterFile = path;
    return true;
}
} // namespace Tarvik
