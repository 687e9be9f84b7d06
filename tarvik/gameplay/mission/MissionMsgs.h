#pragma once
// The messages the mission answers and sends besides the flow's own: the
// core's id asked for and told, the core and the spaceships spawned on
// request, a restart, and the dissolving of what stands where the core lands.
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"

namespace Tarvik
{
class RequestCoreIdMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RequestCoreIdMsg")
};

class CoreIdMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CoreIdMsg")
    explicit CoreIdMsg(Varn::Entity core) : m_core(core) {}
    Varn::Entity m_core;
};

class LoadCoreMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LoadCoreMsg")
};

class LoadPlayersMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LoadPlayersMsg")
};

class RestartMissionMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RestartMissionMsg")
};

class DissolveEntitiesInRadiusMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DissolveEntitiesInRadiusMsg")
    DissolveEntitiesInRadiusMsg(Varn::Entity centre, float radius) : m_centre(centre), m_radius(radius) {}
    Varn::Entity m_centre;
    float m_radius;
};
} // namespace Tarvik
