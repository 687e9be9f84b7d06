// Blueprint files and entity streams on arbitrary text: the same bytes are
// loaded as blueprints, then read as an entity stream that uses them, and
// what was read is written out and read back into a second world. Level and
// scenario files come from outside the program; none of this may crash,
// hang or leak.
#include "FuzzSupport.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntitySceneSerializer.h"
#include "varn/entity/component/ComponentRecords.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;

    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    blueprints->LoadStream(stream);

    for (const bool keepIds : {true, false})
    {
        stream.Seek(0, 0);
        Varn::IntrusivePtr<Varn::EntityManager> world(new Varn::EntityManager());
        Varn::EntitySceneSerializer serializer(blueprints, ~uint64_t(0), keepIds, false);
        serializer.Read(stream, *world);

        Varn::MemoryStream written;
        serializer.Write(written, *world->GetEntitiesState());
        written.Seek(0, 0);
        Varn::IntrusivePtr<Varn::EntityManager> copy(new Varn::EntityManager());
        serializer.Read(written, *copy);
    }
    return 0;
}
