
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/container/UnorderedMap.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/menu/Menu.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/Lua.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace Tarvik
{
WorldSystem::WorldSystem(World* world)
    : Varn::System(world != nullptr ? world->GetEntitiesState().get() : nullptr), m_world(world)
{
}

void EntityIdList::Register(uint32_t entity)
{
    if (!Contains(entity))
        m_entities.push_back(entity);
}

void EntityIdList::Unregister(uint32_t entity)
{
    const auto found = std::find(m_entities.begin(), m_entities.end(), entity);
    if (found != m_entities.end())
        m_entities.erase(found);
}

bool EntityIdList::Contains(uint32_t entity) const
{
    return std::find(m_entities.begin(), m_entities.end(), entity) != m_entities.end();
}

WorldService::WorldService(World* world)
    : Varn::Service(world != nullptr ? world->GetEntitiesState().get() : nullptr), m_world(world)
{
}

StateService::StateService(Varn::EntitiesState* state) : m_state(state) {}

StateService::~StateService() = default;

namespace
{
GameplayCallTrace::Listener& TraceListener()
{
    static GameplayCallTrace::Listener listener;
    return listener;
}

const char* TypeName(int32_t typeIndex)
{
    if (typeIndex < 0)
        return "?";
    const Varn::TypeDesc* type =
        Varn::TypeRegistry::Get().Find(Varn::ComponentRegistry::GetTypeId(static_cast<uint32_t>(typeIndex)));
    return type != nullptr ? type->m_name : "?";
}

// The component types whose owners keep them in the store as well.
bool StaysInStore(int32_t typeIndex)
{
    return typeIndex == Varn::EntitiesState::TypeIndexOf<MarkerComp>() ||
           typeIndex == Varn::EntitiesState::TypeIndexOf<TowerComp>() ||
           typeIndex == Varn::EntitiesState::TypeIndexOf<LaserFenceComp>();
}
} // namespace

void GameplayCallTrace::SetListener(Listener listener)
{
    TraceListener() = std::move(listener);
}

bool GameplayCallTrace::IsListening() noexcept
{
    return static_cast<bool>(TraceListener());
}

void GameplayCallTrace::Record(const char* who, const char* call, uint32_t entity)
{
    const Listener& listener = TraceListener();
    if (!listener)
        return;
    Varn::UtfString text(who);
    if (call != nullptr)
        text += Varn::UtfString(".") + call;
    if (entity != Varn::Entity::INVALID_ID)
        text += " " + Varn::UtfString::FromUInt(entity);
    listener(text);
}

GameplayManager::GameplayManager(World* world, const char* name) : m_world(world), m_name(name)
{
    GameplayCallTrace::Record(name);
}

GameplayManager::~GameplayManager()
{
    if (GameplayCallTrace::IsListening())
        GameplayCallTrace::Record(("~" + Varn::UtfString(m_name)).c_str());
}

void GameplayManager::Trace(const char* call, Varn::Entity entity, int32_t typeIndex) const
{
    if (!GameplayCallTrace::IsListening())
        return;
    const Varn::UtfString text = Varn::UtfString(call) + " " + TypeName(typeIndex);
    GameplayCallTrace::Record(m_name, text.c_str(), entity.id);
}

void GameplayManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    if (!StaysInStore(typeIndex))
        state.RemoveComponent(entity, typeIndex);
}

void GameplayManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& /*blueprint*/,
                                            int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
}

void TurretManager::AddTarget(Varn::Entity entity)
{
    GameplayCallTrace::Record(m_name, "AddTarget", entity.id);
    m_healthTypeEntities.push_back(entity.id);
    m_pendingTargets.push_back(entity.id);
}

void NoSaveManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    Add(entity.id);
    state.RemoveComponent(entity, typeIndex);
}

void NoSaveManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& /*blueprint*/,
                                          int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    Add(entity.id);
}

std::pair<Varn::Vector<uint32_t>::const_iterator, bool> NoSaveManager::Add(uint32_t entity)
{
    const auto at = std::lower_bound(m_entities.begin(), m_entities.end(), entity);
    if (at != m_entities.end() && *at == entity)
        return {at, false};
    return {m_entities.insert(at, entity), true};
}

bool NoSaveManager::Contains(uint32_t entity) const
{
    return std::binary_search(m_entities.begin(), m_entities.end(), entity);
}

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
    return m_clutterLimiter.LoadConfig(*stream);
}

} // namespace Tarvik
