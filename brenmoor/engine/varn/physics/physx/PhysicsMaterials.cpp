// The process-wide registry of physics materials read from the material file.
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/resource/ResourceManager.h"

#include <mutex>

namespace Varn
{
namespace
{
struct Registry
{
    std::mutex mutex;
    // Material id -> its block; a later block of the same name replaces the record.
    Map<uint32_t, std::unique_ptr<PTree>> records;
    // Material id -> name; also holds the ids that were asked for by id only
    // (with the empty name). Map nodes never move, so references stay valid.
    Map<uint32_t, UtfString> names;
};

Registry& Materials()
{
    // Never destroyed: names are looked up until the very end of the process.
    static Registry* registry = new Registry();
    return *registry;
}

void AddRecord(const PTree& block)
{
    const UtfString& name = block.GetValue(UtfString("name"), PTree::SharedEmptyString());
    const uint32_t id = IdString(name).GetValue();
    std::unique_ptr<PTree> copy(new PTree(block));
    Registry& registry = Materials();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.records[id] = std::move(copy);
    registry.names[id] = name;
}
} // namespace

bool PhysicsPhysx::LoadMaterials(const UtfString& fileName)
{
    IntrusivePtr<OgreDataStream> stream = OpenResourceStream(fileName);
    if (stream == nullptr)
    {
        if (enable_logs)
        {
            const UtfString message =
                UtfString("Error : Physics materials file ") + fileName + " couldn't be opened";
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return false;
    }
    return LoadMaterials(*stream);
}

bool PhysicsPhysx::LoadMaterials(SeekableStream& stream)
{
    PTree tree;
    const bool parsed = PTreeReaderKvp(tree).Read(stream);
    if (const PTree* materials = tree.FindChild(UtfString("PhysicsMaterials")))
    {
        for (const PTree::Child& child : *materials)
            AddRecord(child.second);
    }
    if (!parsed && enable_logs)
        Log("Error : Physics materials file is malformed", VARN_SOURCE, __LINE__);
    return parsed;
}

void PhysicsPhysx::UnloadMaterials()
{
    Registry& registry = Materials();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.records.clear();
    registry.names.clear();
}

void PhysicsPhysx::RegisterMaterial(const UtfString& name)
{
    PTree block;
    block.PutValue(UtfString("name"), name);
    AddRecord(block);
}

const PTree* PhysicsPhysx::GetMaterialTree(uint32_t id)
{
    Registry& registry = Materials();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.records.find(id);
    return found != registry.records.end() ? found->second.get() : nullptr;
}

float PhysicsPhysx::GetMaterialBouyancy(const PTree& record)
{
    return record.GetFloat(UtfString("bouyancy"), -1.0f);
}

uint32_t PhysicsPhysx::MaterialIdFromName(const char* name)
{
    return MaterialIdOrNull(IdString(name).GetValue());
}

uint32_t PhysicsPhysx::MaterialIdFromName(const UtfString& name)
{
    return MaterialIdOrNull(IdString(name).GetValue());
}

uint32_t PhysicsPhysx::MaterialIdOrNull(uint32_t id)
{
    // Only a material read from the file counts: an id that was merely asked
    // for by MaterialNameFromId has a name entry but no record.
    return GetMaterialTree(id) != nullptr ? id : 0;
}

const UtfString& PhysicsPhysx::MaterialNameFromId(uint32_t id)
{
    Registry& registry = Materials();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.names[id];
}

void PhysicsPhysx::GetMaterialIds(Vector<uint32_t>& out)
{
    Registry& registry = Materials();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& record : registry.records)
        out.push_back(record.first);
}

int PhysicsPhysx::ParseCombineMode(const UtfString& text)
{
    static const char* const names[] = {"avg", "min", "mul", "max"};
    for (int mode = 0; mode < 4; ++mode)
    {
        if (text == names[mode])
            return mode;
    }
    return 4;
}
} // namespace Varn
