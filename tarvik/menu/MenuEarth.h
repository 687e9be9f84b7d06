#pragma once
// The earth of the menu scene. It spins slowly, carries one marker per
// mission (and extra attachment markers) as attachments of its anchor bone
// with an effect chosen by the mission's state, turns smoothly so that a
// selected marker comes to rest in front of the scene's "marker_point", marks
// the selection with an effect once there, and gives the earth's material the
// positions and radii of the markers' glow ("cInfluenceData").
//
// The menu state owns the globe and updates it once per menu update on its
// own thread; the main menu and the mission selection add, remove and
// select markers.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <array>
#include <cstdint>
#include <utility>

namespace Varn
{
class Attachment;
class Bone;
class SkeletonInstance;
} // namespace Varn

namespace Tarvik
{
class World;

// The state of a mission marker; the globe, the main menu and the mission
// selection read the same bits.
namespace MissionMarkerFlags
{
constexpr uint8_t UNLOCKED = 1;
constexpr uint8_t FINISHED = 2;
constexpr uint8_t LOCKED = 4;
constexpr uint8_t MAIN = 8;
constexpr uint8_t SIDE = 16;
constexpr uint8_t ATTACHMENT = 32;
} // namespace MissionMarkerFlags

class MenuEarth
{
public:
    static constexpr uint32_t SPIN_BONE_HASH = 0x33BC1F77u;
    static constexpr uint32_t ANCHOR_BONE_HASH = 0xDBAA7975u;
    static constexpr uint32_t INFLUENCE_COUNT = 40;
    static constexpr const char* EARTH_NAME = "earth";
    static constexpr const char* POINT_NAME = "marker_point";
    static constexpr const char* INACTIVE_EFFECT = "effects/misc/earth_marker_inactive";
    static constexpr const char* FINISHED_EFFECT = "effects/misc/earth_marker_finished";
    static constexpr const char* UNLOCKED_EFFECT = "effects/misc/earth_marker_unlocked";
    static constexpr const char* SELECTED_EFFECT = "effects/misc/earth_marker_selected";
    static constexpr const char* INFLUENCE_PARAMETER = "cInfluenceData";

    static constexpr uint8_t MODE_TURNING = 0;
    static constexpr uint8_t MODE_IDLE = 1;

    struct Marker
    {
        Varn::Attachment* attachment;
        // The mission's order; 0 for attachment markers.
        float value;
        uint8_t flags;
    };
    // x, y, z and radius of each marker's glow.
    using InfluenceData = std::array<float, INFLUENCE_COUNT * 4>;

    // Reads the spin speeds ("earth_rotation_speed", "earth_rotation_att_speed").
    explicit MenuEarth(World& world);
    ~MenuEarth();
    MenuEarth(const MenuEarth&) = delete;
    MenuEarth& operator=(const MenuEarth&) = delete;

    // Finds "marker_point" and the earth on the first call.
    void Initialise();
    // One step of the spin or the turn, then the glow data. The frame time
    // is not used: the spin is per update.
    void Update(float dt);
    // The earth entity's id, looked up by name until it is found.
    Varn::Entity FindEarth();

    void AddMarker(const Varn::UtfString& name, const Varn::Math::Vector3<float>& position, float value,
                   uint8_t flags, bool playEffect);
    // A marker at latitude and longitude (degrees), with its effect.
    void AddAttachmentMarker(const Varn::UtfString& name, const std::pair<float, float>& latitudeLongitude);
    // The attachment stays on the skeleton for a later marker of the name.
    void RemoveMarker(const Varn::UtfString& name);
    void RemoveAllMarkers();
    // Turns the earth until the marker faces "marker_point".
    void SelectMarker(const Varn::UtfString& name);
    // The selected marker's position relative to the skeleton while
    // turning to it; zero otherwise.
    Varn::Math::Vector3<float> GetSelectedMarkerPosition() const;

    // The mission selection's switches: turning mode while it is shown,
    // and the release when it is left (back to the spin from where the
    // earth stands; the selection name stays).
    void SetTurningMode() { m_mode = MODE_TURNING; }
    void Release();

    // The glow radius of a marker; maxValue is the largest order of the
    // finished markers (at least 1).
    static float InfluenceRadius(uint8_t flags, float value, float maxValue);

    uint8_t GetMode() const { return m_mode; }
    bool HasArrived() const { return m_arrived; }
    float GetTurnProgress() const { return m_turnProgress; }
    float GetRotationSpeed() const { return m_rotationSpeed; }
    const Varn::UtfString& GetSelection() const { return m_selection; }
    Varn::Entity GetSelectionEffect() const { return m_selectionEffect; }
    const Varn::Vector<Marker>& GetMarkers() const { return m_markers; }
    const Varn::Vector<Varn::UtfString>& GetMarkerNames() const { return m_markerNames; }
    const InfluenceData& GetInfluenceData() const { return m_influence; }
    const Varn::Math::Quaternion<float>& GetTargetOrientation() const { return m_targetOrientation; }
    Varn::Bone* GetAnchorBone() const { return m_anchorBone; }
    Varn::Bone* GetSpinBone() const { return m_spinBone; }

private:
    // The earth's skeleton and its two bones, when the skeleton exists.
    void FindBones();
    void IdleStep();
    void TurningStep();
    void InfluenceStep();
    void DestroySelectionEffect();
    Varn::Attachment* FindAttachment(const Varn::UtfString& name) const;
    Varn::Math::Vector3<float> MarkerWorldPosition(Varn::Attachment& attachment) const;

    Varn::Math::Quaternion<float> m_startOrientation;
    Varn::Math::Quaternion<float> m_targetOrientation;
    Varn::Math::Quaternion<float> m_baseOrientation;
    float m_turnProgress;
    float m_turnStep;
    float m_rotationSpeed;
    float m_attenuationSpeed;
    bool m_initialised;
    Varn::Entity m_earth;
    Varn::Math::Vector3<float> m_earthScale;
    Varn::Math::Vector3<float> m_earthPosition;
    World& m_world;
    Varn::SkeletonInstance* m_skeleton;
    Varn::UtfString m_selection;
    Varn::Bone* m_spinBone;
    Varn::Bone* m_anchorBone;
    Varn::Math::Vector3<float> m_pointPosition;
    uint8_t m_mode;
    bool m_arrived;
    Varn::Entity m_selectionEffect;
    Varn::Vector<Marker> m_markers;
    Varn::Vector<Varn::UtfString> m_markerNames;
    InfluenceData m_influence;
};
} // namespace Tarvik
