#include "varn/entity/EntityBlueprints.h"

#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
// Reports name the unit the message belongs to, whichever file holds the code.
const char* const BLUEPRINT_SOURCE = "engine/varn/entity/EntityBlueprint";
const char* const BLUEPRINTS_SOURCE = "engine/varn/entity/EntityBlueprints";
const char* const STATE_SOURCE = "engine/varn/entity/EntitiesState";

void LogOptional(const UtfString& message, const char* source, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), source, line);
}

// The registry's callback until the game installs its own: told everything,
// does nothing, lives until the process ends.
EntityLoaderCallback& DefaultBlueprintCallback()
{
    static EntityLoaderCallback callback;
    return callback;
}

void RegisterEntityBlueprintType()
{
    TypeRegistry::Get().GetOrRegister<EntityBlueprint>();
}
} // namespace

// ---- EntityLoaderCallback ----

EntityLoaderCallback::~EntityLoaderCallback() = default;

void EntityLoaderCallback::Process(Entity, EntitiesState*) {}

// ---- EntityBlueprint ----

EntityBlueprint::EntityBlueprint()
    : m_id(Entity::INVALID_ID), m_blueprints(nullptr), m_chainCutReported(false)
{
}

EntityBlueprint::EntityBlueprint(EntityBlueprints* blueprints, UtfString& name, Entity id,
                                 EntitiesState* state)
    : m_state(state), m_name(std::move(name)), m_id(id), m_blueprints(blueprints), m_chainCutReported(false)
{
    // The moved-from string is left empty, as callers rely on.
    name.clear();
}

EntityBlueprint::EntityBlueprint(const EntityBlueprint& other)
    : m_state(other.m_state), m_name(other.m_name), m_id(other.m_id), m_blueprints(other.m_blueprints),
      m_chainCutReported(other.m_chainCutReported.load(std::memory_order_relaxed))
{
}

EntityBlueprint& EntityBlueprint::operator=(const EntityBlueprint& other)
{
    m_state = other.m_state;
    m_name = other.m_name;
    m_id = other.m_id;
    m_blueprints = other.m_blueprints;
    m_chainCutReported.store(other.m_chainCutReported.load(std::memory_order_relaxed),
                             std::memory_order_relaxed);
    return *this;
}

// Members end in reverse order: the name's text goes before the reference to the store.
EntityBlueprint::~EntityBlueprint() = default;

EntityBlueprint::BlockResult EntityBlueprint::ReadBlock(SeekableStream& stream)
{
    PTree tree;
    // One block per call: the stream is left right behind it for the next one.
    PTreeReaderKvp reader(tree, 0);
    const bool wellFormed = reader.Read(stream);
    if (wellFormed && tree.Empty())
        return BlockResult::END;

    PTree* block = tree.FindChild("EntityBlueprint");
    if (!wellFormed)
    {
        // The reader logged where; a cut or garbled block may look complete
        // and still lack what its author wrote.
        UtfString name;
        if (block != nullptr)
            block->TryGetValue("name", name, UtfString());
        LogOptional("Blueprint file: the text of the block " + (name.empty() ? UtfString("?") : name) +
                        " is malformed; the block is skipped",
                    BLUEPRINT_SOURCE, __LINE__);
        return BlockResult::REFUSED;
    }
    if (block == nullptr)
        return BlockResult::FOREIGN;
    if (!block->TryGetValue("name", m_name, UtfString()))
    {
        LogOptional("No blueprint name provided.", BLUEPRINT_SOURCE, __LINE__);
        return BlockResult::REFUSED;
    }
    if (m_name.empty())
    {
        // An empty name would read as the end of the file and drop every
        // block after this one.
        LogOptional("Blueprint file: a blueprint has an empty name; the block is skipped", BLUEPRINT_SOURCE,
                    __LINE__);
        return BlockResult::REFUSED;
    }
    m_id = Entity(HashString(m_name.c_str()));
    if (!m_id.IsValid())
    {
        // The store keys blueprints by that hash, and no entity has this id.
        LogOptional("Blueprint " + m_name +
                        ": the name hashes to the invalid entity id; the block is skipped",
                    BLUEPRINT_SOURCE, __LINE__);
        m_name.clear();
        return BlockResult::REFUSED;
    }
    if (!m_state)
        return BlockResult::REFUSED;

    // A block that fails half-way must not leave its first components behind:
    // not as a stray entity of the store, nor over the blueprint it merges into.
    IntrusivePtr<EntitiesState> before;
    if (m_state->HasEntity(m_id))
    {
        before = new EntitiesState();
        m_state->CopyEntityTo(*before, m_id, ~uint64_t(0));
    }
    if (m_state->ReadEntity(*block, m_id, nullptr, ~uint64_t(0)))
        return BlockResult::READ;
    m_state->RemoveAllComponents(m_id);
    if (before)
        before->CopyEntityTo(*m_state, m_id, ~uint64_t(0));
    return BlockResult::REFUSED;
}

bool EntityBlueprint::Read(SeekableStream& stream)
{
    const BlockResult result = ReadBlock(stream);
    return result == BlockResult::READ || result == BlockResult::END;
}

const EntityBlueprint* EntityBlueprint::GetParent() const
{
    if (!m_state || m_blueprints == nullptr)
        return nullptr;
    const BlueprintComp* parent = m_state->Get<BlueprintComp>(m_id);
    if (parent == nullptr || parent->m_blueprint.empty())
        return nullptr;
    return m_blueprints->Find(parent->m_blueprint);
}

void EntityBlueprint::ReportCutChain() const
{
    if (m_chainCutReported.exchange(true, std::memory_order_relaxed))
        return;
    LogOptional(UtfString::Format("Blueprint %s: its parent chain is longer than %u blueprints (a blueprint "
                                  "may be its own ancestor); the blueprints beyond are not used",
                                  m_name.c_str(), static_cast<unsigned>(MAX_CHAIN_LENGTH)),
                BLUEPRINT_SOURCE, __LINE__);
}

uint32_t EntityBlueprint::GetChain(const EntityBlueprint* (&chain)[MAX_CHAIN_LENGTH]) const
{
    uint32_t count = 0;
    const EntityBlueprint* current = this;
    while (current != nullptr)
    {
        if (count == MAX_CHAIN_LENGTH)
        {
            ReportCutChain();
            break;
        }
        chain[count++] = current;
        current = current->GetParent();
    }
    return count;
}

void EntityBlueprint::ApplyOwnTo(EntitiesState& target, Entity entity, uint64_t excludeMask) const
{
    const uint64_t own = m_state ? m_state->GetComponentMask(m_id) : 0;
    const uint64_t skip = excludeMask | (m_blueprints != nullptr ? m_blueprints->GetSkipMask() : 0);
    for (uint32_t index = 0; index < ComponentRegistry::CAPACITY; ++index)
    {
        const uint64_t bit = uint64_t(1) << index;
        if ((own & bit) == 0 || (skip & bit) != 0)
            continue;
        const CompOps* ops = ComponentRegistry::GetOps(index);
        if (ops == nullptr)
            continue;
        // The target may be the registry's own store: the destination is made
        // first, so that a growing list cannot leave the source pointer stale.
        void* destination = target.GetOrAddComponent(entity, static_cast<int32_t>(index));
        const void* source = m_state->GetComponent(m_id, static_cast<int32_t>(index));
        if (destination != nullptr && source != nullptr && destination != source)
            ops->CopyElement(destination, source);
    }
    BlueprintComp* made = target.GetOrAdd<BlueprintComp>(entity);
    if (made != nullptr)
        made->m_blueprint = m_name;
}

void EntityBlueprint::ApplyTo(EntitiesState& target, Entity entity, uint64_t excludeMask) const
{
    const EntityBlueprint* chain[MAX_CHAIN_LENGTH];
    const uint32_t count = GetChain(chain);
    // Root first; the exclude mask is this blueprint's alone.
    for (uint32_t i = count; i-- > 0;)
        chain[i]->ApplyOwnTo(target, entity, i == 0 ? excludeMask : 0);
}

const void* EntityBlueprint::FindComponent(int32_t typeIndex) const
{
    const EntityBlueprint* current = this;
    for (uint32_t depth = 0; current != nullptr; ++depth)
    {
        if (depth == MAX_CHAIN_LENGTH)
        {
            ReportCutChain();
            return nullptr;
        }
        if (current->m_state)
        {
            const void* component = current->m_state->GetComponent(current->m_id, typeIndex);
            if (component != nullptr)
                return component;
        }
        current = current->GetParent();
    }
    return nullptr;
}

uint64_t EntityBlueprint::GetComponentMask() const
{
    const EntityBlueprint* chain[MAX_CHAIN_LENGTH];
    const uint32_t count = GetChain(chain);
    uint64_t mask = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (chain[i]->m_state)
            mask |= chain[i]->m_state->GetComponentMask(chain[i]->m_id);
    }
    return mask;
}

// ---- EntityBlueprints ----

EntityBlueprints::EntityBlueprints()
    : m_state(new EntitiesState()), m_loaderCallback(&DefaultBlueprintCallback()), m_skipMask(0)
{
}

EntityBlueprints::~EntityBlueprints()
{
    m_blueprints.clear();
}

void EntityBlueprints::SetLoaderCallback(EntityLoaderCallback* callback)
{
    m_loaderCallback = callback != nullptr ? callback : &DefaultBlueprintCallback();
}

const EntityBlueprint* EntityBlueprints::Find(const char* name) const
{
    return FindByHash(HashString(name != nullptr ? name : ""));
}

const EntityBlueprint* EntityBlueprints::FindByHash(uint32_t hash) const
{
    const BlueprintMap::const_iterator found = m_blueprints.find(hash);
    return found != m_blueprints.end() ? &found->second : nullptr;
}

bool EntityBlueprints::LoadStream(SeekableStream& stream)
{
    bool whole = true;
    while (stream.Tell() < stream.GetSize())
    {
        UtfString noName;
        EntityBlueprint blueprint(this, noName, Entity(Entity::INVALID_ID), m_state.get());
        const int32_t start = stream.Tell();
        const EntityBlueprint::BlockResult result = blueprint.ReadBlock(stream);
        if (result == EntityBlueprint::BlockResult::END)
            break;
        if (result != EntityBlueprint::BlockResult::READ)
        {
            if (result == EntityBlueprint::BlockResult::REFUSED)
                whole = false;
            // A reader that took nothing would be asked for the same block forever.
            if (stream.Tell() <= start)
                break;
            continue;
        }
        const uint32_t hash = IdString(blueprint.GetName()).GetValue();
        if (m_blueprints.find(hash) == m_blueprints.end())
        {
            UtfString name(blueprint.GetName());
            const Entity id = blueprint.GetId();
            m_blueprints.try_emplace(hash, this, name, id, m_state.get());
            m_loaderCallback->Process(id, m_state.get());
        }
        else
        {
            // Read has merged the block's components into the first definition.
            LogOptional("Trying to load already loaded blueprint: " + blueprint.GetName(), BLUEPRINTS_SOURCE,
                        __LINE__);
        }
    }
    return whole;
}

// ---- Reading an entity's components ----

bool EntitiesState::ReadEntity(PTree& tree, Entity entity, EntityBlueprints* registry, uint64_t mask)
{
    EntitiesState& state = *this;
    TypeRegistry& types = TypeRegistry::Get();

    if (registry != nullptr && tree.HasChild("BlueprintComp"))
    {
        TextSerializer serializer(tree, Serializer::MODE_READ);
        BlueprintComp* made = state.GetOrAdd<BlueprintComp>(entity);
        if (made == nullptr || !serializer.Serialize(types.GetOrRegister<BlueprintComp>(), made))
        {
            LogOptional("Error while deserializing BlueprintComp", STATE_SOURCE, __LINE__);
            return false;
        }
        if (!made->m_blueprint.empty())
        {
            // Applying adds components, which may move this one: keep the name.
            const UtfString name = made->m_blueprint;
            const EntityBlueprint* blueprint = registry->Find(name);
            if (blueprint != nullptr)
                blueprint->ApplyTo(state, entity, 0);
            else
                LogOptional("Blueprint " + name + " doesn't exist or is broken and will not be used",
                            STATE_SOURCE, __LINE__);
        }
    }

    UtfString displayName;
    if (!tree.TryGetValue("scene_object_id", displayName, UtfString()) &&
        !tree.TryGetValue("name", displayName, UtfString()))
        displayName = "_missing name";

    PTree::iterator child = tree.begin();
    while (child != tree.end())
    {
        const UtfString& key = child->first;
        if (key == "scene_object_id" || key == "name")
        {
            ++child;
            continue;
        }
        const TypeDesc* type = types.Find(HashString(key.c_str()));
        if (type == nullptr)
        {
            LogOptional("Entity scene entity/blueprint name: " + displayName +
                            ", unknown component name: " + key,
                        STATE_SOURCE, __LINE__);
            ++child;
            continue;
        }
        const uint32_t index = ComponentRegistry::FindIndex(type->m_id);
        if (index == ComponentRegistry::INVALID_INDEX)
        {
            LogOptional(UtfString("Entity scene entity has unsupported component: ") + type->m_name,
                        STATE_SOURCE, __LINE__);
            ++child;
            continue;
        }
        if ((mask & (uint64_t(1) << index)) == 0)
        {
            ++child;
            continue;
        }

        const size_t childrenBefore = tree.ChildCount();
        TextSerializer serializer(tree, Serializer::MODE_READ);
        void* component = state.GetOrAddComponent(entity, static_cast<int32_t>(index));
        if (component == nullptr || !serializer.Serialize(type, component))
        {
            LogOptional("Entity entity/blueprint name: " + displayName +
                            ", could not deserialize component: " + type->m_name + " and will be unavailable",
                        STATE_SOURCE, __LINE__);
            return false;
        }
        // The read took its block out of the tree: start again at the first
        // child still there. A block that stayed (a key that only hashes like
        // the type's name) is passed over instead of being read forever.
        if (tree.ChildCount() < childrenBefore)
            child = tree.begin();
        else
            ++child;
    }
    return true;
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterEntityBlueprintType)
