#include "varn/entity/EntitySceneSerializer.h"
#include "varn/container/Map.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/data/PTreeWriterKvp.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cinttypes>

namespace Varn
{
namespace
{
constexpr char KEY_MAX_ENTITY_INDEX[] = "MaxEntityIndex";
constexpr char KEY_ENTITY[] = "Entity";
constexpr char KEY_ID[] = "id";

// The callback of serializers nobody gave one: it does nothing and lives
// until the process ends.
EntityLoaderCallback& DefaultLoaderCallback()
{
    static EntityLoaderCallback callback;
    return callback;
}

void LogError(const UtfString& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

// The decimal text of a stream value as an integer of [0, maximum]; false
// (with the value left alone) for anything else.
bool ParseStreamNumber(const UtfString& text, uint32_t maximum, uint32_t& value)
{
    int32_t parsed = 0;
    try
    {
        parsed = boost::lexical_cast<int32_t>(text.c_str());
    }
    catch (const boost::bad_lexical_cast&)
    {
        return false;
    }
    if (parsed < 0 || static_cast<uint32_t>(parsed) > maximum)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// True when a field of the two records holds different values, by the field
// type's own comparison. A field held by pointer compares the objects it
// points to (two null pointers are equal, one null pointer differs).
bool FieldDiffers(const FieldDesc& field, const void* record, const void* base)
{
    const TypeDesc* type = field.m_type;
    void* a = const_cast<char*>(static_cast<const char*>(record) + field.m_offset);
    void* b = const_cast<char*>(static_cast<const char*>(base) + field.m_offset);
    if (field.m_holding != HoldingKind::VALUE)
    {
        a = type->m_holder(a, field.m_holding, HOLDER_GET);
        b = type->m_holder(b, field.m_holding, HOLDER_GET);
        if (a == nullptr || b == nullptr)
            return a != b;
    }
    return type->m_differs(a, b, type) != 0;
}

UtfString ToDecimal(uint32_t value)
{
    return UtfString::Format("%" PRIu32, value);
}
} // namespace

bool EntitiesState::WriteEntity(PTree& node, Entity entity, const EntityBlueprints* registry,
                                uint64_t mask) const
{
    const EntitiesState& state = *this;
    const uint64_t components = state.GetComponentMask(entity) & mask;
    TextSerializer serializer(node, Serializer::MODE_WRITE);
    const TypeRegistry& types = TypeRegistry::Get();

    const EntityBlueprint* blueprint = nullptr;
    if (registry != nullptr)
    {
        const BlueprintComp* made = state.Get<BlueprintComp>(entity);
        if (made != nullptr)
            blueprint = registry->Find(made->m_blueprint);
    }

    bool ok = true;
    for (uint32_t index = 0; index < ComponentRegistry::CAPACITY; ++index)
    {
        if ((components & (uint64_t(1) << index)) == 0)
            continue;
        const TypeDesc* type = types.Find(ComponentRegistry::GetTypeId(index));
        if (type == nullptr)
            continue;
        void* component = state.GetComponent(entity, static_cast<int32_t>(index));
        if (component == nullptr)
            continue;

        const void* base =
            blueprint != nullptr ? blueprint->FindComponent(static_cast<int32_t>(index)) : nullptr;
        if (base == nullptr)
        {
            ok = serializer.Serialize(type, component) && ok;
            continue;
        }

        TypeDesc::FieldMap differing{TypeDesc::FieldMap::allocator_type(AllocatorCore::Instance())};
        for (const auto& entry : type->m_fields)
        {
            if (FieldDiffers(entry.second, component, base))
                differing.emplace(entry.first, entry.second);
        }
        if (!differing.empty())
            ok = serializer.Serialize(type, differing, component) && ok;
        else if (type->m_fields.empty() && type->m_differs(component, base, type) != 0)
            ok = serializer.Serialize(type, component) && ok;
    }
    return ok;
}

EntitySceneSerializer::EntitySceneSerializer(const IntrusivePtr<EntityBlueprints>& blueprints,
                                             uint64_t componentMask, bool keepIds, bool compact)
    : m_blueprints(blueprints), m_loaderCallback(&DefaultLoaderCallback()), m_componentMask(componentMask),
      m_keepIds(keepIds), m_compact(compact)
{
}

void EntitySceneSerializer::SetLoaderCallback(EntityLoaderCallback* callback)
{
    m_loaderCallback = callback != nullptr ? callback : &DefaultLoaderCallback();
}

bool EntitySceneSerializer::Read(SeekableStream& stream, EntityManager& manager)
{
    Vector<Entity> made;
    if (ReadEntities(stream, manager, made))
        return true;
    // Half a level is worse than none: the caller sees the failure and
    // decides, with the world as it was.
    for (Entity entity : made)
        manager.DestroyEntity(entity);
    return false;
}

bool EntitySceneSerializer::ReadEntities(SeekableStream& stream, EntityManager& manager, Vector<Entity>& made)
{
    const uint32_t indicesBefore = manager.GetIndexCount();
    EntitiesState& state = *manager.GetEntitiesState();
    // Indices of the entities this read made: a later block with one of them
    // (under any generation) would take the index from that entity and leave
    // its components behind under a stale id.
    Set<uint32_t> restored;

    for (;;)
    {
        // One top-level block; the key-value lines before it come along, so
        // the first tree holds "MaxEntityIndex" next to the first "Entity".
        PTree tree;
        PTreeReaderKvp reader(tree, 0);
        if (!reader.Read(stream))
        {
            // The reader logged where the text is broken; what it built of
            // this block cannot be trusted to be the whole entity.
            LogError("Entity stream: the text is malformed; reading stops", __LINE__);
            return false;
        }

        // Only "MaxEntityIndex" and "Entity" belong at the top level. Anything
        // else is damage (or a stream of another kind): taking it for the end
        // of the stream would drop every entity after it without a word.
        PTree* entityNode = nullptr;
        const PTree* maxIndexNode = nullptr;
        for (PTree::Child& child : tree)
        {
            if (child.first == KEY_ENTITY && entityNode == nullptr)
                entityNode = &child.second;
            else if (child.first == KEY_MAX_ENTITY_INDEX)
                maxIndexNode = &child.second;
            else
            {
                LogError(UtfString::Format("Entity stream: unexpected top-level entry \"%s\"; reading stops",
                                           child.first.c_str()),
                         __LINE__);
                return false;
            }
        }

        if (m_keepIds && maxIndexNode != nullptr)
        {
            uint32_t maxIndex = 0;
            if (!ParseStreamNumber(maxIndexNode->Value(), ENTITY_INDEX_MASK, maxIndex))
            {
                LogError(UtfString::Format("Entity stream: \"MaxEntityIndex\" is not an entity index: \"%s\"",
                                           maxIndexNode->Value().c_str()),
                         __LINE__);
                return false;
            }
            manager.ReserveIndices(maxIndex);
        }

        if (entityNode == nullptr)
            return true;

        Entity entity;
        const PTree* idNode = m_keepIds ? entityNode->FindChild(UtfString(KEY_ID)) : nullptr;
        if (idNode != nullptr)
        {
            // Ids the manager hands out have bits 24-31 clear.
            uint32_t id = 0;
            if (!ParseStreamNumber(idNode->Value(), 0x00FFFFFFu, id))
            {
                LogError(UtfString::Format("Entity stream: \"id\" is not an entity id: \"%s\"",
                                           idNode->Value().c_str()),
                         __LINE__);
                return false;
            }
            if (restored.count(Entity(id).GetIndex()) != 0)
            {
                LogError(UtfString::Format("Entity stream: the id %" PRIu32
                                           " is already taken by an entity of this stream",
                                           id),
                         __LINE__);
                return false;
            }
            // Indices the read added were nobody's before it; one that existed
            // may hold an entity of the world.
            const bool wasAlive = Entity(id).GetIndex() < indicesBefore && manager.IsHandedOut(Entity(id));
            entity = manager.ReserveEntity(Entity(id));
            entityNode->EraseChild(idNode);
            if (entity.IsValid() && !wasAlive)
                made.push_back(entity);
        }
        else if (manager.CanCreateEntity())
        {
            entity = manager.CreateEntity();
            made.push_back(entity);
        }
        if (!entity.IsValid())
        {
            LogError("Entity stream: no entity id is left for the entity; reading stops", __LINE__);
            return false;
        }
        restored.insert(entity.GetIndex());

        if (!state.ReadEntity(*entityNode, entity, m_blueprints.get(), m_componentMask))
            return false;
        m_loaderCallback->Process(entity, &state);

        if (stream.Tell() >= stream.GetSize())
            return true;
    }
}

bool EntitySceneSerializer::Write(IOStream& stream, const EntitiesState& state)
{
    TempEntityList::Scope scratch;
    Vector<Entity>& list = scratch.Get();
    state.GetAllEntities(list);

    bool ok = true;
    // An empty store has no largest index: "MaxEntityIndex" is left out, and
    // a reader then reserves nothing.
    if (m_keepIds && !list.empty())
    {
        uint32_t maxIndex = 0;
        for (Entity entity : list)
            maxIndex = std::max(maxIndex, entity.GetIndex());
        PTree tree;
        tree.AddChild(UtfString(KEY_MAX_ENTITY_INDEX), ToDecimal(maxIndex));
        ok = WriteTree(stream, tree);
    }

    const uint64_t parentMask = Component<ParentComp>::s_type.mask;

    list.clear();
    state.GetEntities(list, 0, parentMask);
    ok = WriteGroup(stream, state, list) && ok;

    list.clear();
    state.GetEntities(list, parentMask, 0);
    {
        // Parents before children: by depth, then by index.
        struct Keyed
        {
            uint32_t depth;
            uint32_t index;
            Entity entity;
        };
        Vector<Keyed> keyed;
        keyed.reserve(list.size());
        for (Entity entity : list)
            keyed.push_back(Keyed{GetParentDepth(state, entity), entity.GetIndex(), entity});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed& a, const Keyed& b)
                         { return a.depth != b.depth ? a.depth < b.depth : a.index < b.index; });
        for (size_t i = 0; i < keyed.size(); ++i)
            list[i] = keyed[i].entity;
    }
    ok = WriteGroup(stream, state, list) && ok;
    return ok;
}

bool EntitySceneSerializer::WriteGroup(IOStream& stream, const EntitiesState& state,
                                       const Vector<Entity>& list)
{
    // An entity that cannot be written costs only itself: the others of its
    // group still reach the stream.
    bool ok = true;
    for (Entity entity : list)
        ok = WriteEntity(stream, state, entity) && ok;
    return ok;
}

bool EntitySceneSerializer::WriteEntity(IOStream& stream, const EntitiesState& state, Entity entity)
{
    PTree tree;
    PTree& node = tree.AddChild(UtfString(KEY_ENTITY), UtfString());
    if (m_keepIds)
        node.AddChild(UtfString(KEY_ID), ToDecimal(entity.GetId()));
    if (!state.WriteEntity(node, entity, m_blueprints.get(), m_componentMask))
    {
        LogError(
            UtfString::Format("Entity stream: the entity %" PRIu32 " could not be written", entity.GetId()),
            __LINE__);
        return false;
    }
    return WriteTree(stream, tree);
}

bool EntitySceneSerializer::WriteTree(IOStream& stream, const PTree& tree) const
{
    return PTreeWriterKvp(tree, m_compact ? 0 : 1).Write(stream);
}

uint32_t EntitySceneSerializer::GetParentDepth(const EntitiesState& state, Entity entity)
{
    uint32_t depth = 0;
    Entity current = entity;
    for (;;)
    {
        const ParentComp* parent = state.Get<ParentComp>(current);
        if (parent == nullptr)
            return depth;
        if (depth == MAX_PARENT_DEPTH)
        {
            LogError(UtfString::Format("Entity %" PRIu32 ": the parent chain is longer than %" PRIu32
                                       " links (it may loop); the entity counts as %" PRIu32 " deep",
                                       entity.GetId(), MAX_PARENT_DEPTH, MAX_PARENT_DEPTH),
                     __LINE__);
            return depth;
        }
        ++depth;
        current = Entity(parent->m_parent);
    }
}
} // namespace Varn
