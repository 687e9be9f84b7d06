#include "tarvik/gameplay/behaviour/WindWater.h"

#include "tarvik/app/cmd/CmdArgs.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "varn/app/console/Console.h"
#include "varn/container/Vector.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace Tarvik
{
namespace
{
using WindVec3 = Varn::Math::Vector3<float>;

constexpr float WIND_TWO_PI = 6.2831853f;
constexpr float WIND_EPSILON = 1.1920929e-7f;

float WindRandom()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

void ShowWindForcesCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    bool value = false;
    if (words.size() == 2 && ParseBoolWord(words[1], value))
    {
        Wind::ShowWindForces() = value;
        return;
    }
    Varn::Console::Instance().Print("show_wind_forces [ 0|1 ]");
}
} // namespace

bool& Wind::ShowWindForces()
{
    static bool show = false;
    return show;
}

void Wind::RegisterConsoleCommand()
{
    Varn::Console& console = Varn::Console::Instance();
    console.RegisterCommandName("show_wind_forces");
    console.RegisterCommand("show_wind_forces", &ShowWindForcesCommand);
}

Varn::Math::Vector3<float> Wind::GetWindPosition() const
{
    const Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    return node != nullptr ? node->GetDerivedPosition() : WindVec3(0, 0, 0);
}

void Wind::Update(float dt)
{
    const WindDef* definition = static_cast<const WindDef*>(GetDefinition());
    if (m_world == nullptr || definition == nullptr)
    {
        m_time += dt;
        return;
    }
    if (const Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity)))
        m_direction = node->GetDerivedOrientation() * WindVec3(1, 0, 0);
    GameplayOctree* trees = m_world->GetTreeOctree();
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (trees != nullptr && proxies != nullptr)
    {
        if (definition->m_type != WindDef::TYPE_RADIAL)
        {
            // A tree that several cameras see is pushed once.
            std::unordered_set<Tree*> pushed(16);
            Varn::Vector<const Varn::CameraProxy*> cameras;
            proxies->GetCameraProxies(cameras);
            for (const Varn::CameraProxy* constCamera : cameras)
            {
                if (constCamera == nullptr || !constCamera->IsActive())
                    continue;
                // The frustum is recomputed from the camera's node on request.
                Varn::CameraProxy* camera = const_cast<Varn::CameraProxy*>(constCamera);
                const Varn::Math::Frustum<float>& frustum = camera->GetFrustum();
                GameplayOctree::Plane planes[6];
                for (int32_t i = 0; i < 6; ++i)
                    planes[i] = GameplayOctree::Plane{frustum.planes[i].normal.x, frustum.planes[i].normal.y,
                                                      frustum.planes[i].normal.z, frustum.planes[i].d};
                trees->QueryFrustum(planes,
                                    [this, &pushed](Tree* tree)
                                    {
                                        if (pushed.insert(tree).second)
                                            tree->ApplyWind(this);
                                    });
            }
        }
        else
        {
            const WindVec3 centre = GetWindPosition();
            if (proxies->IsSphereInAnyCamera(centre, definition->m_radius))
                trees->QuerySphere(GameplayOctree::Sphere{definition->m_radius, centre},
                                   [this](Tree* tree) { tree->ApplyWind(this); });
        }
    }
    m_time += dt;
}

float Wind::PositionFrequencyOffset(const Varn::Math::Vector3<float>& point, float factor)
{
    const float s = point.x + point.y + point.z;
    return (s * 0.1f - std::floor(s * 0.1f)) * factor;
}

Varn::Math::Vector3<float> Wind::ComputeDirectionalForce(const Varn::Math::Vector3<float>& point) const
{
    const WindDef* definition = static_cast<const WindDef*>(GetDefinition());
    if (definition == nullptr)
        return WindVec3(0, 0, 0);
    const float s = point.x + point.y + point.z;
    const float f = PositionFrequencyOffset(point, definition->m_positionFrequencyFactor);
    const float r1 = WindRandom();
    const float swing = std::sin((r1 * definition->m_randomRotationTimeDeviation + m_time + s) *
                                 ((f + definition->m_rotationFrequency) * WIND_TWO_PI)) *
                        definition->m_rotationMax;
    const float half = swing * 3.14159265f / 180.0f * 0.5f;
    const Varn::Math::Quaternion<float> turn(std::cos(half), 0.0f, 0.0f, std::sin(half));
    const WindVec3 direction = turn * m_direction;
    const float r2 = WindRandom();
    const float power = (definition->m_powerMax - definition->m_powerMin) * 0.5f *
                            std::sin((r2 * definition->m_randomPowerTimeDeviation + m_time + s) *
                                     ((f + definition->m_powerFrequency) * WIND_TWO_PI)) +
                        (definition->m_powerMin + definition->m_powerMax) * 0.5f;
    const WindVec3 force = direction * power;
    DrawForce(point, force);
    return force;
}

Varn::Math::Vector3<float> Wind::ComputeRadialForce(const Varn::Math::Vector3<float>& point) const
{
    const WindDef* definition = static_cast<const WindDef*>(GetDefinition());
    // A radius of 0 (or less) reaches nothing.
    if (definition == nullptr || !(definition->m_radius > 0.0f))
        return WindVec3(0, 0, 0);
    WindVec3 towards = GetWindPosition() - point;
    const float length = towards.Length();
    if (length > WIND_EPSILON)
        towards = towards * (1.0f / length);
    const WindVec3 force = towards * ((1.0f - std::min(definition->m_radius, length) / definition->m_radius) *
                                      definition->m_powerMax);
    DrawForce(point, force);
    return force;
}

void Wind::DrawForce(const Varn::Math::Vector3<float>& point, const Varn::Math::Vector3<float>& force) const
{
    if (ShowWindForces())
        Varn::DebugPrimitiveRenderer::GetInstance().AddLine(point, point + force * 0.001f,
                                                            Varn::Math::Vector4<float>(1, 1, 0, 1), 0);
}

void Water::OnContact(uint8_t, uint32_t otherEntity, uint8_t, const Varn::Math::Vector3<float>&,
                      const Varn::Math::Vector3<float>& point, const Varn::Math::Vector3<float>&)
{
    if (m_world == nullptr || m_world->GetPhysics() == nullptr)
        return;
    Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(m_entity);
    WorldFxManager* fx = m_world->GetWorldFxManager();
    if (body == nullptr || fx == nullptr)
        return;
    const Varn::Math::Aabb<float> box = body->GetWorldBounds();
    fx->OnWaterContact(otherEntity, WindVec3(point.x, point.y, box.center.z + box.halfExtent.z));
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WindDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::WindDef, Tarvik::BehaviourDef>();
    type->AddField("power_frequency", &Tarvik::WindDef::m_powerFrequency);
    type->AddField("power_max", &Tarvik::WindDef::m_powerMax);
    type->AddField("power_min", &Tarvik::WindDef::m_powerMin);
    type->AddField("radius", &Tarvik::WindDef::m_radius);
    type->AddField("rotation_frequency", &Tarvik::WindDef::m_rotationFrequency);
    type->AddField("rotation_max", &Tarvik::WindDef::m_rotationMax);
    type->AddField("random_power_time_deviation", &Tarvik::WindDef::m_randomPowerTimeDeviation);
    type->AddField("random_rotation_time_deviation", &Tarvik::WindDef::m_randomRotationTimeDeviation);
    type->AddField("position_frequency_factor", &Tarvik::WindDef::m_positionFrequencyFactor);
    type->AddField("type", &Tarvik::WindDef::m_type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Wind>()
{
    Get().GetOrRegisterDerived<Tarvik::Wind, Tarvik::TarvikBehaviour>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaterDef>()
{
    Get().GetOrRegisterDerived<Tarvik::WaterDef, Tarvik::BehaviourDef>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Water>()
{
    Get().GetOrRegisterDerived<Tarvik::Water, Tarvik::TarvikBehaviour>();
}

void RegisterWindWaterTypes()
{
    TypeRegistry::RegisterFields<Tarvik::WindDef>();
    TypeRegistry::RegisterFields<Tarvik::Wind>();
    TypeRegistry::RegisterFields<Tarvik::WaterDef>();
    TypeRegistry::RegisterFields<Tarvik::Water>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterWindWaterTypes)
