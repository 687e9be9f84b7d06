// labels: unit
// Text variables set from another thread while the scene's thread updates
// and writes the scene, and a third thread reads the written states: the
// items are only touched by the scene's thread (the tsan build checks it),
// and the last value set is what the scene shows.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "GuiSupport.h"
#include "GuiTextSupport.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiSceneStateHostImp.h"

namespace
{
using namespace Varn;

const char* const SCREEN = "GUI\n{\n\tid \"threads\"\n\twidth \"640\"\n\theight \"360\"\n\tlayout\n\t{\n"
                           "\t\tscore\n\t\t{\n\t\t\ttype \"text_line\"\n\t\t\tstyle_name \"default\"\n"
                           "\t\t\tcontent \"Score ${score}\"\n\t\t\ttranslate \"0\"\n\t\t}\n"
                           "\t\tnote\n\t\t{\n\t\t\ttype \"text_box\"\n\t\t\tstyle_name \"default\"\n"
                           "\t\t\tcontent \"${score} points and ${score} more\"\n\t\t\ttranslate \"0\"\n"
                           "\t\t\tmax_size_x \"200\"\n\t\t\tmax_size_y \"100\"\n\t\t}\n\t}\n}\n";

TEST(GuiTextThreadsTest, VariablesSetElsewhereAreRebuiltOnTheScenesThread)
{
    VarnTest::GuiTextWorld world;
    Dictionary& dictionary = VarnTest::GuiTextWorld::Dictionary();
    dictionary.AddVariable("score", "0");
    MemoryStream file;
    VarnTest::FillStream(file, SCREEN);
    GuiDatabase& database = *GuiDatabase::Instance();
    const UtfString id = database.LoadFromStream(file);
    ASSERT_TRUE(database.HasDefinition(id));

    GuiScene scene(false);
    GuiGroup* root = scene.CreateInstance(*database.GetDefinition(id), "threads", nullptr);
    ASSERT_NE(nullptr, root);
    auto* score = dynamic_cast<GuiTextLine*>(root->GetItem("score"));
    ASSERT_NE(nullptr, score);

    // The host's locks only try: as the render side does, the reader claims
    // the buffer it draws before it locks it, and the writer waits until the
    // buffer it is to write is not claimed, so no frame is lost to a lock
    // that backs off.
    GuiStateHostMultithreaded host;
    std::mutex claims;
    std::condition_variable released;
    int32_t written = -1;
    int32_t drawn = -1;
    std::atomic<bool> setting{true};
    bool drawing = true;
    std::thread setter(
        [&]
        {
            for (int i = 1; i <= 2000; ++i)
                dictionary.SetVariable("score", UtfString::Format("%d", i));
            setting = false;
        });
    std::thread reader(
        [&]
        {
            for (;;)
            {
                int32_t buffer = -1;
                {
                    std::lock_guard<std::mutex> lock(claims);
                    if (!drawing)
                        return;
                    drawn = buffer = written;
                }
                if (buffer >= 0)
                {
                    if (GuiSceneState* state = host.LockForRead(buffer))
                    {
                        size_t vertices = 0;
                        for (const GuiRecord* record : state->GetRecords())
                            if (record->m_type == GUI_RECORD_ITEM)
                                for (const GuiRenderRecord& render :
                                     static_cast<const GuiItemRecord*>(record)->m_renders)
                                    vertices += render.m_vertices.size();
                        (void)vertices;
                        host.UnlockRead(state);
                    }
                }
                {
                    std::lock_guard<std::mutex> lock(claims);
                    drawn = -1;
                }
                released.notify_all();
            }
        });
    int32_t frame = 0;
    const auto frameOnce = [&]
    {
        const int32_t buffer = frame++ % GuiStateHostMultithreaded::BUFFER_COUNT;
        {
            std::unique_lock<std::mutex> lock(claims);
            released.wait(lock, [&] { return drawn != buffer; });
        }
        GuiSceneState* state = host.LockForWrite(buffer);
        ASSERT_NE(nullptr, state);
        scene.Update(1.0f / 60.0f, *state);
        host.UnlockWrite(state);
        std::lock_guard<std::mutex> lock(claims);
        written = buffer;
    };
    while (setting)
        frameOnce();
    setter.join();
    frameOnce();
    {
        std::lock_guard<std::mutex> lock(claims);
        drawing = false;
    }
    reader.join();

    EXPECT_FALSE(dictionary.IsMarked(score));
    // The item was last rebuilt with the last value: "Score 2000" is nine
    // glyphs and a space wide.
    EXPECT_FLOAT_EQ(95.0f, score->GetTextSize().x);
    EXPECT_EQ((Vector<UtfString>{"score"}), score->GetVariables());
}
} // namespace
