#pragma once
// A tracer is a laser sight: a beam from the entity along its forward axis up
// to the first obstacle, with a point effect where it ends. The beam and the
// point are two effect entities kept in place every step. The beam can be cut
// where it meets the level of the lead player's aim point, so that a sight on
// a raised weapon ends on the ground the player aims at. Trees do not stop
// the beam: a step whose nearest hit is a tree leaves it as it was.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Tarvik
{
class TracerDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("TracerDef")

    void CollectBlueprintNames(ScenePrecache& precache) const override;

    Varn::IdString m_laserEffect;
    Varn::IdString m_pointEffect;
    float m_maxDistance = 20.0f;
    // Collision group names joined with "|".
    Varn::UtfString m_collisionMask;
    bool m_clampOnPlayer = false;
};

class Tracer : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Tracer")

    Tracer() = default;
    Tracer(const Tracer& other) = default;

    // The group mask of "|"-joined collision group names; a name the physics
    // does not know counts as group 0.
    static uint32_t ParseCollisionMask(const Varn::UtfString& text);

    void OnStart() override;
    void Update(float dt) override;
    // The beam and the point go with the entity.
    void OnEntityDestroyed() override;

    bool IsRunning() const noexcept { return !m_stopped; }

    float m_maxDistance = 20.0f;
    Varn::Entity m_laserEntity;
    Varn::Entity m_pointEntity;
    uint32_t m_collisionMask = 0;
    bool m_clampOnPlayer = false;
    bool m_effectsMade = false;

private:
    // The beam and the point entities, once.
    void MakeEffects(const TracerDef& definition);
    // The beam from position along direction over length, orientated by
    // rotation, and the point at its end.
    void Place(const Varn::Math::Vector3<float>& position, const Varn::Math::Quaternion<float>& rotation,
               float length, const Varn::Math::Vector3<float>& end);

    bool m_stopped = false;
};
} // namespace Tarvik
