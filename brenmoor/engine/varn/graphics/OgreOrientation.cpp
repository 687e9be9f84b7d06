#include "varn/graphics/OgreOrientation.h"

#include <OgreQuaternion.h>

namespace Varn
{
Math::Quaternion<float> OgreSlerp(float t, const Math::Quaternion<float>& from, const Math::Quaternion<float>& to,
                                  bool shortestPath)
{
    const Ogre::Quaternion p(from.w, from.x, from.y, from.z);
    const Ogre::Quaternion q(to.w, to.x, to.y, to.z);
    const Ogre::Quaternion r = Ogre::Quaternion::Slerp(t, p, q, shortestPath);
    return Math::Quaternion<float>(static_cast<float>(r.w), static_cast<float>(r.x), static_cast<float>(r.y),
                                   static_cast<float>(r.z));
}
} // namespace Varn
