#pragma once
// The sounds an entity plays: at the entity, and at bones of its skeleton.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct SoundComp
{
    VARN_TYPE_NAME("SoundComp")

    struct Sound
    {
        VARN_TYPE_NAME("Sound")

        // The sound definition to play.
        IdString m_name;
        // Started as well when the entity's sounds start; empty for none.
        IdString m_startName;
        // Handed to the sound system together with m_name for the sound's end; empty for none.
        IdString m_endName;
    };

    struct BoneSound
    {
        VARN_TYPE_NAME("BoneSound")

        // The bone the sound follows.
        IdString m_bone;
        IdString m_soundName;
        IdString m_startName;
        IdString m_endName;
    };

    // Takes out the first sound any of whose three names is the key (the
    // later ones move up); a key no sound has is logged and changes nothing.
    void RemoveSound(IdString key);

    // Room for one sound inside the record.
    SmallVector<Sound, 1> m_sounds;
    Vector<BoneSound> m_boneSounds;
};
} // namespace Varn
