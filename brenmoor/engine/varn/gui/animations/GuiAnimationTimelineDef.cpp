#include "varn/gui/animations/GuiAnimationTimelineDef.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/animations/GuiTextureAnimationDef.h"
#include "varn/gui/animations/GuiTransformationAnimationDef.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <iterator>

namespace Varn
{
namespace
{
template <class Frames>
void SaveFrames(const Frames& frames, PTree& animations, const char* key)
{
    if (frames.empty())
        return;
    PTree& block = animations.AddChild(key, UtfString());
    for (const auto& entry : frames)
        entry.second->Save(block);
}
} // namespace

GuiAnimationTimelineDef::GuiAnimationTimelineDef(const GuiAnimationTimelineDef& other) : RefCounter()
{
    for (const SharedPtr<GuiAnimationDef>& anim : other.m_anims)
    {
        if (anim->GetType() == "texture")
            m_anims.push_back(
                MakeShared<GuiTextureAnimationDef>(static_cast<const GuiTextureAnimationDef&>(*anim)));
        else
            m_anims.push_back(MakeShared<GuiTransformationAnimationDef>(
                static_cast<const GuiTransformationAnimationDef&>(*anim)));
    }
    for (const auto& entry : other.m_textureFrames)
    {
        SharedPtr<GuiTextureAnimFrame> frame = MakeShared<GuiTextureAnimFrame>(entry.first);
        frame->m_textureIndex = entry.second->m_textureIndex;
        m_textureFrames.emplace(entry.first, frame);
    }
    for (const auto& entry : other.m_transformationFrames)
    {
        SharedPtr<GuiTransformationAnimFrame> frame = MakeShared<GuiTransformationAnimFrame>(entry.first);
        frame->CopyValues(*entry.second);
        m_transformationFrames.emplace(entry.first, frame);
    }
}

void GuiAnimationTimelineDef::Load(const PTree& animations, const GuiDef& owner)
{
    if (const PTree* block = animations.FindChild("transformation"))
    {
        for (const PTree::Child& child : *block)
        {
            const uint32_t number = static_cast<uint32_t>(TextToInt(child.first));
            SharedPtr<GuiAnimationFrame> frame = GetOrCreateFrame(number, TRANSFORMATION);
            frame->Load(*block);
            GuiTransformationAnimFrame& key = static_cast<GuiTransformationAnimFrame&>(*frame);
            if (key.m_main)
            {
                // A main frame stands for the item at rest.
                key.m_offset[0] = key.m_offset[1] = 0.0f;
                key.m_scale[0] = owner.m_scale[0];
                key.m_scale[1] = owner.m_scale[1];
                key.m_rotation = 0.0f;
                key.m_alpha = 0.0f;
                key.m_hasOffsetX = key.m_hasOffsetY = key.m_hasScaleX = key.m_hasScaleY = true;
                key.m_hasRotation = key.m_hasAlpha = true;
            }
        }
    }
    if (const PTree* block = animations.FindChild("texture"))
    {
        for (const PTree::Child& child : *block)
            GetOrCreateFrame(static_cast<uint32_t>(TextToInt(child.first)), TEXTURE)->Load(*block);
    }
    if (const PTree* block = animations.FindChild("anims"))
    {
        for (const PTree::Child& child : *block)
            LoadAnimation(child.first, child.second);
    }
}

void GuiAnimationTimelineDef::Save(PTree& itemBlock) const
{
    if (Empty())
        return;
    PTree& animations = itemBlock.AddChild("animations", UtfString());
    SaveFrames(m_textureFrames, animations, "texture");
    SaveFrames(m_transformationFrames, animations, "transformation");
    if (m_anims.empty())
        return;
    PTree& anims = animations.AddChild("anims", UtfString());
    for (const SharedPtr<GuiAnimationDef>& anim : m_anims)
        anim->Save(anims);
}

bool GuiAnimationTimelineDef::HasAnimation(const UtfString& name) const
{
    for (const SharedPtr<GuiAnimationDef>& anim : m_anims)
    {
        if (anim->GetName() == name)
            return true;
    }
    return false;
}

GuiAnimationDef* GuiAnimationTimelineDef::GetAnimation(const UtfString& name, bool texture) const
{
    const char* type = texture ? "texture" : "transformation";
    for (const SharedPtr<GuiAnimationDef>& anim : m_anims)
    {
        if (anim->GetName() == name && anim->GetType() == type)
            return anim.get();
    }
    return nullptr;
}

SharedPtr<GuiAnimationFrame> GuiAnimationTimelineDef::GetOrCreateFrame(uint32_t number, int32_t kind)
{
    if (kind != TRANSFORMATION && kind != TEXTURE)
        return SharedPtr<GuiAnimationFrame>();
    const bool taken =
        kind == TEXTURE ? m_textureFrames.count(number) != 0 : m_transformationFrames.count(number) != 0;
    if (taken)
        GuiUtils::LogOptional("Item alread have frame number: " + UtfString::FromUInt(number), VARN_SOURCE,
                              __LINE__);
    if (kind == TEXTURE)
    {
        SharedPtr<GuiTextureAnimFrame>& frame = m_textureFrames[number];
        if (!frame)
            frame = MakeShared<GuiTextureAnimFrame>(number);
        return frame;
    }
    SharedPtr<GuiTransformationAnimFrame>& frame = m_transformationFrames[number];
    if (!frame)
        frame = MakeShared<GuiTransformationAnimFrame>(number);
    return frame;
}

void GuiAnimationTimelineDef::LoadAnimation(const UtfString& name, const PTree& block)
{
    if (block.GetValue("type", "transformation") == "transformation")
        LoadTransformationAnimation(name, block);
    else
        LoadTextureAnimation(name, block);
}

void GuiAnimationTimelineDef::LoadTextureAnimation(const UtfString& name, const PTree& block)
{
    if (m_textureFrames.empty())
        return;
    SharedPtr<GuiTextureAnimationDef> anim = MakeShared<GuiTextureAnimationDef>(name);
    anim->Load(block);
    const uint32_t start = anim->m_start;
    const uint32_t end = anim->m_end;
    auto& frames = m_textureFrames;

    auto scan = frames.begin();
    if (frames.count(start) == 0)
    {
        const auto next = frames.lower_bound(start);
        if (next == frames.begin())
            anim->AddFrame(start, next->second);
        else if (next != frames.end())
        {
            SharedPtr<GuiTextureAnimFrame> frame = MakeShared<GuiTextureAnimFrame>(start);
            frame->Interpolate(*std::prev(next)->second, *next->second);
            anim->AddFrame(start, frame);
        }
        scan = next;
    }
    for (; scan != frames.end() && scan->first <= end; ++scan)
    {
        if (scan->first >= start)
            anim->AddFrame(scan->first, scan->second);
    }
    if (frames.count(end) == 0)
    {
        auto next = frames.lower_bound(end);
        if (next == frames.end())
            next = std::prev(frames.end());
        if (next == frames.begin())
            anim->AddFrame(end, next->second);
        else
        {
            // Past the last key frame this extrapolates from the last two.
            SharedPtr<GuiTextureAnimFrame> frame = MakeShared<GuiTextureAnimFrame>(end);
            frame->Interpolate(*std::prev(next)->second, *next->second);
            anim->AddFrame(end, frame);
        }
    }
    m_anims.push_back(anim);
}

void GuiAnimationTimelineDef::LoadTransformationAnimation(const UtfString& name, const PTree& block)
{
    if (m_transformationFrames.empty())
        return;
    SharedPtr<GuiTransformationAnimationDef> anim = MakeShared<GuiTransformationAnimationDef>(name);
    anim->Load(block);
    const uint32_t start = anim->m_start;
    const uint32_t end = anim->m_end;
    auto& frames = m_transformationFrames;

    auto scan = frames.lower_bound(start);
    if (frames.count(start) == 0)
    {
        SharedPtr<GuiTransformationAnimFrame> frame = MakeShared<GuiTransformationAnimFrame>(start);
        // The state reached by the key frames before the start.
        SharedPtr<GuiTransformationAnimFrame> state =
            MakeShared<GuiTransformationAnimFrame>(GUI_SCRATCH_FRAME);
        for (auto it = frames.begin(); it != frames.end() && it->first < start; ++it)
        {
            state = GuiTransformationAnimFrame::Combine(*state, *it->second);
            state->m_frameNumber = it->first;
        }
        const auto next = frames.lower_bound(start);
        if (next != frames.end())
        {
            frame->Interpolate(*state, *next->second);
            anim->AddFrame(start, frame);
            SharedPtr<GuiTransformationAnimFrame> combined =
                GuiTransformationAnimFrame::Combine(*next->second, *frame);
            SharedPtr<GuiTransformationAnimFrame> copy = MakeShared<GuiTransformationAnimFrame>(next->first);
            copy->CopyValues(*combined);
            anim->AddFrame(next->first, copy);
            scan = std::next(next);
        }
        else
        {
            frame->Interpolate(*state, *state);
            anim->AddFrame(start, frame);
            scan = frames.end();
        }
    }
    for (; scan != frames.end() && scan->first <= end; ++scan)
        anim->AddFrame(scan->first, scan->second);
    if (frames.count(end) == 0)
    {
        SharedPtr<GuiTransformationAnimFrame> frame = MakeShared<GuiTransformationAnimFrame>(end);
        auto next = frames.lower_bound(end);
        if (next == frames.end())
        {
            const GuiTransformationAnimFrame& last = *std::prev(frames.end())->second;
            frame->Interpolate(last, last);
        }
        else if (next == frames.begin())
        {
            // Every key frame lies beyond the end: nothing precedes the first
            // one, so the end interpolates from the rest state, as the start
            // does when no key frame comes before it.
            const GuiTransformationAnimFrame rest(GUI_SCRATCH_FRAME);
            frame->Interpolate(rest, *next->second);
        }
        else
            frame->Interpolate(*std::prev(next)->second, *next->second);
        anim->AddFrame(end, frame);
    }
    m_anims.push_back(anim);
}
} // namespace Varn
