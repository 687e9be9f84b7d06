#pragma once
// Shared by the entity-core tests: a recorder of failed checks that lets the
// check site go on, and probe component types that log every reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "varn/Containers.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/ComponentTypes.h"
#include "varn/entity/Entity.h"

namespace EntityCoreTest
{
// The raw ids of a list of entities, for readable comparisons.
inline std::vector<uint32_t> IdsOf(const Varn::Vector<Varn::Entity>& entities)
{
    std::vector<uint32_t> ids;
    for (Varn::Entity e : entities)
        ids.push_back(e.GetId());
    return ids;
}

struct CheckReport
{
    std::string message;
    std::string file;
    int32_t line;
};

inline std::vector<CheckReport>& Reports()
{
    static std::vector<CheckReport> reports;
    return reports;
}

inline int32_t RecordCheck(int32_t, const char* message, const char*, const char* file, int32_t line)
{
    Reports().push_back({message != nullptr ? message : "", file != nullptr ? file : "", line});
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

// Failed checks inside its lifetime are recorded instead of ending the test.
class CheckRecorder
{
public:
    CheckRecorder() : m_previous(Varn::DeveloperBox::SetTestHook(&RecordCheck)) { Reports().clear(); }
    ~CheckRecorder() { Varn::DeveloperBox::SetTestHook(m_previous); }
    CheckRecorder(const CheckRecorder&) = delete;
    CheckRecorder& operator=(const CheckRecorder&) = delete;

    const std::vector<CheckReport>& Get() const { return Reports(); }
    size_t Count() const { return Reports().size(); }

private:
    Varn::DeveloperBox::TestHook m_previous;
};

// Every probe reset (the store's ResetAt assigns a default probe) logs the
// probe's kind and the value it held.
inline std::vector<std::pair<int, int>>& ResetLog()
{
    static std::vector<std::pair<int, int>> log;
    return log;
}

template <int Kind>
struct Probe
{
    int value = 0;
    int padding[3] = {};

    Probe() = default;
    Probe(const Probe&) = default;
    Probe& operator=(const Probe&) = default;
    Probe& operator=(Probe&& fresh) noexcept
    {
        ResetLog().emplace_back(Kind, value);
        value = fresh.value;
        return *this;
    }
};

template <int Kind>
void RegisterProbe()
{
    Varn::ComponentRegistry::Register(Varn::Component<Probe<Kind>>::s_type,
                                      &Varn::Component<Probe<Kind>>::s_ops, 0x7E570000u + Kind);
}

// The program registers its own types statically; the eight probes take the
// indices left after them (the last one 63). Called once, before any probe use.
inline void RegisterProbes()
{
    static const bool registered = []
    {
        RegisterProbe<0>();
        RegisterProbe<1>();
        RegisterProbe<2>();
        RegisterProbe<3>();
        RegisterProbe<4>();
        RegisterProbe<5>();
        RegisterProbe<6>();
        RegisterProbe<7>();
        return true;
    }();
    (void)registered;
}

template <int Kind>
int32_t ProbeIndex()
{
    return Varn::Component<Probe<Kind>>::s_type.index;
}
} // namespace EntityCoreTest
