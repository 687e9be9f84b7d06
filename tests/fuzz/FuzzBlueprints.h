#pragma once
// A blueprint registry that outlives the inputs, for targets that make their
// world once: the world keeps the registry's address, and every input needs
// a registry that holds its own blueprints only.
#include "FuzzSupport.h"
#include "varn/RefCounter.h"
#include "varn/entity/EntityBlueprints.h"

#include <new>

namespace VarnFuzz
{
class BlueprintSlot
{
public:
    BlueprintSlot() : m_held(new Varn::EntityBlueprints()) { Require(m_held != nullptr); }

    Varn::EntityBlueprints* Get() const noexcept { return m_held.get(); }

    // Empties the registry by building it again at the same address. Only
    // the slot may still hold it: a reference the last input left behind
    // would see its blueprints vanish.
    void Reset()
    {
        Varn::EntityBlueprints* blueprints = m_held.Detach();
        Require(blueprints->GetRefCount() == 1);
        blueprints->~EntityBlueprints();
        new (blueprints) Varn::EntityBlueprints();
        m_held = Varn::IntrusivePtr<Varn::EntityBlueprints>(blueprints);
    }

private:
    Varn::IntrusivePtr<Varn::EntityBlueprints> m_held;
};
} // namespace VarnFuzz
