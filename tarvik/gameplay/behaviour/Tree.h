#pragma once
// A tree: a static trunk whose crown tip is a point mass on a damped spring,
// pushed by winds, shockwaves and units running into it; the vertex shader
// bends the mesh by the tip's displacement. Bent too far, or knocked by a
// unit that destroys such obstacles, it breaks: the trunk becomes a dynamic
// body that topples and a stump stays behind. Trees also catch fire, spread
// it, turn influenced or burned and crossfade their materials.
//
// Only disturbed trees cost time: the behaviour manager's timed lists step a
// tree for a while after each disturbance; its per-type Update is never run.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
struct Node;
class RenderableProxy;
} // namespace Varn

namespace Tarvik
{
class Wind;

class TreeDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("TreeDef")

    // Spreads per second past this, or not a finite number, are refused when
    // the definition is read: the value it held stays.
    static constexpr float MAX_SPREAD_FIRE_FREQUENCY = 100.0f;

    TreeDef() = default;
    TreeDef(const TreeDef& other);

    void OnResolve() override;
    void CollectBlueprintNames(ScenePrecache& precache) const override;

    Varn::UtfString m_meshPrefix;
    Varn::UtfString m_materialPrefix;
    Varn::UtfString m_birdEffect{"effects/world/birds_from_tree"};
    Varn::UtfString m_fallTreeEffect{"effects/destructibles/destructible_tree"};
    Varn::IdString m_trunkMesh;
    Varn::IdString m_rootMesh;
    Varn::IdString m_material;
    Varn::IdString m_burnedMaterial;
    Varn::IdString m_influencedMaterial;
    Varn::IdString m_dissolveBurnedMaterial;
    Varn::IdString m_dissolveInfluencedMaterial;
    float m_fakeTipMass = 1.0f;
    float m_springConstant = 10.0f;
    float m_dampingConstant = 0.1f;
    float m_fallingForce = 100.0f;
    float m_fallingMass = 100.0f;
    float m_bendBreakThreshold = 1.0f;
    float m_fallImpulseScale = 1.0f;
    float m_burnedMeshChangeDelay = 4.0f;
    // Every tree definition sets it; the burned delay's default otherwise.
    float m_influencedMeshChangeDelay = 4.0f;
    float m_birdEmissionProbability = 0.05f;
    float m_influencedSpringScaler = 10.0f;
    float m_burnedSpringScaler = 5.0f;
    float m_spreadFireFrequency = 3.0f;
    float m_spreadFireRadius = 3.0f;
    float m_receiveFireProbability = 0.1f;
    float m_burningTime = 12.0f;
};

class Tree : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("Tree")

    // Bits of the tree flags.
    static constexpr uint16_t FLAG_FALLEN = 0x01;
    static constexpr uint16_t FLAG_INFLUENCED = 0x02;
    static constexpr uint16_t FLAG_BURNED = 0x04;
    static constexpr uint16_t FLAG_BURNING = 0x08;
    static constexpr uint16_t FLAG_DESTROYED = 0x10;
    static constexpr uint16_t FLAG_ROOT_REMOVED = 0x20;
    // The source line a fall without a physics description reports.
    static constexpr int32_t EMPTY_PHYSICS_REPORT_LINE = 800;
    // Seconds the fall push acts; its scale (the largest float below 800).
    static constexpr float FALL_PUSH_SECONDS = 0.05f;
    static constexpr float FALL_PUSH_SCALE = 799.99994f;
    // The most fire spreads of one burning step; what the spread timer
    // gathered beyond them (a saved timer, a step after a long stall) is
    // dropped.
    static constexpr int32_t MAX_FIRE_SPREADS_PER_STEP = 64;

    Tree();
    Tree(const Tree& other);
    ~Tree() override;

    void OnStart() override;
    void OnRestore() override;
    void OnEntityDestroyed() override;
    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;
    bool HandlesOwnDestruction() const override;
    void OnShockwave(const Varn::Math::Vector3<float>& position, float power, float radius) override;
    void OnDestroyEvent(Varn::IdString kind) override;

    // ---- Timed steps (the behaviour manager's lists) ----
    virtual void UpdateSpring(float dt);
    virtual void PushFallen(float dt);
    virtual void UpdateFire(float dt);
    virtual void UpdateMeshChange(float dt);

    // ---- Sway and fall ----
    void ApplyWind(const Wind* wind);
    void Fall(const Varn::Math::Vector3<float>& direction, float magnitude);
    float GetHeight() const;
    float DistanceToTrunk(const Varn::Math::Vector3<float>& point) const;
    bool IsFallen() const noexcept { return (m_treeFlags & FLAG_FALLEN) != 0; }

    // ---- Events ----
    void OnInfluenceEvent(const Varn::Math::Vector3<float>& position, bool added);
    void OnDamageEvent(float amount, Varn::IdString type, int32_t kind);
    void OnSpreadFireEvent();
    void OnWindEvent(uint32_t windEntity);

    // ---- Fire, influence and appearance ----
    void Ignite(float probability);
    void StartInfluence();
    void SpreadFire();
    void SetMaterial(Varn::IdString material);
    void RefreshMaterial();
    Varn::IdString GetMaterialByState() const;
    void EmitBirds();
    bool CreateRoot(const Varn::Math::Transform& transform);
    void DissolveRoot();
    void RemoveRoot();
    void SetProxyConstants(Varn::RenderableProxy& proxy) const;
    void SetTreeHeightConstant();
    Varn::Math::Vector3<float> GetLocalBoundsCentre() const;

    Varn::Math::Vector3<float> m_restDisplacement;
    Varn::Math::Vector3<float> m_tipDisplacement;
    Varn::Math::Vector3<float> m_tipVelocity;
    Varn::Math::Vector3<float> m_accumulatedForce;
    Varn::Math::Vector3<float> m_fallPush;
    float m_fallPushTime = 0.0f;
    Varn::Entity m_rootEntity;
    uint16_t m_treeFlags = 0;
    float m_smoothedWindForce = 0.0f;
    float m_changeMeshTimer = -1.0f;
    float m_burnTimer = 0.0f;
    float m_spreadFireTimer = 0.0f;
    float m_glowTimer = 0.0f;
    float m_treeHeight = 0.0f;
    Varn::Node* m_node = nullptr;
    bool m_rootMade = false;

private:
    void RegisterTreeHandlers();
    const TreeDef* GetTreeDef() const;
    bool InsertIntoOctree();
    void InstallProxyCallback(Varn::Entity entity);
    Varn::Math::Vector3<float> GetTreePosition() const;
    void PostNavMeshRelease();
    bool m_inOctree = false;
};
} // namespace Tarvik
