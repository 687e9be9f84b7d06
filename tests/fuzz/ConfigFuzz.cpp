// The configuration file reader on arbitrary text. Whatever it loads must
// survive a save and a second load unchanged: the user's configuration is
// written back at every exit, so anything that does not read back is lost.
#include "FuzzSupport.h"
#include "varn/Containers.h"
#include "varn/app/config/Config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::Config loaded;
    Varn::Config::Load(loaded, stream);

    Varn::MemoryStream saved;
    VarnFuzz::Require(Varn::Config::Save(loaded, saved));
    saved.Seek(0, 0);
    Varn::Config reloaded;
    Varn::Config::Load(reloaded, saved);

    Varn::Vector<Varn::UtfString> keys;
    loaded.GetTopLevelKeys(keys);
    for (const Varn::UtfString& key : keys)
    {
        Varn::UtfString before;
        Varn::UtfString after;
        loaded.GetString(key, before, Varn::UtfString());
        reloaded.GetString(key, after, Varn::UtfString());
        VarnFuzz::Require(before == after);
    }
    return 0;
}
