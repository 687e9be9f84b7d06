#pragma once
// The script records of the entity scripts (LuaManager.h), by entity id.
#include "tarvik/gameplay/lua/LuaInstance.h"

#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/container/UnorderedMap.h"

#include <cstddef>
#include <cstdint>

namespace Tarvik
{
class World;

// The script records by entity id.
class LuaMemMgr : public Varn::RefCounter
{
public:
    explicit LuaMemMgr(World* world) : m_world(world) {}
    LuaInstance* Find(uint32_t entity) const;
    LuaInstance& GetOrCreate(uint32_t entity);
    // Destroys the entity's record; whether there was one.
    bool Remove(uint32_t entity);
    // The entity's record out of the store, to the caller; null when none.
    Varn::UniquePtr<LuaInstance> Detach(uint32_t entity);
    size_t GetSize() const noexcept { return m_instances.size(); }

private:
    World* m_world;
    Varn::UnorderedMap<uint32_t, Varn::UniquePtr<LuaInstance>> m_instances;
};
} // namespace Tarvik
