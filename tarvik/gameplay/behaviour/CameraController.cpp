#include "tarvik/gameplay/behaviour/CameraController.h"

#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Bezier.h"
#include "varn/math/Transform.h"

#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = CameraController::Vec3;

constexpr float DIRECTION_EPSILON = 1.1920929e-7f;

Varn::Node* NodeOf(const World& world, uint32_t entity)
{
    return entity == Varn::Entity::INVALID_ID ? nullptr : world.GetNode(Varn::Entity(entity));
}

void PostRemoveEntity(World& world, uint32_t entity)
{
    world.Post(Varn::GetTypeId<EntitySystem>(),
               Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(entity)));
}

// Sent at once to every node, so the scripts hear it before the update returns.
void SendToAll(World& world, Varn::Cms::Message* message)
{
    world.Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(message));
}
} // namespace

// ---- CameraController ----

CameraController::CameraController(CameraInstance* camera)
    : m_camera(camera), m_mainCamera(camera != nullptr && camera->GetKind() == CameraInstance::KIND_MAIN)
{
}

CameraController::~CameraController() = default;

float CameraController::GetCameraOffset(const World& world) const
{
    const SceneParams& scene = world.GetSceneParams();
    return m_mainCamera ? scene.GetPlayerCameraOffset() : scene.GetSplitScreenPlayerCameraOffset();
}

Varn::Node* CameraController::GetCameraNode(const World& world) const
{
    return m_camera != nullptr ? NodeOf(world, m_camera->GetCameraEntity().id) : nullptr;
}

Vec3 CameraController::GetViewDirection(const World& world) const
{
    const Varn::Node* node = GetCameraNode(world);
    if (node == nullptr)
        return Vec3(0.0f, 0.0f, -1.0f);
    return node->GetOrientation() * Vec3(0.0f, 0.0f, -1.0f);
}

void CameraController::PlaceAtInitialTransform(World& world) const
{
    if (m_camera == nullptr)
        return;
    const SceneParams& scene = world.GetSceneParams();
    Varn::Math::Transform transform;
    transform.position = scene.GetCameraInitialPosition();
    transform.orientation = scene.GetCameraInitialOrientation();
    world.CreateNodeAtRoot(m_camera->GetCameraEntity(), transform);
}

void CameraController::MoveWeather(World& world, const Vec3& point) const
{
    if (m_camera == nullptr)
        return;
    if (Varn::Node* weather = NodeOf(world, m_camera->GetWeatherEntity()))
    {
        weather->SetPosition(point);
        weather->Update();
    }
}

// ---- EntityCameraController ----

EntityCameraController::EntityCameraController(CameraInstance* camera, World* world, uint32_t target,
                                               const Vec3& offset)
    : CameraController(camera), m_target(target),
      m_cameraEntity(camera != nullptr ? camera->GetCameraEntity().id : Varn::Entity::INVALID_ID),
      m_world(world), m_offset(offset)
{
}

void EntityCameraController::Update(float /*dt*/)
{
    if (m_world == nullptr)
        return;
    if (!m_placed)
    {
        PlaceAtInitialTransform(*m_world);
        m_placed = true;
    }
    Varn::Node* target = NodeOf(*m_world, m_target);
    Varn::Node* camera = NodeOf(*m_world, m_cameraEntity);
    if (target == nullptr || camera == nullptr)
        return;
    const Vec3 framed = target->UpdateAndGetDerivedPosition() + m_offset;
    camera->SetPosition(framed - GetViewDirection(*m_world) * GetCameraOffset(*m_world));
    camera->Update();
    MoveWeather(*m_world, framed);
}

// ---- EntityCameraFollowController ----

EntityCameraFollowController::EntityCameraFollowController(CameraInstance* camera, World* world,
                                                           uint32_t target, float speed, bool stopOnArrival,
                                                           const Vec3& offset)
    : CameraController(camera), m_target(target),
      m_cameraEntity(camera != nullptr ? camera->GetCameraEntity().id : Varn::Entity::INVALID_ID),
      m_speed(speed), m_stopOnArrival(stopOnArrival), m_world(world), m_offset(offset)
{
    Update(0.0f);
}

void EntityCameraFollowController::Update(float dt)
{
    if (m_stopped || m_world == nullptr)
        return;
    Varn::Node* target = NodeOf(*m_world, m_target);
    Varn::Node* camera = NodeOf(*m_world, m_cameraEntity);
    if (target == nullptr || camera == nullptr)
        return;
    const Vec3 framed = target->UpdateAndGetDerivedPosition() + m_offset;
    const Vec3 goal = framed - GetViewDirection(*m_world) * GetCameraOffset(*m_world);
    MoveWeather(*m_world, framed);

    Vec3 position = camera->GetPosition();
    Vec3 direction = goal - position;
    const float distance = direction.Length();
    if (distance > DIRECTION_EPSILON)
        direction = direction * (1.0f / distance);
    const float step = dt * m_speed;
    if (step < distance)
    {
        position += direction * step;
    }
    else
    {
        position += direction * distance;
        if (!m_arrivalReported)
        {
            m_arrivalReported = true;
            SendToAll(*m_world, new CameraAnimationEndedMsg(Varn::UtfString()));
        }
        if (m_stopOnArrival)
            m_stopped = true;
    }
    camera->SetPosition(position);
    camera->Update();
}

// ---- SplineCameraController ----

SplineCameraController::SplineCameraController(CameraInstance* camera, World* world,
                                               const SplineRecord& spline, float speed)
    : CameraController(camera),
      m_cameraEntity(camera != nullptr ? camera->GetCameraEntity().id : Varn::Entity::INVALID_ID),
      m_world(world)
{
    if (m_world == nullptr)
    {
        m_finished = true;
        return;
    }
    PlaceAtInitialTransform(*m_world);
    // A spline from the level's data may be malformed: without a point, or
    // with handle lists that do not match the points, there is nothing to ride.
    if (spline.m_points.empty() || spline.m_firstHandles.size() != spline.m_points.size() ||
        spline.m_secondHandles.size() != spline.m_points.size())
    {
        Varn::Log("SplineCameraController: the spline has no points or mismatched handles; the camera stays",
                  VARN_SOURCE, __LINE__);
        m_finished = true;
        return;
    }
    Varn::Math::Transform start;
    start.position = spline.m_points.front();
    m_mover = m_world->CreateRootNodeEntity(start).id;

    Varn::Math::Bezier curves;
    spline.BuildCurves(curves);
    MovementComp movement;
    for (size_t i = 0; i < curves.GetCurveCount(); ++i)
    {
        const Varn::Math::BezierCurve& curve = curves.GetCurve(i);
        // t accumulates in single precision: the twentieth step lands just
        // above 1, so a segment's end point is never sampled.
        for (float t = SAMPLE_STEP; t <= 1.0f; t += SAMPLE_STEP)
        {
            PathPoint point;
            point.m_position = curve.Evaluate(t);
            point.m_kind = PathPoint::KIND_SAMPLED;
            movement.m_pathPoints.push_back(point);
        }
    }
    movement.m_types |= MovementComp::MOVE_PATH_FOLLOW;
    movement.m_pathLoop = spline.m_loop;
    movement.m_currentPathPoint = 0;
    movement.m_speed = speed;
    movement.m_currentSpeed = speed;
    movement.UpdateTargetOnPath();
    if (MoveSystem* moves = m_world->GetMoveSystem())
        moves->ApplyMovementDesc(m_mover, movement);
    else
        Varn::Log("SplineCameraController: no movement system moves the spline's mover", VARN_SOURCE,
                  __LINE__);
    Update(0.0f);
}

void SplineCameraController::Update(float /*dt*/)
{
    if (m_finished || m_world == nullptr)
        return;
    Varn::Node* mover = NodeOf(*m_world, m_mover);
    Varn::Node* camera = NodeOf(*m_world, m_cameraEntity);
    if (mover != nullptr && camera != nullptr)
    {
        const Vec3 framed = mover->UpdateAndGetDerivedPosition();
        camera->SetPosition(framed - GetViewDirection(*m_world) * GetCameraOffset(*m_world));
        camera->Update();
        MoveWeather(*m_world, framed);
    }
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const MovementComp* movement = state && m_world->IsEntityAlive(Varn::Entity(m_mover))
                                       ? state->Get<MovementComp>(Varn::Entity(m_mover))
                                       : nullptr;
    if (movement == nullptr)
    {
        // Another system removed the mover or its movement: the ride cannot
        // go on, and its end will never come.
        Varn::Log(
            "SplineCameraController: the mover lost its MovementComp; the camera stops following the spline",
            VARN_SOURCE, __LINE__);
        if (m_world->IsEntityAlive(Varn::Entity(m_mover)))
            PostRemoveEntity(*m_world, m_mover);
        m_finished = true;
        return;
    }
    if ((movement->m_types & MovementComp::MOVE_PATH_FOLLOW) != 0)
        return;
    Finish();
}

void SplineCameraController::Finish()
{
    SendToAll(*m_world, new CameraSplineEndedMsg(Varn::UtfString("OnCameraSplineEnded")));
    PostRemoveEntity(*m_world, m_mover);
    m_finished = true;
}

// ---- NodeAnimationCameraController ----

NodeAnimationCameraController::NodeAnimationCameraController(
    CameraInstance* camera, World* world, const Varn::IntrusivePtr<Varn::NodeAnimation>& animation,
    uint32_t startEntity)
    : CameraController(camera), m_world(world)
{
    Varn::Node* cameraNode = m_world != nullptr ? GetCameraNode(*m_world) : nullptr;
    if (cameraNode == nullptr || !animation)
    {
        if (m_world != nullptr)
            Varn::Log("NodeAnimationCameraController: no camera node or no animation; the camera stays",
                      VARN_SOURCE, __LINE__);
        m_finished = true;
        return;
    }
    Varn::Math::Transform start;
    if (startEntity == Varn::Entity::INVALID_ID)
    {
        start.position = cameraNode->UpdateAndGetDerivedPosition();
        start.orientation = cameraNode->GetDerivedOrientation();
    }
    else if (Varn::Node* parent = NodeOf(*m_world, startEntity))
    {
        start.position = parent->UpdateAndGetDerivedPosition();
        start.orientation = parent->GetDerivedOrientation();
    }
    start.scale = Vec3(1.0f, 1.0f, 1.0f);
    const Varn::Entity carrier = m_world->CreateRootNodeEntity(start);
    m_carrier = carrier.id;
    Varn::NodeAnimationManager* animations = m_world->GetNodeAnimationManager();
    m_animation = animations != nullptr
                      ? animations->GetNodeAnimationMemMgr().CreateInstance(carrier, animation, false)
                      : nullptr;
    if (m_animation == nullptr)
    {
        // Nothing would ever fly the carrier or end the flight: the camera
        // stays where it is and the controller is done.
        Varn::Log("NodeAnimationCameraController: the animation could not start; the camera stays",
                  VARN_SOURCE, __LINE__);
        PostRemoveEntity(*m_world, m_carrier);
        m_carrier = Varn::Entity::INVALID_ID;
        m_finished = true;
        return;
    }
    m_animation->AddListener(this);
    Varn::Node* carrierNode = m_world->GetNode(carrier);
    if (carrierNode != nullptr && cameraNode->SetParent(carrierNode))
    {
        cameraNode->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
        cameraNode->SetPosition(Vec3::ZERO);
        // Camera X, Y, Z along the carrier's -Y, Z, -X: it looks along the
        // carrier's +X with the carrier's Z up.
        cameraNode->SetOrientation(Varn::Math::Quaternion<float>(0.5f, 0.5f, -0.5f, -0.5f));
        cameraNode->Update();
    }
}

NodeAnimationCameraController::~NodeAnimationCameraController()
{
    if (m_animation != nullptr)
        m_animation->RemoveListener(this);
    m_animation = nullptr;
    if (m_world == nullptr || m_carrier == Varn::Entity::INVALID_ID ||
        !m_world->IsEntityAlive(Varn::Entity(m_carrier)))
        return;
    // The camera stays where the animation brought it, unless a newer
    // controller has taken it under its own carrier already.
    Varn::Node* cameraNode = GetCameraNode(*m_world);
    Varn::Node* carrierNode = NodeOf(*m_world, m_carrier);
    if (cameraNode != nullptr && carrierNode != nullptr && cameraNode->m_parent == carrierNode)
        m_world->ResetNodeToRoot(m_camera->GetCameraEntity());
    PostRemoveEntity(*m_world, m_carrier);
}

void NodeAnimationCameraController::Update(float /*dt*/)
{
    if (m_world == nullptr)
        return;
    if (Varn::Node* camera = GetCameraNode(*m_world))
        MoveWeather(*m_world, camera->UpdateAndGetDerivedPosition());
}

void NodeAnimationCameraController::OnAnimationEnded(Varn::Entity entity, Varn::IdString animation)
{
    if (entity.id != m_carrier)
        return;
    m_animation = nullptr;
    m_carrier = Varn::Entity::INVALID_ID;
    PostRemoveEntity(*m_world, entity.id);
    if (m_camera != nullptr && GetCameraNode(*m_world) != nullptr)
        m_world->ResetNodeToRoot(m_camera->GetCameraEntity());
    const char* name = animation.GetString();
    m_world->Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new CameraAnimationEndedMsg(
                                            Varn::UtfString(name != nullptr ? name : ""))));
    m_finished = true;
}
} // namespace Tarvik
