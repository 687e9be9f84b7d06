#pragma once
// The clip recorder over the video-highlights service (HighlightsSdk). With
// no such service (this system's default) the creation fails, which is
// logged, and the recorder stays inert: no session, every operation nothing.
#include <atomic>
#include <mutex>

#include "varn/IdString.h"
#include "varn/UniquePtr.h"
#include "varn/container/UnorderedMap.h"
#include "varn/user/ClipRecorder.h"
#include "varn/user/win32/HighlightsSdk.h"

namespace Varn
{
struct ApplicationDesc;
class ClipRecorderWin32;

class ClipRecorderSessionWin32 : public ClipRecorderSession
{
public:
    // Failed group openings retried before giving up.
    static constexpr uint32_t MAX_RETRIES = 3;

    ClipRecorderSessionWin32(const UtfString& name, ClipRecorderWin32* recorder);

    void OpenGroup() override;
    void CloseGroup(bool showSummary) override;
    void SetVideoHighlight(const UtfString& highlightId, int32_t secondsBefore,
                           int32_t secondsAfter) override;

    const UtfString& GetName() const { return m_name; }
    bool IsOpen() const { return m_open.load(std::memory_order_acquire); }
    uint32_t GetRetryCount() const { return m_retries.load(std::memory_order_acquire); }

private:
    void OpenSummary();

    UtfString m_name;
    std::atomic<bool> m_open;
    std::atomic<uint32_t> m_retries;
    ClipRecorderWin32* m_recorder;
};

class ClipRecorderWin32 : public ClipRecorder
{
public:
    // Failed configurations retried before giving up.
    static constexpr uint32_t MAX_RETRIES = 3;
    static constexpr uint32_t SIGNIFICANCE_VERY_GOOD = 0x200;

    // Over no highlights service.
    explicit ClipRecorderWin32(const ApplicationDesc& desc);
    // Over the given service (owned).
    ClipRecorderWin32(const ApplicationDesc& desc, UniquePtr<HighlightsSdk> sdk);
    ~ClipRecorderWin32() override;

    void Init(const Vector<GameHighlight>& highlights) override;
    // Destroys released sessions whose group is closed.
    void Update() override;
    ClipRecorderSession* CreateSession(const UtfString& name) override;
    void ReleaseSession(const UtfString& name) override;

    // Without "!", then ":" and " " as "_".
    static UtfString CleanName(const UtfString& name);
    // 1 -> 1 (milestone), 2 -> 2 (achievement), 3 -> 4 (incident), else 0.
    static uint32_t TagBits(int32_t type);

    const UtfString& GetAppName() const { return m_appName; }
    bool HasCore() const { return m_hasCore; }
    uint32_t GetRetryCount() const { return m_retries.load(std::memory_order_acquire); }
    const Vector<HighlightDefinition>& GetDefinitions() const { return m_definitions; }
    size_t GetSessionCount() const;

private:
    friend class ClipRecorderSessionWin32;

    void Configure();
    bool HasHighlights() const { return m_hasHighlights.load(std::memory_order_acquire); }

    UniquePtr<HighlightsSdk> m_sdk;
    bool m_hasCore;
    std::atomic<bool> m_hasHighlights;
    UtfString m_appName;
    UtfString m_defaultLocale;
    Vector<HighlightDefinition> m_definitions;
    std::atomic<uint32_t> m_retries;
    mutable std::mutex m_mutex;
    UnorderedMap<IdString, UniquePtr<ClipRecorderSessionWin32>> m_sessions;
    Vector<ClipRecorderSessionWin32*> m_waiting;
};
} // namespace Varn
