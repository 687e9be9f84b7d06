// Mission save packages on arbitrary bytes: the input is cut at lines "%%"
// into entries, each a name line and its bytes; a name starting with "z:"
// is stored deflated, any other as it stands. The package is read through
// the mission's load from a save into a game world, which is emptied again.
// Saves come from disk and may be damaged or written under another
// compression setting: none of this may crash, hang, fail a check or leak.
#include "FuzzBlueprints.h"
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/base/CompressedStream.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/physics/Physics.h"


#include <string>

namespace
{
struct SaveFuzzWorld
{
    VarnFuzz::BlueprintSlot blueprints;
    Tarvik::World* world = nullptr;

    SaveFuzzWorld()
    {
        world = VarnFuzz::MakeKeptWorld(blueprints);
    }

    void Empty()
    {
        Varn::Vector<Varn::Entity> all;
        world->GetEntitiesState()->GetAllEntities(all);
        for (const Varn::Entity entity : all)
            if (world->IsEntityAlive(entity))
                world->DestroyEntity(entity);
        world->GetEntityManager()->PublishDestroyed(*world->GetEventManager());
        world->Varn::World::Update(0.033);
        world->GetPhysics()->ProcessDestroyedEntities();
    }
};

SaveFuzzWorld& SaveWorld()
{
    static SaveFuzzWorld* const reused = new SaveFuzzWorld();
    return *reused;
}

void AddSaveEntry(Varn::SavePackage& package, const std::string& piece)
{
    const size_t newline = piece.find('\n');
    std::string name = piece.substr(0, newline);
    const std::string bytes = newline == std::string::npos ? std::string() : piece.substr(newline + 1);
    const bool deflate = name.compare(0, 2, "z:") == 0;
    if (deflate)
        name.erase(0, 2);
    Varn::NamedMemoryStream* entry = Varn::StreamRegistry::GetOrCreate(package, name.c_str());
    if (entry == nullptr)
        return;
    if (deflate)
    {
        Varn::CompressedStream deflater(*entry, Varn::CompressedStream::COMPRESS);
        if (!bytes.empty())
            deflater.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        deflater.Finish();
    }
    else if (!bytes.empty())
        entry->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    entry->Seek(0, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    // The game sets the data version from its start-up group before any
    // mission loads; a save whose version entry is empty falls back to it.
    Tarvik::TarvikApp::SetDataVersion(Varn::UtfString("1"));
    Varn::RegisterEntityTypes();
    Varn::Physics::RegisterMaterialName(Varn::UtfString("default"));
    SaveWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Varn::SavePackage package;
    size_t start = 0;
    while (start <= input.size())
    {
        size_t cut = input.find("\n%%\n", start);
        if (cut == std::string::npos)
            cut = input.size();
        AddSaveEntry(package, input.substr(start, cut - start));
        start = cut + 4;
    }
    SaveFuzzWorld& reused = SaveWorld();
    static Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    {
        Tarvik::Mission mission(reused.world, nullptr);
        router->RegisterNode(&mission);
        mission.LoadFromSave("f", package);
        mission.Update(0.033f);
    }
    reused.Empty();
    return 0;
}
