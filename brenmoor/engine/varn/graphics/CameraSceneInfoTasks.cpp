// A camera's mesh callbacks and the preparation of its pass records on the
// task pool. Kept apart from CameraSceneInfo.cpp so that only this source
// compiles boost's futures.
#include "varn/graphics/CameraSceneInfo.h"

#include "varn/concurrent/TaskFutures.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/RenderableTypeRegistry.h"

#include <algorithm>

namespace Varn
{
boost::future<void> CameraSceneInfo::RunMeshCallbacks()
{
    RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(0);
    for (const Run& run : m_runs)
    {
        RenderRecord* records = m_renderRecords.data() + run.first;
        if (records[0].type != 0)
            continue;
        for (RenderableTypeEntry::CameraCallback callback : entry.camera)
            if (callback != nullptr)
                callback(*this, records, run.count);
    }
    return boost::make_ready_future();
}

boost::future<void> CameraSceneInfo::Prepare(const Vector<CameraPasses>& passes)
{
    const uint32_t hash = GraphicsFrame::HashCameraName(m_name);
    const auto entry =
        std::lower_bound(passes.begin(), passes.end(), hash,
                         [](const CameraPasses& item, uint32_t key) { return item.cameraHash < key; });
    if (entry == passes.end() || entry->cameraHash != hash)
        return boost::make_ready_future();

    for (const CompositorPass* pass : entry->passes)
    {
        if (FindPassRecord(pass) != nullptr)
            continue;
        const auto at = std::lower_bound(m_passRecords.begin(), m_passRecords.end(), pass,
                                         [](const UniquePtr<CameraPassRecord>& record,
                                            const CompositorPass* key) { return record->GetPass() < key; });
        m_passRecords.insert(at, MakeUnique<CameraPassRecord>(pass));
    }
    const uint64_t capacity = m_renderRecords.size() * ITEMS_PER_ENTRY;
    for (const UniquePtr<CameraPassRecord>& record : m_passRecords)
        record->Reset(capacity);
    if (m_renderRecords.empty())
        return boost::make_ready_future();

    Vector<boost::future<void>> tasks;
    for (const Run& run : m_runs)
    {
        if (run.count == 0)
            continue;
        RenderRecord* records = m_renderRecords.data() + run.first;
        const RenderableTypeEntry::PrepareCallback prepare =
            RenderableTypeRegistry::Instance().GetEntry(records[0].type).prepare;
        for (uint64_t first = 0; first < run.count; first += PREPARE_CHUNK)
        {
            RenderRecord* chunk = records + first;
            const uint64_t count = std::min<uint64_t>(PREPARE_CHUNK, run.count - first);
            tasks.push_back(boost::async(GetDefaultTaskExecutor(),
                                         [this, prepare, chunk, count]()
                                         {
                                             if (prepare == nullptr)
                                                 return;
                                             for (const UniquePtr<CameraPassRecord>& record : m_passRecords)
                                                 prepare(record->GetPass(), *this, *record, chunk, count);
                                         }));
        }
    }
    return collect(std::move(tasks), GetInlineExecutor())
        .then(GetInlineExecutor(),
              [this](boost::future<Vector<boost::future<void>>>)
              {
                  for (const UniquePtr<CameraPassRecord>& record : m_passRecords)
                      record->Publish();
              });
}
} // namespace Varn
