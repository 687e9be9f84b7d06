#pragma once
// The physics backend: scenes, bodies and materials over our rigid-body
// layer (varn/physics/bullet). One backend per world; the library state
// under it is shared by all backends of the process.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/bullet/BulletDebugLines.h"
#include "varn/physics/bullet/BulletPhysics.h"
#include "varn/physics/physx/PhysxStepper.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace Varn
{
class EventManager;
class PTree;
class PhysxBatchQuery;
class PhysxObject;
class SeekableStream;
class AsyncCpuDispatcher;
class PhysxFixedJoint;
class PhysxSimpleStepper;
class PhysxStepper;
class PxContactModify;
class PxContactNotify;

namespace Bullet
{
class OverlapTester;
}

// The backend's materials by id.
class PhysxMaterialLibrary
{
public:
    // The material of that id, or null.
    const Bullet::Material* Find(uint32_t id) const;
    // A later material of an id replaces the earlier one.
    void Set(uint32_t id, const Bullet::Material& material);
    size_t Size() const noexcept { return m_materials.size(); }

private:
    UnorderedMap<uint32_t, Bullet::Material> m_materials;
};

class PhysicsPhysx : public PhysicsInterface
{
public:
    // Largest number of broad-phase regions the multi-box broad phase takes.
    static constexpr uint32_t MAX_BROAD_PHASE_REGIONS = 256;

    explicit PhysicsPhysx(EventManager* events);
    ~PhysicsPhysx() override;
    PhysicsPhysx(const PhysicsPhysx&) = delete;
    PhysicsPhysx& operator=(const PhysicsPhysx&) = delete;

    // Reads the "physx_" keys. False, logged, when the settings are not
    // usable; the backend then has no scene and creates no bodies.
    bool Init(const Config& config, const Math::Aabb<float>& worldBounds) override;
    PhysicsObject* CreateObject(const SharedPtr<PhysicsShape>& shape, uint8_t createFlags, uint32_t material,
                                const Math::Vector3<float>& position,
                                const Math::Quaternion<float>& orientation, const Math::Vector3<float>& scale,
                                const PhysicsFilterData& simulationFilter,
                                const PhysicsFilterData& queryFilter) override;
    void DestroyObject(PhysicsObject* object) override;
    void CreateMaterial(uint32_t id, float staticFriction, float dynamicFriction, float restitution,
                        int frictionCombine, int restitutionCombine) override;
    void SetContactNotifyCallback(PhysicsContactNotifyCallback* callback) override { m_notify = callback; }
    void SetContactModifyCallback(PhysicsContactModifyCallback* callback) override { m_modify = callback; }
    void LockWrite() override;
    void UnlockWrite() override;
    void LockRead() override;
    void UnlockRead() override;
    void GetObjects(Vector<PhysicsObject*>& out) const override;

    // Wraps an actor already made (and usually already in the scene) and books
    // it; bounds and create flags are derived from the actor when not given.
    PhysxObject* CreateAndBookPhysxActor(std::unique_ptr<Bullet::Actor> actor,
                                         const Math::Aabb<float>* bounds, const uint8_t* createFlags);
    // Frees the bodies destroyed since the last call.
    void ReleasePendingDestructions();

    Bullet::Scene* GetScene() const noexcept { return m_scene.get(); }
    PhysxMaterialLibrary* GetMaterialLibrary() const noexcept { return m_materialLibrary.get(); }
    PhysicsContactNotifyCallback* GetContactNotifyCallback() const noexcept { return m_notify; }
    PhysicsContactModifyCallback* GetContactModifyCallback() const noexcept { return m_modify; }
    EventManager* GetEvents() const noexcept { return m_events; }
    uint32_t GetWorkerCount() const noexcept { return m_workerCount; }
    // The fixed step in seconds ("physx_step_ms" / 1000).
    float GetStepLength() const noexcept { return m_stepLength; }
    bool IsVisualizationOn() const noexcept { return m_visualization; }

    // ---- Scene queries ----
    void Raycast(const Math::Vector3<float>& origin, const Math::Vector3<float>& direction, float distance,
                 const PhysicsFilterData& filter, PhysicsQueryResult& result,
                 PhysicsQueryFilterFn filterFn) override;
    void RaycastObject(PhysicsObject* object, const Math::Vector3<float>& origin,
                       const Math::Vector3<float>& direction, float distance, const PhysicsFilterData& filter,
                       PhysicsQueryResult& result, PhysicsQueryFilterFn filterFn) override;
    void Sweep(const PhysicsShape& shape, const Math::Vector3<float>& position,
               const Math::Quaternion<float>& orientation, const Math::Vector3<float>& direction,
               float distance, const PhysicsFilterData& filter, PhysicsQueryResult& result,
               PhysicsQueryFilterFn filterFn) override;
    void Overlap(const PhysicsShape& shape, const Math::Vector3<float>& position,
                 const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter,
                 PhysicsQueryResult& result) override;
    bool OverlapAny(const PhysicsShape& shape, const Math::Vector3<float>& position,
                    const Math::Quaternion<float>& orientation, const PhysicsFilterData& filter) override;
    bool ComputePenetration(Math::Vector3<float>& direction, float& depth, const PhysicsShape& shape,
                            const Math::Vector3<float>& position, const Math::Quaternion<float>& orientation,
                            PhysicsObject* object, Bullet::ShapeRecord* touched) override;
    PhysicsBatchQuery* CreateBatchQuery(uint32_t maxQueries, uint32_t maxTouches, int32_t kind) override;
    void DestroyBatchQuery(PhysicsBatchQuery* batch) override;
    // The narrow phase that sweeps and overlaps share, made on first use.
    Bullet::OverlapTester& GetOverlapTester();
    size_t GetBatchQueryCount() const noexcept { return m_batchQueries.size(); }

    // ---- Debug lines ----
    void SetVisualization(bool on) override;
    size_t GetDebugLines(Math::Vector3<float>* vertices, size_t maxVertices) override;
    Bullet::DebugLineCollector& GetDebugLineCollector() noexcept { return m_debugLines; }
    // Draws the scene's lines when visualisation is on. The step job calls it
    // right after each step, while it has the world to itself.
    void CollectDebugLines();

    // ---- The process-wide material registry (filled from the material file) ----
    // Reads "PhysicsMaterials" of the KVP file from the resource groups. False,
    // logged, when the file is missing or malformed (what it held is kept).
    static bool LoadMaterials(const UtfString& fileName);
    static bool LoadMaterials(SeekableStream& stream);
    static void UnloadMaterials();
    // Records a material that has only a name.
    static void RegisterMaterial(const UtfString& name);
    static const PTree* GetMaterialTree(uint32_t id);
    static float GetMaterialBouyancy(const PTree& record);
    static uint32_t MaterialIdFromName(const char* name);
    static uint32_t MaterialIdFromName(const UtfString& name);
    static uint32_t MaterialIdOrNull(uint32_t id);
    static const UtfString& MaterialNameFromId(uint32_t id);
    // The registered ids in ascending order.
    static void GetMaterialIds(Vector<uint32_t>& out);
    // Combine-mode text to its code: "avg" 0, "min" 1, "mul" 2, "max" 3, else 4.
    static int ParseCombineMode(const UtfString& text);

    // ---- Stepping, contacts, joints and serialisation ----
    void Simulate(float dt) override;
    bool FetchResults() override;
    bool WaitForStep() override;
    const Vector<ActiveTransform>& GetActiveTransforms() const override { return m_activeTransforms; }
    void AddStepListener(PhysicsStepListener* listener) override;
    void RemoveStepListener(PhysicsStepListener* listener) override;
    void AddTask(PhysicsTask* task) override;
    void RemoveTask(PhysicsTask* task) override;
    void SetCollisionPair(uint8_t groupA, uint8_t groupB, uint8_t flags) override;
    PhysicsFixedJoint* CreateJoint(PhysicsObject* a, const Math::Transform& frameA, PhysicsObject* b,
                                   const Math::Transform& frameB) override;
    void DestroyJoint(PhysicsJoint* joint) override;
    using PhysicsInterface::Serialize;
    bool Serialize(IOStream& stream, bool binaryForm, const Vector<uint32_t>& excludedEntities) override;
    bool Deserialize(IOStream& stream, bool binaryForm, Vector<PhysicsObject*>* created = nullptr) override;

    // True when FetchResults would not wait: no step runs, or its job has finished.
    bool CheckResults() const;
    // Runs inside the step job right after each step, with the scene held
    // for writing: the place to read the scene for drawing.
    void SetStepHook(std::function<void(Bullet::Scene&)> hook);
    // The object's joints in the order they were attached, or null.
    const Vector<PhysicsJoint*>* GetJoints(PhysicsObject* object) const override;
    const Vector<IntrusivePtr<PhysicsJoint>>& GetJointList() const noexcept { return m_joints; }
    // On: a started step is not handed to the task pool; the thread that
    // fetches the results runs it. For an owner that already steps on a
    // thread of its own and wants no other thread in the scene.
    void SetStepOnFetch(bool onFetch) noexcept { m_stepOnFetch = onFetch; }
    PhysxSimpleStepper* GetStepper() const noexcept { return m_stepper.get(); }
    AsyncCpuDispatcher* GetDispatcher() const noexcept { return m_dispatcher.get(); }
    PxContactNotify* GetContactNotify() const noexcept { return m_contactNotify.get(); }
    const Vector<PhysxTask>& GetTasks() const noexcept { return m_tasks; }

    // Used by the stepper: starts the step job; waits for it (false when it
    // did not run); then takes the step's results.
    void StartStepJob(float stepLength);
    bool FinishStepJob();
    void CompleteStep(float stepLength);

private:
    struct Booked;
    struct StepJob;

    void RunStepJob(const std::shared_ptr<StepJob>& job, float stepLength);
    void RegisterJoint(PhysxFixedJoint* joint);

    std::unique_ptr<PhysxSimpleStepper> m_stepper;
    std::unique_ptr<AsyncCpuDispatcher> m_dispatcher;
    std::unique_ptr<PxContactNotify> m_contactNotify;
    std::unique_ptr<PxContactModify> m_contactModify;
    std::shared_ptr<StepJob> m_stepJob;
    bool m_stepOnFetch = false;
    std::function<void(Bullet::Scene&)> m_stepHook;
    Vector<ActiveTransform> m_activeTransforms;
    Vector<PhysicsStepListener*> m_stepListeners;
    Vector<PhysxTask> m_tasks;
    Vector<IntrusivePtr<PhysicsJoint>> m_joints;
    Map<PhysicsObject*, Vector<PhysicsJoint*>> m_jointTable;
    bool m_readBinary = false;
    // Cells set before Init reach the scene when it is made.
    uint8_t m_collisionMatrix[Bullet::Scene::GROUP_COUNT * Bullet::Scene::GROUP_COUNT] = {};

    // ---- Scene queries ----
    // Clears what live batches remember of the actor before it goes.
    void ForgetActorInBatchQueries(const Bullet::Actor& actor);
    std::once_flag m_overlapTesterMade;
    std::unique_ptr<Bullet::OverlapTester> m_overlapTester;
    // Live batches by address.
    Map<PhysicsBatchQuery*, std::unique_ptr<PhysxBatchQuery>> m_batchQueries;

    // ---- Debug lines ----
    Bullet::DebugLineCollector m_debugLines;

    PhysicsContactNotifyCallback* m_notify = nullptr;
    PhysicsContactModifyCallback* m_modify = nullptr;
    EventManager* m_events;
    IntrusivePtr<Bullet::Sdk> m_sdk;
    std::unique_ptr<Bullet::Scene> m_scene;
    std::unique_ptr<PhysxMaterialLibrary> m_materialLibrary;
    Map<PhysicsObject*, std::unique_ptr<Booked>> m_objects;
    Vector<std::unique_ptr<Booked>> m_pendingDestruction;
    uint32_t m_workerCount = 2;
    float m_stepLength = 0.0166f;
    bool m_visualization = false;

    // The lock brackets nest on one thread: a write bracket may hold reads
    // and writes; a read bracket holds reads only.
    std::shared_mutex m_lock;
    std::atomic<std::thread::id> m_writer{};
    uint32_t m_writeDepth = 0;
};
} // namespace Varn
