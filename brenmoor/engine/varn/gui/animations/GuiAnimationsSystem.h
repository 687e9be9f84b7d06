#pragma once
// Running GUI animations and the system of a GUI scene that advances them.
// A transformation animation writes an item's animation offset, scale,
// rotation and alpha; a texture animation steps an image through the frames
// of its material's texture animation. Times are seconds; key frame numbers
// count frames at 30 per second, scaled by the play parameters.
//
// A scene's system and its animations are used only by the thread that
// updates the scene. Script commands may keep an animation after the system
// has dropped it; the system tells every animation it made when their item
// or the system itself goes, so a kept animation never reaches a dead item.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
class GuiAnimationDef;
class GuiAnimationsSystem;
class GuiItem;

// How an animation plays.
struct GuiAnimationPlayParams
{
    // Plays still to go; 0: finished; negative: without end.
    int32_t m_loops = 1;
    // From the definition's end frame to its start frame.
    bool m_reverse = false;
    // After the last play keep the final values instead of the first ones.
    bool m_hold = false;
    // Begin at a random point of the first play.
    bool m_randomStart = false;
    // Multiplies every time: 2 plays twice as long.
    float m_timeScale = 1.0f;
};

// One stretch of a value between two key frames.
struct GuiScalarAnimSegment
{
    float m_start;
    float m_end;
    float m_from;
    float m_to;
};

struct GuiVectorAnimSegment
{
    float m_start;
    float m_end;
    float m_from[2];
    float m_to[2];
};

// A running animation of one definition on one item.
class GuiAnimation : public RefCounter
{
public:
    GuiAnimation(const GuiAnimationDef& definition, GuiItem* item, GuiAnimationsSystem* system,
                 const GuiAnimationPlayParams& params);
    GuiAnimation(const GuiAnimation&) = delete;
    GuiAnimation& operator=(const GuiAnimation&) = delete;
    ~GuiAnimation() override;

    // 1 when the animation has finished, 0 while it goes on.
    virtual int32_t Update(float dt) = 0;
    // The item back to the animation's first values, the animation to time 0.
    virtual void Reset() = 0;
    // The animation's final values on the item.
    virtual void ApplyEnd() = 0;

    // Skips to the end; the system drops the animation at its next update.
    void Finish();
    // Abandons the animation: the item keeps its current values.
    void Stop();

    const UtfString& GetName() const { return m_name; }
    IdString GetKind() const { return m_kind; }
    GuiItem* GetItem() const { return m_item; }
    bool IsStopped() const { return m_stopped; }
    float GetElapsed() const { return m_elapsed; }
    float GetDuration() const { return m_duration; }
    const GuiAnimationPlayParams& GetParams() const { return m_params; }

    // The system's notices: the item is gone, or the system is.
    void DetachItem() { m_item = nullptr; }
    void DetachSystem()
    {
        m_system = nullptr;
        m_item = nullptr;
    }

protected:
    // u of a segment at the elapsed time: 1 for a segment without length,
    // clamped to [0, 1].
    float SegmentPosition(float start, float end) const;
    // Key frame k's time from the start frame of the play.
    float KeyTime(uint32_t key, uint32_t startFrame) const;

    bool m_stopped = false;
    UtfString m_name;
    GuiAnimationsSystem* m_system;
    GuiItem* m_item;
    IdString m_kind;
    float m_elapsed = 0.0f;
    float m_duration;
    GuiAnimationPlayParams m_params;
};

class GuiAnimationsSystem
{
public:
    GuiAnimationsSystem();
    GuiAnimationsSystem(const GuiAnimationsSystem&) = delete;
    GuiAnimationsSystem& operator=(const GuiAnimationsSystem&) = delete;
    ~GuiAnimationsSystem();

    // Advances every running animation and drops those that finished.
    void Update(float dt);
    // Null for a definition of fewer than two frames or without an item.
    IntrusivePtr<GuiAnimation> StartAnimation(const GuiAnimationDef& definition, GuiItem* item,
                                              const GuiAnimationPlayParams& params);
    // Every running animation of that name on the item is reset and removed.
    void StopAnimation(const UtfString& name, GuiItem* item);
    // Every running animation of the item is removed without touching it
    // (the item is going); kept ones lose their item.
    void RemoveItemAnimations(GuiItem* item);

    size_t GetRunningCount() const { return m_running.size(); }

    // Animations tell the system when they are made and destroyed.
    void Register(GuiAnimation* animation) { m_live.insert(animation); }
    void Unregister(GuiAnimation* animation) { m_live.erase(animation); }

private:
    struct AddressHash
    {
        std::size_t operator()(const IntrusivePtr<GuiAnimation>& animation) const
        {
            return StlHash<const GuiAnimation*>()(animation.get());
        }
    };
    // The running animations and their active flags; holds one reference each.
    UnorderedMap<IntrusivePtr<GuiAnimation>, bool, AddressHash> m_running;
    // Every animation made here that still exists, running or kept by a caller.
    Set<GuiAnimation*> m_live;
};
} // namespace Varn
