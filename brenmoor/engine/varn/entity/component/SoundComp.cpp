#include "varn/entity/component/SoundComp.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"

namespace Varn
{
void SoundComp::RemoveSound(IdString key)
{
    for (auto sound = m_sounds.begin(); sound != m_sounds.end(); ++sound)
    {
        if (sound->m_name == key || sound->m_startName == key || sound->m_endName == key)
        {
            m_sounds.erase(sound);
            return;
        }
    }
    if (enable_logs)
        Log((UtfString("SoundComp: Could not find: ") + key.GetString() + ". Unable to remove.").c_str(),
            VARN_SOURCE, __LINE__);
}
} // namespace Varn
