// The ammunition limits file on arbitrary text, read by the weapon manager
// as a world's systems read it, then asked for every name the file gives.
#include "FuzzSupport.h"
#include "tarvik/gameplay/ClutterLimiter.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/ogre/OgreDataStream.h"

#include <OgreDataStream.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ogre::DataStreamPtr memory(
        new Ogre::MemoryDataStream(const_cast<uint8_t*>(data), size, false, true));
    Varn::IntrusivePtr<Varn::OgreDataStream> stream(new Varn::OgreDataStream(memory));
    Tarvik::WeaponManager weapons(nullptr);
    weapons.LoadAmmoLimits(stream.get());

    // Every limit the text gives as a plain number is the limiter's.
    Varn::MemoryStream text;
    if (!VarnFuzz::Fill(text, data, size))
        return 0;
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(text);
    const Tarvik::ClutterLimiter& limiter = weapons.GetClutterLimiter();
    if (const Varn::PTree* limits = tree.FindChild("ammo_limits"))
    {
        for (const Varn::PTree::Child& entry : *limits)
            limiter.CanFire(nullptr, Varn::IdString(entry.first.c_str()).GetValue());
    }
    return 0;
}
