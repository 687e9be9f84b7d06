#include "tarvik/menu/MenuEarth.h"

#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/IdComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr float DEFAULT_ROTATION_SPEED = 0.016f;
constexpr float DEFAULT_ATTENUATION_SPEED = 0.048f;
const Vec3 UNIT_Z(0.0f, 0.0f, 1.0f);

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3 Flat(Vec3 v)
{
    v.z = 0.0f;
    return Varn::Math::Normalised(v);
}

// The angle from `from` to `to` about `axis`, negative when their cross
// product points against the axis.
float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis)
{
    const Vec3 cross = Cross(from, to);
    const float angle = std::atan2(cross.Length(), from.Dot(to));
    return cross.Dot(axis) < 0.0f ? -angle : angle;
}

Quat AboutAxis(const Vec3& axis, float radians)
{
    const float half = radians * 0.5f;
    const float s = std::sin(half);
    return Quat(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}

// A quarter turn about Y: the marker effects stand on the surface.
Varn::Math::Transform EffectTransform()
{
    Varn::Math::Transform transform;
    transform.orientation = Varn::Math::AxisAngleDegrees(Vec3(0.0f, 1.0f, 0.0f), 90.0f);
    return transform;
}

const char* MarkerEffect(uint8_t flags)
{
    if ((flags & MissionMarkerFlags::LOCKED) != 0)
        return MenuEarth::INACTIVE_EFFECT;
    if ((flags & MissionMarkerFlags::FINISHED) != 0)
        return MenuEarth::FINISHED_EFFECT;
    if ((flags & MissionMarkerFlags::ATTACHMENT) != 0)
        return nullptr;
    return MenuEarth::UNLOCKED_EFFECT;
}
} // namespace

MenuEarth::MenuEarth(World& world)
    : m_startOrientation(), m_targetOrientation(), m_baseOrientation(), m_turnProgress(0.0f), m_turnStep(0.1f),
      m_rotationSpeed(DEFAULT_ROTATION_SPEED), m_attenuationSpeed(DEFAULT_ATTENUATION_SPEED), m_initialised(false),
      m_earth(), m_earthScale(0.0f, 0.0f, 0.0f), m_earthPosition(0.0f, 0.0f, 0.0f), m_world(world),
      m_skeleton(nullptr), m_selection(), m_spinBone(nullptr), m_anchorBone(nullptr),
      m_pointPosition(0.0f, 0.0f, 0.0f), m_mode(MODE_IDLE), m_arrived(false), m_selectionEffect(), m_markers(),
      m_markerNames(), m_influence()
{
    m_influence.fill(0.0f);
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue("earth_rotation_speed", m_rotationSpeed, DEFAULT_ROTATION_SPEED);
        config->GetValue("earth_rotation_att_speed", m_attenuationSpeed, DEFAULT_ATTENUATION_SPEED);
    }
}

MenuEarth::~MenuEarth()
{
    RemoveAllMarkers();
}

Varn::Entity MenuEarth::FindEarth()
{
    if (m_earth.IsValid())
    {
        // A skeleton still loading when the earth was found is taken up
        // once it is there.
        if (m_skeleton == nullptr)
            FindBones();
        return m_earth;
    }
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world.GetEntitiesState();
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
    for (const Varn::Entity entity : named)
    {
        const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
        if (id == nullptr || id->m_name != EARTH_NAME)
            continue;
        m_earth = entity;
        if (Varn::Node* node = m_world.GetNode(entity))
        {
            const Varn::Math::Transform derived = node->UpdateAndGetDerivedTransform();
            m_earthPosition = derived.position;
            m_earthScale = derived.scale;
        }
        FindBones();
        break;
    }
    return m_earth;
}

void MenuEarth::FindBones()
{
    m_skeleton = m_world.GetSkeleton(m_earth);
    if (m_skeleton == nullptr)
        return;
    m_spinBone = m_skeleton->FindBone(Varn::IdString(SPIN_BONE_HASH));
    m_anchorBone = m_skeleton->FindBone(Varn::IdString(ANCHOR_BONE_HASH));
    if (m_anchorBone != nullptr)
    {
        // A half turn about Z: cos 90 and sin 90 as the scalar and Z parts.
        m_anchorBone->SetOrientation(Quat(std::cos(1.5707964f), 0.0f, 0.0f, std::sin(1.5707964f)));
        m_baseOrientation = m_anchorBone->GetOrientation();
    }
}

void MenuEarth::Initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world.GetEntitiesState();
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
    for (const Varn::Entity entity : named)
    {
        const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
        if (id == nullptr || id->m_name != POINT_NAME)
            continue;
        if (Varn::Node* node = m_world.GetNode(entity))
            m_pointPosition = node->UpdateAndGetDerivedPosition();
        break;
    }
    if (FindEarth().IsValid())
        if (Varn::Node* node = m_world.GetNode(m_earth))
            m_targetOrientation = node->UpdateAndGetDerivedOrientation();
}

void MenuEarth::Update(float /*dt*/)
{
    if (FindEarth().IsValid())
    {
        if (m_mode == MODE_IDLE)
            IdleStep();
        else if (m_mode == MODE_TURNING)
            TurningStep();
    }
    InfluenceStep();
}

void MenuEarth::IdleStep()
{
    const Quat spin = Varn::Math::AxisAngleDegrees(UNIT_Z, m_rotationSpeed);
    if (m_anchorBone != nullptr)
        m_anchorBone->SetOrientation(spin * m_anchorBone->GetOrientation());
    if (m_spinBone != nullptr)
        m_spinBone->SetOrientation(spin * m_spinBone->GetOrientation());
}

void MenuEarth::TurningStep()
{
    const Quat spin = Varn::Math::AxisAngleDegrees(UNIT_Z, m_rotationSpeed);
    if (m_spinBone != nullptr)
        m_spinBone->SetOrientation(spin * m_spinBone->GetOrientation());
    m_turnProgress = std::min(m_turnProgress, 1.0f);
    if (m_turnProgress == 1.0f)
    {
        if (!m_selectionEffect.IsValid() && !m_selection.empty())
            if (EffectManager* effects = m_world.GetEffectManager())
                m_selectionEffect = effects->CreateEffect(m_earth, Varn::IdString(SELECTED_EFFECT),
                                                          Varn::IdString(m_selection), Varn::IdString(SELECTED_EFFECT),
                                                          EffectTransform(), 0);
        m_arrived = true;
    }
    if (m_anchorBone != nullptr)
        m_anchorBone->SetOrientation(Varn::Math::NormalisedQuaternion(
            Varn::Math::Slerp(m_startOrientation, m_targetOrientation, m_turnProgress, false)));
    m_turnProgress += m_turnStep;
}

float MenuEarth::InfluenceRadius(uint8_t flags, float value, float maxValue)
{
    if ((flags & MissionMarkerFlags::FINISHED) != 0)
    {
        if ((flags & MissionMarkerFlags::SIDE) != 0)
            return 18.0f;
        return std::min(std::max((1.0f - value / maxValue) * 16.0f + 24.0f, 24.0f), 40.0f);
    }
    if ((flags & MissionMarkerFlags::ATTACHMENT) != 0)
        return 40.0f;
    return 0.0f;
}

void MenuEarth::InfluenceStep()
{
    Varn::Node* node = m_earth.IsValid() ? m_world.GetNode(m_earth) : nullptr;
    if (node == nullptr)
        return;
    float maxValue = 1.0f;
    for (const Marker& marker : m_markers)
        if ((marker.flags & MissionMarkerFlags::FINISHED) != 0)
            maxValue = std::max(maxValue, marker.value);
    m_influence.fill(0.0f);
    const size_t count = std::min<size_t>(m_markers.size(), INFLUENCE_COUNT);
    if (count > 0 && m_skeleton != nullptr)
        m_skeleton->UpdatePose();
    for (size_t i = 0; i < count; ++i)
    {
        const Marker& marker = m_markers[i];
        const Vec3 position =
            marker.attachment != nullptr ? marker.attachment->GetDerivedTransform().position : Vec3(0.0f, 0.0f, 0.0f);
        m_influence[i * 4 + 0] = position.x;
        m_influence[i * 4 + 1] = position.y;
        m_influence[i * 4 + 2] = position.z;
        m_influence[i * 4 + 3] = InfluenceRadius(marker.flags, marker.value, maxValue);
    }
    if (Varn::GraphicsProxyManager* proxies = m_world.GetGraphicsProxyManager())
        if (Varn::RenderableProxy* renderable = proxies->GetRenderableProxy(m_earth))
            renderable->SetShaderConstants(Varn::IdString(INFLUENCE_PARAMETER), m_influence.data(),
                                           static_cast<uint32_t>(m_influence.size() * sizeof(float)));
}

Varn::Attachment* MenuEarth::FindAttachment(const Varn::UtfString& name) const
{
    return m_skeleton != nullptr ? m_skeleton->FindAttachment(Varn::IdString(name)) : nullptr;
}

void MenuEarth::AddMarker(const Varn::UtfString& name, const Varn::Math::Vector3<float>& position, float value,
                           uint8_t flags, bool playEffect)
{
    Initialise();
    m_markerNames.push_back(name);
    Varn::Attachment* attachment = FindAttachment(name);
    if (attachment == nullptr && m_skeleton != nullptr && m_anchorBone != nullptr)
    {
        attachment = m_skeleton->CreateAttachment(name, m_anchorBone);
        if (attachment != nullptr)
        {
            attachment->SetPosition(position);
            const Vec3 direction = Varn::Math::Normalised(position - m_anchorBone->GetPosition());
            attachment->SetOrientation(Varn::Math::NormalisedQuaternion(Varn::Math::LookRotation(direction)));
            attachment->UpdateDerived();
        }
    }
    // Without the earth's skeleton the marker is kept (it counts and is
    // removed as any other) but has no place to glow.
    m_markers.push_back(Marker{attachment, value, flags});
    const char* effect = MarkerEffect(flags);
    if (playEffect && effect != nullptr && attachment != nullptr)
        if (EffectManager* effects = m_world.GetEffectManager())
            effects->CreateEffect(m_earth, Varn::IdString(effect), Varn::IdString(name), Varn::IdString(name),
                                  EffectTransform(), 0);
}

void MenuEarth::AddAttachmentMarker(const Varn::UtfString& name, const std::pair<float, float>& latitudeLongitude)
{
    AddMarker(name, MissionListEntry::GlobePosition(latitudeLongitude.first, latitudeLongitude.second), 0.0f,
              MissionMarkerFlags::ATTACHMENT, true);
}

void MenuEarth::RemoveMarker(const Varn::UtfString& name)
{
    Varn::Attachment* attachment = FindAttachment(name);
    if (attachment == nullptr)
        return;
    const auto found = std::find_if(m_markers.begin(), m_markers.end(),
                                    [attachment](const Marker& marker) { return marker.attachment == attachment; });
    if (found != m_markers.end())
        m_markers.erase(found);
    if (EffectManager* effects = m_world.GetEffectManager())
        effects->RemoveTaggedEffects(m_earth, Varn::IdString(name));
}

void MenuEarth::RemoveAllMarkers()
{
    for (const Varn::UtfString& name : m_markerNames)
        RemoveMarker(name);
    m_markerNames.clear();
}

void MenuEarth::DestroySelectionEffect()
{
    if (!m_selectionEffect.IsValid())
        return;
    if (EffectManager* effects = m_world.GetEffectManager())
        effects->RemoveTaggedEffects(m_earth, Varn::IdString(SELECTED_EFFECT));
    m_selectionEffect = Varn::Entity();
}

Varn::Math::Vector3<float> MenuEarth::MarkerWorldPosition(Varn::Attachment& attachment) const
{
    attachment.UpdateDerived();
    const Vec3 local = attachment.GetDerivedTransform().position;
    return Vec3(m_earthPosition.x + m_earthScale.x * local.x, m_earthPosition.y + m_earthScale.y * local.y,
                m_earthPosition.z + m_earthScale.z * local.z);
}

void MenuEarth::SelectMarker(const Varn::UtfString& name)
{
    if (name == m_selection)
        return;
    DestroySelectionEffect();
    if (!FindEarth().IsValid() || m_skeleton == nullptr || m_anchorBone == nullptr)
        return;
    Varn::Attachment* attachment = FindAttachment(name);
    m_turnProgress = 0.0f;
    m_arrived = false;
    m_startOrientation = m_anchorBone->GetOrientation();
    m_selection = name;
    m_mode = MODE_TURNING;
    if (attachment == nullptr)
    {
        // A marker never added: the earth turns back to where it stands.
        m_targetOrientation = m_startOrientation;
        m_turnStep = m_attenuationSpeed;
        return;
    }

    const Quat kept = m_anchorBone->GetOrientation();
    m_anchorBone->SetOrientation(m_baseOrientation);
    Vec3 marker = MarkerWorldPosition(*attachment);
    const float yaw = SignedAngle(Flat(marker - m_earthPosition), Flat(m_pointPosition - m_earthPosition), UNIT_Z);
    m_baseOrientation = AboutAxis(UNIT_Z, yaw) * m_baseOrientation;
    m_anchorBone->SetOrientation(m_baseOrientation);
    marker = MarkerWorldPosition(*attachment);

    const Vec3 toPoint = Varn::Math::Normalised(m_pointPosition - m_earthPosition);
    const Vec3 toMarker = Varn::Math::Normalised(marker - m_earthPosition);
    const Vec3 axis = Varn::Math::Normalised(Cross(toPoint, toMarker));
    const float tilt = SignedAngle(toMarker, toPoint, axis);
    m_targetOrientation = AboutAxis(axis, tilt) * m_baseOrientation;

    m_anchorBone->SetOrientation(kept);
    attachment->UpdateDerived();
    m_turnStep = m_attenuationSpeed;
}

Varn::Math::Vector3<float> MenuEarth::GetSelectedMarkerPosition() const
{
    if (m_mode != MODE_TURNING || m_selection.empty())
        return Vec3(0.0f, 0.0f, 0.0f);
    const Varn::Attachment* attachment = FindAttachment(m_selection);
    return attachment != nullptr ? attachment->GetDerivedTransform().position : Vec3(0.0f, 0.0f, 0.0f);
}

void MenuEarth::Release()
{
    m_mode = MODE_IDLE;
    if (m_anchorBone != nullptr)
        m_startOrientation = m_anchorBone->GetOrientation();
    m_turnStep = m_attenuationSpeed;
    m_turnProgress = 0.0f;
    m_arrived = false;
    DestroySelectionEffect();
}
} // namespace Tarvik
