#include "varn/gui/animations/GuiAnimationsSystem.h"

#include "varn/base/Errors.h"
#include "varn/gui/animations/GuiAnimationDef.h"
#include "varn/gui/animations/GuiTextureAnimation.h"
#include "varn/gui/animations/GuiTransformationAnimation.h"
#include "varn/math/Random.h"

#include <algorithm>

namespace Varn
{
namespace
{
constexpr float FRAMES_PER_SECOND = 30.0f;
} // namespace

GuiAnimation::GuiAnimation(const GuiAnimationDef& definition, GuiItem* item, GuiAnimationsSystem* system,
                           const GuiAnimationPlayParams& params)
    : m_name(definition.GetName()), m_system(system), m_item(item), m_kind(IdString(definition.GetType())),
      m_duration(static_cast<float>(static_cast<int32_t>(definition.m_end - definition.m_start)) /
                 FRAMES_PER_SECOND * params.m_timeScale),
      m_params(params)
{
    if (m_system != nullptr)
        m_system->Register(this);
    if (m_params.m_randomStart)
        m_elapsed = Math::RandomUnitFloat(Random::GetEngine()) * m_duration;
}

GuiAnimation::~GuiAnimation()
{
    if (m_system != nullptr)
        m_system->Unregister(this);
}

void GuiAnimation::Finish()
{
    ApplyEnd();
    m_stopped = true;
}

void GuiAnimation::Stop()
{
    m_stopped = true;
    m_item = nullptr;
}

float GuiAnimation::SegmentPosition(float start, float end) const
{
    const float u = start == end ? 1.0f : (m_elapsed - start) / (end - start);
    return std::min(std::max(u, 0.0f), 1.0f);
}

float GuiAnimation::KeyTime(uint32_t key, uint32_t startFrame) const
{
    // The unsigned difference either way round is the distance in frames.
    const uint32_t frames = key > startFrame ? key - startFrame : startFrame - key;
    return static_cast<float>(frames) / FRAMES_PER_SECOND * m_params.m_timeScale;
}

GuiAnimationsSystem::GuiAnimationsSystem() : m_running(16)
{
    m_running.max_load_factor(1.0f);
}

GuiAnimationsSystem::~GuiAnimationsSystem()
{
    // Animations kept by callers outlive the system: they lose it and
    // their items, which go with the scene.
    for (GuiAnimation* animation : m_live)
        animation->DetachSystem();
    m_live.clear();
    m_running.clear();
}

IntrusivePtr<GuiAnimation> GuiAnimationsSystem::StartAnimation(const GuiAnimationDef& definition,
                                                               GuiItem* item,
                                                               const GuiAnimationPlayParams& params)
{
    if (definition.GetFrameCount() < 2 || item == nullptr)
        return IntrusivePtr<GuiAnimation>();
    IntrusivePtr<GuiAnimation> animation;
    if (definition.GetType() == "transformation")
        animation = new GuiTransformationAnimation(definition, item, this, params);
    else
        animation = new GuiTextureAnimation(definition, item, this, params);
    m_running[animation] = true;
    return animation;
}

void GuiAnimationsSystem::Update(float dt)
{
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        if (!it->second)
        {
            ++it;
            continue;
        }
        // Keeps the animation alive while it runs even if the entry goes.
        const IntrusivePtr<GuiAnimation> anim = it->first;
        VARN_CHECK(anim);
        if (!anim || anim->Update(dt) == 1)
            it = m_running.erase(it);
        else
            ++it;
    }
}

void GuiAnimationsSystem::StopAnimation(const UtfString& name, GuiItem* item)
{
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        const IntrusivePtr<GuiAnimation> animation = it->first;
        if (animation && animation->GetItem() == item && animation->GetName() == name)
        {
            animation->Reset();
            it = m_running.erase(it);
        }
        else
            ++it;
    }
}

void GuiAnimationsSystem::RemoveItemAnimations(GuiItem* item)
{
    if (item == nullptr)
        return;
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        if (it->first && it->first->GetItem() == item)
            it = m_running.erase(it);
        else
            ++it;
    }
    // Those a caller still keeps must not reach the item any more.
    for (GuiAnimation* animation : m_live)
        if (animation->GetItem() == item)
            animation->DetachItem();
}
} // namespace Varn
