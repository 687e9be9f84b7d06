#pragma once
// The application's view of the screen it draws to: the current mode, and
// the graphics device it owns.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/application/DisplayMode.h"

namespace Varn
{
class Display : public RefCounter
{
public:
    // Takes the mode as the current one after telling the game of it.
    virtual bool SetMode(const DisplayMode& mode) = 0;
    virtual int32_t SetPosition(int32_t x, int32_t y) = 0;
    // Once per frame on the main thread, before the game's frame.
    virtual void Update(float dt) = 0;

    const DisplayMode& GetMode() const { return m_mode; }

protected:
    // 720 x 480 windowed until a window description sets it.
    DisplayMode m_mode{720, 480, false, false};
};

// The display over the graphics device; the platform's display derives from it.
class DisplayDx11 : public Display
{
};
} // namespace Varn
