#include "varn/concurrent/win32/ThreadWin32.h"

#include "varn/base/Errors.h"
#include "varn/compat/crash/CrashHandler.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace Varn
{
namespace
{
// The outcome of waiting for a thread, in the engine's terms.
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

// The stack the engine asks for its threads: they run small loops. On the
// original platform this size is only what the thread commits at first; the
// address range reserved for the stack is the executable's default of 1 MiB,
// so a deep call chain (a script parser unwinding an error from its deepest
// level) still fits. Linux has one size for both, so threads get the reserve.
constexpr size_t THREAD_STACK_SIZE = 0x20000;
constexpr size_t THREAD_STACK_RESERVE = 0x100000;
static_assert(THREAD_STACK_RESERVE >= THREAD_STACK_SIZE, "the reserve holds the committed stack");

// The kernel keeps thread names of at most 15 bytes.
constexpr size_t MAX_THREAD_NAME_BYTES = 15;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t SANITIZER_STACK_FACTOR = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t SANITIZER_STACK_FACTOR = 8;
#else
constexpr size_t SANITIZER_STACK_FACTOR = 1;
#endif
#else
constexpr size_t SANITIZER_STACK_FACTOR = 1;
#endif

// Nice value for a priority relative to the process: the lowest priority
// runs at +10, the highest at -10.
int32_t NiceFor(int32_t priority, int32_t baseNice)
{
    int32_t offset;
    if (priority <= THREAD_PRIORITY_IDLE)
        offset = 19 - baseNice;
    else if (priority >= THREAD_PRIORITY_TIME_CRITICAL)
        offset = -20 - baseNice;
    else
        offset = std::clamp(-5 * priority, -10, 10);
    return std::clamp(baseNice + offset, -20, 19);
}

// The name cut to what the kernel keeps, without splitting a UTF-8 sequence.
void CopyThreadName(const UtfString& name, char (&out)[MAX_THREAD_NAME_BYTES + 1])
{
    size_t length = std::min(name.size(), MAX_THREAD_NAME_BYTES);
    if (length < name.size())
    {
        while (length > 0 && (static_cast<unsigned char>(name.c_str()[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, name.c_str(), length);
    out[length] = '\0';
}
} // namespace

ThreadWin32::ThreadWin32(boost::function<void()>&& function, const ThreadDescription& description)
    : ThreadAbstract(std::move(function), description), m_handle(), m_running(false), m_id(0), m_started(),
      m_baseNice(0)
{
}

ThreadWin32::~ThreadWin32()
{
    if (m_running)
        Join();
}

size_t ThreadWin32::GetStackSize()
{
    // AddressSanitizer surrounds every local with red zones.
    const size_t wanted = THREAD_STACK_RESERVE * SANITIZER_STACK_FACTOR;
    const long minimum = PTHREAD_STACK_MIN;
    return std::max(wanted, static_cast<size_t>(minimum > 0 ? minimum : 0));
}

uint32_t ThreadWin32::Start()
{
    // A second thread on the same object would lose the first one, which
    // still runs on this object.
    if (m_running)
        return 0;

    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    m_baseNice = errno == 0 ? nice : 0;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return 0;
    int result = pthread_attr_setstacksize(&attributes, GetStackSize());
    if (result == 0)
        result = pthread_create(&m_handle, &attributes, &ThreadWin32::ThreadProc, this);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        m_handle = pthread_t();
        m_id = 0;
        return 0;
    }
    m_running = true;
    m_started.Wait(INFINITE_WAIT);
    return m_id;
}

void* ThreadWin32::ThreadProc(void* argument)
{
    ThreadWin32* self = static_cast<ThreadWin32*>(argument);
    // The crash report of a stack overflow needs a stack of its own.
    const Compat::ScopedAltStack crashStack;

    // Debuggers, top and the crash report show the kernel's thread name.
    char name[MAX_THREAD_NAME_BYTES + 1];
    CopyThreadName(self->m_name, name);
    pthread_setname_np(pthread_self(), name);

    // Raising a priority needs privileges the game usually lacks; the thread
    // then runs at the process's priority.
    const pid_t tid = gettid();
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(self->m_priority, self->m_baseNice));

    self->m_id = static_cast<uint32_t>(tid);
    self->m_started.Set();

    self->m_function();
    return nullptr;
}

void ThreadWin32::Join()
{
    // pthread_join waits and releases in one call. A thread joining itself
    // would wait forever: that is the failed wait, and the thread is then
    // left to release itself when it ends. Without a joinable thread both the
    // wait and the release fail.
    const int result = m_running ? pthread_join(m_handle, nullptr) : ESRCH;
    const uint32_t status = result == 0 ? WAIT_OBJECT_0 : WAIT_FAILED;
    VARN_CHECK(status != WAIT_FAILED);
    int close_status = 0;
    if (result == 0)
        close_status = 1;
    else if (result == EDEADLK)
        close_status = pthread_detach(m_handle) == 0 ? 1 : 0;
    VARN_CHECK(close_status != 0);

    m_handle = pthread_t();
    m_running = false;
    m_id = 0;
}
} // namespace Varn
