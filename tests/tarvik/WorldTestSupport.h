#pragma once
// The game world with blueprints read from text, and a recorder of the
// calls its gameplay managers and services report.
#include "support/RecordSerialization.h"
#include "tarvik/GameWorldSupport.h"

#include "tarvik/gameplay/GameplayCallTrace.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/World.h"
#include "varn/entity/component/BlueprintComp.h"

#include <string>
#include <vector>

namespace VarnTest
{
template <class T>
int32_t IndexOf()
{
    return Varn::Component<T>::s_type.index;
}
template <class T>
uint64_t MaskOf()
{
    return Varn::Component<T>::s_type.mask;
}

// Collects the calls while it lives.
class CallTrace
{
public:
    CallTrace()
    {
        Tarvik::GameplayCallTrace::SetListener([this](const Varn::UtfString& call)
                                               { m_calls.push_back(call.c_str()); });
    }
    ~CallTrace() { Tarvik::GameplayCallTrace::SetListener(nullptr); }
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    std::vector<std::string> Take() { return std::move(m_calls); }
    // The calls that start with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : m_calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }
    bool Has(const std::string& call) const
    {
        for (const std::string& recorded : m_calls)
            if (recorded == call)
                return true;
        return false;
    }

private:
    std::vector<std::string> m_calls;
};

inline bool LoadBlueprintText(Varn::EntityBlueprints& blueprints, const std::string& text)
{
    Varn::MemoryStream stream;
    Fill(stream, text);
    return blueprints.LoadStream(stream);
}

inline uint32_t Hash(const char* name)
{
    return Varn::IdString(name).GetValue();
}

// The live entities of the world made from the blueprint, ascending.
inline std::vector<Varn::Entity> LiveEntitiesOf(const Varn::World& world, const char* blueprint)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    Varn::Vector<Varn::Entity> all;
    state->GetEntities(all, MaskOf<Varn::BlueprintComp>());
    std::vector<Varn::Entity> found;
    for (const Varn::Entity entity : all)
        if (world.IsEntityAlive(entity) && state->Get<Varn::BlueprintComp>(entity)->m_blueprint == blueprint)
            found.push_back(entity);
    return found;
}
} // namespace VarnTest
