#pragma once
// A PS4 pad as the input context holds it: each update reads the pad's state
// from the PS4 pad library through its handle and posts an event for every
// button that went down or up, every stick that moved and every trigger that
// changed. Light bar and vibration requests go to the library.
#include <atomic>
#include <cstdint>

#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/input/Controller.h"
#include "varn/input/ps4/Ps4PadLibrary.h"
#include "varn/input/win32/InputContextWin32.h"

namespace Varn
{
class PadPs4 : public PadExt
{
public:
    // handle is a library handle; the pad never closes it.
    PadPs4(InputContextWin32* context, const ControllerId& id, int32_t handle);
    PadPs4(InputContextWin32* context, const ControllerId& id, int32_t handle, Ps4PadLibrary& library);

    ControllerId GetId() const override { return m_id; }
    // Stick 0 the left stick, any other the right one; -1 to 1, up positive.
    void GetStick(int32_t stick, float& x, float& y) const override;
    bool IsButtonDown(KeyCode code) const override;
    // Trigger 0 the left trigger, any other the right one; 0 to 1.
    float GetTrigger(int32_t trigger) const override;
    // Values outside 0 to 1 are held at the nearest limit.
    void SetVibration(float low, float high) override;
    void SetLightColor(float r, float g, float b) override;
    void Update(float dt) override;

    // The library's result of the last light or vibration request.
    uint32_t GetLastRequestResult() const { return m_lastRequestResult.load(); }

private:
    InputContextWin32* m_context;
    ControllerId m_id;
    int32_t m_handle;
    Ps4PadLibrary& m_library;
    // The last state read; all zero until the first update.
    Ps4PadState m_state;
    // The setters may run on any thread.
    std::atomic<uint32_t> m_lastRequestResult{0};
};

// The PS4 pads of the context's device refresh: starts the library and opens
// its four user slots when created; a slot whose pad is connected is a pad.
class PadPs4Source : public PadSource
{
public:
    explicit PadPs4Source(Ps4PadLibrary& library);
    void EnumeratePads(Vector<ControllerId>& ids) override;
    UniquePtr<PadExt> CreatePad(InputContextWin32& context, const ControllerId& id) override;
    // True once for every batch of pads attached or detached since the last call.
    bool TakeRefreshRequest() override;

private:
    Ps4PadLibrary& m_library;
    int32_t m_handles[PS4PAD_USER_COUNT] = {};
    uint32_t m_seenChanges = 0;
};
} // namespace Varn
