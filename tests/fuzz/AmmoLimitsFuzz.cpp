// The ammunition limits file on arbitrary text, read by the weapon manager
// as a world's systems read it, then asked for every name the file gives.
#include "FuzzSupport.h"
#include "tarvik/gameplay/GameplayManagers.h"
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

    // What the manager answers for every key the reader gives.
    Varn::MemoryStream text;
    if (!VarnFuzz::Fill(text, data, size))
        return 0;
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(text);
    if (const Varn::PTree* limits = tree.FindChild("ammo_limits"))
    {
        for (const Varn::PTree::Child& entry : *limits)
            weapons.GetAmmoLimit(entry.first);
    }
    if (const Varn::PTree* weakness = tree.FindChild("weakness_parameters"))
    {
        for (const Varn::PTree::Child& entry : *weakness)
            weapons.GetWeaknessParameter(entry.first, 1.0);
    }
    return 0;
}
