#pragma once
// Entity blueprints: named templates of entities, read from "*.ent" files.
//
// The registry keeps the components of every blueprint in a component store
// of its own, in which a blueprint is the entity whose id is the HashString of
// its name. A blueprint may name a parent in its BlueprintComp; the parent is
// looked up by name whenever it is needed, so parents may be loaded after
// their children. Applying a blueprint copies its components onto an entity
// of a world's store, the root ancestor's first, each descendant's over them.
//
// Blueprint files hold any number of top-level "EntityBlueprint" blocks, each
// with the blueprint's "name" and one child block per component (keyed by the
// component type's registered name, read by the text serializer over the
// component's default value); a "BlueprintComp" block names the parent.
//
// Parent chains are cut after MAX_CHAIN_LENGTH blueprints, with one log line
// per blueprint, so data that makes a blueprint its own ancestor can neither
// hang nor overflow the stack of the walks.
//
// Threads: the registry and its store are written only while blueprint files
// are loaded; afterwards any thread may read them (Find, FindComponent,
// GetComponentMask, ApplyTo into a store of its own). Nothing here locks.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/data/PTree.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/serialization/TypeId.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class EntityBlueprints;
class World;

// Told about every blueprint registered (and, by the entity streams, about
// every entity read). The base does nothing.
class EntityLoaderCallback : public RefCounter
{
public:
    ~EntityLoaderCallback() override;
    virtual void Process(Entity entity, EntitiesState* state);
};

class EntityBlueprint
{
public:
    VARN_TYPE_NAME("EntityBlueprint")

    // The most blueprints one parent chain is followed through, the blueprint
    // itself included.
    static constexpr uint32_t MAX_CHAIN_LENGTH = 64;

    // No registry, no store, an empty name and the invalid id.
    EntityBlueprint();
    // Takes over the text of name (left empty); adds a reference to state.
    EntityBlueprint(EntityBlueprints* blueprints, UtfString& name, Entity id, EntitiesState* state);
    EntityBlueprint(const EntityBlueprint& other);
    EntityBlueprint& operator=(const EntityBlueprint& other);
    ~EntityBlueprint();

    // What one block of a blueprint file came to.
    enum class BlockResult
    {
        // No further block: the stream holds only blanks from here.
        END,
        // A blueprint, its components in the registry's store.
        READ,
        // A top-level block of another kind, passed over without a word.
        FOREIGN,
        // A blueprint that is refused (logged): broken text, no name or an
        // empty one, a name that hashes to the invalid id, a component that
        // cannot be read. The registry's store is left as it was before.
        REFUSED,
    };

    // Reads the next top-level block of the stream into this record (name and
    // id) and its components into the registry's store.
    BlockResult ReadBlock(SeekableStream& stream);
    // ReadBlock as a flag: true for a blueprint read and (with an empty name)
    // for the end of the stream; false for any other block.
    bool Read(SeekableStream& stream);

    // Gives the entity of target the blueprint's components, the ancestors'
    // first (each with exclude mask 0), then this blueprint's own except the
    // types in excludeMask; types in the registry's skip mask are never
    // copied. Finally the entity's BlueprintComp names this blueprint.
    void ApplyTo(EntitiesState& target, Entity entity, uint64_t excludeMask) const;
    // The entity's runtime parts through the world's (overridable)
    // InitEntityComponents; then, unless excludeMask has the BlueprintComp
    // type, the entity's BlueprintComp names this blueprint. Defined with
    // the world (World.cpp).
    void InitEntity(World& world, Entity entity, uint64_t excludeMask) const;
    // The component of the type that this blueprint or its nearest ancestor
    // has; null when none has one.
    const void* FindComponent(int32_t typeIndex) const;
    template <class T>
    const T* FindComponent() const
    {
        return static_cast<const T*>(FindComponent(Component<T>::s_type.index));
    }
    // The component types this blueprint and its ancestors have.
    uint64_t GetComponentMask() const;
    // The blueprint its BlueprintComp names, when the registry has it.
    const EntityBlueprint* GetParent() const;

    const UtfString& GetName() const { return m_name; }
    Entity GetId() const { return m_id; }
    EntitiesState* GetState() const { return m_state.get(); }
    EntityBlueprints* GetBlueprints() const { return m_blueprints; }

private:
    // Fills chain with this blueprint and its ancestors, nearest first; returns
    // their count. A longer chain is cut (and reported once for this blueprint).
    uint32_t GetChain(const EntityBlueprint* (&chain)[MAX_CHAIN_LENGTH]) const;
    void ReportCutChain() const;
    // Steps 1, 3 and 4 of applying: this blueprint's own components only.
    void ApplyOwnTo(EntitiesState& target, Entity entity, uint64_t excludeMask) const;

    IntrusivePtr<EntitiesState> m_state;
    UtfString m_name;
    Entity m_id;
    EntityBlueprints* m_blueprints;
    // Set once this blueprint's chain has been reported as cut.
    mutable std::atomic<bool> m_chainCutReported;
};

class EntityBlueprints : public RefCounter
{
public:
    using BlueprintMap = Map<uint32_t, EntityBlueprint>;

    // No blueprints, an empty store, the default callback, skip mask 0.
    EntityBlueprints();
    ~EntityBlueprints() override;
    EntityBlueprints(const EntityBlueprints&) = delete;
    EntityBlueprints& operator=(const EntityBlueprints&) = delete;

    // Not owned; null restores the default callback, which does nothing.
    void SetLoaderCallback(EntityLoaderCallback* callback);
    void SetSkipMask(uint64_t mask) { m_skipMask = mask; }
    uint64_t GetSkipMask() const { return m_skipMask; }

    // The blueprint of that name (HashString of its text up to the first zero
    // byte), or null.
    const EntityBlueprint* Find(const char* name) const;
    const EntityBlueprint* Find(const UtfString& name) const { return Find(name.c_str()); }
    const EntityBlueprint* FindByHash(uint32_t hash) const;

    // Reads every blueprint block of a "*.ent" stream from its position on. A
    // block named like one already loaded is merged into it (its components
    // read over the first definition's) and reported. A refused block is
    // logged and not registered, and the blocks after it are still read; the
    // result is then false.
    bool LoadStream(SeekableStream& stream);

    const BlueprintMap& GetBlueprints() const { return m_blueprints; }
    const IntrusivePtr<EntitiesState>& GetState() const { return m_state; }

private:
    BlueprintMap m_blueprints;
    IntrusivePtr<EntitiesState> m_state;
    EntityLoaderCallback* m_loaderCallback;
    uint64_t m_skipMask;
};
} // namespace Varn
