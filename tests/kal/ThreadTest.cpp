// Mutex, condition variable and thread objects.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/concurrent/ConditionVariable.h"
#include "varn/concurrent/Event.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/concurrent/win32/ThreadWin32.h"

namespace
{
using VarnTest::Eventually;

using namespace std::chrono_literals;

std::string ThreadComm(uint32_t id)
{
    std::string comm = VarnTest::ReadFile("/proc/self/task/" + std::to_string(id) + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

bool ThreadExists(uint32_t id)
{
    return access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0;
}

TEST(MutexWin32Test, OwnerMayLockAgainAndOthersWaitForTheLastUnlock)
{
    Varn::MutexWin32 mutex;
    mutex.Lock();
    mutex.Lock();

    std::atomic<bool> acquired{false};
    std::thread other(
        [&]
        {
            Varn::ScopedMutexLock lock(mutex);
            acquired = true;
        });
    mutex.Unlock();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(acquired.load()) << "released after one of two unlocks";
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

// Threads that wait on one condition variable until told to go.
class WaitersTest : public testing::Test
{
protected:
    void StartWaiters(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_threads.emplace_back(
                [this]
                {
                    Varn::ScopedMutexLock lock(m_mutex);
                    ++m_waiting;
                    m_condition.Wait(lock);
                    ++m_woken;
                });
        }
        // A waiter counts itself under the mutex and holds it until Wait has
        // registered it, so once all have counted they all wait.
        ASSERT_TRUE(Eventually(
            [&]
            {
                Varn::ScopedMutexLock lock(m_mutex);
                return m_waiting == count;
            }));
    }
    void TearDown() override
    {
        // Leave no thread blocked, whatever the test found.
        for (size_t i = 0; i < m_threads.size(); ++i)
            m_condition.NotifyOne();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    int Woken()
    {
        Varn::ScopedMutexLock lock(m_mutex);
        return m_woken;
    }

    Varn::MutexWin32 m_mutex;
    Varn::ConditionVariable m_condition;
    int m_waiting = 0;
    int m_woken = 0;
    std::vector<std::thread> m_threads;
};

TEST_F(WaitersTest, EachNotificationWakesExactlyOneWaiter)
{
    StartWaiters(2);
    m_condition.NotifyOne();
    EXPECT_TRUE(Eventually([&] { return Woken() == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Woken(), 1);

    m_condition.NotifyOne();
    EXPECT_TRUE(Eventually([&] { return Woken() == 2; }));
}

TEST_F(WaitersTest, NotificationsInQuickSuccessionReachDifferentWaiters)
{
    StartWaiters(2);
    {
        // Holding the waiters' mutex keeps the first woken waiter from
        // returning before the second notification is sent.
        Varn::ScopedMutexLock lock(m_mutex);
        m_condition.NotifyOne();
        m_condition.NotifyOne();
    }
    EXPECT_TRUE(Eventually([&] { return Woken() == 2; })) << "woken: " << Woken();
}

TEST_F(WaitersTest, NotificationWithoutWaiterIsLost)
{
    m_condition.NotifyOne();
    StartWaiters(1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Woken(), 0);
    m_condition.NotifyOne();
    EXPECT_TRUE(Eventually([&] { return Woken() == 1; }));
}

TEST(ConditionVariableTest, TimedWaitReturnsAfterTheTimeOutWithTheMutexHeld)
{
    Varn::MutexWin32 mutex;
    Varn::ConditionVariable condition;
    std::atomic<bool> otherLocked{false};
    std::thread other;
    {
        Varn::ScopedMutexLock lock(mutex);
        const auto start = std::chrono::steady_clock::now();
        condition.Wait(lock, 30);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 29ms);

        other = std::thread(
            [&]
            {
                Varn::ScopedMutexLock otherLock(mutex);
                otherLocked = true;
            });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(otherLocked.load());
    }
    other.join();
    EXPECT_TRUE(otherLocked.load());
    // The timed-out waiter left nothing behind: a notification now is lost.
    condition.NotifyOne();
}

TEST(ThreadWin32Test, ThreadCarriesItsNameAndPriority)
{
    struct Case
    {
        const char* name;
        int32_t priority;
        const char* expectedName;
        int expectedNiceOffset;
    };
    const Case cases[] = {
        {"AudioLoaderWorker", Varn::THREAD_PRIORITY_LOWEST, "AudioLoaderWork", 10},
        {"Short", Varn::THREAD_PRIORITY_BELOW_NORMAL, "Short", 5},
        // Cut at 15 bytes, but not inside the three bytes of the euro sign.
        {"abcdefghijklmn\xE2\x82\xAC", Varn::THREAD_PRIORITY_NORMAL, "abcdefghijklmn", 0},
        {"Idle", Varn::THREAD_PRIORITY_IDLE, "Idle", 100},
    };
    const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::Event release;
        std::atomic<int> nice{-100};
        boost::function<void()> function = [&]
        {
            nice = getpriority(PRIO_PROCESS, 0);
            release.Wait(Varn::INFINITE_WAIT);
        };
        Varn::ThreadWin32 thread(std::move(function), Varn::ThreadDescription{c.name, c.priority});
        EXPECT_TRUE(function.empty());

        const uint32_t id = thread.Start();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(thread.GetId(), id);
        EXPECT_NE(id, static_cast<uint32_t>(gettid()));
        EXPECT_EQ(ThreadComm(id), c.expectedName);

        ASSERT_TRUE(Eventually([&] { return nice.load() != -100; }));
        const int expected = std::min(19, processNice + c.expectedNiceOffset);
        EXPECT_EQ(nice.load(), expected);

        release.Set();
        thread.Join();
        EXPECT_EQ(thread.GetId(), 0u);
        // The kernel wakes the joiner a moment before the task is gone from /proc.
        EXPECT_TRUE(Eventually([&] { return !ThreadExists(id); }));
    }
}

TEST(ThreadWin32Test, DestroyingAFinishedThreadJoinsIt)
{
    std::atomic<bool> ran{false};
    uint32_t id = 0;
    {
        Varn::ThreadWin32 thread([&] { ran = true; }, Varn::ThreadDescription{"Finisher", 0});
        id = thread.Start();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(Eventually([&] { return ran.load(); }));
    }
    // Joined: the kernel lets the thread go (it wakes the joiner a moment
    // before the task is gone from /proc).
    EXPECT_TRUE(Eventually([&] { return !ThreadExists(id); }));
}

// Exits with 0 when Start reports the failure of a thread creation.
void StartWithoutAddressSpace()
{
    Varn::ThreadWin32 thread([] {}, Varn::ThreadDescription{"NoRoom", 0});
    // No address space left for another thread's stack.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    rlimit tight;
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    tight.rlim_max = tight.rlim_cur;
    setrlimit(RLIMIT_AS, &tight);
    const uint32_t id = thread.Start();
    std::_Exit(id == 0 && thread.GetId() == 0 ? 0 : 1);
}

TEST(ThreadWin32Test, StartFailureGivesZero)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs address space the limit takes away";
#endif
    EXPECT_EXIT(StartWithoutAddressSpace(), testing::ExitedWithCode(0), "");
}

struct Report
{
    std::string message;
    std::string file;
};
std::mutex g_reportsMutex;
std::vector<Report> g_reports;

int32_t RecordAndContinue(int32_t, const char* message, const char*, const char* file, int32_t)
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back(Report{message, file});
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

class JoinFailureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_reports.clear();
        m_previousHook = Varn::DeveloperBox::SetTestHook(&RecordAndContinue);
    }
    void TearDown() override { Varn::DeveloperBox::SetTestHook(m_previousHook); }

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        std::vector<std::string> messages;
        for (const Report& report : g_reports)
        {
            EXPECT_EQ(report.file, "kal/varn/concurrent/win32/ThreadWin32");
            messages.push_back(report.message);
        }
        return messages;
    }

    Varn::DeveloperBox::TestHook m_previousHook = nullptr;
};

TEST_F(JoinFailureTest, JoiningAThreadThatNeverStartedFailsBothChecks)
{
    Varn::ThreadWin32 thread([] {}, Varn::ThreadDescription{"Idle", 0});
    thread.Join();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"status != WAIT_FAILED", "close_status != 0"}));
}

TEST_F(JoinFailureTest, ThreadJoiningItselfFailsTheWaitInsteadOfHanging)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's join interceptor forgets the thread even when the
    // join fails, and its own check then stops the process at detach.
    GTEST_SKIP() << "not under ThreadSanitizer";
#endif
    Varn::ThreadWin32* self = nullptr;
    std::atomic<bool> joined{false};
    Varn::Event go;
    Varn::ThreadWin32 thread(
        [&]
        {
            go.Wait(Varn::INFINITE_WAIT);
            self->Join();
            joined = true;
        },
        Varn::ThreadDescription{"SelfJoin", 0});
    self = &thread;
    const uint32_t id = thread.Start();
    ASSERT_NE(id, 0u);
    go.Set();
    ASSERT_TRUE(Eventually([&] { return joined.load(); }));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"status != WAIT_FAILED"}));
    // The thread released itself; the object has nothing left to join.
    EXPECT_TRUE(Eventually([&] { return !ThreadExists(id); }));
    EXPECT_EQ(thread.GetId(), 0u);
}

void JoinIdleThreadWithoutCoreFile()
{
    rlimit none;
    none.rlim_cur = 0;
    none.rlim_max = 0;
    setrlimit(RLIMIT_CORE, &none);
    Varn::ThreadWin32 thread([] {}, Varn::ThreadDescription{"Idle", 0});
    thread.Join();
}

TEST(JoinFailureDeathTest, FailedJoinIsFatalByDefault)
{
    EXPECT_EXIT(JoinIdleThreadWithoutCoreFile(), testing::KilledBySignal(SIGTRAP),
                "kal/varn/concurrent/win32/ThreadWin32:[0-9]+ - status != WAIT_FAILED");
}
} // namespace
