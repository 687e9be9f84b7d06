// A GUI frame against Ogre's overlays in the same run: a screen of 300 items
// (ten groups of 15 quads and 15 images) of which 30 move every frame.
// - Ours: the scene writes the frame into a buffer of the triple-buffered
//   state host (locked for writing, as the game side does) and the render
//   pass then locks that buffer for reading and walks its records.
// - Ogre: an overlay of ten containers holding 300 panels, the same moves,
//   then the overlay's visible elements updated into a render queue. The
//   panels need hardware buffers and materials, so Ogre runs on its stock
//   OpenGL 3+ render system: start an X server (Xvfb) and set DISPLAY.
// And text: 100 text lines in the data's "arial" (DejaVu Sans rasterised by
// FreeType through Ogre's font), 20 of them given a new text every frame.
// - Ours: each new text is laid out and its glyph batches built
//   (`GuiTextLine::SetText`), then the frame goes through the state host as
//   above.
// - Ogre: 100 `TextArea` captions in one overlay; 20 captions set, then the
//   overlay's visible elements (the changed ones rebuilding their vertex
//   buffers) updated into a render queue.
// Both text runs need Ogre on its stock OpenGL 3+ render system for the font.
// Read the ratio of the two per frame, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <Ogre.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>
#include <OgrePanelOverlayElement.h>
#include <OgreRenderQueue.h>
#include <OgreTextAreaOverlayElement.h>

#include <memory>
#include <string>
#include <vector>

#include "support/StockGlOgre.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/gui/GuiTextLine.h"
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
constexpr int TEXT_LINES = 100;
constexpr int TEXT_RESETS_PER_FRAME = 20;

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

// The text line l shows in frame f, and the lines given a new text in frame
// f: 20 of the 100, a different set each frame.
std::string Caption(int line, int frame)
{
    return "Line " + std::to_string(line) + ": frame " + std::to_string(frame);
}
int Reset(int reset, int frame)
{
    return (reset * (TEXT_LINES / TEXT_RESETS_PER_FRAME) + frame) % TEXT_LINES;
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

// Our side of a run: the GUI singletons over materials that load at once,
// a scene as large as the screen and the state host between the two threads.
class OurGui
{
public:
    explicit OurGui(std::initializer_list<const char*> materialNames) : m_worker(new ResourceLoadWorker(1))
    {
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new InstantLoader());
        for (const char* name : materialNames)
            materials->CreateResourceOfKind<Material>(name, nullptr, Ogre::MaterialPtr());
        GuiManager::CreateInstance();
        m_scene.reset(new GuiScene(false));
        m_scene->SetScreenSize(Vec2(SCREEN_W, SCREEN_H));
        GuiRootGroupDef rootDef("screen");
        rootDef.m_size[0] = SCREEN_W;
        rootDef.m_size[1] = SCREEN_H;
        m_root = m_scene->CreateInstance(rootDef, "screen", nullptr);
    }
    ~OurGui()
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
        MaterialManager::DestroyInstance();
    }
    OurGui(const OurGui&) = delete;
    OurGui& operator=(const OurGui&) = delete;

protected:
    // The update into the next buffer, and the render pass's read of it.
    // Returns the records the render pass saw.
    size_t UpdateAndRead(int frame)
    {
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

    IntrusivePtr<ResourceLoadWorker> m_worker;
    std::unique_ptr<GuiScene> m_scene;
    GuiGroup* m_root = nullptr;
    GuiStateHostMultithreaded m_host;
};

class OurScreen : public OurGui
{
public:
    OurScreen() : OurGui({"gui/no_texture", "gui/stencil_no_texture", "gui/default", "gui/icon"})
    {
        GuiManager::Instance()->GetMetaCache().Set(IdString("gui/default"), Vec2(64, 32));
        GuiManager::Instance()->GetMetaCache().Set(IdString("gui/icon"), Vec2(16, 16));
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
                m_root->CreateItem(groupDef, UtfString(("group" + std::to_string(g)).c_str()), nullptr));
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

    // One frame: the moves, then the update and the read.
    size_t Frame(int frame)
    {
        for (int move = 0; move < MOVES_PER_FRAME; ++move)
        {
            const int item = Moved(move, frame);
            m_items[item]->SetPosition2D(Place(item, frame));
        }
        return UpdateAndRead(frame);
    }

private:
    std::vector<GuiItem*> m_items;
};

// Ogre on its stock OpenGL 3+ render system with the overlay system, the
// data's materials folder and the system's DejaVu fonts in the default
// group, so that the data's "arial" font is defined.
class OgreWithFonts
{
public:
    OgreWithFonts()
        : m_ogre("gui-bench", Ogre::ColourValue::Black, unsigned(SCREEN_W), unsigned(SCREEN_H)),
          m_overlays(new Ogre::OverlaySystem())
    {
        // The distance-field font's image is a PNG.
        m_ogre.Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(VARN_BENCH_DATA_DIR "/materials", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation("/usr/share/fonts/truetype/dejavu", "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseAllResourceGroups();
    }
    ~OgreWithFonts()
    {
        if (auto* overlays = Ogre::OverlayManager::getSingletonPtr())
        {
            overlays->destroyAllOverlayElements();
            overlays->destroyAll();
        }
        m_overlays.reset();
    }
    OgreWithFonts(const OgreWithFonts&) = delete;
    OgreWithFonts& operator=(const OgreWithFonts&) = delete;

protected:
    VarnTest::StockGlOgre m_ogre;
    std::unique_ptr<Ogre::OverlaySystem> m_overlays;
};

// 100 text lines of the data's "arial" in ten columns, of which 20 get a new
// text every frame.
class OurTextScreen : private OgreWithFonts, public OurGui
{
public:
    OurTextScreen() : OurGui({})
    {
        FontManager* fonts = FontManager::CreateInstance(m_worker);
        for (const IntrusivePtr<Varn::Font>& font : fonts->CreateFromOgre())
            MaterialManager::GetInstance()->CreateResourceOfKind<Material>(font->GetMaterialName(), nullptr,
                                                                           Ogre::MaterialPtr());
        MemoryStream styles;
        const std::string text = "bench\n{\n\tfont \"arial\"\n\tchar_height \"20\"\n\tspace_size \"6\"\n}\n";
        styles.Write(text.data(), static_cast<int32_t>(text.size()));
        styles.Seek(0, 0);
        GuiDatabase::Instance()->LoadStylesFromStream(styles);
        GuiTextLineDef line("line");
        line.m_translate = false;
        line.SetStyleName("bench");
        for (int i = 0; i < TEXT_LINES; ++i)
        {
            line.m_content = Caption(i, 0).c_str();
            line.m_offset[0] = float(i % 10) * 125.0f;
            line.m_offset[1] = float(i / 10) * 70.0f;
            m_lines.push_back(static_cast<GuiTextLine*>(
                m_root->CreateItem(line, UtfString(("line" + std::to_string(i)).c_str()), nullptr)));
        }
    }
    ~OurTextScreen()
    {
        m_lines.clear();
        m_scene.reset();
        FontManager::DestroyInstance();
    }

    // One frame: the new texts, then the update and the read.
    size_t Frame(int frame)
    {
        for (int reset = 0; reset < TEXT_RESETS_PER_FRAME; ++reset)
        {
            const int line = Reset(reset, frame);
            m_lines[line]->SetText(Caption(line, frame).c_str());
        }
        return UpdateAndRead(frame);
    }

private:
    std::vector<GuiTextLine*> m_lines;
};

// Counts what a render queue holds, as the scene manager's walk would meet it.
struct QueuedCounter : Ogre::QueuedRenderableVisitor
{
    void visit(Ogre::RenderablePass*) override { ++count; }
    void visit(const Ogre::Pass*, Ogre::RenderableList& renderables) override { count += renderables.size(); }
    size_t count = 0;
};

// Ogre's side of a run: one overlay on the screen, updated into the scene
// manager's render queue as a frame's walk would.
class OgreOverlayScreen : public OgreWithFonts
{
public:
    OgreOverlayScreen() : m_overlay(Ogre::OverlayManager::getSingleton().create("screen"))
    {
        m_viewport = m_ogre.Window()->getViewport(0);
        m_camera = m_viewport->getCamera();
        // The scene manager's own queue: Ogre's clear empties the queues of
        // its scene managers, not a queue made on the side.
        m_queue = m_ogre.Scene()->getRenderQueue();
    }

protected:
    // The overlay's visible elements updated into the queue. Returns the
    // renderables queued.
    size_t UpdateAndQueue()
    {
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

    Ogre::Overlay* m_overlay;
    Ogre::Viewport* m_viewport = nullptr;
    Ogre::Camera* m_camera = nullptr;
    Ogre::RenderQueue* m_queue = nullptr;
};

class OgreScreen : public OgreOverlayScreen
{
public:
    OgreScreen()
    {
        Ogre::OverlayManager& manager = Ogre::OverlayManager::getSingleton();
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
    }

    // One frame: the moves, then the update into the queue.
    size_t Frame(int frame)
    {
        for (int move = 0; move < MOVES_PER_FRAME; ++move)
        {
            const int item = Moved(move, frame);
            const Vec2 at = Place(item, frame);
            m_panels[item]->setPosition(at.x, at.y);
        }
        return UpdateAndQueue();
    }

private:
    std::vector<Ogre::PanelOverlayElement*> m_panels;
};

// The same 100 lines as `TextArea` captions of "arial" at 20 pixels in one
// container as large as the screen.
class OgreTextScreen : public OgreOverlayScreen
{
public:
    OgreTextScreen()
    {
        Ogre::OverlayManager& manager = Ogre::OverlayManager::getSingleton();
        auto* screen = static_cast<Ogre::OverlayContainer*>(manager.createOverlayElement("Panel", "texts"));
        screen->setMetricsMode(Ogre::GMM_PIXELS);
        screen->setDimensions(SCREEN_W, SCREEN_H);
        m_overlay->add2D(screen);
        for (int i = 0; i < TEXT_LINES; ++i)
        {
            auto* text = static_cast<Ogre::TextAreaOverlayElement*>(
                manager.createOverlayElement("TextArea", "line" + std::to_string(i)));
            text->setMetricsMode(Ogre::GMM_PIXELS);
            text->setPosition(float(i % 10) * 125.0f, float(i / 10) * 70.0f);
            text->setDimensions(120.0f, 20.0f);
            text->setFontName("arial");
            text->setCharHeight(20.0f);
            text->setSpaceWidth(6.0f);
            text->setCaption(Caption(i, 0));
            screen->addChild(text);
            m_lines.push_back(text);
        }
        m_overlay->show();
    }

    // One frame: the new captions, then the update into the queue.
    size_t Frame(int frame)
    {
        for (int reset = 0; reset < TEXT_RESETS_PER_FRAME; ++reset)
        {
            const int line = Reset(reset, frame);
            m_lines[line]->setCaption(Caption(line, frame));
        }
        return UpdateAndQueue();
    }

private:
    std::vector<Ogre::TextAreaOverlayElement*> m_lines;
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
    GuiFrame<OgreScreen>(state);
}
void OursTextLinesIntoHost(benchmark::State& state)
{
    GuiFrame<OurTextScreen>(state);
}
void OgreTextAreasIntoRenderQueue(benchmark::State& state)
{
    GuiFrame<OgreTextScreen>(state);
}
} // namespace

BENCHMARK(OursSceneIntoHost)->Unit(benchmark::kMicrosecond);
BENCHMARK(OgreOverlayIntoRenderQueue)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursTextLinesIntoHost)->Unit(benchmark::kMicrosecond);
BENCHMARK(OgreTextAreasIntoRenderQueue)->Unit(benchmark::kMicrosecond);

VARN_BENCHMARK_MAIN_WITH_DISPLAY();
