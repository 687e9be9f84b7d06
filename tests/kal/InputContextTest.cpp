// The input context: listener queues, dispatch, registration, broadcasts
// across threads, and the pad refresh driven by pad sources.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/InputContext.h"
#include "varn/input/InputListener.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Varn::ControllerId;
using Varn::InputContextWin32;
using Varn::InputEvent;
using Varn::KeyCode;
using Varn::UtfString;

std::string Id(const ControllerId& id)
{
    return id.ToString().c_str();
}

// Writes every handled event as one line.
class RecordingListener : public Varn::InputListener
{
public:
    explicit RecordingListener(size_t capacity = Varn::INPUT_EVENT_QUEUE_CAPACITY) : InputListener(capacity)
    {
    }

    void OnMouseMove(float x, float y, float dx, float dy) override
    {
        Record("move " + Num(x) + " " + Num(y) + " " + Num(dx) + " " + Num(dy));
    }
    void OnMouseWheel(int16_t delta) override { Record("wheel " + std::to_string(delta)); }
    void OnButtonDown(const ControllerId& id, KeyCode code) override
    {
        Record("down " + Id(id) + " " + std::to_string(code));
    }
    void OnButtonUp(const ControllerId& id, KeyCode code) override
    {
        Record("up " + Id(id) + " " + std::to_string(code));
    }
    void OnTextBegin() override { Record("textbegin"); }
    void OnReservedText(const UtfString& a, const UtfString& b) override
    {
        Record(std::string("rtext ") + a.c_str() + "|" + b.c_str());
    }
    void OnText(const UtfString& a, const UtfString& b) override
    {
        Record(std::string("text ") + a.c_str() + "|" + b.c_str());
    }
    void OnReservedPad1(const ControllerId& id, int32_t a, int32_t b, int32_t c) override
    {
        Record("rpad1 " + Id(id) + Ints(a, b, c));
    }
    void OnReservedPad2(const ControllerId& id, int32_t a, int32_t b, int32_t c) override
    {
        Record("rpad2 " + Id(id) + Ints(a, b, c));
    }
    void OnReservedPad3(const ControllerId& id, int32_t a, int32_t b, int32_t c) override
    {
        Record("rpad3 " + Id(id) + Ints(a, b, c));
    }
    void OnPadStick(const ControllerId& id, int32_t stick, float x, float y) override
    {
        Record("stick " + Id(id) + " " + std::to_string(stick) + " " + Num(x) + " " + Num(y));
    }
    void OnPadTrigger(const ControllerId& id, int32_t trigger, float value) override
    {
        Record("trigger " + Id(id) + " " + std::to_string(trigger) + " " + Num(value));
    }
    void OnControllerConnection(const ControllerId& id, int32_t state) override
    {
        Record("conn " + Id(id) + " " + std::to_string(state));
    }

    // Runs after each recorded event, still inside the handler.
    std::function<void(const std::string&)> afterEvent;

    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> log;
        log.swap(m_log);
        return log;
    }

private:
    static std::string Num(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(value));
        return text;
    }
    static std::string Ints(int32_t a, int32_t b, int32_t c)
    {
        return " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    }
    void Record(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back(line);
        }
        if (afterEvent)
            afterEvent(line);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

std::vector<std::string> Dispatch(RecordingListener& listener)
{
    listener.DispatchEvents();
    return listener.TakeLog();
}

// Runs work on a thread and ends the whole test program when it does not
// finish in time: a deadlocked thread can be neither joined nor stopped.
// Long work names a count it raises as it goes: it is deadlocked only once
// the count stands still for the whole time, however slowly a busy machine
// lets it advance.
void RunOrAbort(const char* what, std::function<void()> work, int seconds = 20,
                const std::atomic<int>* progress = nullptr)
{
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    int seen = progress != nullptr ? progress->load() : 0;
    while (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
    {
        if (progress != nullptr && progress->load() != seen)
        {
            seen = progress->load();
            continue;
        }
        std::fprintf(stderr, "%s did not finish: deadlock\n", what);
        std::fflush(stderr);
        std::abort();
    }
    thread.join();
    done.get();
}

// ---------------------------------------------------------------------------
// Vocabulary

TEST(ControllerIdTest, OrdersByTypeThenValueAndPrintsBothFields)
{
    const ControllerId keyboard = ControllerId::Keyboard();
    const ControllerId xinput3 = ControllerId::Pad(Varn::PAD_API_XINPUT, 3);
    const ControllerId dinput0 = ControllerId::Pad(Varn::PAD_API_DINPUT, 0);
    const ControllerId dinputHigh = ControllerId::Pad(Varn::PAD_API_DINPUT, 0xFFFFFFF0u);
    const ControllerId ps4 = ControllerId::Pad(Varn::PAD_API_PS4, 0x101);
    const ControllerId mouse = ControllerId::Mouse();
    const std::vector<ControllerId> ascending = {keyboard, xinput3, dinput0, dinputHigh, ps4, mouse};
    for (size_t i = 0; i < ascending.size(); ++i)
    {
        for (size_t j = 0; j < ascending.size(); ++j)
        {
            EXPECT_EQ(i < j, ascending[i] < ascending[j]) << i << " " << j;
            EXPECT_EQ(i == j, ascending[i] == ascending[j]) << i << " " << j;
        }
    }
    EXPECT_EQ(3u, xinput3.GetPadIndex());
    EXPECT_EQ(Varn::PAD_API_DINPUT, dinputHigh.GetPadApi());

    EXPECT_EQ("ControllerId( 1, 1 )", Id(ControllerId::Pad(Varn::PAD_API_XINPUT, 1)));
    EXPECT_EQ("ControllerId( 1, 4294967301 )", Id(ControllerId::Pad(Varn::PAD_API_DINPUT, 5)));
    EXPECT_EQ("ControllerId( 2, 0 )", Id(mouse));
    EXPECT_EQ("ControllerId( 4, 4294967295 )", Id(ControllerId::Invalid()));
}

// ---------------------------------------------------------------------------
// Queue and dispatch

TEST(InputListenerTest, EveryKindReachesTheHandlerOfItsKind)
{
    InputContextWin32 context;
    RecordingListener listener;
    context.AddListener(&listener);
    const ControllerId pad = ControllerId::Pad(Varn::PAD_API_XINPUT, 2);
    context.PostMouseMove(0.5f, 0.25f, 0.125f, -0.5f);
    context.PostMouseWheel(-120);
    context.PostButtonDown(ControllerId::Keyboard(), Varn::KEY_SELECT);
    context.PostButtonUp(ControllerId::Mouse(), Varn::MOUSE_LEFT);
    context.PostTextBegin();
    context.PostText("a", "b");
    context.PostPadStick(pad, 1, 0.5f, -1.0f);
    context.PostPadTrigger(pad, 0, 0.99609375f);
    context.PostControllerConnection(pad, Varn::CONNECTION_DISCONNECTED);
    listener.PushEvent(InputEvent::MakeReservedText("r", "s"));
    listener.PushEvent(InputEvent::MakeReservedPad(InputEvent::ReservedPad1, pad, 1, 2, 3));
    listener.PushEvent(InputEvent::MakeReservedPad(InputEvent::ReservedPad2, pad, 4, 5, 6));
    listener.PushEvent(InputEvent::MakeReservedPad(InputEvent::ReservedPad3, pad, -7, 8, 9));

    const std::vector<std::string> expected = {
        "move 0.5 0.25 0.125 -0.5",
        "wheel -120",
        "down ControllerId( 0, 0 ) 41",
        "up ControllerId( 2, 0 ) 513",
        "textbegin",
        "text a|b",
        "stick ControllerId( 1, 2 ) 1 0.5 -1",
        "trigger ControllerId( 1, 2 ) 0 0.996094",
        "conn ControllerId( 1, 2 ) 1",
        "rtext r|s",
        "rpad1 ControllerId( 1, 2 ) 1 2 3",
        "rpad2 ControllerId( 1, 2 ) 4 5 6",
        "rpad3 ControllerId( 1, 2 ) -7 8 9",
    };
    EXPECT_EQ(expected, Dispatch(listener));
    EXPECT_EQ(0u, listener.GetQueuedCount());
    EXPECT_TRUE(Dispatch(listener).empty());
    context.RemoveListener(&listener);
}

TEST(InputListenerTest, OverflowOfMouseMovesKeepsTheFirst511AndTheNewest)
{
    InputContextWin32 context;
    RecordingListener listener;
    context.AddListener(&listener);
    for (int i = 1; i <= 513; ++i)
        context.PostMouseMove(float(i), 0, 0, 0);
    EXPECT_EQ(512u, listener.GetQueuedCount());
    const std::vector<std::string> log = Dispatch(listener);
    ASSERT_EQ(512u, log.size());
    for (int i = 1; i <= 511; ++i)
        ASSERT_EQ("move " + std::to_string(i) + " 0 0 0", log[i - 1]);
    EXPECT_EQ("move 513 0 0 0", log[511]);
    context.RemoveListener(&listener);
}

// A queue of four, filled and then pushed once or twice more.
struct OverflowCase
{
    const char* name;
    std::vector<std::string> pushed;
    std::vector<std::string> dispatched;
};

InputEvent Make(const std::string& name)
{
    const ControllerId key = ControllerId::Keyboard();
    if (name[0] == 'm')
        return InputEvent::MakeMouseMove(float(std::stoi(name.substr(1))), 0, 0, 0);
    if (name[0] == 'w')
        return InputEvent::MakeMouseWheel(int16_t(std::stoi(name.substr(1))));
    if (name[0] == 's')
        return InputEvent::MakePadStick(key, 0, float(std::stoi(name.substr(1))), 0);
    if (name[0] == 'D')
        return InputEvent::MakeButtonDown(key, KeyCode(std::stoi(name.substr(1))));
    if (name[0] == 'U')
        return InputEvent::MakeButtonUp(key, KeyCode(std::stoi(name.substr(1))));
    if (name[0] == 'C')
        return InputEvent::MakeControllerConnection(key, std::stoi(name.substr(1)));
    return InputEvent::MakeText(name.substr(1).c_str(), name.substr(1).c_str());
}

std::string Short(const std::string& line)
{
    const std::string prefix = line.substr(0, line.find(' '));
    const std::string last = line.substr(line.rfind(' ') + 1);
    if (prefix == "move")
        return "m" + line.substr(5, line.find(' ', 5) - 5);
    if (prefix == "wheel")
        return "w" + last;
    if (prefix == "stick")
        return "s" + line.substr(line.size() - 3, 1);
    if (prefix == "down")
        return "D" + last;
    if (prefix == "up")
        return "U" + last;
    if (prefix == "conn")
        return "C" + last;
    return "T" + line.substr(5, line.find('|') - 5);
}

TEST(InputListenerTest, FullQueueDropsAStateReportBeforeAnyButtonOrConnection)
{
    const OverflowCase cases[] = {
        {"moves only: the newest queued one gives way",
         {"m1", "m2", "m3", "m4", "m5", "m6"},
         {"m1", "m2", "m3", "m6"}},
        {"a release after the last queued move is kept",
         {"D7", "m1", "U7", "m2", "m3"},
         {"D7", "m1", "U7", "m3"}},
        {"the only droppable event may sit first",
         {"w120", "D7", "U7", "C0", "Tq"},
         {"D7", "U7", "C0", "Tq"}},
        {"sticks give way too", {"D7", "s1", "U7", "D8", "U8"}, {"D7", "U7", "D8", "U8"}},
        {"a move meets a queue of buttons: the move is dropped",
         {"D7", "U7", "D8", "U8", "m1"},
         {"D7", "U7", "D8", "U8"}},
        {"a button meets a queue of buttons: the newest queued gives way",
         {"D7", "U7", "D8", "U8", "D9"},
         {"D7", "U7", "D8", "D9"}},
    };
    InputContextWin32 context;
    for (const OverflowCase& c : cases)
    {
        RecordingListener listener(4);
        context.AddListener(&listener);
        for (const std::string& name : c.pushed)
            listener.PushEvent(Make(name));
        std::vector<std::string> seen;
        for (const std::string& line : Dispatch(listener))
            seen.push_back(Short(line));
        EXPECT_EQ(c.dispatched, seen) << c.name;
        context.RemoveListener(&listener);
    }
}

TEST(InputListenerTest, BurstThroughTheContextLeavesNoButtonHeld)
{
    InputContextWin32 context;
    RecordingListener listener;
    context.AddListener(&listener);
    const ControllerId mouse = ControllerId::Mouse();
    int pairs = 0;
    for (int i = 0; i < 3000; ++i)
    {
        context.PostMouseMove(float(i), 0, 1, 0);
        if (i % 40 == 0)
            context.PostButtonDown(mouse, Varn::MOUSE_LEFT);
        if (i % 40 == 3)
        {
            context.PostButtonUp(mouse, Varn::MOUSE_LEFT);
            ++pairs;
        }
    }
    int downs = 0;
    int ups = 0;
    bool held = false;
    std::string last;
    for (const std::string& line : Dispatch(listener))
    {
        if (line.rfind("down", 0) == 0)
        {
            EXPECT_FALSE(held);
            held = true;
            ++downs;
        }
        if (line.rfind("up", 0) == 0)
        {
            EXPECT_TRUE(held);
            held = false;
            ++ups;
        }
        last = line;
    }
    EXPECT_FALSE(held);
    EXPECT_EQ(pairs, downs);
    EXPECT_EQ(pairs, ups);
    EXPECT_EQ("move 2999 0 1 0", last);
    context.RemoveListener(&listener);
}

// ---------------------------------------------------------------------------
// Registration

TEST(InputContextTest, BroadcastsWithoutListenersAreDropped)
{
    InputContextWin32 context;
    context.PostButtonDown(ControllerId::Keyboard(), 65);
    context.PostText("a", "a");
    context.PostControllerConnection(ControllerId::Pad(0, 0), Varn::CONNECTION_CONNECTED);

    RecordingListener late;
    context.AddListener(&late);
    EXPECT_TRUE(late.IsEnabled());
    context.PostButtonUp(ControllerId::Keyboard(), 65);
    EXPECT_EQ(std::vector<std::string>{"up ControllerId( 0, 0 ) 65"}, Dispatch(late));
    context.RemoveListener(&late);
}

TEST(InputContextTest, ListenersReceiveInRegistrationOrderUntilRemoved)
{
    InputContextWin32 context;
    std::vector<std::string> order;
    RecordingListener first;
    RecordingListener second;
    first.afterEvent = [&](const std::string&) { order.push_back("first"); };
    second.afterEvent = [&](const std::string&) { order.push_back("second"); };
    context.AddListener(&second);
    context.AddListener(&first);
    context.PostMouseWheel(1);
    context.RemoveListener(&second);
    EXPECT_FALSE(second.IsEnabled());
    EXPECT_EQ(0u, second.GetQueuedCount()) << "a removed listener's queue is emptied";
    context.PostMouseWheel(2);
    second.DispatchEvents();
    first.DispatchEvents();
    EXPECT_EQ((std::vector<std::string>{"first", "first"}), order);
    EXPECT_EQ(1u, context.GetListenerCount());
    context.RemoveListener(&first);
}

TEST(InputContextTest, HandlerRemovingItsOwnListenerEndsTheDispatch)
{
    InputContextWin32 context;
    RecordingListener listener;
    context.AddListener(&listener);
    listener.afterEvent = [&](const std::string& line)
    {
        if (line == "wheel 2")
            context.RemoveListener(&listener);
    };
    for (int16_t i = 1; i <= 4; ++i)
        context.PostMouseWheel(i);
    EXPECT_EQ((std::vector<std::string>{"wheel 1", "wheel 2"}), Dispatch(listener));

    // The rest was destroyed, not kept for later.
    listener.afterEvent = nullptr;
    context.AddListener(&listener);
    EXPECT_TRUE(Dispatch(listener).empty());
    context.RemoveListener(&listener);
}

TEST(InputContextTest, RemovalDuringADispatchOnAnotherThreadDisablesAtOnce)
{
    InputContextWin32 context;
    RecordingListener listener;
    context.AddListener(&listener);
    std::promise<void> inHandler;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    listener.afterEvent = [&](const std::string& line)
    {
        if (line == "wheel 1")
        {
            inHandler.set_value();
            released.wait();
        }
    };
    for (int16_t i = 1; i <= 3; ++i)
        context.PostMouseWheel(i);

    std::thread dispatcher([&] { listener.DispatchEvents(); });
    inHandler.get_future().wait();
    RunOrAbort("RemoveListener during a dispatch", [&] { context.RemoveListener(&listener); });
    EXPECT_FALSE(listener.IsEnabled());
    context.PostMouseWheel(9);
    release.set_value();
    dispatcher.join();
    EXPECT_EQ(std::vector<std::string>{"wheel 1"}, listener.TakeLog());
    EXPECT_EQ(0u, listener.GetQueuedCount());
}

int32_t g_failedChecks = 0;
std::string g_failedCheckText;
std::string g_failedCheckFile;

int32_t RecordFailedCheck(int32_t, const char* message, const char*, const char* file, int32_t)
{
    ++g_failedChecks;
    g_failedCheckText = message != nullptr ? message : "";
    g_failedCheckFile = file != nullptr ? file : "";
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

TEST(InputContextTest, ListenerAddedTwiceIsAFailedCheckAndThenHearsEverythingTwice)
{
    const Varn::DeveloperBox::TestHook previous = Varn::DeveloperBox::SetTestHook(&RecordFailedCheck);
    const bool previousCrashDialog = Varn::show_crash_dialog;
    Varn::show_crash_dialog = true;
    g_failedChecks = 0;

    InputContextWin32 context;
    RecordingListener listener;
    context.AddListener(&listener);
    EXPECT_EQ(0, g_failedChecks);
    context.AddListener(&listener);
    Varn::DeveloperBox::SetTestHook(previous);
    Varn::show_crash_dialog = previousCrashDialog;

    EXPECT_EQ(1, g_failedChecks);
    EXPECT_NE(
        std::string::npos,
        g_failedCheckText.find("std::find( m_inputListeners.begin(), m_inputListeners.end(), listener ) "
                               "== m_inputListeners.end()"));
    EXPECT_EQ("kal/varn/input/detail/InputContextImpl", g_failedCheckFile);
    context.PostMouseWheel(5);
    EXPECT_EQ((std::vector<std::string>{"wheel 5", "wheel 5"}), Dispatch(listener));
    context.RemoveListener(&listener);
    context.PostMouseWheel(6);
    EXPECT_TRUE(Dispatch(listener).empty());
}

// A handler registers and unregisters a listener while another thread keeps
// broadcasting to the handler's own listener.
TEST(InputContextTest, HandlersMayAddAndRemoveListenersWhileAnotherThreadBroadcasts)
{
    InputContextWin32 context;
    RecordingListener busy;
    RecordingListener other;
    context.AddListener(&busy);
    std::atomic<bool> stop{false};
    std::atomic<int> broadcasts{0};
    std::atomic<int> handled{0};
    busy.afterEvent = [&](const std::string&)
    {
        // Give the broadcasting thread time to enter a broadcast. The count
        // is read before this event counts as handled: read after, it may
        // already be the broadcaster's last one before it waits for the
        // handler, and both would wait for each other.
        const int seen = broadcasts.load();
        handled.fetch_add(1);
        while (broadcasts.load() == seen && !stop.load())
            std::this_thread::yield();
        context.AddListener(&other);
        context.RemoveListener(&other);
    };
    // The broadcaster keeps a few broadcasts ahead of the handler and no
    // more: a thread that takes the context's lock back to back can starve
    // the handler's registrations for seconds on a busy machine.
    std::thread broadcaster(
        [&]
        {
            while (!stop.load())
            {
                if (broadcasts.load() > handled.load() + 2)
                {
                    std::this_thread::yield();
                    continue;
                }
                context.PostMouseWheel(1);
                broadcasts.fetch_add(1);
            }
        });
    RunOrAbort(
        "dispatch with listener changes",
        [&]
        {
            while (handled.load() < 300)
                busy.DispatchEvents();
        },
        20, &handled);
    stop.store(true);
    broadcaster.join();
    context.RemoveListener(&busy);
    EXPECT_GE(broadcasts.load(), 300);
    EXPECT_FALSE(other.IsEnabled());
    EXPECT_EQ(0u, other.GetQueuedCount());
}

// ---------------------------------------------------------------------------
// Devices and pads

struct Journal
{
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
};

template <class Base>
class FakePadOf : public Base
{
public:
    FakePadOf(const ControllerId& id, Journal& journal, const Varn::InputListener* watched)
        : m_id(id), m_journal(journal), m_watched(watched)
    {
    }
    // Records how many events the watched listener holds when the pad goes.
    ~FakePadOf() override
    {
        m_journal.Add("destroy " + Id(m_id) + " queued " +
                      std::to_string(m_watched != nullptr ? m_watched->GetQueuedCount() : 0));
    }
    ControllerId GetId() const override { return m_id; }
    void GetStick(int32_t, float& x, float& y) const override { x = y = 0; }
    bool IsButtonDown(KeyCode) const override { return false; }
    float GetTrigger(int32_t) const override { return 0; }
    void SetVibration(float, float) override {}
    void SetLightColor(float, float, float) override {}
    void Update(float dt) override
    {
        m_journal.Add("update " + Id(m_id) + " " + std::to_string(int(dt * 1000)));
    }
    int64_t OnWindowMessage(void*, uint32_t message, uint64_t wparam, int64_t)
    {
        m_journal.Add("message " + Id(m_id) + " " + std::to_string(message) + " " + std::to_string(wparam));
        return 0;
    }

private:
    ControllerId m_id;
    Journal& m_journal;
    const Varn::InputListener* m_watched;
};

using FakeWin32Pad = FakePadOf<Varn::PadWin32>;
using FakePs4Pad = FakePadOf<Varn::PadExt>;

// A kind of pad whose present ids the test sets.
class FakePadSource : public Varn::PadSource
{
public:
    struct State
    {
        std::mutex mutex;
        std::vector<ControllerId> present;
        std::vector<ControllerId> refused;
    };

    FakePadSource(std::shared_ptr<State> state, Journal& journal, const Varn::InputListener* watched,
                  bool win32)
        : m_state(std::move(state)), m_journal(journal), m_watched(watched), m_win32(win32)
    {
    }
    void EnumeratePads(Varn::Vector<ControllerId>& ids) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const ControllerId& id : m_state->present)
            ids.push_back(id);
    }
    Varn::UniquePtr<Varn::PadExt> CreatePad(InputContextWin32&, const ControllerId& id) override
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            for (const ControllerId& refused : m_state->refused)
                if (refused == id)
                    return Varn::UniquePtr<Varn::PadExt>(nullptr);
        }
        if (m_win32)
            return Varn::MakeUnique<FakeWin32Pad>(id, m_journal, m_watched);
        return Varn::MakeUnique<FakePs4Pad>(id, m_journal, m_watched);
    }

private:
    std::shared_ptr<State> m_state;
    Journal& m_journal;
    const Varn::InputListener* m_watched;
    bool m_win32;
};

class FakeKeyboard : public Varn::KeyboardWin32
{
public:
    explicit FakeKeyboard(Journal& journal) : m_journal(journal) {}
    ControllerId GetId() const override { return ControllerId::Keyboard(); }
    bool IsKeyDown(KeyCode) const override { return false; }
    bool HandleWindowMessage(void*, uint32_t message, uint64_t, int64_t) override
    {
        m_journal.Add("keyboard " + std::to_string(message));
        return message == 0x100;
    }

private:
    Journal& m_journal;
};

class FakeMouse : public Varn::MouseWin32
{
public:
    explicit FakeMouse(Journal& journal) : m_journal(journal) {}
    ControllerId GetId() const override { return ControllerId::Mouse(); }
    bool IsButtonDown(KeyCode) const override { return false; }
    void GetPosition(float& x, float& y) const override { x = y = 0; }
    void GetDelta(float& dx, float& dy) const override { dx = dy = 0; }
    void SetSensitivity(float) override {}
    bool HandleWindowMessage(void*, uint32_t message, uint64_t, int64_t) override
    {
        m_journal.Add("mouse " + std::to_string(message));
        return message == 0x200;
    }

private:
    Journal& m_journal;
};

const ControllerId X0 = ControllerId::Pad(Varn::PAD_API_XINPUT, 0);
const ControllerId X2 = ControllerId::Pad(Varn::PAD_API_XINPUT, 2);
const ControllerId D1 = ControllerId::Pad(Varn::PAD_API_DINPUT, 0x9A3F0011u);
const ControllerId D2 = ControllerId::Pad(Varn::PAD_API_DINPUT, 0x00000042u);
const ControllerId P1 = ControllerId::Pad(Varn::PAD_API_PS4, 0x101);

// A context with three pad sources, registered in the order the desktop
// platform asks them: generic joysticks, XInput-class pads, PS4 pads.
class PadContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        context.AddListener(&listener);
        context.AddPadSource(Varn::MakeUnique<FakePadSource>(generic, journal, &listener, true));
        context.AddPadSource(Varn::MakeUnique<FakePadSource>(xinput, journal, &listener, true));
        context.AddPadSource(Varn::MakeUnique<FakePadSource>(ps4, journal, &listener, false));
    }
    void TearDown() override { context.RemoveListener(&listener); }

    static void Set(const std::shared_ptr<FakePadSource::State>& state, std::vector<ControllerId> ids)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->present = std::move(ids);
    }

    std::vector<std::string> PadOrder()
    {
        Varn::Vector<Varn::Controller*> controllers;
        context.GetControllers(controllers);
        std::vector<std::string> order;
        for (Varn::Controller* controller : controllers)
            order.push_back(Id(controller->GetId()));
        return order;
    }

    Journal journal;
    RecordingListener listener;
    std::shared_ptr<FakePadSource::State> generic = std::make_shared<FakePadSource::State>();
    std::shared_ptr<FakePadSource::State> xinput = std::make_shared<FakePadSource::State>();
    std::shared_ptr<FakePadSource::State> ps4 = std::make_shared<FakePadSource::State>();
    InputContextWin32 context;
};

TEST_F(PadContextTest, FirstUpdateAnnouncesPadsInIdOrderBeforePollingThem)
{
    Set(generic, {D1, D2});
    Set(xinput, {X2, X0});
    Set(ps4, {P1});
    EXPECT_TRUE(context.IsRefreshRequested());
    EXPECT_TRUE(context.Update(0.016f));
    EXPECT_FALSE(context.IsRefreshRequested());

    const std::vector<std::string> expected = {
        "conn " + Id(X0) + " 0", "conn " + Id(X2) + " 0", "conn " + Id(D2) + " 0",
        "conn " + Id(D1) + " 0", "conn " + Id(P1) + " 0",
    };
    EXPECT_EQ(expected, Dispatch(listener));
    EXPECT_EQ((std::vector<std::string>{Id(X0), Id(X2), Id(D2), Id(D1), Id(P1)}), PadOrder());
    EXPECT_EQ((std::vector<std::string>{"update " + Id(X0) + " 16", "update " + Id(X2) + " 16",
                                        "update " + Id(D2) + " 16", "update " + Id(D1) + " 16",
                                        "update " + Id(P1) + " 16"}),
              journal.Take());

    // Without a refresh request the pads stay as they are.
    Set(xinput, {});
    context.Update(0.0f);
    EXPECT_TRUE(Dispatch(listener).empty());
    EXPECT_EQ(5u, context.GetPadCount());
}

TEST_F(PadContextTest, RefreshAnnouncesChangesAndDestroysVanishedPadsAfterTheirEvent)
{
    Set(generic, {D1});
    Set(xinput, {X0, X2});
    Set(ps4, {P1});
    context.Update(0);
    Dispatch(listener);
    journal.Take();

    // X0 unplugged, D1 back under another index, X2 and P1 unchanged.
    Set(generic, {D2});
    Set(xinput, {X2});
    context.RefreshControllers();
    EXPECT_EQ(
        (std::vector<std::string>{"destroy " + Id(X0) + " queued 1", "destroy " + Id(D1) + " queued 2"}),
        journal.Take());
    EXPECT_EQ(
        (std::vector<std::string>{"conn " + Id(X0) + " 1", "conn " + Id(D1) + " 1", "conn " + Id(D2) + " 0"}),
        Dispatch(listener));
    // X0's place went to the last pad, P1; D1 was the last pad by then.
    EXPECT_EQ((std::vector<std::string>{Id(P1), Id(X2), Id(D2)}), PadOrder());

    // A pad that comes back with the same index was never away.
    context.RefreshControllers();
    EXPECT_TRUE(Dispatch(listener).empty());
    EXPECT_TRUE(journal.Take().empty());
}

TEST_F(PadContextTest, PadTheSourceCannotCreateIsNeitherListedNorAnnounced)
{
    Set(xinput, {X0, X2});
    xinput->refused = {X0};
    context.Update(0);
    EXPECT_EQ(std::vector<std::string>{"conn " + Id(X2) + " 0"}, Dispatch(listener));
    EXPECT_EQ(std::vector<std::string>{Id(X2)}, PadOrder());
    EXPECT_EQ(nullptr, context.FindPad(X0));
}

TEST_F(PadContextTest, LookupsByIdAndType)
{
    Set(xinput, {X2});
    Set(ps4, {P1});
    context.Update(0);
    EXPECT_EQ(nullptr, context.GetKeyboard());
    EXPECT_EQ(nullptr, context.GetMouse());
    EXPECT_EQ((std::vector<std::string>{Id(X2), Id(P1)}), PadOrder()) << "absent devices are left out";

    context.SetKeyboard(Varn::MakeUnique<FakeKeyboard>(journal));
    context.SetMouse(Varn::MakeUnique<FakeMouse>(journal));
    ASSERT_NE(nullptr, context.FindPad(X2));
    EXPECT_EQ(X2, context.FindPad(X2)->GetId());

    const struct
    {
        ControllerId id;
        Varn::Controller* expected;
    } cases[] = {
        {ControllerId::Keyboard(), context.GetKeyboard()},
        {ControllerId(Varn::CONTROLLER_KEYBOARD, 99), context.GetKeyboard()},
        {X2, context.FindPad(X2)},
        {P1, context.FindPad(P1)},
        {X0, nullptr},
        {ControllerId::Pad(Varn::PAD_API_DINPUT, 2), nullptr},
        {ControllerId::Mouse(), context.GetMouse()},
        {ControllerId(3, 0), nullptr},
        {ControllerId::Invalid(), nullptr},
        {ControllerId(255, 0), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, context.GetController(c.id)) << Id(c.id);
    EXPECT_NE(nullptr, context.GetKeyboard());
    EXPECT_NE(nullptr, context.GetMouse());
    EXPECT_EQ(
        (std::vector<std::string>{Id(X2), Id(P1), Id(ControllerId::Keyboard()), Id(ControllerId::Mouse())}),
        PadOrder());

    for (uint32_t n : {0u, 1u, 3u, 4u, 0x101u, 0xFFFFFFFFu})
        EXPECT_EQ(n, context.GetPadIndex(n));
}

TEST_F(PadContextTest, WindowMessagesGoToKeyboardThenMouseThenWin32Pads)
{
    Set(generic, {D1});
    Set(xinput, {X0});
    Set(ps4, {P1});
    context.Update(0);
    journal.Take();

    // No keyboard or mouse yet: the pads still see the message.
    EXPECT_EQ(1, context.HandleWindowMessage(nullptr, 0x100, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"message " + Id(X0) + " 256 0", "message " + Id(D1) + " 256 0"}),
              journal.Take());

    context.SetKeyboard(Varn::MakeUnique<FakeKeyboard>(journal));
    context.SetMouse(Varn::MakeUnique<FakeMouse>(journal));
    EXPECT_EQ(0, context.HandleWindowMessage(nullptr, 0x100, 0, 0));
    EXPECT_EQ(std::vector<std::string>{"keyboard 256"}, journal.Take());
    EXPECT_EQ(0, context.HandleWindowMessage(nullptr, 0x200, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"keyboard 512", "mouse 512"}), journal.Take());
    EXPECT_EQ(1, context.HandleWindowMessage(nullptr, 0x300, 5, 0));
    EXPECT_EQ((std::vector<std::string>{"keyboard 768", "mouse 768", "message " + Id(X0) + " 768 5",
                                        "message " + Id(D1) + " 768 5"}),
              journal.Take());
}

TEST_F(PadContextTest, OnlyANodesChangedDeviceMessageRequestsARefresh)
{
    const struct
    {
        uint32_t message;
        uint64_t wparam;
        bool ignore;
        bool refresh;
    } cases[] = {
        {Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, false, true},
        {Varn::WM_DEVICECHANGE, 0x8000, false, false},
        {Varn::WM_DEVICECHANGE, 0, false, false},
        {Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, true, false},
        {Varn::WM_CLOSE, Varn::DBT_DEVNODES_CHANGED, false, false},
    };
    context.Update(0);
    for (const auto& c : cases)
    {
        Set(xinput, {X0});
        context.RefreshControllers();
        Dispatch(listener);
        journal.Take();

        Set(xinput, {X2});
        context.SetIgnoreDeviceChanges(c.ignore);
        EXPECT_EQ(1, context.HandleWindowMessage(nullptr, c.message, c.wparam, 0));
        EXPECT_EQ(c.refresh, context.IsRefreshRequested()) << c.message << " " << c.wparam << " " << c.ignore;
        // The XInput pad sees every message, whatever happens to the refresh.
        EXPECT_EQ(std::vector<std::string>{"message " + Id(X0) + " " + std::to_string(c.message) + " " +
                                           std::to_string(c.wparam)},
                  journal.Take());
        context.Update(0);
        EXPECT_EQ(c.refresh ? 2u : 0u, Dispatch(listener).size());
    }
    context.SetIgnoreDeviceChanges(false);
}

// The main thread routes window messages to the pads while the update thread
// refreshes the list under it.
TEST_F(PadContextTest, WindowMessagesAndRefreshesOnTwoThreads)
{
    std::atomic<bool> stop{false};
    std::thread messages(
        [&]
        {
            while (!stop.load())
                context.HandleWindowMessage(nullptr, 0x100, 0, 0);
        });
    RunOrAbort(
        "refresh against window messages",
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                Set(xinput, (i % 2) != 0 ? std::vector<ControllerId>{X0, X2} : std::vector<ControllerId>{X2});
                Set(generic, (i % 3) != 0 ? std::vector<ControllerId>{D1} : std::vector<ControllerId>{});
                context.HandleWindowMessage(nullptr, Varn::WM_DEVICECHANGE, Varn::DBT_DEVNODES_CHANGED, 0);
                context.Update(0);
                if (i % 50 == 0)
                {
                    Dispatch(listener);
                    journal.Take();
                }
            }
        });
    stop.store(true);
    messages.join();
    EXPECT_EQ(3u, context.GetPadCount());
}

// ---------------------------------------------------------------------------
// The global context

TEST(InputContextGlobalTest, CreateReplacesAndDestroysThePreviousContext)
{
    EXPECT_EQ(nullptr, InputContextWin32::Instance());
    InputContextWin32* first = InputContextWin32::Create();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, InputContextWin32::Instance());
    EXPECT_TRUE(first->IsRefreshRequested()) << "the first update refreshes again";

    Journal journal;
    auto state = std::make_shared<FakePadSource::State>();
    state->present = {X0};
    first->AddPadSource(Varn::MakeUnique<FakePadSource>(state, journal, nullptr, true));
    first->Update(0);
    ASSERT_EQ(1u, first->GetPadCount());
    journal.Take();

    InputContextWin32* second = InputContextWin32::Create();
    EXPECT_EQ(second, InputContextWin32::Instance());
    EXPECT_EQ(std::vector<std::string>{"destroy " + Id(X0) + " queued 0"}, journal.Take());

    InputContextWin32::Destroy();
    EXPECT_EQ(nullptr, InputContextWin32::Instance());
    InputContextWin32::Destroy();
}
} // namespace
