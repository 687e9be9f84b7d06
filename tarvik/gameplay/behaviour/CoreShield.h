#pragma once
// The visible shell around the player's core, an entity the core owns. Hits
// on the shell are passed on to the core as damage (area damage excepted),
// and every hit flashes the shell: it appears, shrunk a little, springs back
// to full size over a second and then fades away.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"

#include <cstdint>

namespace Tarvik
{
class CoreShieldDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("CoreShieldDef")
};

class CoreShield : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("CoreShield")

    // How long a flash lasts after the last hit.
    static constexpr float FLASH_TIME = 1.0f;
    // Opacity gained and lost per second.
    static constexpr float FADE_IN_RATE = 8.0f;
    static constexpr float FADE_OUT_RATE = 2.5f;
    // The damage kind of an area; such hits are not passed on.
    static constexpr int32_t AREA_DAMAGE_KIND = 2;

    CoreShield();
    CoreShield(const CoreShield& other) = default;

    void Update(float dt) override;
    void OnStart() override { ApplyAlpha(); }
    void OnRestore() override { ApplyAlpha(); }
    void OnDamage(float amount, Varn::IdString type, int32_t kind);
    // Writes the opacity into "cAlpha" of every renderable proxy of the entity.
    void ApplyAlpha() const;

    // The entity the last damage was passed on to.
    uint32_t m_owner = INVALID_ENTITY;
    float m_alpha = 0.0f;
    // Seconds left of the current flash.
    float m_hitTimer = 0.0f;
    bool m_visible = false;
};
} // namespace Tarvik
