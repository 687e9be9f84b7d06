#include "varn/entity/NodeManager.h"

#include "varn/base/Errors.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/perf/Profiler.h"

#include <string>

namespace Varn
{
namespace
{
// The transform of child placed under parent.
Math::Transform Combine(const Math::Transform& parent, const Math::Transform& child)
{
    const Math::Vector3<float> scaled(parent.scale.x * child.position.x, parent.scale.y * child.position.y,
                                      parent.scale.z * child.position.z);
    return Math::Transform{
        parent.orientation * child.orientation, parent.orientation * scaled + parent.position,
        Math::Vector3<float>(parent.scale.x * child.scale.x, parent.scale.y * child.scale.y,
                             parent.scale.z * child.scale.z)};
}

// The node's transform relative to reference, one of its ancestors (or
// itself, which gives identity): the local transforms of the nodes between
// them, composed.
Math::Transform RelativeTransform(const Node* node, const Node* reference)
{
    Math::Transform result;
    for (const Node* at = node; at != reference && at != nullptr; at = at->m_parent)
        result = Combine(at->GetTransform(), result);
    return result;
}

bool IsBoneNode(const Node* node)
{
    return (node->m_flags & Node::KEEP_ALIVE) != 0;
}

uint64_t MaskOf(int32_t index)
{
    return index >= 0 ? uint64_t(1) << index : 0;
}
} // namespace

NodeManager::NodeManager(EntityManager* entities) : m_entities(entities) {}

NodeManager::~NodeManager() = default;

void NodeManager::ProcessDestroyedEntities(EventManager& events)
{
    ForEachDestroyedEntity(events,
                           [this](Entity entity)
                           {
                               Node* node = m_nodes.GetNode(entity);
                               if (node == nullptr)
                                   return;
                               node->DetachEntity(entity);
                               if (node->m_entities.empty() && (node->m_flags & Node::KEEP_ALIVE) == 0 &&
                                   node->m_parent != nullptr)
                                   node->Destroy();
                           });
}

void NodeManager::Update()
{
    const uint32_t count = m_nodes.UpdateLevels();
    if (Profiler* profiler = Profiler::Get())
        profiler->ReportValue("node_count", static_cast<float>(count), 2);
}

void NodeManager::UpdateParallel(uint32_t processors)
{
    const uint32_t count = m_nodes.UpdateLevelsParallel(processors);
    if (Profiler* profiler = Profiler::Get())
        profiler->ReportValue("node_count", static_cast<float>(count), 2);
}

void NodeManager::ApplyNodeComponents(Entity entity, const OrientComp* orientation,
                                      const PositionComp* position, const ScaleComp* scale,
                                      const ParentComp* parent, NodeManager* nodes,
                                      SkeletonManager* skeletons)
{
    if (orientation == nullptr && position == nullptr && scale == nullptr)
        return;
    Math::Transform transform;
    if (orientation != nullptr)
        transform.orientation = orientation->m_q;
    if (position != nullptr)
        transform.position = position->m_position;
    if (scale != nullptr)
        transform.scale = scale->m_scale;

    Node* node = nodes->GetNode(entity);
    Node* parentNode = nullptr;
    Bone* bone = nullptr;
    if (parent != nullptr)
    {
        const Entity parentEntity(parent->m_parent);
        parentNode = nodes->GetNode(parentEntity);
        if (parentNode != nullptr && !parent->m_bone.IsEmpty() && skeletons != nullptr)
        {
            if (SkeletonInstance* instance = skeletons->GetSkeleton(parentEntity))
                bone = instance->FindNode(parent->m_bone);
        }
        if (parentNode == nullptr && enable_logs)
        {
            const std::string message = "No parent entity: " + std::to_string(parent->m_parent);
            Log(message.c_str(), VARN_SOURCE, 64);
        }
    }

    if (node != nullptr)
    {
        if (bone != nullptr)
        {
            bone->AttachNode(node);
        }
        else if (parentNode != nullptr)
        {
            if (node->m_parent != parentNode)
                node->SetParent(parentNode);
        }
        else
        {
            // Without a parent the components move the node from where it is.
            const Math::Transform local = node->GetTransform();
            const Math::Vector3<float> scaled(local.scale.x * transform.position.x,
                                              local.scale.y * transform.position.y,
                                              local.scale.z * transform.position.z);
            transform.orientation = transform.orientation * local.orientation;
            transform.position = local.position + local.orientation * scaled;
            transform.scale =
                Math::Vector3<float>(local.scale.x * transform.scale.x, local.scale.y * transform.scale.y,
                                     local.scale.z * transform.scale.z);
        }
    }
    else if (parentNode != nullptr && bone == nullptr)
    {
        node = parentNode->CreateChild(false);
    }
    else
    {
        node = nodes->GetRootNode()->CreateChild(false);
        if (bone != nullptr)
            bone->AttachNode(node);
    }

    node->SetTransform(transform);
    if (!node->m_entities.empty() && node->m_entities.front() == entity)
        return;
    node->AttachEntity(entity);
}

void NodeManager::ApplyBlueprintNodeComponents(Entity entity, const EntityBlueprint& blueprint,
                                               NodeManager* nodes, SkeletonManager* skeletons)
{
    ApplyNodeComponents(entity, blueprint.FindComponent<OrientComp>(),
                        blueprint.FindComponent<PositionComp>(), blueprint.FindComponent<ScaleComp>(),
                        blueprint.FindComponent<ParentComp>(), nodes, skeletons);
}

void NodeManager::ApplyEntityNodeComponents(Entity entity, EntitiesState& state, NodeManager* nodes,
                                            SkeletonManager* skeletons)
{
    const uint64_t mask =
        MaskOf(EntitiesState::TypeIndexOf<ParentComp>()) | MaskOf(EntitiesState::TypeIndexOf<ScaleComp>()) |
        MaskOf(EntitiesState::TypeIndexOf<OrientComp>()) | MaskOf(EntitiesState::TypeIndexOf<PositionComp>());
    if ((state.GetComponentMask(entity) & mask) == 0)
        return;
    ApplyNodeComponents(entity, state.Get<OrientComp>(entity), state.Get<PositionComp>(entity),
                        state.Get<ScaleComp>(entity), state.Get<ParentComp>(entity), nodes, skeletons);
    state.RemoveComponents(entity, mask);
}

void NodeManager::StoreNodeComponents(EntitiesState& state, NodeManager* nodes, SkeletonManager* skeletons)
{
    // Depth first from the root: a node, then its children in list order.
    Vector<const Node*> pending;
    pending.push_back(nodes->GetRootNode());
    while (!pending.empty())
    {
        const Node* node = pending.back();
        pending.pop_back();
        for (size_t i = node->m_children.size(); i-- > 0;)
            pending.push_back(node->m_children[i]);
        if (node->m_entities.empty())
            continue;

        // The node the entity will be placed under when it is loaded: the
        // bone node, the parent entity's node, or the root.
        const Node* bone = nullptr;
        const Node* ancestor = nullptr;
        if (IsBoneNode(node))
        {
            bone = node;
        }
        else
        {
            for (const Node* at = node->m_parent; at != nullptr; at = at->m_parent)
            {
                if (!at->m_entities.empty() || IsBoneNode(at))
                {
                    ancestor = at;
                    break;
                }
            }
            if (ancestor != nullptr && ancestor->m_parent == nullptr)
                ancestor = nullptr;
            else if (ancestor != nullptr && IsBoneNode(ancestor))
                bone = ancestor;
        }
        const Node* reference = bone != nullptr       ? bone
                                : ancestor != nullptr ? ancestor
                                                      : nodes->GetRootNode();
        const Math::Transform transform = RelativeTransform(node, reference);

        for (size_t e = 0; e < node->m_entities.size(); ++e)
        {
            const Entity entity = node->m_entities[e];
            if (PositionComp* position = state.GetOrAdd<PositionComp>(entity))
                position->m_position = transform.position;
            if (OrientComp* orientation = state.GetOrAdd<OrientComp>(entity))
                orientation->m_q = transform.orientation;
            if (ScaleComp* scale = state.GetOrAdd<ScaleComp>(entity))
                scale->m_scale = transform.scale;

            Entity parentEntity;
            IdString boneName;
            bool hasBoneName = false;
            if (bone != nullptr)
            {
                if (bone->m_parent == nullptr || bone->m_parent->m_entities.empty())
                    continue;
                parentEntity = bone->m_parent->m_entities.front();
                SkeletonInstance* instance =
                    skeletons != nullptr ? skeletons->GetSkeleton(parentEntity) : nullptr;
                if (const Bone* found = instance != nullptr ? instance->FindByBoneNode(bone) : nullptr)
                {
                    boneName = found->GetNameId();
                    hasBoneName = true;
                }
            }
            else if (ancestor != nullptr)
            {
                parentEntity = ancestor->m_entities.front();
            }
            else
            {
                continue;
            }
            if (ParentComp* parent = state.GetOrAdd<ParentComp>(entity))
            {
                if (hasBoneName)
                    parent->m_bone = boneName;
                parent->m_parent = parentEntity.GetId();
            }
        }
    }
}
} // namespace Varn
