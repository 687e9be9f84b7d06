#pragma once
// A game world whose Lua state has the service classes registered, the
// clock and INVALID_ID bound, and the services a test makes bound under
// their class names, so tests drive the services as level scripts do. The
// binding's work is in ServiceScriptSupport.cpp.
#include "tarvik/LuaBridgeSupport.h"

#include "varn/RefCounter.h"
#include "varn/container/Vector.h"

#include <string>

namespace VarnTest
{
class ServiceScriptFixture : public LuaBridgeFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The service of the world under its class name; the fixture holds it.
    // Made for the services the tests drive (ServiceScriptSupport.cpp).
    template <class T>
    T& Bind(const char* name);

    // The value of a Lua expression; `fallback` when it is not of the type.
    double Number(const std::string& expression, double fallback = -12345.0);
    std::string Text(const std::string& expression);
    // "true", "false" or the Lua type of anything else.
    std::string Truth(const std::string& expression);
    // Whether the script's call raises a Lua error (a refused argument).
    bool Fails(const std::string& call) { return Truth("not pcall(function() " + call + " end)") == "true"; }
    void SetId(const char* name, uint32_t entity);

private:
    Varn::Vector<Varn::IntrusivePtr<Varn::RefCounter>> m_services;
};
} // namespace VarnTest
