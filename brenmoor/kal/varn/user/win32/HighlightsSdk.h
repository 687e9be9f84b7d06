#pragma once
// The video-highlights service the clip recorder talks to: a core made for
// the application, then highlight definitions, groups, highlights and the
// group summary, each asynchronous with a completion that receives a return
// code (below 0: failure). Completions may come on any thread.
//
// This system has no such service: HighlightsSdkNone fails the creation with
// HIGHLIGHTS_NOT_AVAILABLE, which leaves the recorder inert.
#include <cstdint>
#include <functional>

#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
constexpr int32_t HIGHLIGHTS_SUCCESS = 0;
constexpr int32_t HIGHLIGHTS_NOT_AVAILABLE = -1;
// The service is older than the user's, or the user's installation too old.
constexpr int32_t HIGHLIGHTS_SDK_TOO_OLD = -1003;
constexpr int32_t HIGHLIGHTS_INSTALLATION_TOO_OLD = -1002;
// Compatible, but one side should update.
constexpr int32_t HIGHLIGHTS_SDK_OUTDATED = 1001;
constexpr int32_t HIGHLIGHTS_INSTALLATION_OUTDATED = 1002;

// Permission of a scope.
constexpr int32_t HIGHLIGHTS_PERMISSION_GRANTED = 0;
constexpr int32_t HIGHLIGHTS_PERMISSION_MUST_ASK = 1;
constexpr int32_t HIGHLIGHTS_PERMISSION_DENIED = 2;
constexpr int32_t HIGHLIGHTS_SCOPE_COUNT = 3;

struct HighlightDefinition
{
    UtfString id;
    bool userInterest = true;
    uint32_t tags = 0;
    uint32_t significance = 0;
    // Locale -> name.
    Map<UtfString, UtfString> names;
};

class HighlightsSdk
{
public:
    using Completion = std::function<void(int32_t code)>;

    struct CreateResult
    {
        int32_t code = HIGHLIGHTS_NOT_AVAILABLE;
        uint16_t versionMajor = 0;
        uint16_t versionMinor = 0;
        UtfString installedVersion;
        int32_t permissions[HIGHLIGHTS_SCOPE_COUNT] = {
            HIGHLIGHTS_PERMISSION_DENIED, HIGHLIGHTS_PERMISSION_DENIED, HIGHLIGHTS_PERMISSION_DENIED};
    };

    virtual ~HighlightsSdk() = default;

    // Makes the core for the application with the scopes it needs.
    virtual CreateResult Create(const UtfString& appName, const Vector<int32_t>& scopes) = 0;
    virtual void Release() = 0;
    virtual void RequestPermissions(const Vector<int32_t>& scopes, Completion completion) = 0;
    virtual void Configure(const UtfString& defaultLocale, const Vector<HighlightDefinition>& definitions,
                           Completion completion) = 0;
    virtual void OpenGroup(const UtfString& groupId, const Map<UtfString, UtfString>& descriptions,
                           Completion completion) = 0;
    virtual void CloseGroup(const UtfString& groupId, bool destroyHighlights, Completion completion) = 0;
    virtual void SetVideoHighlight(const UtfString& highlightId, const UtfString& groupId,
                                   int32_t startDeltaMs, int32_t endDeltaMs, Completion completion) = 0;
    virtual void OpenSummary(const UtfString& groupId, uint32_t tagFilter, uint32_t significanceFilter,
                             Completion completion) = 0;

    // The name of a return code for the log.
    static UtfString CodeName(int32_t code);
};

class HighlightsSdkNone : public HighlightsSdk
{
public:
    CreateResult Create(const UtfString& /*appName*/, const Vector<int32_t>& /*scopes*/) override
    {
        return CreateResult();
    }
    void Release() override {}
    void RequestPermissions(const Vector<int32_t>&, Completion) override {}
    void Configure(const UtfString&, const Vector<HighlightDefinition>&, Completion) override {}
    void OpenGroup(const UtfString&, const Map<UtfString, UtfString>&, Completion) override {}
    void CloseGroup(const UtfString&, bool, Completion) override {}
    void SetVideoHighlight(const UtfString&, const UtfString&, int32_t, int32_t, Completion) override {}
    void OpenSummary(const UtfString&, uint32_t, uint32_t, Completion) override {}
};
} // namespace Varn
