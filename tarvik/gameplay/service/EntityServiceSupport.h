#pragma once
// What the entity service's sources share: the text of a recorded call, the
// checks of script arguments and the look-ups of a living entity's parts.
// Only the entity service's own sources include this.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/service/ServiceCallText.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"

#include <luabind/object.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tarvik
{
namespace EntityServiceSupport
{
// Every log line of the service names this source.
constexpr const char* SOURCE = "tarvik/gameplay/service/EntityService";

using ServiceCallText::Append;

inline void Append(Varn::UtfString& text, const luabind::object& value)
{
    const int type = value.is_valid() ? luabind::type(value) : LUA_TNIL;
    text += "<";
    text += type == LUA_TNIL ? "nil" : lua_typename(value.interpreter(), type);
    text += ">";
}

inline void Append(Varn::UtfString& text, const Varn::LuaTimer* value)
{
    text += value != nullptr ? "<LuaTimer>" : "nil";
}

inline void Append(Varn::UtfString& text, const Varn::Math::Quaternion<float>& value)
{
    text += "{";
    Append(text, value.w);
    text += ",";
    Append(text, value.x);
    text += ",";
    Append(text, value.y);
    text += ",";
    Append(text, value.z);
    text += "}";
}

inline void Append(Varn::UtfString& text, TeamMask value)
{
    Append(text, static_cast<unsigned>(value));
}

// "EntityService.<Name>(<parameter types>) <argument> ...", only while
// somebody listens.
template <class... Args>
void Record(const char* signature, const Args&... args)
{
    if (!GameplayCallTrace::IsListening())
        return;
    Varn::UtfString call(signature);
    ((call += " ", Append(call, args)), ...);
    GameplayCallTrace::Record("EntityService", call.c_str());
}

// A line of the engine log while logging is on.
inline void Report(const std::string& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), SOURCE, line);
}

// Script numbers: anything that is not finite is the script's error, raised
// to it as a Lua error (luabind turns the exception into one).
inline void RequireFinite(const char* method, const char* what, float value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(method) + ": " + what + " must be a finite number");
}

// Times, radii, sizes and masses: finite and not below 0.
inline void RequireNotNegative(const char* method, const char* what, float value)
{
    if (!std::isfinite(value) || value < 0.0f)
        throw std::invalid_argument(std::string(method) + ": " + what + " must be a finite number >= 0");
}

// The world when the id names a living entity (its generation included).
inline World* LivingWorld(World* world, unsigned entity)
{
    return world != nullptr && world->IsEntityAlive(Varn::Entity(entity)) ? world : nullptr;
}

// The living entity's scene node; null without one.
inline Varn::Node* NodeOf(World* world, unsigned entity)
{
    if (LivingWorld(world, entity) == nullptr)
        return nullptr;
    Varn::Node* node = world->GetNode(Varn::Entity(entity));
    return node != Varn::NodeMemMgr::GetNullNodeIfBuilt() ? node : nullptr;
}

// The living entity's component of type T; null without one.
template <class T>
T* ComponentOf(World* world, unsigned entity)
{
    if (LivingWorld(world, entity) == nullptr)
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    return state ? state->Get<T>(Varn::Entity(entity)) : nullptr;
}

template <class T>
T* GetOrAddComponentOf(World* world, unsigned entity)
{
    if (LivingWorld(world, entity) == nullptr)
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    return state ? state->GetOrAdd<T>(Varn::Entity(entity)) : nullptr;
}

// The mask of a "|"-joined type text: every piece (empty ones too) is a
// type name, entered in the type table when new.
uint64_t TypeMaskOf(const Varn::UtfString& text);
} // namespace EntityServiceSupport
} // namespace Tarvik
