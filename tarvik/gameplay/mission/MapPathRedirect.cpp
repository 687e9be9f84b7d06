#include "tarvik/gameplay/mission/MapPathRedirect.h"

#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/IdString.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>

namespace Tarvik
{
namespace
{
// The open redirect's folder and the readers it replaced; the readers below
// are plain functions, so what they need lives here while it is open.
Varn::UtfString g_redirectFolder;
bool g_redirectOpen = false;
Varn::FieldSerializeFunction g_previousReaders[4] = {nullptr, nullptr, nullptr, nullptr};

enum RedirectedField
{
    REDIRECT_RENDER_MESH = 0,
    REDIRECT_PHYSICS_MESH = 1,
    REDIRECT_HEIGHT_FIELD_MESH = 2,
    REDIRECT_OBSERVER_SCRIPT = 3,
};

// Reads the field's text; false when the serializer failed. An absent key
// leaves the text as it was.
bool ReadRedirectedText(Varn::Serializer* serializer, const char* name, Varn::UtfString& text)
{
    return serializer->SerializeValue(name, text);
}

// Writing, and the binary streams (which hold interned numbers, not paths),
// go the way they went before the redirect.
bool PassRedirectedField(int which, Varn::Serializer* serializer, void* member, const char* name)
{
    if (g_previousReaders[which] != nullptr)
        return g_previousReaders[which](serializer, member, name);
    if (which == REDIRECT_RENDER_MESH)
        return serializer->SerializeValue(name, *static_cast<Varn::IdString*>(member));
    return serializer->SerializeValue(name, *static_cast<Varn::UtfString*>(member));
}

bool RedirectRenderMesh(Varn::Serializer* serializer, void* member, const char* name)
{
    if (serializer->IsWriting() || Varn::CompSerialization::IsBinary(serializer))
        return PassRedirectedField(REDIRECT_RENDER_MESH, serializer, member, name);
    Varn::UtfString text;
    if (!ReadRedirectedText(serializer, name, text))
        return false;
    // An empty or absent name keeps the value, as the interned name's own reader does.
    if (!text.empty())
        *static_cast<Varn::IdString*>(member) =
            Varn::IdString(MapPathRedirect::Rewrite(text, g_redirectFolder));
    return true;
}

bool RedirectPhysicsMeshOf(int which, Varn::Serializer* serializer, void* member, const char* name)
{
    if (serializer->IsWriting() || Varn::CompSerialization::IsBinary(serializer))
        return PassRedirectedField(which, serializer, member, name);
    Varn::UtfString text;
    if (!ReadRedirectedText(serializer, name, text))
        return false;
    return Varn::CompSerialization::ResolvePhysicsMesh(member, MapPathRedirect::Rewrite(text, g_redirectFolder));
}

bool RedirectPhysicsMesh(Varn::Serializer* serializer, void* member, const char* name)
{
    return RedirectPhysicsMeshOf(REDIRECT_PHYSICS_MESH, serializer, member, name);
}

bool RedirectHeightFieldMesh(Varn::Serializer* serializer, void* member, const char* name)
{
    return RedirectPhysicsMeshOf(REDIRECT_HEIGHT_FIELD_MESH, serializer, member, name);
}

bool RedirectObserverScript(Varn::Serializer* serializer, void* member, const char* name)
{
    if (serializer->IsWriting())
        return PassRedirectedField(REDIRECT_OBSERVER_SCRIPT, serializer, member, name);
    Varn::UtfString& script = *static_cast<Varn::UtfString*>(member);
    Varn::UtfString text = script;
    if (!ReadRedirectedText(serializer, name, text))
        return false;
    script = MapPathRedirect::Rewrite(text, g_redirectFolder);
    return true;
}

Varn::FieldDesc* FindRedirectedField(Varn::TypeDesc* type, const char* name)
{
    if (type == nullptr)
        return nullptr;
    for (auto& entry : type->m_fields)
        if (std::strcmp(entry.second.m_name, name) == 0)
            return &entry.second;
    return nullptr;
}
} // namespace

Varn::UtfString MapPathRedirect::Rewrite(const Varn::UtfString& value, const Varn::UtfString& folder)
{
    const char* text = value.c_str();
    if (std::strncmp(text, "maps/", 5) != 0)
        return value;
    return folder + Varn::UtfString(text + 5);
}

MapPathRedirect::MapPathRedirect(const Varn::UtfString& folder)
{
    if (g_redirectOpen)
        return;
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::FieldDesc* fields[4] = {
        FindRedirectedField(registry.GetOrRegister<Varn::RenderableDescComp>(), "mesh"),
        FindRedirectedField(registry.GetOrRegister<Varn::PhysicsMeshShape>(), "mesh"),
        FindRedirectedField(registry.GetOrRegister<Varn::PhysicsHeightFieldShape>(), "mesh"),
        FindRedirectedField(registry.GetOrRegister<Observer>(), "script"),
    };
    const Varn::FieldSerializeFunction readers[4] = {&RedirectRenderMesh, &RedirectPhysicsMesh,
                                                     &RedirectHeightFieldMesh, &RedirectObserverScript};
    g_redirectFolder = folder;
    g_redirectOpen = true;
    m_open = true;
    for (int i = 0; i < 4; ++i)
    {
        m_replaced[i].field = fields[i];
        g_previousReaders[i] = nullptr;
        if (fields[i] == nullptr)
            continue;
        m_replaced[i].previous = fields[i]->m_function;
        g_previousReaders[i] = fields[i]->m_function;
        fields[i]->m_function = readers[i];
    }
}

MapPathRedirect::~MapPathRedirect()
{
    if (!m_open)
        return;
    for (int i = 0; i < 4; ++i)
    {
        if (m_replaced[i].field != nullptr)
            m_replaced[i].field->m_function = m_replaced[i].previous;
        g_previousReaders[i] = nullptr;
    }
    g_redirectFolder = Varn::UtfString();
    g_redirectOpen = false;
}
} // namespace Tarvik
