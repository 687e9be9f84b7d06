#pragma once
// The animations an entity plays.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct AnimationComp
{
    VARN_TYPE_NAME("AnimationComp")

    struct Anim
    {
        VARN_TYPE_NAME("Anim")

        UtfString m_animName;
        bool m_animLoop = true;
        float m_animTime = 0.0f;
        float m_animFactor = 1.0f;
    };

    // Appends one animation at the end of the list.
    void AddAnimation(const UtfString& name, bool loop, float time, float factor)
    {
        Anim anim;
        anim.m_animName = name;
        anim.m_animLoop = loop;
        anim.m_animTime = time;
        anim.m_animFactor = factor;
        m_animations.push_back(anim);
    }

    Vector<Anim> m_animations;
};
} // namespace Varn
