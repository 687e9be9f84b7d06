#pragma once
// The running animations of one GUI scene. For now an empty shell: items
// start, stop and drop their animations through it, and the scene advances
// it each frame, but no animation plays yet.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class GuiAnimationDef;
class GuiItem;

// How an animation plays.
struct GuiAnimationPlayParams
{
    int32_t m_loops = 1;
    bool m_reverse = false;
    bool m_hold = false;
    bool m_randomStart = false;
    float m_timeScale = 1.0f;
};

// A running animation.
class GuiAnimation : public RefCounter
{
};

class GuiAnimationsSystem
{
public:
    GuiAnimationsSystem() = default;
    GuiAnimationsSystem(const GuiAnimationsSystem&) = delete;
    GuiAnimationsSystem& operator=(const GuiAnimationsSystem&) = delete;

    void Update(float dt) { (void)dt; }
    IntrusivePtr<GuiAnimation> StartAnimation(const GuiAnimationDef& definition, GuiItem* item,
                                              const GuiAnimationPlayParams& params)
    {
        (void)definition;
        (void)item;
        (void)params;
        return IntrusivePtr<GuiAnimation>();
    }
    void StopAnimation(const UtfString& name, GuiItem* item)
    {
        (void)name;
        (void)item;
    }
    void RemoveItemAnimations(GuiItem* item) { (void)item; }
};
} // namespace Varn
