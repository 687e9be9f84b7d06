// Scene nodes: the hierarchy, its four-lane transform levels and updates,
// attach and detach, destroyed entities, and the node components.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"

using namespace Varn;
using Quat = Math::Quaternion<float>;
using Vec3 = Math::Vector3<float>;

namespace
{
const float HALF_SQRT2 = std::sqrt(0.5f);
// 90 degrees about y: x goes to -z.
const Quat YAW_90(HALF_SQRT2, 0.0f, HALF_SQRT2, 0.0f);

void ExpectNear(const Vec3& expected, const Vec3& actual, const char* what = "")
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

void ExpectNear(const Quat& expected, const Quat& actual, const char* what = "")
{
    EXPECT_NEAR(expected.w, actual.w, 1e-4f) << what;
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// Records every notification as text, in order.
class RecordingListener : public NodeMemMgr::Listener
{
public:
    void OnAttach(Entity entity, Node* node) override { log.push_back({true, entity, node}); }
    void OnDetach(Entity entity, Node* node) override { log.push_back({false, entity, node}); }

    struct Call
    {
        bool attach;
        Entity entity;
        Node* node;
    };
    std::vector<Call> log;
};

void PublishDestroyed(EventManager& events, std::initializer_list<Entity> ids)
{
    events.Clear(0);
    void* at = events.BeginWrite(0, ids.size() * sizeof(uint32_t));
    uint32_t* out = static_cast<uint32_t*>(at);
    for (Entity id : ids)
        *out++ = id.GetId();
    events.EndWrite(0);
}

class SceneNodeTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    NodeManager m_nodes{nullptr};
    EventManager m_events;
};

TEST_F(SceneNodeTest, DerivedTransformsFollowParentYawAndScale)
{
    Node* parent = m_nodes.GetRootNode()->CreateChild(false);
    Node* child = parent->CreateChild(false);
    parent->SetTransform(Math::Transform{YAW_90, Vec3(10, 0, 0), Vec3(2, 2, 2)});
    child->SetTransform(Math::Transform{YAW_90, Vec3(1, 0, 0), Vec3(1, 3, 1)});

    // Nothing is derived before an update.
    ExpectNear(Vec3(0, 0, 0), child->GetDerivedPosition(), "no update yet");
    ExpectNear(Quat(), child->GetDerivedOrientation(), "no update yet");

    // The limit 0 treats the node as a root.
    child->UpdateFromParent(0);
    ExpectNear(Vec3(1, 0, 0), child->GetDerivedPosition(), "limit 0");

    m_nodes.Update();
    // Two units along the parent's rotated x axis (which points to -z).
    ExpectNear(Vec3(10, 0, -2), child->GetDerivedPosition(), "per-frame update");
    ExpectNear(Vec3(2, 6, 2), child->GetDerivedScale(), "scale");
    ExpectNear(YAW_90 * YAW_90, child->GetDerivedOrientation(), "orientation");

    // Setting a local value changes nothing derived until an update asks.
    child->SetPosition(Vec3(0, 1, 0));
    ExpectNear(Vec3(10, 0, -2), child->GetDerivedPosition(), "stale");
    ExpectNear(Vec3(10, 2, 0), child->UpdateAndGetDerivedPosition(), "updated");

    // The parallel pass computes the same as the sequential one.
    parent->SetPosition(Vec3(-5, 1, 0));
    m_nodes.UpdateParallel(4);
    ExpectNear(Vec3(-5, 3, 0), child->GetDerivedPosition(), "parallel update");
}

TEST_F(SceneNodeTest, LevelsGrowByHalfAndKeepSlotsAndTransforms)
{
    Node* root = m_nodes.GetRootNode();
    NodeTransformMemMgr* level = m_nodes.GetNodeMemMgr().GetLevel(1);
    ASSERT_EQ(16u, level->GetCapacity());
    std::vector<Node*> nodes;
    const struct
    {
        uint32_t count;
        uint32_t capacity;
    } steps[] = {{64, 16}, {65, 24}, {96, 24}, {97, 36}};
    for (const auto& step : steps)
    {
        while (nodes.size() < step.count)
        {
            Node* node = root->CreateChild(false);
            node->SetPosition(Vec3(float(nodes.size()), 0, 0));
            nodes.push_back(node);
        }
        EXPECT_EQ(step.capacity, level->GetCapacity()) << step.count << " nodes";
    }
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        ASSERT_EQ(i, nodes[i]->m_slot);
        ASSERT_EQ(float(i), nodes[i]->GetPosition().x);
    }

    // Freeing a lane in the middle moves the last node's lane into the hole.
    nodes[10]->Destroy();
    EXPECT_EQ(10u, nodes.back()->m_slot);
    EXPECT_EQ(96.0f, nodes.back()->GetPosition().x);
    EXPECT_EQ(96u, level->GetUsedCount());
}

TEST_F(SceneNodeTest, ReparentingMovesTheSubtreeDownTheLevels)
{
    Node* root = m_nodes.GetRootNode();
    Node* a1 = root->CreateChild(false);
    Node* a2 = a1->CreateChild(false);
    Node* a3 = a2->CreateChild(false);
    Node* moved = root->CreateChild(false);
    Node* child = moved->CreateChild(false);
    Node* grandChild = child->CreateChild(false);
    a1->SetPosition(Vec3(100, 0, 0));
    moved->SetPosition(Vec3(1, 0, 0));
    child->SetPosition(Vec3(0, 1, 0));
    grandChild->SetPosition(Vec3(0, 0, 1));
    m_nodes.Update();
    const Vec3 before = grandChild->GetDerivedPosition();

    ASSERT_TRUE(moved->SetParent(a3));
    EXPECT_EQ(4, moved->m_depth);
    EXPECT_EQ(5, child->m_depth);
    EXPECT_EQ(6, grandChild->m_depth);
    EXPECT_EQ(grandChild, m_nodes.GetNodeMemMgr().GetLevel(6)->GetBlock(0, 0).nodes[0]);
    EXPECT_EQ(1u, root->m_children.size());
    // Copied, not recomputed, until the next update.
    ExpectNear(before, grandChild->GetDerivedPosition(), "copied");
    ExpectNear(Vec3(0, 0, 1), grandChild->GetPosition(), "local kept");
    m_nodes.Update();
    ExpectNear(Vec3(101, 1, 1), grandChild->GetDerivedPosition(), "after the update");

    // The current parent again: nothing changes, not even the sibling order.
    Node* sibling = a3->CreateChild(false);
    ASSERT_EQ(moved, a3->m_children[0]);
    EXPECT_TRUE(moved->SetParent(a3));
    EXPECT_EQ(moved, a3->m_children[0]);
    EXPECT_EQ(sibling, a3->m_children[1]);
}

TEST_F(SceneNodeTest, CyclesAndRootChangesAreRefused)
{
    Node* root = m_nodes.GetRootNode();
    Node* top = root->CreateChild(false);
    Node* below = top->CreateChild(false)->CreateChild(false);
    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(top->SetParent(below));
    EXPECT_FALSE(top->SetParent(top));
    EXPECT_FALSE(root->SetParent(top));
    root->Destroy();
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("cannot be moved under itself or one of its descendants")) << log;
    EXPECT_NE(std::string::npos, log.find("The root node cannot be given a parent")) << log;
    EXPECT_NE(std::string::npos, log.find("The root node cannot be destroyed")) << log;
    EXPECT_EQ(root, top->m_parent);
    EXPECT_EQ(3, below->m_depth);
    EXPECT_EQ(1u, root->m_children.size());
}

TEST_F(SceneNodeTest, AttachAndDetachTellTheListeners)
{
    RecordingListener first;
    RecordingListener second;
    m_nodes.AddListener(&first);
    m_nodes.AddListener(&second);
    m_nodes.AddListener(&first);
    Node* a = m_nodes.GetRootNode()->CreateChild(false);
    Node* b = m_nodes.GetRootNode()->CreateChild(false);
    const Entity e = Entity::Make(7, 3);

    a->AttachEntity(e);
    EXPECT_EQ(a, m_nodes.GetNode(e));
    EXPECT_EQ(nullptr, m_nodes.GetNode(Entity::Make(7, 4))) << "another generation";
    ASSERT_EQ(2u, first.log.size()) << "added twice, told twice";
    ASSERT_EQ(1u, second.log.size());

    // Attaching where it is detaches and attaches again; moving does the same.
    a->AttachEntity(e);
    ASSERT_EQ(3u, second.log.size());
    EXPECT_FALSE(second.log[1].attach);
    EXPECT_TRUE(second.log[2].attach);
    EXPECT_EQ(1u, a->m_entities.size());
    b->AttachEntity(e);
    ASSERT_EQ(5u, second.log.size());
    EXPECT_EQ(a, second.log[3].node);
    EXPECT_FALSE(second.log[3].attach);
    EXPECT_EQ(b, second.log[4].node);
    EXPECT_TRUE(a->m_entities.empty());

    m_nodes.RemoveListener(&first);
    EXPECT_TRUE(b->DetachEntity(e));
    EXPECT_FALSE(b->DetachEntity(e));
    EXPECT_EQ(nullptr, m_nodes.GetNode(e));
    EXPECT_EQ(11u, first.log.size()) << "one registration left";
    m_nodes.RemoveListener(&first);
    m_nodes.RemoveListener(&second);
}

TEST_F(SceneNodeTest, AGenerationCollisionLeavesTheNewBindingAlone)
{
    RecordingListener listener;
    m_nodes.AddListener(&listener);
    Node* oldNode = m_nodes.GetRootNode()->CreateChild(false);
    Node* newNode = m_nodes.GetRootNode()->CreateChild(false);
    const Entity stale = Entity::Make(5, 1);
    const Entity fresh = Entity::Make(5, 2);
    oldNode->AttachEntity(stale);

    const std::string before = VarnTest::LogText();
    newNode->AttachEntity(fresh);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos,
              log.find("Attach to node entity generation collision. Ent idx:5, new gen: 2, "
                       "existing gen:1"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Silently detaching old entity")) << log;
    EXPECT_TRUE(oldNode->m_entities.empty());

    // Releasing the old node must not unbind the new entity.
    listener.log.clear();
    oldNode->Destroy();
    EXPECT_EQ(newNode, m_nodes.GetNode(fresh));
    EXPECT_TRUE(listener.log.empty());
    m_nodes.RemoveListener(&listener);
}

TEST_F(SceneNodeTest, DestroyedEntitiesTakeTheirNodesAlong)
{
    Node* shared = m_nodes.GetRootNode()->CreateChild(false);
    Node* below = shared->CreateChild(false);
    Node* kept = m_nodes.GetRootNode()->CreateChild(true);
    const Entity a = Entity::Make(1, 0), b = Entity::Make(2, 0), c = Entity::Make(3, 0),
                 d = Entity::Make(4, 0);
    shared->AttachEntity(a);
    shared->AttachEntity(b);
    below->AttachEntity(c);
    kept->AttachEntity(d);

    PublishDestroyed(m_events, {a, d});
    // Until the destroyed ids are processed the nodes are still found.
    EXPECT_EQ(shared, m_nodes.GetNode(a));
    m_nodes.ProcessDestroyedEntities(m_events);
    EXPECT_EQ(nullptr, m_nodes.GetNode(a));
    EXPECT_EQ(shared, m_nodes.GetNode(b));
    EXPECT_EQ(2u, m_nodes.GetRootNode()->m_children.size()) << "the kept node stays";

    PublishDestroyed(m_events, {b});
    m_nodes.ProcessDestroyedEntities(m_events);
    EXPECT_EQ(nullptr, m_nodes.GetNode(c)) << "the subtree went with its node";
    EXPECT_EQ(1u, m_nodes.GetRootNode()->m_children.size());
    EXPECT_EQ(0u, m_nodes.GetNodeMemMgr().GetLevel(2)->GetUsedCount());
}

TEST_F(SceneNodeTest, ParallelUpdateMatchesTheSequentialOne)
{
    std::mt19937 random(26);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    // The root is not recomputed by the per-frame update: it is left out.
    std::vector<Node*> nodes;
    for (int i = 0; i < 3000; ++i)
    {
        Node* parent = nodes.empty() ? m_nodes.GetRootNode() : nodes[random() % nodes.size()];
        if (parent->m_depth > 6)
            parent = m_nodes.GetRootNode();
        Node* node = parent->CreateChild(false);
        Quat q(value(random), value(random), value(random), value(random));
        const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        node->SetTransform(Math::Transform{Quat(q.w / length, q.x / length, q.y / length, q.z / length),
                                           Vec3(value(random), value(random), value(random)),
                                           Vec3(1.5f, 0.5f, 1.0f)});
        nodes.push_back(node);
    }
    // Wide levels, so that the parallel pass splits them over tasks.
    for (int i = 0; i < 20000; ++i)
    {
        Node* node = m_nodes.GetRootNode()->CreateChild(false);
        node->SetPosition(Vec3(value(random), value(random), value(random)));
        nodes.push_back(node);
    }
    ASSERT_GT(m_nodes.GetNodeMemMgr().GetLevel(1)->GetUsedCount(), 2u * 2048u * 4u) << "three tasks or more";
    m_nodes.Update();
    std::vector<Math::Transform> sequential;
    for (Node* node : nodes)
        sequential.push_back(node->GetDerivedTransform());
    for (Node* node : nodes)
        node->GetView().SetDerived(Quat(0, 0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0));
    m_nodes.UpdateParallel(8);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const Math::Transform parallel = nodes[i]->GetDerivedTransform();
        ASSERT_EQ(sequential[i].position, parallel.position) << i;
        ASSERT_EQ(sequential[i].orientation, parallel.orientation) << i;
    }
    // The recursive per-node update agrees as well.
    for (Node* node : nodes)
        node->GetView().SetDerived(Quat(0, 0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0));
    m_nodes.GetRootNode()->Update();
    for (size_t i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(sequential[i].position, nodes[i]->GetDerivedPosition()) << i;
}

// ---- node components --------------------------------------------------------

TEST_F(SceneNodeTest, NodeComponentsPlaceNodes)
{
    const Entity e = Entity::Make(10, 0);
    ParentComp parent;
    parent.m_parent = Entity::Make(11, 0).GetId();
    // A parent reference alone does nothing.
    NodeManager::ApplyNodeComponents(e, nullptr, nullptr, nullptr, &parent, &m_nodes, nullptr);
    EXPECT_EQ(nullptr, m_nodes.GetNode(e));

    // A parent without a node is logged; the node goes under the root.
    PositionComp position;
    position.m_position = Vec3(1, 0, 0);
    const std::string before = VarnTest::LogText();
    NodeManager::ApplyNodeComponents(e, nullptr, &position, nullptr, &parent, &m_nodes, nullptr);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("No parent entity: 11"));
    Node* node = m_nodes.GetNode(e);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(m_nodes.GetRootNode(), node->m_parent);

    // Without a parent the components move the node from where it stands:
    // with a yaw of 90 degrees and scale 2, two units along the rotated x.
    node->SetTransform(Math::Transform{YAW_90, Vec3(5, 0, 0), Vec3(2, 2, 2)});
    NodeManager::ApplyNodeComponents(e, nullptr, &position, nullptr, nullptr, &m_nodes, nullptr);
    ExpectNear(Vec3(5, 0, -2), node->GetPosition());
    ExpectNear(Vec3(2, 2, 2), node->GetScale());
    EXPECT_EQ(1u, node->m_entities.size());

    // A parent entity with a node: a new node is made under it.
    const Entity child = Entity::Make(12, 0);
    parent.m_parent = e.GetId();
    NodeManager::ApplyNodeComponents(child, nullptr, &position, nullptr, &parent, &m_nodes, nullptr);
    ASSERT_NE(nullptr, m_nodes.GetNode(child));
    EXPECT_EQ(node, m_nodes.GetNode(child)->m_parent);
}

TEST_F(SceneNodeTest, EntityComponentsAreConsumed)
{
    EntitiesState state;
    const Entity onlyParent = Entity::Make(1, 0);
    const Entity placed = Entity::Make(2, 0);
    const Entity none = Entity::Make(3, 0);
    state.Add<ParentComp>(onlyParent)->m_parent = placed.GetId();
    state.Add<PositionComp>(placed)->m_position = Vec3(3, 4, 5);
    state.Add<ScaleComp>(placed)->m_scale = Vec3(2, 2, 2);
    state.Add<PositionComp>(none);
    state.RemoveComponent(none, EntitiesState::TypeIndexOf<PositionComp>());

    NodeManager::ApplyEntityNodeComponents(onlyParent, state, &m_nodes, nullptr);
    EXPECT_EQ(nullptr, m_nodes.GetNode(onlyParent));
    EXPECT_EQ(nullptr, state.Get<ParentComp>(onlyParent)) << "removed all the same";

    NodeManager::ApplyEntityNodeComponents(placed, state, &m_nodes, nullptr);
    ASSERT_NE(nullptr, m_nodes.GetNode(placed));
    ExpectNear(Vec3(3, 4, 5), m_nodes.GetNode(placed)->GetPosition());
    EXPECT_EQ(nullptr, state.Get<PositionComp>(placed));
    EXPECT_EQ(nullptr, state.Get<ScaleComp>(placed));

    NodeManager::ApplyEntityNodeComponents(none, state, &m_nodes, nullptr);
    EXPECT_EQ(nullptr, m_nodes.GetNode(none));
}

TEST_F(SceneNodeTest, StoredNodesComeBackWhereTheyWere)
{
    // upper (entity) -> between (no entity) -> lower (entity); and a free one.
    const Entity upper = Entity::Make(1, 0), lower = Entity::Make(2, 0), free = Entity::Make(3, 0);
    Node* upperNode = m_nodes.GetRootNode()->CreateChild(false);
    Node* between = upperNode->CreateChild(false);
    Node* lowerNode = between->CreateChild(false);
    Node* freeNode = m_nodes.GetRootNode()->CreateChild(false);
    upperNode->AttachEntity(upper);
    lowerNode->AttachEntity(lower);
    freeNode->AttachEntity(free);
    upperNode->SetTransform(Math::Transform{YAW_90, Vec3(10, 0, 0), Vec3(2, 2, 2)});
    between->SetTransform(Math::Transform{Quat(), Vec3(0, 5, 0), Vec3(1, 1, 1)});
    lowerNode->SetTransform(Math::Transform{YAW_90, Vec3(1, 0, 0), Vec3(1, 1, 1)});
    freeNode->SetPosition(Vec3(7, 7, 7));
    m_nodes.Update();

    EntitiesState state;
    NodeManager::StoreNodeComponents(state, &m_nodes, nullptr);
    EXPECT_EQ(nullptr, state.Get<ParentComp>(free));
    EXPECT_EQ(nullptr, state.Get<ParentComp>(upper));
    ASSERT_NE(nullptr, state.Get<ParentComp>(lower));
    EXPECT_EQ(upper.GetId(), state.Get<ParentComp>(lower)->m_parent);
    ExpectNear(Vec3(7, 7, 7), state.Get<PositionComp>(free)->m_position);
    // Relative to the upper entity's node: the node in between is not saved.
    ExpectNear(Vec3(1, 5, 0), state.Get<PositionComp>(lower)->m_position);

    // Loading the components into a fresh world gives the same world transforms.
    NodeManager loaded(nullptr);
    for (Entity e : {upper, lower, free})
        NodeManager::ApplyEntityNodeComponents(e, state, &loaded, nullptr);
    loaded.Update();
    for (Entity e : {upper, lower, free})
    {
        ExpectNear(m_nodes.GetNode(e)->GetDerivedPosition(), loaded.GetNode(e)->GetDerivedPosition(),
                   "position");
        ExpectNear(m_nodes.GetNode(e)->GetDerivedOrientation(), loaded.GetNode(e)->GetDerivedOrientation(),
                   "orientation");
    }
}
} // namespace
