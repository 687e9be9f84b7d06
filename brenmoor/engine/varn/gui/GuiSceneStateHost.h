#pragma once
// The owner of GUI scene state buffers. The thread that owns a GUI scene
// locks a buffer for writing, writes a frame into it and unlocks it; the
// render pass later locks a buffer for reading. LockForWrite resets the state
// before handing it out.
#include "varn/RefCounter.h"

#include <cstdint>

namespace Varn
{
class GuiSceneState;

class GuiSceneStateHost : public RefCounter
{
public:
    ~GuiSceneStateHost() override = default;

    // The state of that buffer, reset, or null when it may not be written now.
    virtual GuiSceneState* LockForWrite(int32_t bufferIndex) = 0;
    virtual void UnlockWrite(GuiSceneState* state) = 0;
    // The state of that buffer, or null when it may not be read now.
    virtual GuiSceneState* LockForRead(int32_t bufferIndex) = 0;
    virtual void UnlockRead(GuiSceneState* state) = 0;
};
} // namespace Varn
