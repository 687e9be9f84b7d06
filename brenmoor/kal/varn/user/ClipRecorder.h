#pragma once
// The highlight clip recorder: play grouped into sessions (one highlight
// group each), highlights reported into an open session.
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
class ClipRecorderSession
{
public:
    virtual ~ClipRecorderSession() = default;
    virtual void OpenGroup() = 0;
    virtual void CloseGroup(bool showSummary) = 0;
    virtual void SetVideoHighlight(const UtfString& highlightId, int32_t secondsBefore,
                                   int32_t secondsAfter) = 0;
};

// One highlight kind of the game: 1 milestone, 2 achievement, 3 incident.
struct GameHighlight
{
    int32_t type = 0;
    UtfString id;
};

class ClipRecorder
{
public:
    virtual ~ClipRecorder() = default;
    virtual void Init(const Vector<GameHighlight>& highlights) = 0;
    virtual void Update() = 0;
    // Null when clips cannot be recorded.
    virtual ClipRecorderSession* CreateSession(const UtfString& name) = 0;
    virtual void ReleaseSession(const UtfString& name) = 0;
};
} // namespace Varn
