// A GUI frame against Ogre's overlays in the same run: a screen of 300 items
// (ten groups of 15 quads and 15 images) of which 30 move every frame.
// - Ours: the scene writes the frame into a buffer of the triple-buffered
//   state host (locked for writing, as the game side does) and the render
//   pass then locks that buffer for reading and walks its records.
// - Ogre: an overlay of ten containers holding 300 panels, the same moves,
//   then the overlay's visible elements updated into a render queue. The
//   panels need hardware buffers and materials, so Ogre runs on its stock
//   OpenGL 3+ render system: start an X server (Xvfb) and set DISPLAY.
// Read the ratio of the two per frame, not the absolute times.
#include <benchmark/benchmark.h>

#include <Ogre.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>
#include <OgrePanelOverlayElement.h>
#include <OgreRenderQueue.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/StockGlOgre.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/resource/ResourceLoadWorker.h"

using namespace Varn;
using Vec2 = Math::Vector2<float>;

namespace
{
constexpr int GROUP_COUNT = 10;
constexpr int ITEMS_PER_GROUP = 30;
constexpr int ITEM_COUNT = GROUP_COUNT * ITEMS_PER_GROUP;
constexpr int MOVES_PER_FRAME = 30;
constexpr float SCREEN_W = 1280.0f;
constexpr float SCREEN_H = 720.0f;

// Where item i of the screen sits in frame f: a small circle around its home
// cell, so every move changes the position.
Vec2 Place(int item, int frame)
{
    const int slot = item % ITEMS_PER_GROUP;
    return Vec2(float(slot % 6) * 20.0f + float(frame % 7), float(slot / 6) * 20.0f + float(frame % 5));
}

// The items moved in frame f: 30 of the 300, a different set each frame,
// spread over every group.
int Moved(int move, int frame)
{
    return (move * (ITEM_COUNT / MOVES_PER_FRAME) + frame) % ITEM_COUNT;
}

// Materials without a render engine behind them: a load completes at once.
class InstantLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

class OurScreen
{
public:
    OurScreen() : m_worker(new ResourceLoadWorker(1))
    {
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new InstantLoader());
        for (const char* name : {"gui/no_texture", "gui/stencil_no_texture", "gui/default", "gui/icon"})
            materials->CreateResourceOfKind<Material>(name, nullptr, Ogre::MaterialPtr());
        GuiManager::CreateInstance();
        GuiManager::Instance()->GetMetaCache().Set(IdString("gui/default"), Vec2(64, 32));
        GuiManager::Instance()->GetMetaCache().Set(IdString("gui/icon"), Vec2(16, 16));
        m_scene.reset(new GuiScene(false));
        m_scene->SetScreenSize(Vec2(SCREEN_W, SCREEN_H));

        GuiRootGroupDef rootDef("screen");
        rootDef.m_size[0] = SCREEN_W;
        rootDef.m_size[1] = SCREEN_H;
        GuiGroup* root = m_scene->CreateInstance(rootDef, "screen", nullptr);

        GuiQuadDef quad("quad");
        quad.m_size[0] = 16.0f;
        quad.m_size[1] = 16.0f;
        GuiImageDef image("image");
        image.m_material = "gui/icon";
        image.m_materialId = IdString("gui/icon");
        for (int g = 0; g < GROUP_COUNT; ++g)
        {
            GuiGroupDef groupDef("group");
            groupDef.m_size[0] = 120.0f;
            groupDef.m_size[1] = 100.0f;
            groupDef.m_offset[0] = float(g % 5) * 250.0f;
            groupDef.m_offset[1] = float(g / 5) * 300.0f;
            auto* group = static_cast<GuiGroup*>(
                root->CreateItem(groupDef, UtfString(("group" + std::to_string(g)).c_str()), nullptr));
            for (int i = 0; i < ITEMS_PER_GROUP; ++i)
            {
                const std::string name = "item" + std::to_string(i);
                GuiItem* item = group->CreateItem(i % 2 == 0 ? static_cast<const GuiDef&>(quad) : image,
                                                  UtfString(name.c_str()), nullptr);
                item->SetPosition2D(Place(g * ITEMS_PER_GROUP + i, 0));
                m_items.push_back(item);
            }
        }
    }
    ~OurScreen()
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
        MaterialManager::DestroyInstance();
    }

    // One frame: the moves, the update into the next buffer, and the render
    // pass's read of it. Returns the records the render pass saw.
    size_t Frame(int frame)
    {
        for (int move = 0; move < MOVES_PER_FRAME; ++move)
        {
            const int item = Moved(move, frame);
            m_items[item]->SetPosition2D(Place(item, frame));
        }
        const int32_t buffer = frame % GuiStateHostMultithreaded::BUFFER_COUNT;
        GuiSceneState* write = m_host.LockForWrite(buffer);
        m_scene->Update(1.0f / 60.0f, *write);
        m_host.UnlockWrite(write);

        GuiSceneState* read = m_host.LockForRead(buffer);
        size_t items = 0;
        for (const GuiRecord* record : read->GetRecords())
            items += record->m_type == GUI_RECORD_ITEM ? 1 : 0;
        m_host.UnlockRead(read);
        return items;
    }

private:
    IntrusivePtr<ResourceLoadWorker> m_worker;
    std::unique_ptr<GuiScene> m_scene;
    std::vector<GuiItem*> m_items;
    GuiStateHostMultithreaded m_host;
};

// Counts what a render queue holds, as the scene manager's walk would meet it.
struct QueuedCounter : Ogre::QueuedRenderableVisitor
{
    void visit(Ogre::RenderablePass*) override { ++count; }
    void visit(const Ogre::Pass*, Ogre::RenderableList& renderables) override { count += renderables.size(); }
    size_t count = 0;
};

class OgreScreen
{
public:
    OgreScreen()
        : m_ogre("gui-bench", Ogre::ColourValue::Black, unsigned(SCREEN_W), unsigned(SCREEN_H)),
          m_overlays(new Ogre::OverlaySystem())
    {
        Ogre::OverlayManager& manager = Ogre::OverlayManager::getSingleton();
        m_overlay = manager.create("screen");
        for (int g = 0; g < GROUP_COUNT; ++g)
        {
            auto* group = static_cast<Ogre::OverlayContainer*>(
                manager.createOverlayElement("Panel", "group" + std::to_string(g)));
            group->setMetricsMode(Ogre::GMM_PIXELS);
            group->setPosition(float(g % 5) * 250.0f, float(g / 5) * 300.0f);
            group->setDimensions(120.0f, 100.0f);
            group->setMaterialName("BaseWhite");
            m_overlay->add2D(group);
            for (int i = 0; i < ITEMS_PER_GROUP; ++i)
            {
                auto* panel = static_cast<Ogre::PanelOverlayElement*>(manager.createOverlayElement(
                    "Panel", "group" + std::to_string(g) + "/item" + std::to_string(i)));
                panel->setMetricsMode(Ogre::GMM_PIXELS);
                const Vec2 at = Place(g * ITEMS_PER_GROUP + i, 0);
                panel->setPosition(at.x, at.y);
                panel->setDimensions(16.0f, 16.0f);
                panel->setMaterialName("BaseWhite");
                group->addChild(panel);
                m_panels.push_back(panel);
            }
        }
        m_overlay->show();
        m_viewport = m_ogre.Window()->getViewport(0);
        m_camera = m_viewport->getCamera();
        // The scene manager's own queue: Ogre's clear empties the queues of
        // its scene managers, not a queue made on the side.
        m_queue = m_ogre.Scene()->getRenderQueue();
    }
    ~OgreScreen()
    {
        Ogre::OverlayManager::getSingleton().destroyAllOverlayElements();
        Ogre::OverlayManager::getSingleton().destroyAll();
        m_overlays.reset();
    }

    // One frame: the moves, then the overlay's elements updated into the
    // queue. Returns the renderables queued.
    size_t Frame(int frame)
    {
        for (int move = 0; move < MOVES_PER_FRAME; ++move)
        {
            const int item = Moved(move, frame);
            const Vec2 at = Place(item, frame);
            m_panels[item]->setPosition(at.x, at.y);
        }
        m_queue->clear();
        m_overlay->_findVisibleObjects(m_camera, m_queue, m_viewport);
        QueuedCounter counter;
        auto priorities = m_queue->getQueueGroup(Ogre::RENDER_QUEUE_OVERLAY)->getIterator();
        while (priorities.hasMoreElements())
        {
            Ogre::RenderPriorityGroup* priority = priorities.getNext();
            priority->getSolidsBasic().acceptVisitor(&counter,
                                                     Ogre::QueuedRenderableCollection::OM_PASS_GROUP);
            priority->getTransparents().acceptVisitor(&counter,
                                                      Ogre::QueuedRenderableCollection::OM_SORT_DESCENDING);
        }
        return counter.count;
    }

private:
    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<Ogre::OverlaySystem> m_overlays;
    Ogre::Overlay* m_overlay = nullptr;
    std::vector<Ogre::PanelOverlayElement*> m_panels;
    Ogre::Viewport* m_viewport = nullptr;
    Ogre::Camera* m_camera = nullptr;
    Ogre::RenderQueue* m_queue = nullptr;
};

template <class Screen>
void GuiFrame(benchmark::State& state)
{
    Screen screen;
    int frame = 1;
    size_t drawn = 0;
    for (auto _ : state)
    {
        drawn = screen.Frame(frame++);
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["drawn"] = double(drawn);
}

void OursSceneIntoHost(benchmark::State& state)
{
    GuiFrame<OurScreen>(state);
}
void OgreOverlayIntoRenderQueue(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("Ogre's overlay needs an X server: set DISPLAY (e.g. to an Xvfb)");
        return;
    }
    GuiFrame<OgreScreen>(state);
}
} // namespace

BENCHMARK(OursSceneIntoHost)->Unit(benchmark::kMicrosecond);
BENCHMARK(OgreOverlayIntoRenderQueue)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
