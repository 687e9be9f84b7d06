// Start-up adjustments of the engine's string and name types.
//
// Strings compare by their texts, not by their bytes in memory (which hold
// pointers and capacities). An IdString is one value under its own name, with
// no type step around it, written by its custom function.
#include "varn/serialization/StringTypeRegistration.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
bool SerializeIdString(Serializer* serializer, void* value, const char* name, const TypeDesc*)
{
    IdString& id = *static_cast<IdString*>(value);
    if (serializer->GetTypeId() == ::Varn::GetTypeId<BinarySerializer>())
    {
        uint32_t hash = id.GetValue();
        if (serializer->SerializeValue(name, hash) && serializer->IsReading())
            id = IdString(hash);
        return true;
    }
    if (serializer->IsWriting())
    {
        UtfString text(id.GetString());
        serializer->SerializeValue(name, text);
        return true;
    }
    // A text no reader produces (it holds a zero byte) tells a missing value
    // from an empty one: an id written as the empty text reads back empty.
    static const char MISSING[] = {'\0', 'm'};
    UtfString text(MISSING, sizeof(MISSING));
    if (!serializer->SerializeValue(name, text))
        return true;
    if (text.size() == sizeof(MISSING) && text[0] == '\0' && text[1] == 'm')
        return true;
    id = text.empty() ? IdString() : IdString(text);
    return true;
}

void AdjustStringTypes()
{
    TypeRegistry& registry = TypeRegistry::Get();
    registry.GetOrRegister<UtfString>()->m_differs = &TypeDesc::CompareStrings<UtfString>;
    registry.GetOrRegister<NarrowString>()->m_differs = &TypeDesc::CompareStrings<NarrowString>;
    registry.GetOrRegister<WideString>()->m_differs = &TypeDesc::CompareWideStrings;
    TypeDesc* idString = registry.GetOrRegister<IdString>();
    idString->m_flags |= TYPE_INLINE;
    idString->m_customFunction = &SerializeIdString;
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::AdjustStringTypes)
