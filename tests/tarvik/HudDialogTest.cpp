// labels: unit
// The HUD's dialog queue over the "gui/hud/hud" fixture's templates, with
// text laid out in the test font (10 units a glyph at height 20) and voices
// on the recording back end: queue order, interrupts, queue timeouts on game
// and dialog time, hiding, infinite dialogs, the cutscene stripes' slide,
// rewinding, the frame fitted around the text and its scroll, the aspect
// factor, the debug listing, bad requests, and the GUI service's requests.
#include <gtest/gtest.h>

#include "engine/GuiSupport.h"
#include "engine/GuiTextSupport.h"
#include "support/SoundLibraryRig.h"
#include "support/TestEnv.h"
#include "tarvik/gameplay/HudManager.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/hud/HudDialog.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextBox.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/sound/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Tarvik::HudDialog;
using Vec2 = Varn::Math::Vector2<float>;

// Hears every DialogEndMsg, as the scripts' bridge does.
class EndListener : public Varn::Cms::Node
{
public:
    EndListener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::DialogEndMsg>(), [this](Varn::Cms::Message& message)
                        { ends.push_back(static_cast<Tarvik::DialogEndMsg&>(message).GetDialogId().c_str()); });
    }
    std::vector<std::string> ends;
};

Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> Request(const char* id, int32_t priority = 0,
                                                        float duration = 1.0f, const char* gui = "radio")
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> message(new Tarvik::ShowDialogCommandMsg());
    message->m_guiId = gui;
    message->m_localizationId = id;
    message->m_priority = priority;
    message->m_duration = duration;
    return message;
}

// The same with the fixture's voice, which speaks until the test ends it.
Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> Voiced(const char* id, int32_t priority = 0, float duration = 1.0f,
                                                       const char* gui = "radio")
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> message = Request(id, priority, duration, gui);
    message->m_soundName = "voice/long";
    return message;
}

class HudDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Set("volume_sfx", "1.0");
        m_config->Set("dialog_max_volume_sfx", "0.8");
        Varn::MemoryStream hud;
        VarnTest::FillStream(hud, VarnTest::ReadFile(VarnTest::GuiFixturePath("hud.gui")));
        ASSERT_EQ(Varn::UtfString("gui/hud/hud"), Varn::GuiDatabase::Instance()->LoadFromStream(hud));
        m_scene.reset(new Varn::GuiScene(true));
        m_scene->SetScreenSize(Vec2(1920.0f, 1080.0f));
        m_root = m_scene->CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition("gui/hud/hud"), "hud",
                                         nullptr);
        m_rig.Define("voice/long", {"voice/long.wav"}).m_freqRatioRuntimeControl = true;
        m_rig.cache->PrecacheAll();
        m_router = new Varn::Cms::Router();
        m_listener = new EndListener();
        m_router->RegisterNode(m_listener.get());
        m_dialog = new HudDialog(nullptr, m_root, nullptr, m_rig.library.get());
        m_router->RegisterNode(m_dialog.get());
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_dialog.get());
        m_router->UnregisterNode(m_listener.get());
        m_dialog = nullptr;
        m_scene.reset();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }

    void Queue(const Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg>& message) { m_dialog->HandleMessage(*message); }
    template <class Msg, class... Args>
    void Tell(Args... args)
    {
        Msg message(args...);
        m_dialog->HandleMessage(message);
    }
    // One HUD tick, then the router delivers what it posted.
    void Tick(float dt = 0.25f, float realDt = -1.0f)
    {
        m_dialog->Update(dt, realDt < 0.0f ? dt : realDt);
        m_router->Update(0.0f);
    }
    void Ticks(int count, float dt = 0.25f, float realDt = -1.0f)
    {
        for (int i = 0; i < count; ++i)
            Tick(dt, realDt);
    }
    std::string Current() const
    {
        return m_dialog->IsActive() ? m_dialog->GetCurrent().localizationId.GetString() : "-";
    }
    std::string TakeEnds()
    {
        std::string text;
        for (const std::string& id : m_listener->ends)
            text += id + "|";
        m_listener->ends.clear();
        return text;
    }
    Varn::GuiItem* Window() const { return m_dialog->IsActive() ? m_dialog->GetCurrent().item : nullptr; }
    Varn::GuiItem* Piece(const char* path) const
    {
        return Window() != nullptr ? static_cast<Varn::GuiGroup*>(Window())->GetItem(path) : nullptr;
    }
    float SfxVolume() const { return m_rig.audio->GetSfxVolume(); }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GuiTextWorld m_text;
    VarnTest::SoundLibraryRig m_rig{64, true};
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::GuiGroup* m_root = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<EndListener> m_listener;
    Varn::IntrusivePtr<HudDialog> m_dialog;
};

TEST_F(HudDialogTest, SamePriorityPlaysInArrivalOrderHalfASecondApartAndAnInterruptGoesFirst)
{
    EXPECT_STREQ("HudDialog", m_dialog->GetTypeName());
    EXPECT_EQ(Varn::HashString("HudDialog"), m_dialog->GetTypeId());
    EXPECT_EQ(0x400u, m_dialog->GetItemBit());
    EXPECT_TRUE(m_dialog->IsShown());
    EXPECT_TRUE(m_dialog->IsUpdatedWhileHidden());

    Queue(Request("first"));
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> jumper = Request("jumper");
    jumper->m_interrupt = true;
    Queue(jumper);
    Tick();
    EXPECT_EQ("jumper", Current());
    Queue(Request("second"));
    // 1 s shown, then 0.5 s of game time with no window.
    std::vector<std::string> shown;
    for (int i = 0; i < 20; ++i)
    {
        Tick();
        shown.push_back(Current());
    }
    EXPECT_EQ((std::vector<std::string>{"jumper", "jumper", "jumper", "-", "-", "first", "first", "first", "first",
                                        "-", "-", "second", "second", "second", "second", "-", "-", "-", "-",
                                        "-"}),
              shown);
    EXPECT_EQ("jumper|first|second|", TakeEnds());
}

TEST_F(HudDialogTest, AnInterruptOfNoLowerPriorityCutsInAtTheNextUpdate)
{
    const struct
    {
        int32_t priority;
        bool cuts;
    } cases[] = {{3, true}, {5, true}, {2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.priority);
        Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> talk = Voiced("talk", 3);
        Queue(talk);
        Ticks(4);
        ASSERT_EQ("talk", Current());
        Varn::IntrusivePtr<Varn::AudioSource> voice = m_dialog->GetCurrent().voice;
        ASSERT_TRUE(voice);
        // A dialog already waiting at that priority stays behind the interrupt.
        Queue(Request("waiting", c.priority));
        Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> cut = Request("cut", c.priority);
        cut->m_interrupt = true;
        Queue(cut);
        Tick();
        if (c.cuts)
        {
            EXPECT_EQ("talk|", TakeEnds());
            EXPECT_EQ(Varn::AudioSource::STOPPED, voice->GetState()) << "the cut voice stops";
            EXPECT_EQ("cut", Current()) << "starts in the same update";
        }
        else
        {
            EXPECT_EQ("", TakeEnds());
            EXPECT_EQ("talk", Current());
            // Its voice ends: the window goes, and after the gap the interrupt
            // is the first of its priority.
            m_rig.End({voice});
            Tick();
            EXPECT_EQ("talk|", TakeEnds());
            Ticks(2);
            EXPECT_EQ("cut", Current());
        }
        Tell<Tarvik::HideDialogMsg>(Varn::UtfString("cut"));
        Tell<Tarvik::HideDialogMsg>(Varn::UtfString("waiting"));
        Ticks(3);
        ASSERT_EQ(0u, m_dialog->GetQueuedCount());
        ASSERT_EQ("-", Current());
        TakeEnds();
    }
}

TEST_F(HudDialogTest, AHigherPriorityWaitsForTheShownDialogAndComesBeforeTheLowerOnes)
{
    Queue(Request("shown", 1));
    Tick();
    Queue(Request("low", 0));
    Queue(Request("high", 9));
    Ticks(3);
    EXPECT_EQ("shown", Current());
    Tick();
    EXPECT_EQ("-", Current());
    Ticks(2);
    EXPECT_EQ("high", Current());
    Ticks(6);
    EXPECT_EQ("low", Current());
    EXPECT_EQ("shown|high|", TakeEnds());
}

TEST_F(HudDialogTest, AVoiceKeepsItsWindowAndTheSoundIsDuckedWhileADialogShows)
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> voiced = Voiced("voiced", 0, 0.5f);
    Queue(voiced);
    Tick();
    Varn::IntrusivePtr<Varn::AudioSource> voice = m_dialog->GetCurrent().voice;
    ASSERT_TRUE(voice);
    ASSERT_TRUE(voice->GetVoice());
    EXPECT_EQ(static_cast<uint8_t>(Varn::AudioBus::DIALOG), voice->GetVoice()->bus);
    EXPECT_FLOAT_EQ(0.8f, SfxVolume());
    Ticks(8);
    EXPECT_EQ("voiced", Current()) << "the voice still speaks";
    m_rig.End({voice});
    Tick();
    EXPECT_EQ("-", Current());
    EXPECT_EQ("voiced|", TakeEnds());
    EXPECT_FLOAT_EQ(1.0f, SfxVolume());

    // No such sound: the window goes exactly when its time is up.
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> mute = Request("mute", 0, 0.75f);
    mute->m_soundName = "voice/none";
    Queue(mute);
    Ticks(2);
    ASSERT_EQ("mute", Current());
    EXPECT_FALSE(m_dialog->GetCurrent().voice);
    Ticks(2);
    EXPECT_EQ("mute", Current());
    Tick();
    EXPECT_EQ("-", Current());
    EXPECT_EQ("mute|", TakeEnds());
}

TEST_F(HudDialogTest, QueueTimeoutsRunOnGameTimeWithSlowdownAndStopOnceShown)
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> hold = Request("hold", 10, 100.0f);
    Queue(hold);
    Tick();
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> patient = Request("patient");
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> slow = Request("slow");
    slow->m_timeout = 3.0f;
    slow->m_slowdown = true;
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> quick = Request("quick");
    quick->m_timeout = 3.0f;
    for (const auto& message : {patient, slow, quick})
        Queue(message);
    // Slow motion: half a second of game time per second of real time.
    Ticks(2, 0.5f, 1.0f);
    EXPECT_EQ("", TakeEnds());
    Tick(0.5f, 1.0f);
    EXPECT_EQ("quick|", TakeEnds());
    Ticks(2, 0.5f, 1.0f);
    EXPECT_EQ("", TakeEnds());
    Tick(0.5f, 1.0f);
    EXPECT_EQ("slow|", TakeEnds());
    Ticks(40, 0.5f, 1.0f);
    EXPECT_EQ("", TakeEnds());
    EXPECT_EQ(1u, m_dialog->GetQueuedCount()) << "no timeout waits for ever";

    // Shown, a dialog's timeout is over.
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("hold"));
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("patient"));
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> shown = Request("shown", 0, 5.0f);
    shown->m_timeout = 1.0f;
    Queue(shown);
    Ticks(3);
    EXPECT_EQ("shown", Current());
    Ticks(8);
    EXPECT_EQ("shown", Current());
    EXPECT_EQ("", TakeEnds());
}

TEST_F(HudDialogTest, HidingRemovesEveryCopyAndTheShownOneWithoutNotice)
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> shown = Voiced("x", 1, 10.0f);
    Queue(shown);
    Tick();
    Varn::IntrusivePtr<Varn::AudioSource> voice = m_dialog->GetCurrent().voice;
    ASSERT_TRUE(voice);
    Varn::GuiItem* window = Window();
    ASSERT_NE(nullptr, window);
    Queue(Request("x", 1));
    Queue(Request("x", 4));
    Queue(Request("y", 1, 1.0f));
    // An interrupt asked for against the shown dialog, which is then hidden:
    // the interrupting dialog shows for its time.
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> cut = Request("z", 1, 1.0f);
    cut->m_interrupt = true;
    Queue(cut);
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("x"));
    EXPECT_FALSE(m_dialog->IsActive());
    EXPECT_EQ(Varn::AudioSource::STOPPED, voice->GetState());
    EXPECT_GE(window->GetLifeState(), Varn::GuiItem::STATE_DESTROY_ON_REMOVE_SCRIPT) << "the window goes";
    EXPECT_FLOAT_EQ(1.0f, SfxVolume());
    EXPECT_EQ(2u, m_dialog->GetQueuedCount());
    // Hiding a dialog nobody asked for changes nothing.
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("nobody"));
    EXPECT_EQ(2u, m_dialog->GetQueuedCount());

    Ticks(2);
    EXPECT_EQ("-", Current());
    Tick();
    EXPECT_EQ("z", Current());
    Ticks(3);
    EXPECT_EQ("z", Current());
    Ticks(3);
    EXPECT_EQ("y", Current());
    EXPECT_EQ("z|", TakeEnds()) << "no notice for the hidden ones";
}

TEST_F(HudDialogTest, AnInfiniteDialogReportsOnceAndAgainWhenCutOff)
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> forever = Request("forever", 0, 1.0f);
    forever->m_infinite = true;
    Queue(forever);
    Ticks(4);
    EXPECT_EQ("", TakeEnds());
    Tick();
    EXPECT_EQ("forever|", TakeEnds());
    Ticks(20);
    EXPECT_EQ("forever", Current());
    EXPECT_EQ("", TakeEnds());
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> cut = Request("cut");
    cut->m_interrupt = true;
    Queue(cut);
    Tick();
    EXPECT_EQ("forever|", TakeEnds());
    EXPECT_EQ("cut", Current());
}

TEST_F(HudDialogTest, CutsceneStripesSlideTheWindowDownAndBackTwoUnitsATick)
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> first = Request("first");
    first->m_infinite = true;
    Queue(first);
    Tick();
    ASSERT_NE(nullptr, Window());
    EXPECT_FLOAT_EQ(20.0f, Window()->m_offset.y);
    Tell<Tarvik::CutsceneStripesChangedMsg>(true);
    Tick();
    EXPECT_FLOAT_EQ(22.0f, Window()->m_offset.y);
    Ticks(29);
    EXPECT_FLOAT_EQ(80.0f, Window()->m_offset.y);
    Ticks(3);
    EXPECT_FLOAT_EQ(80.0f, Window()->m_offset.y);
    Tell<Tarvik::CutsceneStripesChangedMsg>(false);
    Ticks(30);
    EXPECT_FLOAT_EQ(20.0f, Window()->m_offset.y);
    Ticks(3);
    EXPECT_FLOAT_EQ(20.0f, Window()->m_offset.y);

    // A window that shows under the stripes starts below them.
    Tell<Tarvik::CutsceneStripesChangedMsg>(true);
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> next = Request("next");
    next->m_interrupt = true;
    next->m_infinite = true;
    Queue(next);
    Tick();
    ASSERT_EQ("next", Current());
    EXPECT_FLOAT_EQ(80.0f, Window()->m_offset.y);
    Ticks(5);
    EXPECT_FLOAT_EQ(80.0f, Window()->m_offset.y);
}

TEST_F(HudDialogTest, RewindingSpeedsUpTheVoiceAndTheDialogClock)
{
    const struct
    {
        const char* step;
        float speed;
        float playback;
    } steps[] = {{"not rewinding", 2.0f, 1.0f}, {"start", 0.5f, 36.0f}, {"let go", -1.0f, 1.0f},
                 {"zero", 0.0f, 0.0f},          {"one", 1.0f, 72.0f},   {"stop", 1.0f, 1.0f}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        if (std::string(s.step) == "start")
            Tell<Tarvik::RewindStartMsg>();
        if (std::string(s.step) == "stop")
            Tell<Tarvik::RewindStopMsg>();
        Tell<Tarvik::RewindSpeedChangeMsg>(s.speed);
        EXPECT_NEAR(s.playback, m_dialog->GetPlaybackSpeed(), 1e-4f);
    }

    Tell<Tarvik::RewindStartMsg>();
    Tell<Tarvik::RewindSpeedChangeMsg>(1.0f);
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> voiced = Voiced("voiced", 0, 100.0f);
    Queue(voiced);
    Tick(0.01f);
    Varn::IntrusivePtr<Varn::AudioSource> voice = m_dialog->GetCurrent().voice;
    ASSERT_TRUE(voice);
    Tick(0.01f);
    EXPECT_NEAR(72.0f, voice->GetRuntimeFrequencyRatio(), 1e-3f);
    const auto* played = static_cast<const VarnTest::FakeVoice*>(voice->GetVoice().get());
    EXPECT_NEAR(72.0f * voice->GetBaseFrequencyRatio(), played->ratio, 1e-2f);
    EXPECT_NEAR(0.612f, m_dialog->GetCurrent().elapsed, 1e-4f) << "72 x 0.85 times the wall clock";

    // Slower than 1 / 0.85 the dialog clock keeps to the wall clock.
    Tell<Tarvik::RewindSpeedChangeMsg>(0.01f);
    Tick(0.01f);
    EXPECT_NEAR(0.622f, m_dialog->GetCurrent().elapsed, 1e-4f);
    EXPECT_NEAR(0.72f, voice->GetRuntimeFrequencyRatio(), 1e-4f);
    Tell<Tarvik::RewindStopMsg>();
    Tick(0.01f);
    EXPECT_FLOAT_EQ(1.0f, voice->GetRuntimeFrequencyRatio());
}

TEST_F(HudDialogTest, TheFrameFitsTheTextAndALongTextScrolls)
{
    // One line of 100 units in a box of 200: the frame stands 100 to the
    // left (its group clips it to the text), 1.2 lines high.
    Queue(Request("DIALOG/one"));
    Tick();
    ASSERT_NE(nullptr, Piece("text.top"));
    const auto* box = static_cast<const Varn::GuiTextBox*>(Piece("text.text_group.content"));
    EXPECT_EQ("DIALOG/one", std::string(box->GetContent().c_str()));
    EXPECT_FLOAT_EQ(100.0f, box->GetMeasuredSize().x);
    EXPECT_FLOAT_EQ(200.0f, box->GetMaxSize().x);
    EXPECT_FLOAT_EQ(600000.0f, box->GetMaxSize().y);
    EXPECT_EQ(Vec2(-100.0f, 0.0f), Piece("text.top")->m_offset);
    EXPECT_EQ(Vec2(-100.0f, 4.0f), Piece("text.center")->m_offset);
    EXPECT_FLOAT_EQ(1.6f, Piece("text.center")->m_scale.y);
    EXPECT_FLOAT_EQ(1.0f, Piece("text.center")->m_scale.x);
    EXPECT_EQ(Vec2(-100.0f, 20.0f), Piece("text.bottom")->m_offset);
    EXPECT_LT(m_dialog->GetCurrent().scrollLeft, 0.0f) << "room to spare: nothing to scroll";
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("DIALOG/one"));

    // A top piece set in by more than 1 keeps the frame three quarters of
    // the free width to the right of it.
    Queue(Request("DIALOG/one", 0, 1.0f, "inset"));
    Ticks(3);
    ASSERT_NE(nullptr, Piece("text.top"));
    EXPECT_EQ(Vec2(83.0f, 0.0f), Piece("text.top")->m_offset);
    EXPECT_EQ(Vec2(83.0f, 20.0f), Piece("text.bottom")->m_offset);
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("DIALOG/one"));

    // Three lines in a frame of 30: 42 units too many, scrolled 0.3 a tick
    // once half the duration has passed.
    const std::string longText = "SCROLL/" + std::string(53, 'x');
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> scroll = Request(longText.c_str(), 0, 4.0f, "short");
    scroll->m_infinite = true;
    Queue(scroll);
    Ticks(3);
    ASSERT_EQ(longText, Current());
    EXPECT_NEAR(42.0f, m_dialog->GetCurrent().scrollLeft, 1e-4f);
    EXPECT_FLOAT_EQ(2.0f, m_dialog->GetCurrent().scrollStart);
    EXPECT_FLOAT_EQ(1.6f, Piece("text.center")->m_scale.y);
    EXPECT_EQ(Vec2(0.0f, 0.0f), Piece("text.top")->m_offset);
    Varn::GuiItem* content = Piece("text.text_group.content");
    Ticks(2, 1.0f);
    EXPECT_FLOAT_EQ(6.0f, content->m_offset.y) << "elapsed 2 is not past the start";
    Tick(1.0f);
    EXPECT_FLOAT_EQ(5.7f, content->m_offset.y);
    Ticks(200, 1.0f);
    EXPECT_NEAR(6.0f - 42.0f, content->m_offset.y, 0.31f);
    const float end = content->m_offset.y;
    Ticks(5, 1.0f);
    EXPECT_EQ(end, content->m_offset.y) << "the scroll stops at the text's end";
}

TEST_F(HudDialogTest, WindowsAreScaledForTheScreenAgainstTheDesignSize)
{
    const struct
    {
        float width;
        float height;
        Vec2 aspect;
    } screens[] = {{1920.0f, 1080.0f, Vec2(1.0f, 1.0f)},
                   {1000.0f, 1000.0f, Vec2(1.0f, 1.0f)},
                   {1600.0f, 600.0f, Vec2(1920.0f / 1080.0f / (1600.0f / 600.0f), 1.0f)},
                   {600.0f, 800.0f, Vec2(1.0f, 1920.0f / 1080.0f / (600.0f / 800.0f))}};
    for (const auto& s : screens)
    {
        SCOPED_TRACE(s.width);
        Varn::GuiScene scene(true);
        scene.SetScreenSize(Vec2(s.width, s.height));
        Tarvik::HudManager manager;
        manager.Init(&scene, nullptr);
        auto* dialog = dynamic_cast<HudDialog*>(manager.GetElement(HudDialog::ELEMENT_ID).get());
        ASSERT_NE(nullptr, dialog);
        EXPECT_NEAR(s.aspect.x, dialog->GetAspect().x, 1e-5f);
        EXPECT_NEAR(s.aspect.y, dialog->GetAspect().y, 1e-5f);
        Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> message = Request("scaled");
        dialog->HandleMessage(*message);
        dialog->Update(0.25f, 0.25f);
        ASSERT_TRUE(dialog->IsActive());
        ASSERT_NE(nullptr, dialog->GetCurrent().item);
        EXPECT_EQ(scene.GetInstance("hud"), dialog->GetCurrent().item->GetParent());
        EXPECT_NEAR(s.aspect.x, dialog->GetCurrent().item->m_scale.x, 1e-5f);
        EXPECT_NEAR(s.aspect.y, dialog->GetCurrent().item->m_scale.y, 1e-5f);
        manager.Shutdown();
    }
}

TEST_F(HudDialogTest, TheDebugListingShowsTheQueueByAscendingPriority)
{
    Tarvik::DebugOverlayInjector& overlay = Tarvik::DebugOverlayInjector::GetInstance();
    overlay.Init();
    overlay.Flush(nullptr);
    EXPECT_FALSE(m_dialog->IsDebugListing());
    m_config->Set("debug_dialog_queue", "1");
    EXPECT_TRUE(m_dialog->IsDebugListing());

    Queue(Request("now", 0, 100.0f));
    Tick();
    Queue(Request("b1", 5));
    Queue(Request("b2", 5));
    Queue(Request("c1", -1));
    Queue(Request("gone", 7));
    Tell<Tarvik::HideDialogMsg>(Varn::UtfString("gone"));
    overlay.Flush(nullptr);
    Tick();
    overlay.Flush(nullptr);
    std::vector<std::string> lines;
    for (Varn::GuiItem* item : overlay.GetRoot()->GetChildList())
    {
        const auto* text = dynamic_cast<const Varn::GuiTextLine*>(item);
        ASSERT_NE(nullptr, text);
        lines.push_back(std::to_string(static_cast<int>(text->m_offset.x)) + "," +
                        std::to_string(static_cast<int>(text->m_offset.y)) + " " + text->GetContent().c_str());
    }
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b)
              { return std::stoi(a.substr(a.find(',') + 1)) < std::stoi(b.substr(b.find(',') + 1)); });
    EXPECT_EQ((std::vector<std::string>{"10,100 Dialog queue: ", "30,120 - current: now", "30,140 - priority: -1 (1)",
                                        "50,160 c1", "30,180 - priority: 5 (2)", "50,200 b1", "50,220 b2"}),
              lines);

    m_config->Set("debug_dialog_queue", "0");
    Tick();
    EXPECT_EQ(0u, overlay.GetQueuedTextCount());
    overlay.Shutdown();
}

TEST_F(HudDialogTest, BadTemplatesAreLoggedAndATemplateWithoutTextStillShows)
{
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = true;
    const std::string before = VarnTest::LogText();
    Queue(Request("lost", 0, 1.0f, "nonesuch"));
    EXPECT_EQ(0u, m_dialog->GetQueuedCount());
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> bare = Voiced("bare text", 2, 0.5f, "bare");
    Queue(bare);
    const std::string log = VarnTest::LogSince(before);
    Varn::enable_logs = logs;
    EXPECT_NE(std::string::npos, log.find("Show dialog, invalid gui id: nonesuch")) << log;
    EXPECT_NE(std::string::npos,
              log.find("No text field in bare dialog group! Text field must be named: text.text_group.content"))
        << log;
    ASSERT_EQ(1u, m_dialog->GetQueuedCount());
    ASSERT_EQ(1u, m_dialog->GetQueue().count(2));

    Tick();
    ASSERT_TRUE(m_dialog->IsActive());
    EXPECT_NE(nullptr, Window());
    EXPECT_FALSE(m_dialog->GetCurrent().voice) << "no text, no voice";
    EXPECT_EQ(nullptr, m_dialog->GetCurrent().content);
    Ticks(2);
    EXPECT_FALSE(m_dialog->IsActive());
    EXPECT_EQ("|", TakeEnds()) << "the end notice has no id";
}

TEST_F(HudDialogTest, ADestroyedElementLiftsTheDuckingOfItsShownDialog)
{
    Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> voiced = Voiced("voiced", 0, 10.0f);
    Queue(voiced);
    Tick();
    Varn::IntrusivePtr<Varn::AudioSource> voice = m_dialog->GetCurrent().voice;
    ASSERT_TRUE(voice);
    EXPECT_FLOAT_EQ(0.8f, SfxVolume());
    m_router->UnregisterNode(m_dialog.get());
    m_dialog = nullptr;
    EXPECT_FLOAT_EQ(1.0f, SfxVolume());
    EXPECT_EQ(Varn::AudioSource::STOPPED, voice->GetState());
    m_dialog = new HudDialog(nullptr, m_root, nullptr, m_rig.library.get());
    m_router->RegisterNode(m_dialog.get());
}

// The GUI service's side: what a script's call sends, and to whom.
class ProbeNode : public Varn::Cms::Node
{
public:
    explicit ProbeNode(const char* name) : m_name(name) {}
    const char* GetTypeName() const override { return m_name; }
    uint32_t GetTypeId() const override { return Varn::HashString(m_name); }
    const char* m_name;
};

TEST(GuiDialogServiceTest, ShowDialogSendsThePriorityInThousandthsAndHighlightReachesTheMoneyBar)
{
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<Tarvik::GuiService> gui(new Tarvik::GuiService(nullptr, nullptr));
    Varn::IntrusivePtr<ProbeNode> dialogs(new ProbeNode("HudDialog"));
    Varn::IntrusivePtr<ProbeNode> money(new ProbeNode("HudMoneyBar"));
    // Each request as "gui|id|sound|priority|duration|infinite slowdown interrupt|timeout".
    std::vector<std::string> heard;
    std::vector<bool> highlights;
    dialogs->RegisterHandler(Varn::GetTypeId<Tarvik::ShowDialogCommandMsg>(), [&heard](Varn::Cms::Message& m)
                             {
                                 const auto& d = static_cast<Tarvik::ShowDialogCommandMsg&>(m);
                                 heard.push_back(std::string(d.m_guiId.c_str()) + "|" + d.m_localizationId.c_str() +
                                                 "|" + d.m_soundName.c_str() + "|" + std::to_string(d.m_priority) +
                                                 "|" + std::to_string(d.m_duration) + "|" +
                                                 std::to_string(d.m_infinite) + std::to_string(d.m_slowdown) +
                                                 std::to_string(d.m_interrupt) + "|" + std::to_string(d.m_timeout));
                             });
    money->RegisterHandler(Varn::GetTypeId<Tarvik::HighlightMoneyBarMsg>(), [&highlights](Varn::Cms::Message& m)
                           { highlights.push_back(static_cast<Tarvik::HighlightMoneyBarMsg&>(m).m_on); });
    for (Varn::Cms::Node* node : {static_cast<Varn::Cms::Node*>(gui.get()), static_cast<Varn::Cms::Node*>(dialogs.get()),
                                  static_cast<Varn::Cms::Node*>(money.get())})
        router->RegisterNode(node);

    const struct
    {
        float priority;
        int32_t sent;
    } cases[] = {{0.0015f, 1},
                 {1.5f, 1500},
                 {-0.0029f, -2},
                 {3.0e9f, std::numeric_limits<int32_t>::max()},
                 {-3.0e9f, std::numeric_limits<int32_t>::min()},
                 {std::nanf(""), 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.priority);
        gui->ShowDialog("radio", "DIALOG/hello", "voice/hello", c.priority, 2.5f, true, false, true, 3.0f);
        EXPECT_TRUE(heard.empty()) << "delivered at the router's next update";
        router->Update(0.0f);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ("radio|DIALOG/hello|voice/hello|" + std::to_string(c.sent) + "|2.500000|101|3.000000", heard[0]);
        heard.clear();
    }

    // The trace line, once the service traces.
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = true;
    std::string before = VarnTest::LogText();
    gui->ShowDialog("radio", "DIALOG/hello", "", 1.0f, 2.5f, false, false, false, 0.0f);
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("LuaGuiHud"));
    gui->SetTrace(true);
    before = VarnTest::LogText();
    gui->ShowDialog("radio", "DIALOG/hello", "", 1.0f, 2.5f, false, false, false, 0.0f);
    gui->HighlightMoneyBar(true);
    gui->HighlightMoneyBar(false);
    const std::string log = VarnTest::LogSince(before);
    Varn::enable_logs = logs;
    EXPECT_NE(std::string::npos, log.find("LuaGuiHud: Show Dialog radio with localization: DIALOG/hello for 2.5"))
        << log;
    EXPECT_NE(std::string::npos, log.find("LuaGuiHud: Highlight moneybar: 1")) << log;
    EXPECT_NE(std::string::npos, log.find("LuaGuiHud: Highlight moneybar: 0")) << log;
    router->Update(0.0f);
    EXPECT_EQ((std::vector<bool>{true, false}), highlights);

    // The message is a reflected record scripts and data fill by field name.
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(Varn::GetTypeId<Tarvik::ShowDialogCommandMsg>());
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(9u, type->m_fields.size());
    for (const char* field :
         {"gui_id", "localization_id", "sound_name", "priority", "duration", "infinite", "slowdown", "interrupt", "timeout"})
        EXPECT_EQ(1u, type->m_fields.count(Varn::HashString(field))) << field;
    EXPECT_EQ("NO_LOCALIZATION", std::string(Tarvik::ShowDialogCommandMsg().m_localizationId.c_str()));

    for (Varn::Cms::Node* node : {static_cast<Varn::Cms::Node*>(gui.get()), static_cast<Varn::Cms::Node*>(dialogs.get()),
                                  static_cast<Varn::Cms::Node*>(money.get())})
        router->UnregisterNode(node);
}
} // namespace

// The game's own radio templates (data/data/gui/hud/hud.gui, with the
// game's styles): the frame is fitted to 1.2 times the text's height, edges
// included, so the text's offset in the frame and the edges' height must
// leave a text of one, two or three lines between the top edge and the
// bottom edge.
TEST(HudDialogGameTemplatesTest, TheTextStaysBetweenTheFramesEdges)
{
    VarnTest::GuiTextWorld text;
    Varn::MemoryStream styles;
    VarnTest::FillStream(styles,
                         VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/../../data/data/gui/styles.kvp"));
    Varn::GuiDatabase::Instance()->LoadStylesFromStream(styles);
    Varn::MemoryStream hud;
    VarnTest::FillStream(hud,
                         VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/../../data/data/gui/hud/hud.gui"));
    ASSERT_EQ(Varn::UtfString("gui/hud/hud"), Varn::GuiDatabase::Instance()->LoadFromStream(hud));
    Varn::GuiScene scene(true);
    scene.SetScreenSize(Vec2(1920.0f, 1080.0f));
    Varn::GuiGroup* root =
        scene.CreateInstance(*Varn::GuiDatabase::Instance()->GetDefinition("gui/hud/hud"), "hud", nullptr);
    Varn::IntrusivePtr<HudDialog> dialog(new HudDialog(nullptr, root, nullptr, nullptr));

    const std::string word = "radio ";
    for (const char* gui : {"radio", "commander"})
        for (size_t lines = 1; lines <= 3; ++lines)
        {
            SCOPED_TRACE(std::string(gui) + ", lines " + std::to_string(lines));
            // The style's glyphs are 13 wide: 53 to a line of the box's 700.
            std::string content;
            while (content.size() < 50 * lines - 40)
                content += word;
            Varn::IntrusivePtr<Tarvik::ShowDialogCommandMsg> message = Request(content.c_str(), 0, 1.0f, gui);
            dialog->HandleMessage(*message);
            for (int tick = 0; tick < 8 && !dialog->IsActive(); ++tick)
                dialog->Update(0.25f, 0.25f);
            ASSERT_TRUE(dialog->IsActive());
            auto* window = static_cast<Varn::GuiGroup*>(dialog->GetCurrent().item);
            const auto* box = dynamic_cast<const Varn::GuiTextBox*>(window->GetItem("text.text_group.content"));
            ASSERT_NE(nullptr, box);
            const Varn::GuiItem* top = window->GetItem("text.top");
            const Varn::GuiItem* bottom = window->GetItem("text.bottom");
            ASSERT_NE(nullptr, top);
            ASSERT_NE(nullptr, bottom);
            const float height = box->GetMeasuredSize().y;
            ASSERT_NEAR(26.0f * static_cast<float>(lines), height, 13.0f) << "lines of the dialog style";
            const float textTop = box->m_offset.y;
            EXPECT_GE(textTop, top->m_offset.y + top->GetSize().y) << "the text reaches over the top edge";
            EXPECT_LE(textTop + height, bottom->m_offset.y) << "the text reaches over the bottom edge";
            Tarvik::HideDialogMsg hide{Varn::UtfString(content.c_str())};
            dialog->HandleMessage(hide);
        }
}
