#include "varn/graphics/compositor/CompositorFramePreparer.h"

#include "varn/IdString.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/CameraSceneInfo.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/ScenePassTable.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"

#include <OgreCamera.h>
#include <OgreMath.h>

namespace Varn
{
void OrderPassQueue(const PassSortTask& task)
{
    if (task.queue == nullptr)
        return;
    VisitorQueue& queue = *task.queue;
    if (task.passType == RENDER_SHADOW)
    {
        if (task.visitor != nullptr)
            task.visitor->Group(queue);
        return;
    }
    if (task.passType != RENDER_SCENE)
        return;
    switch (task.sortMode)
    {
    case SORT_ASCENDING:
    case SORT_DESCENDING:
        SortByDistance(queue.items, static_cast<QueueSortCode>(task.sortMode), task.camera, queue.groups);
        break;
    case SORT_RG_THEN_ASCENDING:
    case SORT_RG_THEN_DESCENDING:
        SortByGroupAndDistance(queue.items, static_cast<QueueSortCode>(task.sortMode), task.camera,
                               queue.groups);
        break;
    case SORT_VISITOR:
        if (task.visitor != nullptr)
            task.visitor->Group(queue);
        break;
    default:
        GroupByPass(queue.items, queue.groups);
        break;
    }
}

boost::future<void> RunPassTasks(const Vector<PassSortTask>& tasks)
{
    if (tasks.empty())
        return boost::make_ready_future();
    Vector<boost::future<void>> running;
    running.reserve(tasks.size());
    for (const PassSortTask& task : tasks)
        running.push_back(RunAsync([task]() { OrderPassQueue(task); }));
    return collect(std::move(running), GetInlineExecutor())
        .then(GetInlineExecutor(), [](boost::future<Vector<boost::future<void>>>) {});
}

CompositorFramePreparer::CompositorFramePreparer() : m_storage(ITEM_CAPACITY) {}

CompositorFramePreparer::~CompositorFramePreparer() = default;

Ogre::Camera* CompositorFramePreparer::FindCamera(const std::string& name) const
{
    const auto found = m_cameras.find(name);
    return found != m_cameras.end() ? found->second.camera.get() : nullptr;
}

void CompositorFramePreparer::PlaceCamera(const CameraSceneInfo& source, Ogre::Camera& camera)
{
    const Math::Vector3<float>& p = source.GetPosition();
    const Math::Quaternion<float>& q = source.GetOrientation();
    camera.setCustomViewMatrix(
        true, Ogre::Math::makeViewMatrix(Ogre::Vector3(p.x, p.y, p.z), Ogre::Quaternion(q.w, q.x, q.y, q.z)));
    camera.setNearClipDistance(source.GetNearClipDistance());
    camera.setFarClipDistance(source.GetFarClipDistance());
    camera.setAspectRatio(source.GetAspectRatio());
    if (source.GetProjectionType() == 1)
    {
        camera.setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        camera.setOrthoWindowHeight(source.GetOrthoWindowHeight());
    }
    else
    {
        camera.setProjectionType(Ogre::PT_PERSPECTIVE);
        camera.setFOVy(Ogre::Radian(source.GetFovY()));
    }
}

void CompositorFramePreparer::Prepare(GraphicsFrame& source, const ScenePassTable& table,
                                      CompositorFrame& frame)
{
    frame.ClearCameras();
    frame.ClearRenderQueues();
    m_storage.Reset();
    Vector<PassSortTask> ordering;
    RenderableTypeRegistry& registry = RenderableTypeRegistry::Instance();
    for (auto& entry : source.GetCameras())
    {
        CameraSceneInfo& camera = entry.second;
        Cameras& cameras = m_cameras[entry.first];
        if (!cameras.camera)
            cameras.camera.reset(new Ogre::Camera(entry.first, nullptr));
        PlaceCamera(camera, *cameras.camera);
        CompositorCamera& record = frame.AddCamera(cameras.camera.get());
        for (const LightRecord& light : camera.m_lights)
            record.AddLight(light);
        for (size_t i = 0; i < camera.m_subCameras.size(); ++i)
        {
            if (cameras.shadows.size() <= i)
                cameras.shadows.emplace_back(new Ogre::Camera(
                    CameraSceneInfo::MakeShadowCameraName(entry.first) + std::to_string(i), nullptr));
            const ShadowCameraSceneInfo& shadow = camera.m_subCameras[i];
            PlaceCamera(shadow, *cameras.shadows[i]);
            record.AddShadowCamera(static_cast<uint32_t>(shadow.GetLightId()), cameras.shadows[i].get());
        }

        const IdString cameraId(entry.first.c_str());
        const ScenePassTable::CameraEntry* passes = table.FindCameraEntry(cameraId.GetValue());
        if (passes == nullptr)
            continue;
        for (const ScenePassTable::PassEntry& pass : passes->passes)
        {
            const auto* desc = static_cast<const CompositorPassRenderSceneDesc*>(pass.pass->GetDesc());
            const CameraSceneInfo* view = &camera;
            if (desc->m_type == RENDER_SHADOW)
            {
                const uint8_t light = static_cast<const CompositorPassShadowDesc*>(desc)->m_lightIndex;
                view = light < camera.m_subCameras.size() ? &camera.m_subCameras[light] : nullptr;
            }
            VisitorQueue& queue = frame.SetRenderQueue(cameraId, pass.pass);
            if (view == nullptr)
                continue;
            PassItemQueue items(desc->m_rgStart, desc->m_rgEnd);
            items.SetVisitor(pass.visitor);
            for (const RenderRecord& renderRecord : view->m_renderRecords)
            {
                // A renderable the frame holds no record of links to another one.
                if (renderRecord.link == nullptr ||
                    renderRecord.link->key != static_cast<uint64_t>(renderRecord.key))
                    continue;
                RenderableTypeEntry& type = registry.GetEntry(renderRecord.type);
                if (type.queue != nullptr)
                    type.queue(type, items, view->m_visibilityMask, m_storage, renderRecord.link, 1);
            }
            queue.items.reserve(items.GetItems().size());
            for (const QueueItem* item : items.GetItems())
                queue.items.push_back(*item);
            PassSortTask task;
            task.passType = desc->m_type;
            task.sortMode = desc->m_sortMode;
            task.visitor = pass.visitor;
            task.queue = &queue;
            task.camera = view->GetPosition();
            ordering.push_back(task);
        }
    }
    // The queues are the frame's own, each in a map node of its own: the
    // tasks touch disjoint data.
    RunPassTasks(ordering).get();
}
} // namespace Varn
