#include "varn/serialization/TextSerializer.h"

#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/data/PTreeWriterKvp.h"
#include "varn/serialization/BasicValueText.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>
#include <string>

namespace Varn
{
namespace
{
constexpr uint32_t TEXT_ID_STRING = HashString("String");
constexpr uint32_t TEXT_ID_NARROW_STRING = HashString("NarrowString");

// The first child of node keyed exactly key (keys are never split into paths here).
PTree::iterator FindFirstChild(PTree& node, const char* key)
{
    const size_t length = std::strlen(key);
    for (PTree::iterator it = node.begin(); it != node.end(); ++it)
    {
        if (it->first.size() == length && std::memcmp(it->first.data(), key, length) == 0)
            return it;
    }
    return node.end();
}

// The registered type exactly named text, or null.
const TypeDesc* FindNamedType(const TypeRegistry& registry, const UtfString& text)
{
    const TypeDesc* type = registry.Find(HashString(text.data(), text.size()));
    if (type == nullptr || std::strlen(type->m_name) != text.size() ||
        std::memcmp(type->m_name, text.data(), text.size()) != 0)
        return nullptr;
    return type;
}

bool IsSameOrDerived(const TypeDesc* type, const TypeDesc* base)
{
    for (const TypeDesc* link = type; link != nullptr; link = link->m_base)
    {
        if (link == base)
            return true;
    }
    return false;
}

// Values of such a type may be of a derived type, so their node's value is a type name.
bool MayHaveDynamicType(const TypeDesc* type)
{
    return (type->m_flags & TYPE_POLYMORPHIC_BASE) != 0 || type->ChainHasFlag(TYPE_SELF_AWARE);
}

bool IsStringType(const TypeDesc* type)
{
    return type->m_id == TEXT_ID_STRING || type->m_id == TEXT_ID_NARROW_STRING;
}
} // namespace

TextSerializer::TextSerializer(SeekableStream& stream, uint32_t mode, bool firstBlockOnly)
    : Serializer(mode), m_ownTree(), m_tree(&m_ownTree), m_stream(&stream), m_nodes(), m_registry(nullptr),
      m_typeError()
{
    if (IsReading())
    {
        // A malformed text is reported by the reader; the values then come
        // from whatever part of the tree it could build.
        PTreeReaderKvp reader(*m_tree, firstBlockOnly ? 0 : 1);
        if (!firstBlockOnly && stream.GetSize() < IN_MEMORY_PARSE_LIMIT)
        {
            // The reader pulls its input a byte at a time: small texts are
            // cheaper to parse from a copy in memory.
            MemoryStream copy(stream);
            reader.Read(copy);
        }
        else
        {
            // Read straight from the stream, which a first-block-only read
            // leaves right behind that block.
            reader.Read(stream);
        }
    }
    m_nodes.push_back(m_tree);
}

TextSerializer::TextSerializer(PTree& tree, uint32_t mode)
    : Serializer(mode), m_ownTree(), m_tree(&tree), m_stream(nullptr), m_nodes(), m_registry(nullptr),
      m_typeError()
{
    m_nodes.push_back(m_tree);
}

TextSerializer::~TextSerializer()
{
    // A short write is logged by the writer.
    if (IsWriting() && m_stream != nullptr)
        PTreeWriterKvp(*m_tree, 1).Write(*m_stream);
}

UtfString TextSerializer::FloatToText(float value)
{
    UtfString text;
    BasicValueToString(text, *TypeRegistry::Get().GetOrRegister<float>(), &value);
    return text;
}

UtfString TextSerializer::DoubleToText(double value)
{
    UtfString text;
    BasicValueToString(text, *TypeRegistry::Get().GetOrRegister<double>(), &value);
    return text;
}

bool TextSerializer::SerializeTypeHash(const char* name, uint32_t staticTypeId, uint32_t& dynamicTypeId,
                                       bool isElement)
{
    PTree& current = *m_nodes.back();
    const TypeRegistry& registry = m_registry != nullptr ? *m_registry : TypeRegistry::Get();

    if (IsWriting())
    {
        PTree& child = current.AddChild(UtfString(name), UtfString());
        if (dynamicTypeId != staticTypeId)
        {
            const TypeDesc* dynamicType = registry.Find(dynamicTypeId);
            if (dynamicType != nullptr)
                child.Value() = dynamicType->m_name;
        }
        m_nodes.push_back(&child);
        return true;
    }

    // An element is whatever child comes first; any other value is found by its key.
    PTree::iterator entry = isElement ? current.begin() : FindFirstChild(current, name);
    if (entry == current.end())
        return false;

    const TypeDesc* staticType = registry.Find(staticTypeId);
    const UtfString& value = entry->second.Value();
    if (!value.empty())
    {
        const TypeDesc* named = FindNamedType(registry, value);
        if (named != nullptr)
        {
            // The walk refuses a type that does not derive from the static one.
            dynamicTypeId = named->m_id;
        }
        else if (staticType != nullptr && MayHaveDynamicType(staticType))
        {
            // Reading such a value as its static type would quietly drop what the data asked for.
            m_typeError = UtfString::Format("Unknown type name '%s' for field: %s", value.c_str(), name);
            return false;
        }
    }
    else
    {
        // Keys are free words in hand-written element lists: a key names the
        // value's type only when that type fits.
        const TypeDesc* named = FindNamedType(registry, entry->first);
        if (named != nullptr && staticType != nullptr && IsSameOrDerived(named, staticType))
            dynamicTypeId = named->m_id;
    }
    m_nodes.push_back(&entry->second);
    return true;
}

void TextSerializer::EndObject(const char*)
{
    // The root is never closed: a stray end leaves the stack as it is.
    if (m_nodes.size() < 2)
        return;
    PTree* node = m_nodes.back();
    m_nodes.pop_back();
    if (IsReading())
        m_nodes.back()->EraseChild(node);
}

SerializeResult TextSerializer::SerializeValue(const TypeDesc* type, const TypeDesc::FieldMap& fields,
                                               const char* name, void* storage, HoldingKind holding,
                                               bool isElement)
{
    m_registry = type->m_registry;
    m_typeError.clear();
    SerializeResult result = Serializer::SerializeValue(type, fields, name, storage, holding, isElement);
    if (!m_typeError.empty())
    {
        // This value's own type step found a bad name and left the value untouched.
        SerializeResult failure = SerializeResult::Failure(m_typeError.c_str());
        m_typeError.clear();
        return AddErrorLine(std::move(failure), name, type);
    }
    return result;
}

SerializeResult TextSerializer::SerializeField(const FieldDesc& field, void* fieldAddress)
{
    // A null pointer leaves no node: a node, even an empty one, would read
    // back as a new default object.
    if (IsWriting() && field.m_holding != HoldingKind::VALUE &&
        GetHeldObject(fieldAddress, field.m_type, field.m_holding) == nullptr)
        return SerializeResult::Success();
    return Serializer::SerializeField(field, fieldAddress);
}

SerializeResult TextSerializer::SerializeBasic(const TypeDesc* type, const char* name, void* value)
{
    PTree& current = *m_nodes.back();

    if (IsWriting())
    {
        PTree& child = current.AddChild(UtfString(name), UtfString());
        UtfString text;
        if (!BasicValueToString(text, *type, value))
            return SerializeResult::Failure(
                UtfString::Format("Cannot convert '%s' value to 'String' for field: %s", type->m_name, name)
                    .c_str());
        if (!text.empty())
            child.Value() = std::move(text);
        return SerializeResult::Success();
    }

    PTree::iterator entry = FindFirstChild(current, name);
    if (entry == current.end())
        return SerializeResult::Success();

    SerializeResult result;
    const UtfString& text = entry->second.Value();
    if (!text.empty())
    {
        if (!StringToBasicValue(value, *type, text))
            result = SerializeResult::Failure(UtfString::Format("Cannot convert '%s' to '%s' for field: %s",
                                                                text.c_str(), type->m_name, name)
                                                  .c_str());
    }
    else if (IsStringType(type))
    {
        // An empty string is written as a node without a value: it reads back empty.
        StringToBasicValue(value, *type, text);
    }
    current.GetChildren().erase(entry);
    return result;
}

SerializeResult TextSerializer::SerializeCount(size_t& count)
{
    // Writing, the element nodes carry the count.
    if (IsReading())
        count = m_nodes.back()->ChildCount();
    return SerializeResult::Success();
}
} // namespace Varn
