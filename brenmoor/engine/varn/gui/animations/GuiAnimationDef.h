#pragma once
// Key frames and named animation definitions of GUI items. Frame numbers
// count frames at 30 frames per second. A frame object may sit in an item's
// timeline and in several animation definitions at once (shared pointers).
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/data/PTree.h"

#include <cstdint>

namespace Varn
{
constexpr uint32_t GUI_SCRATCH_FRAME = 4294967295u;

class GuiAnimationFrame
{
public:
    explicit GuiAnimationFrame(uint32_t number) : m_frameNumber(number) {}
    virtual ~GuiAnimationFrame() = default;

    // Appends a child keyed by the frame number and writes the values into it.
    virtual void Save(PTree& parent) const;
    // Reads from the first child of the kind's block keyed by this frame's number.
    virtual void Load(const PTree& block) { (void)block; }
    // Sets this frame's values between previous and next by its number.
    virtual void Interpolate(const GuiAnimationFrame& previous, const GuiAnimationFrame& next) = 0;

    uint32_t m_frameNumber;

protected:
    // The child of block that holds this frame's values (an empty tree when none).
    const PTree& FindOwnBlock(const PTree& block) const;
    PTree& AddOwnBlock(PTree& parent) const;
};

class GuiTextureAnimFrame : public GuiAnimationFrame
{
public:
    explicit GuiTextureAnimFrame(uint32_t number) : GuiAnimationFrame(number) {}
    void Save(PTree& parent) const override;
    void Load(const PTree& block) override;
    void Interpolate(const GuiAnimationFrame& previous, const GuiAnimationFrame& next) override;

    // GUI_SCRATCH_FRAME until loaded.
    uint32_t m_textureIndex = GUI_SCRATCH_FRAME;
};

class GuiTransformationAnimFrame : public GuiAnimationFrame
{
public:
    explicit GuiTransformationAnimFrame(uint32_t number) : GuiAnimationFrame(number) {}
    void Save(PTree& parent) const override;
    void Load(const PTree& block) override;
    void Interpolate(const GuiAnimationFrame& previous, const GuiAnimationFrame& next) override;

    // A new frame: the key applied on top of the base (a main key replaces it).
    static SharedPtr<GuiTransformationAnimFrame> Combine(const GuiTransformationAnimFrame& base,
                                                         const GuiTransformationAnimFrame& key);

    bool HasOffset() const { return m_hasOffsetX || m_hasOffsetY; }
    bool HasScale() const { return m_hasScaleX || m_hasScaleY; }
    // Every value and flag of other (not the number).
    void CopyValues(const GuiTransformationAnimFrame& other);

    bool m_hasOffsetX = false;
    bool m_hasOffsetY = false;
    bool m_hasScaleX = false;
    bool m_hasScaleY = false;
    bool m_hasRotation = false;
    bool m_hasAlpha = false;
    float m_offset[2] = {0.0f, 0.0f};
    float m_scale[2] = {1.0f, 1.0f};
    float m_rotation = 0.0f;
    float m_alpha = 0.0f;
    bool m_main = false;
};

class GuiAnimationDef
{
public:
    using FrameMap = Map<uint32_t, SharedPtr<GuiAnimationFrame>>;

    explicit GuiAnimationDef(const UtfString& name) : m_name(name) {}
    virtual ~GuiAnimationDef() = default;

    virtual const UtfString& GetType() const = 0;
    // Writes the name, type and range; frames are rebuilt from the timeline.
    virtual void Save(PTree& parent) const;
    // Reads "start" and "end".
    virtual void Load(const PTree& block);

    // Inserts the frame under number; a taken number is logged and the
    // first frame stays.
    void AddFrame(uint32_t number, const SharedPtr<GuiAnimationFrame>& frame);
    size_t GetFrameCount() const { return m_frames.size(); }
    const FrameMap& GetFrames() const { return m_frames; }
    const UtfString& GetName() const { return m_name; }

    FrameMap m_frames;
    uint32_t m_start = 0;
    uint32_t m_end = 0;

protected:
    void LogTakenFrame(uint32_t number) const;
    // The existing frame with the number (logged), or null.
    GuiAnimationFrame* FindTakenFrame(uint32_t number) const;

    UtfString m_name;
};
} // namespace Varn
