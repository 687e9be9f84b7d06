// GUI script text: the input is read as the "scripts" block of a definition,
// written back, and every script it holds runs on the items of a small fixed
// screen (groups, quads and an animated panel): stepped with several frame
// times, finished while it runs, or aborted. No crash and no endless run: a
// script ends within the frames its waits and loops allow.
#include <string>

#include "FuzzSupport.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/script/GuiScriptRunner.h"

namespace
{
const char* const SCREEN = R"(GUI
{
	id "fuzz/script_screen"
	width "800"
	height "600"
	layout
	{
		panel
		{
			type "group"
			width "400"
			height "300"
			a
			{
				type "quad"
				size_x "10"
				size_y "10"
			}
			b
			{
				type "group"
				width "10"
				height "10"
				c
				{
					type "quad"
					size_x "4"
					size_y "4"
				}
			}
			animations
			{
				transformation
				{
					0
					{
						main "1"
					}
					10
					{
						offset_x "40"
						alpha "-1"
					}
				}
				anims
				{
					slide
					{
						start "0"
						end "10"
					}
				}
			}
		}
	}
}
)";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::PTree scripts;
    Varn::PTreeReaderKvp(scripts).Read(stream);
    Varn::GuiManager::CreateInstance();
    {
        Varn::GuiDatabase& database = *Varn::GuiDatabase::Instance();
        Varn::MemoryStream screenStream;
        VarnFuzz::Fill(screenStream, reinterpret_cast<const uint8_t*>(SCREEN),
                       std::char_traits<char>::length(SCREEN));
        const Varn::UtfString name = database.LoadFromStream(screenStream);
        Varn::GuiScriptDefMap map;
        map.Load(scripts);
        Varn::PTree written;
        map.Save(written);
        Varn::GuiScene scene(true);
        scene.SetScreenSize(Varn::Math::Vector2<float>(800.0f, 600.0f));
        Varn::GuiGroup* root =
            name.empty() ? nullptr : scene.CreateInstance(*database.GetDefinition(name), "fuzz", nullptr);
        Varn::GuiItem* panel = root != nullptr ? root->GetItem("panel") : nullptr;
        Varn::GuiScriptRunner* runner = scene.GetScriptRunner();
        if (panel != nullptr && runner != nullptr)
        {
            const float steps[] = {0.0f, 1.0f / 30.0f, 0.25f, 1.0f, 5.0f};
            Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
            size_t turn = 0;
            for (const Varn::PTree::Child& event : scripts)
            {
                Varn::GuiScriptDef* script = map.Find(Varn::IdString(event.first));
                if (script == nullptr)
                    continue;
                Varn::SharedPtr<Varn::GuiScript> run = runner->Start(*script, turn % 2 == 0 ? panel : root);
                for (int frame = 0; frame < 12 && !run->IsFinished(); ++frame)
                {
                    state.Reset();
                    scene.Update(steps[(turn + size_t(frame)) % 5], state);
                }
                if (turn % 3 == 0)
                    runner->Finish(run, turn % 2 == 0);
                else
                    runner->Abort(run);
                ++turn;
            }
            state.Reset();
            scene.Update(0.0f, state);
        }
    }
    Varn::GuiManager::DestroyInstance();
    return 0;
}
