#include "varn/serialization/Serializer.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

#include <cstring>

namespace Varn
{
namespace
{
const char* const CUSTOM_TYPE_FAILED = "Custom type serialization function has failed";
const char* const CUSTOM_FIELD_FAILED = "Custom serialization function has failed";

// True when type is base or derives from it through registered base links.
bool DerivesFrom(const TypeDesc* type, const TypeDesc* base)
{
    for (const TypeDesc* link = type; link != nullptr; link = link->m_base)
    {
        if (link == base)
            return true;
    }
    return false;
}

// True when any type of the chain from type upwards has a field; fields stands
// for type's own map (a caller's subset may replace it).
bool ChainHasFields(const TypeDesc* type, const TypeDesc::FieldMap& fields)
{
    if (!fields.empty())
        return true;
    for (const TypeDesc* link = type->m_base; link != nullptr; link = link->m_base)
    {
        if (!link->m_fields.empty())
            return true;
    }
    return false;
}

// A new default-constructed value of type from the default allocator core, or null.
void* AllocateValue(const TypeDesc* type)
{
    const AllocationInfo info{"KAL general alloc", type->m_name, 0};
    void* memory = AllocatorCore::Instance()->Allocate(static_cast<size_t>(type->m_size), 16, &info);
    if (memory != nullptr)
        type->m_construct(memory);
    return memory;
}

// Reading: the object to fill for a value whose holder is declared for
// staticType and whose data is of type (staticType or a type derived from it).
void* ConstructInHolder(void* holder, const TypeDesc* staticType, const TypeDesc* type, HoldingKind holding)
{
    switch (holding)
    {
    case HoldingKind::RAW_POINTER:
    {
        // The record owns what its raw pointer held: it is replaced, not leaked.
        staticType->m_holder(holder, holding, HOLDER_RELEASE);
        void* object = AllocateValue(type);
        std::memcpy(holder, &object, sizeof(object));
        return object;
    }
    case HoldingKind::SHARED_PTR:
    case HoldingKind::INTRUSIVE_PTR:
    {
        void* held = staticType->m_holder(holder, holding, HOLDER_GET);
        if (held != nullptr)
        {
            if (Serializer::GetDynamicTypeId(staticType, held) == type->m_id)
                return held;
            staticType->m_holder(holder, holding, HOLDER_RELEASE);
        }
        void* object = AllocateValue(type);
        if (object == nullptr)
            return nullptr;
        if (holding == HoldingKind::SHARED_PTR)
            type->m_makeShared(holder, object);
        else
            type->m_assignIntrusive(holder, object);
        return object;
    }
    default:
        return holder;
    }
}
} // namespace

bool Serializer::Serialize(const TypeDesc* type, const TypeDesc::FieldMap& fields, void* object)
{
    // When the object turns out to be of a derived type, the walk takes that
    // type's own fields in place of the subset.
    const SerializeResult result =
        SerializeValue(type, fields, type->m_name, object, HoldingKind::VALUE, false);
    if (!result.m_ok && enable_logs)
        Log(result.m_error.c_str(), VARN_SOURCE, __LINE__);
    return result.m_ok;
}

bool Serializer::Serialize(const TypeDesc* type, void* object)
{
    const SerializeResult result =
        SerializeValue(type, type->m_fields, type->m_name, object, HoldingKind::VALUE, false);
    if (!result.m_ok && enable_logs)
        Log(result.m_error.c_str(), VARN_SOURCE, __LINE__);
    return result.m_ok;
}

bool Serializer::BeginObject(const char* name)
{
    uint32_t dynamicTypeId = 0;
    return SerializeTypeHash(name, 0, dynamicTypeId, false);
}

SerializeResult Serializer::AddErrorLine(SerializeResult result, const char* name, const TypeDesc* type)
{
    result.m_ok = false;
    result.m_error =
        UtfString::Format("%s\nSerialization error, field name: %s, type name: %s", result.m_error.c_str(),
                          name != nullptr ? name : "", type != nullptr ? type->m_name : "");
    return result;
}

void* Serializer::GetHeldObject(void* holder, const TypeDesc* type, HoldingKind holding)
{
    if (holding == HoldingKind::VALUE || holder == nullptr)
        return holder;
    return type->m_holder(holder, holding, HOLDER_GET);
}

uint32_t Serializer::GetDynamicTypeId(const TypeDesc* type, void* object)
{
    const SelfAwareType* selfAware = type->m_asSelfAware(object);
    return selfAware != nullptr ? selfAware->GetTypeId() : type->m_id;
}

void* Serializer::ConstructDynamicType(void* holder, const TypeDesc* type, HoldingKind holding)
{
    return ConstructInHolder(holder, type, type, holding);
}

SerializeResult Serializer::SerializeValue(const TypeDesc* type, const TypeDesc::FieldMap& fields,
                                           const char* name, void* storage, HoldingKind holding,
                                           bool isElement)
{
    const TypeDesc* const staticType = type;
    const TypeDesc::FieldMap* walkFields = &fields;
    TypeSerializeFunction custom = type->m_customFunction;

    const bool selfAware = type->ChainHasFlag(TYPE_SELF_AWARE);
    // A class that answers its dynamic type is a record even when it is
    // registered without fields (a message without arguments).
    const bool structured = !fields.empty() || (type->m_flags & TYPE_POLYMORPHIC_BASE) != 0 || selfAware ||
                            type->m_asSelfAware != &TypeRegistry::NotSelfAware;
    const bool basic = custom == nullptr && type->m_accessor == nullptr && !structured;

    const uint32_t staticTypeId = type->m_id;
    uint32_t dynamicTypeId = staticTypeId;
    if (IsWriting() && selfAware)
    {
        void* object = GetHeldObject(storage, type, holding);
        if (object != nullptr)
            dynamicTypeId = GetDynamicTypeId(type, object);
        // A type nobody registered could not be read back.
        if (dynamicTypeId != staticTypeId && type->m_registry->Find(dynamicTypeId) == nullptr)
            return AddErrorLine(
                SerializeResult::Failure(UtfString::Format("The object's type id 0x%08X is not registered",
                                                           static_cast<unsigned int>(dynamicTypeId))
                                             .c_str()),
                name, type);
    }

    const bool typeStep = (type->m_flags & TYPE_INLINE) == 0 && !basic;
    if (typeStep)
    {
        if (!SerializeTypeHash(name, staticTypeId, dynamicTypeId, isElement))
            return SerializeResult::Success();
        if (dynamicTypeId != staticTypeId)
        {
            // A type the registry does not know leaves the declared one.
            const TypeDesc* dynamicType = type->m_registry->Find(dynamicTypeId);
            if (dynamicType != nullptr)
            {
                if (!DerivesFrom(dynamicType, staticType))
                    return AddErrorLine(SerializeResult::Failure(
                                            UtfString::Format("The type \"%s\" does not derive from \"%s\"",
                                                              dynamicType->m_name, staticType->m_name)
                                                .c_str()),
                                        name, dynamicType);
                type = dynamicType;
                walkFields = &dynamicType->m_fields;
                custom = dynamicType->m_customFunction;
            }
        }
    }

    void* object = nullptr;
    if (IsReading())
    {
        if (holding == HoldingKind::VALUE && type != staticType &&
            GetDynamicTypeId(staticType, storage) != type->m_id)
            return AddErrorLine(
                SerializeResult::Failure(
                    UtfString::Format("A value held in place cannot become a \"%s\"", type->m_name).c_str()),
                name, type);
        object = ConstructInHolder(storage, staticType, type, holding);
        if (object == nullptr)
            return AddErrorLine(SerializeResult::Failure("Out of memory"), name, type);
    }
    else
        object = GetHeldObject(storage, staticType, holding);

    // A self-aware type or a base without fields of its own (a message base,
    // world parameters) is still a record: an empty object, not a basic value.
    const bool record = structured || ChainHasFields(type, *walkFields);
    SerializeResult result;
    if (object == nullptr && (custom != nullptr || type->m_accessor != nullptr || !record))
    {
        // Only a record can stand for a null pointer (as a node without fields).
        result = SerializeResult::Failure("A null pointer cannot be written as a value without fields");
    }
    else if (custom != nullptr)
    {
        if (!custom(this, object, name, type))
            result = SerializeResult::Failure(CUSTOM_TYPE_FAILED);
    }
    else if (type->m_accessor != nullptr)
        result = SerializeContainer(name, type, type->m_accessor.get(), object);
    else if (!record)
        result = SerializeBasic(type, name, object);
    else if (object != nullptr)
    {
        const TypeDesc::FieldMap* levelFields = walkFields;
        for (const TypeDesc* level = type; level != nullptr && result.m_ok; level = level->m_base)
        {
            if (level != type)
                levelFields = &level->m_fields;
            for (const auto& entry : *levelFields)
            {
                const FieldDesc& field = entry.second;
                if ((field.m_flags & FIELD_SKIP) != 0)
                    continue;
                void* address = static_cast<unsigned char*>(object) + field.m_offset;
                if (field.m_function != nullptr)
                {
                    if (!field.m_function(this, address, field.m_name))
                        result = SerializeResult::Failure(CUSTOM_FIELD_FAILED);
                }
                else
                    result = SerializeField(field, address);
                if (!result.m_ok)
                    break;
            }
        }
    }

    if (!result.m_ok)
        return AddErrorLine(std::move(result), name, type);
    if (typeStep)
        EndObject(name);
    return result;
}

SerializeResult Serializer::SerializeField(const FieldDesc& field, void* fieldAddress)
{
    if (IsWriting() && field.m_holding != HoldingKind::VALUE && (field.m_flags & FIELD_OPTIONAL) != 0 &&
        GetHeldObject(fieldAddress, field.m_type, field.m_holding) == nullptr)
        return SerializeResult::Success();
    return SerializeValue(field.m_type, field.m_type->m_fields, field.m_name, fieldAddress, field.m_holding,
                          false);
}

SerializeResult Serializer::SerializeContainer(const char* name, const TypeDesc* containerType,
                                               const ContainerAccessor* accessor, void* container)
{
    (void)name;
    (void)containerType;
    const TypeDesc* element = accessor->m_elementType;
    const HoldingKind holding = accessor->m_elementHolding;

    if (IsWriting())
    {
        size_t count = accessor->GetCount(container);
        SerializeResult result = SerializeCount(count);
        for (size_t i = 0; result.m_ok && i < count; ++i)
            result = SerializeValue(element, element->m_fields, element->m_name,
                                    const_cast<void*>(accessor->GetAt(container, i)), holding, true);
        return result;
    }

    size_t count = 0;
    SerializeResult result = SerializeCount(count);
    if (!result.m_ok)
        return result;
    accessor->Clear(container);

    // One value block for the whole container, or one empty local holder of
    // the element's pointer kind (all of them are pointer-sized or two pointers
    // wide, empty when zero-filled).
    void* block = nullptr;
    alignas(16) unsigned char localHolder[32] = {};
    if (holding == HoldingKind::VALUE)
    {
        const AllocationInfo info{"KAL general alloc", element->m_name, 0};
        block = AllocatorCore::Instance()->Allocate(static_cast<size_t>(element->m_size), 16, &info);
        if (block == nullptr && count != 0)
            return SerializeResult::Failure("Out of memory");
    }
    void* storage = holding == HoldingKind::VALUE ? block : static_cast<void*>(localHolder);

    for (size_t i = 0; i < count; ++i)
    {
        if (holding == HoldingKind::VALUE)
            element->m_construct(block);
        result = SerializeValue(element, element->m_fields, element->m_name, storage, holding, true);
        if (result.m_ok)
            accessor->Add(container, storage);
        if (holding == HoldingKind::VALUE)
            element->m_destroy(block);
        else if (holding == HoldingKind::RAW_POINTER && result.m_ok)
            std::memset(localHolder, 0, sizeof(localHolder)); // the container owns the object now
        else
            element->m_holder(localHolder, holding, HOLDER_RELEASE);
        if (!result.m_ok)
            break;
    }
    if (block != nullptr)
        AllocatorCore::Instance()->Deallocate(block);
    return result;
}
} // namespace Varn
