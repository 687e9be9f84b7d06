// The scripts' cameras: following entities, players, splines and node
// animations, teleporting, the camera offsets and limits of the level, and
// whether a camera sees an entity.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/graphics/node/NodeAnimationMap.h"

#include <cmath>
#include <initializer_list>

namespace Tarvik
{
namespace
{
using ServiceCallText::Record;

// The named camera of the service's manager; null before the manager is set
// or when the level has no such camera (the call is then ignored).
CameraInstance* ServiceCamera(const CameraManager* cameras, const Varn::UtfString& name)
{
    return cameras != nullptr ? cameras->GetCamera(Varn::IdString(name)) : nullptr;
}

CameraInstance* MainServiceCamera(const CameraManager* cameras)
{
    return ServiceCamera(cameras, Varn::UtfString(CameraManager::MAIN_CAMERA));
}

// Scripts name entities that may have gone: without a scene node there is
// nothing to follow, and the current controller keeps the camera.
bool HasSceneNode(const World* world, unsigned entity)
{
    return world != nullptr && entity != Varn::Entity::INVALID_ID &&
           world->GetNode(Varn::Entity(entity)) != nullptr;
}

// A script's number that is not finite would carry on into every camera
// placement: the call is refused with a log line.
bool AreFinite(const char* method, std::initializer_list<float> values)
{
    for (const float value : values)
        if (!std::isfinite(value))
        {
            if (Varn::enable_logs)
                Varn::Log(
                    (Varn::UtfString("CameraService.") + method + ": the numbers must be finite").c_str(),
                    VARN_SOURCE, __LINE__);
            return false;
        }
    return true;
}

void FollowServiceSpline(World* world, CameraInstance* camera, const Varn::UtfString& name, float speed)
{
    if (camera == nullptr || world == nullptr || !AreFinite("FollowSpline", {speed}))
        return;
    if (const SplineRecord* spline = SplineLibrary::Instance().Find(name))
        camera->FollowSpline(*spline, speed);
}

void FollowServiceAnimation(CameraInstance* camera, const Varn::UtfString& name, unsigned startEntity)
{
    const Varn::NodeAnimationLibrary* library = Varn::NodeAnimationLibrary::GetInstance();
    if (camera == nullptr || library == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::NodeAnimation> animation = library->Find(Varn::IdString(name).GetValue());
    if (animation)
        camera->FollowNodeAnimation(animation, startEntity);
}

// The mission's camera-limit nodes follow the new limits.
void RefreshCameraLimits(World* world)
{
    MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr;
    if (Mission* mission = missions != nullptr ? missions->GetMission() : nullptr)
        mission->UpdateCameraLimitNodes();
}

// Whether the camera's view holds the entity: its world box when it has
// bounds (a box across a plane counts as seen), its node's position otherwise.
bool IsEntityInCamera(World* world, Varn::CameraProxy* camera, uint32_t entity)
{
    if (camera == nullptr || !camera->IsActive())
        return false;
    const Varn::Math::Frustum<float>& frustum = camera->GetFrustum();
    const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
    if (!bounds.IsNull())
    {
        Varn::Math::Aabb<float> box;
        bounds.GetWorldAabb(box);
        return frustum.Intersects(box);
    }
    Varn::Node* node = world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return false;
    const Varn::Math::Vector3<float> p = node->UpdateAndGetDerivedPosition();
    for (const Varn::Math::Plane<float>& plane : frustum.planes)
        if (plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.d < 0.0f)
            return false;
    return true;
}
} // namespace

void CameraService::FollowPlayers()
{
    Record("CameraService", "FollowPlayers()");
    World* world = GetWorld();
    if (world == nullptr || m_cameras == nullptr)
        return;
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = world->GetPlayers();
    if (players.size() == 1)
    {
        if (CameraInstance* camera = MainServiceCamera(m_cameras))
            camera->FollowPlayers(players[0]->GetGameController());
        return;
    }
    if (players.size() != 2)
        return;
    // The left camera always shows the player of slot 0.
    const bool firstIsLeft = players[0]->GetInfo().GetColorIndex() == 0;
    Player* left = firstIsLeft ? players[0].get() : players[1].get();
    Player* right = firstIsLeft ? players[1].get() : players[0].get();
    if (CameraInstance* camera = ServiceCamera(m_cameras, Varn::UtfString(CameraManager::SPLIT_CAMERA_LEFT)))
        camera->FollowPlayers(left->GetGameController());
    if (CameraInstance* camera = ServiceCamera(m_cameras, Varn::UtfString(CameraManager::SPLIT_CAMERA_RIGHT)))
        camera->FollowPlayers(right->GetGameController());
}

void CameraService::FollowEntity(unsigned entity)
{
    Record("CameraService", "FollowEntity(unsigned)", entity);
    if (!HasSceneNode(GetWorld(), entity))
        return;
    if (CameraInstance* camera = MainServiceCamera(m_cameras))
        camera->FollowEntity(entity);
}

void CameraService::FollowEntity(unsigned entity, float value1, float value2, float value3)
{
    Record("CameraService", "FollowEntity(unsigned, float, float, float)", entity, value1, value2, value3);
    if (!HasSceneNode(GetWorld(), entity) || !AreFinite("FollowEntity", {value1, value2, value3}))
        return;
    if (CameraInstance* camera = MainServiceCamera(m_cameras))
        camera->FollowEntity(entity, Varn::Math::Vector3<float>(value1, value2, value3));
}

void CameraService::FollowEntity(unsigned entity, float value, bool flag)
{
    Record("CameraService", "FollowEntity(unsigned, float, bool)", entity, value, flag);
    if (!HasSceneNode(GetWorld(), entity) || !AreFinite("FollowEntity", {value}))
        return;
    if (CameraInstance* camera = MainServiceCamera(m_cameras))
        camera->FollowEntity(entity, value, flag);
}

void CameraService::FollowEntity(unsigned entity, float value1, bool flag, float value2, float value3,
                                 float value4)
{
    Record("CameraService", "FollowEntity(unsigned, float, bool, float, float, float)", entity, value1, flag,
           value2, value3, value4);
    World* world = GetWorld();
    if (!HasSceneNode(world, entity) || !AreFinite("FollowEntity", {value1, value2, value3, value4}))
        return;
    CameraInstance* camera = MainServiceCamera(m_cameras);
    if (camera == nullptr)
        return;
    // From split screen the smooth flight starts where the left view was.
    CameraInstance* split = ServiceCamera(m_cameras, Varn::UtfString(CameraManager::SPLIT_CAMERA_LEFT));
    Varn::Node* splitNode = split != nullptr ? world->GetNode(split->GetCameraEntity()) : nullptr;
    Varn::Node* mainNode = world->GetNode(camera->GetCameraEntity());
    if (split != nullptr && split->IsActive() && splitNode != nullptr && mainNode != nullptr)
    {
        mainNode->SetTransform(splitNode->UpdateAndGetDerivedTransform());
        mainNode->Update();
    }
    camera->FollowEntity(entity, value1, flag, Varn::Math::Vector3<float>(value2, value3, value4));
}

void CameraService::FollowEntity(unsigned entity, const Varn::UtfString& name)
{
    Record("CameraService", "FollowEntity(unsigned, const UtfString&)", entity, name);
    if (!HasSceneNode(GetWorld(), entity))
        return;
    if (CameraInstance* camera = ServiceCamera(m_cameras, name))
        camera->FollowEntity(entity);
}

void CameraService::FollowSpline(const Varn::UtfString& name, float value)
{
    Record("CameraService", "FollowSpline(const UtfString&, float)", name, value);
    FollowServiceSpline(GetWorld(), MainServiceCamera(m_cameras), name, value);
}

void CameraService::FollowSpline(const Varn::UtfString& name1, float value, const Varn::UtfString& name2)
{
    Record("CameraService", "FollowSpline(const UtfString&, float, const UtfString&)", name1, value, name2);
    FollowServiceSpline(GetWorld(), ServiceCamera(m_cameras, name2), name1, value);
}

void CameraService::FollowNodeAnimation(const Varn::UtfString& name)
{
    Record("CameraService", "FollowNodeAnimation(const UtfString&)", name);
    FollowServiceAnimation(MainServiceCamera(m_cameras), name, Varn::Entity::INVALID_ID);
}

void CameraService::FollowNodeAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    Record("CameraService", "FollowNodeAnimation(const UtfString&, const UtfString&)", name1, name2);
    FollowServiceAnimation(ServiceCamera(m_cameras, name2), name1, Varn::Entity::INVALID_ID);
}

void CameraService::FollowNodeAnimation(const Varn::UtfString& name, unsigned entity)
{
    Record("CameraService", "FollowNodeAnimation(const UtfString&, unsigned)", name, entity);
    FollowServiceAnimation(MainServiceCamera(m_cameras), name, entity);
}

void CameraService::FollowNodeAnimation(const Varn::UtfString& name1, unsigned entity,
                                        const Varn::UtfString& name2)
{
    Record("CameraService", "FollowNodeAnimation(const UtfString&, unsigned, const UtfString&)", name1,
           entity, name2);
    FollowServiceAnimation(ServiceCamera(m_cameras, name2), name1, entity);
}

void CameraService::Teleport(unsigned entity)
{
    Record("CameraService", "Teleport(unsigned)", entity);
    if (!HasSceneNode(GetWorld(), entity))
        return;
    if (CameraInstance* camera = MainServiceCamera(m_cameras))
        camera->Teleport(entity);
}

void CameraService::Teleport(unsigned entity, const Varn::UtfString& name)
{
    Record("CameraService", "Teleport(unsigned, const UtfString&)", entity, name);
    if (!HasSceneNode(GetWorld(), entity))
        return;
    if (CameraInstance* camera = ServiceCamera(m_cameras, name))
        camera->Teleport(entity);
}

void CameraService::SetCameraLimits(float value1, float value2, float value3, float value4, float value5,
                                    float value6)
{
    Record("CameraService", "SetCameraLimits(float, float, float, float, float, float)", value1, value2,
           value3, value4, value5, value6);
    World* world = GetWorld();
    if (world == nullptr || !AreFinite("SetCameraLimits", {value1, value2, value3, value4, value5, value6}))
        return;
    // The first corner is taken as the minimum one: swapped corners give a
    // box of negative half size, as the script asked.
    const Varn::Math::Vector3<float> low(value1, value2, value3);
    const Varn::Math::Vector3<float> high(value4, value5, value6);
    SceneParams::Aabb limits;
    limits.center = (low + high) * 0.5f;
    limits.halfExtent = (high - low) * 0.5f;
    world->GetSceneParams().SetCurrentCameraLimits(limits);
    RefreshCameraLimits(world);
}

void CameraService::SetCameraLimits(const Varn::UtfString& name)
{
    Record("CameraService", "SetCameraLimits(const UtfString&)", name);
    World* world = GetWorld();
    if (world == nullptr)
        return;
    const SceneParams::Aabb* limits = world->GetSceneParams().FindCameraLimits(Varn::IdString(name));
    if (limits == nullptr)
    {
        Varn::Log((Varn::UtfString("Tried to use non-existing camera limits: ") + name).c_str(), VARN_SOURCE,
                  __LINE__);
        return;
    }
    world->GetSceneParams().SetCurrentCameraLimits(*limits);
    RefreshCameraLimits(world);
}

bool CameraService::HasEntityInFrustum(unsigned entity, const Varn::UtfString& name)
{
    Record("CameraService", "HasEntityInFrustum(unsigned, const UtfString&)", entity, name);
    World* world = GetWorld();
    CameraInstance* camera = ServiceCamera(m_cameras, name);
    return world != nullptr && camera != nullptr && IsEntityInCamera(world, camera->GetCameraProxy(), entity);
}

bool CameraService::HasEntityInFrustum(unsigned entity)
{
    Record("CameraService", "HasEntityInFrustum(unsigned)", entity);
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return false;
    Varn::Vector<const Varn::CameraProxy*> cameras;
    proxies->GetCameraProxies(cameras);
    for (const Varn::CameraProxy* camera : cameras)
        if (camera != nullptr &&
            IsEntityInCamera(world, proxies->GetCameraProxy(camera->GetEntity()), entity))
            return true;
    return false;
}

void CameraService::SetPlayerCameraOffset(float value)
{
    Record("CameraService", "SetPlayerCameraOffset(float)", value);
    if (World* world = GetWorld())
        if (AreFinite("SetPlayerCameraOffset", {value}))
            world->GetSceneParams().SetPlayerCameraOffset(value);
}

void CameraService::SetSplitScreenPlayerCameraOffset(float value)
{
    Record("CameraService", "SetSplitScreenPlayerCameraOffset(float)", value);
    if (World* world = GetWorld())
        if (AreFinite("SetSplitScreenPlayerCameraOffset", {value}))
            world->GetSceneParams().SetSplitScreenPlayerCameraOffset(value);
}

float CameraService::GetPlayerCameraOffset()
{
    Record("CameraService", "GetPlayerCameraOffset()");
    const World* world = GetWorld();
    return world != nullptr ? world->GetSceneParams().GetPlayerCameraOffset() : 0.0f;
}

unsigned CameraService::GetCameraLookAtTarget()
{
    Record("CameraService", "GetCameraLookAtTarget()");
    const CameraInstance* camera = MainServiceCamera(m_cameras);
    return camera != nullptr ? camera->GetLookAtTarget() : Varn::Entity::INVALID_ID;
}

float CameraService::GetSplitScreenPlayerCameraOffset()
{
    Record("CameraService", "GetSplitScreenPlayerCameraOffset()");
    const World* world = GetWorld();
    return world != nullptr ? world->GetSceneParams().GetSplitScreenPlayerCameraOffset() : 0.0f;
}
} // namespace Tarvik
