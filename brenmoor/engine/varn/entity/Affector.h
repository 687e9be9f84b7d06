#pragma once
// Affectors: small objects that change one value of an entity over time.
//
// Every update an affector evaluates its time function and hands the value to
// its accessor, which writes it into the entity's state, until the function
// reports its end. The affector manager owns the affectors and updates them.
#include <cstdint>
#include <utility>

#include "varn/entity/Entity.h"

#include <boost/function/function1.hpp>
#include <boost/function/function3.hpp>
#include <boost/intrusive/list_hook.hpp>

namespace Varn
{
class World;

// The hook through which an affector sits in its entity's affector list. It
// unlinks itself when the affector is destroyed.
using AffectorHook =
    boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;

class Affector : public AffectorHook
{
public:
    // m_flags: remove the affector at the end of the update pass in which it
    // finished.
    static constexpr uint32_t REMOVE_WHEN_FINISHED = 1;

    explicit Affector(Entity entity) : m_entity(entity) {}
    Affector(const Affector&) = delete;
    Affector& operator=(const Affector&) = delete;
    virtual ~Affector() = default;

    // Advances the affector by dt and writes its value for the world being
    // updated.
    virtual void Update(float dt, World& world) = 0;

    Entity m_entity;
    uint32_t m_flags = 0;
    // Set once the time function has reported its end; never cleared.
    bool m_finished = false;
};

// An affector over values of type T. Both callables are copied in; either may
// be of any size (large ones live on the heap). The function's value only has
// to convert to T: the engine's vector affectors compute in the named vector
// types and store the bare component form.
template <class T>
class TemplatedAffector : public Affector
{
public:
    // Writes one value: (entity, value, world).
    using Setter = boost::function<void(Entity, T, World&)>;
    // Advances by the time step: (value, finished).
    using Function = boost::function<std::pair<T, bool>(float)>;

    template <class SetterCallable, class FunctionCallable>
    TemplatedAffector(Entity entity, SetterCallable&& setter, FunctionCallable&& function)
        : Affector(entity), m_setter(std::forward<SetterCallable>(setter)),
          m_function(std::forward<FunctionCallable>(function))
    {
    }

    void Update(float dt, World& world) override
    {
        const std::pair<T, bool> result = m_function(dt);
        m_setter(m_entity, result.first, world);
        if (result.second)
            m_finished = true;
    }

    // Declared in this order so that the function goes first when the
    // affector is destroyed, and the setter with whatever it holds after it.
    Setter m_setter;
    Function m_function;
};
} // namespace Varn
