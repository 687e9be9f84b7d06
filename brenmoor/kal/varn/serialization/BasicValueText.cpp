#include "varn/serialization/BasicValueText.h"

#include "varn/HashString.h"
#include "varn/serialization/TypeDesc.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <cstdint>
#include <cstring>
#include <string>

namespace Varn
{
namespace
{
constexpr uint32_t ID_CHAR = HashString("char");
constexpr uint32_t ID_UNSIGNED_CHAR = HashString("unsigned char");
constexpr uint32_t ID_INT8 = HashString("int8");
constexpr uint32_t ID_SHORT = HashString("short");
constexpr uint32_t ID_UNSIGNED_SHORT = HashString("unsigned short");
constexpr uint32_t ID_INT = HashString("int");
constexpr uint32_t ID_UNSIGNED_INT = HashString("unsigned int");
constexpr uint32_t ID_LONG_LONG = HashString("long long");
constexpr uint32_t ID_UNSIGNED_LONG_LONG = HashString("unsigned long long");
constexpr uint32_t ID_FLOAT = HashString("float");
constexpr uint32_t ID_DOUBLE = HashString("double");
constexpr uint32_t ID_BOOL = HashString("bool");
constexpr uint32_t ID_STRING = HashString("String");
constexpr uint32_t ID_NARROW_STRING = HashString("NarrowString");

// The white space that ends a word of text.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The bytes up to the first NUL.
size_t WordLength(const char* data, size_t size)
{
    const void* nul = std::memchr(data, 0, size);
    return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
}

// A one-byte value is written as the character itself; NUL gives the empty
// text, white space has no text form.
bool CharToText(const void* value, UtfString& text)
{
    char c = 0;
    std::memcpy(&c, value, 1);
    if (IsBlank(c))
        return false;
    if (c == 0)
        text.clear();
    else
        text.assign(&c, 1);
    return true;
}

template <class T>
bool NumberToText(const void* value, UtfString& text)
{
    T number;
    std::memcpy(&number, value, sizeof(number));
    std::string converted;
    if (!boost::conversion::try_lexical_convert(number, converted))
        return false;
    text.assign(converted.data(), converted.size());
    return true;
}

// The whole text must be a form of T; the value changes only then.
template <class T>
bool TextToNumber(const char* data, size_t size, void* value)
{
    T number;
    if (!boost::conversion::try_lexical_convert(data, size, number))
        return false;
    std::memcpy(value, &number, sizeof(number));
    return true;
}

bool NarrowToText(const void* value, UtfString& text)
{
    const NarrowString& narrow = *static_cast<const NarrowString*>(value);
    const size_t length = WordLength(narrow.data(), narrow.size());
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (IsBlank(narrow[i]))
            return false;
    }
    text.assign(narrow.data(), length);
    return true;
}
} // namespace

bool BasicValueToString(UtfString& text, const TypeDesc& type, const void* value)
{
    switch (type.m_id)
    {
    case ID_CHAR:
    case ID_UNSIGNED_CHAR:
    case ID_INT8:
        return CharToText(value, text);
    case ID_SHORT:
        return NumberToText<int16_t>(value, text);
    case ID_UNSIGNED_SHORT:
        return NumberToText<uint16_t>(value, text);
    case ID_INT:
        return NumberToText<int32_t>(value, text);
    case ID_UNSIGNED_INT:
        return NumberToText<uint32_t>(value, text);
    case ID_LONG_LONG:
        return NumberToText<int64_t>(value, text);
    case ID_UNSIGNED_LONG_LONG:
        return NumberToText<uint64_t>(value, text);
    case ID_FLOAT:
        return NumberToText<float>(value, text);
    case ID_DOUBLE:
        return NumberToText<double>(value, text);
    case ID_BOOL:
    {
        // The byte itself is read, never a bool that may hold another pattern.
        uint8_t byte = 0;
        std::memcpy(&byte, value, 1);
        text = byte != 0 ? "1" : "0";
        return true;
    }
    case ID_STRING:
        text = *static_cast<const UtfString*>(value);
        return true;
    case ID_NARROW_STRING:
        return NarrowToText(value, text);
    default:
        return false;
    }
}

bool StringToBasicValue(void* value, const TypeDesc& type, const UtfString& text)
{
    if (type.m_id == ID_STRING)
    {
        *static_cast<UtfString*>(value) = text;
        return true;
    }
    const char* data = text.data();
    const size_t size = WordLength(data, text.size());
    switch (type.m_id)
    {
    case ID_CHAR:
    case ID_UNSIGNED_CHAR:
    case ID_INT8:
        if (size != 1)
            return false;
        std::memcpy(value, data, 1);
        return true;
    case ID_SHORT:
        return TextToNumber<int16_t>(data, size, value);
    case ID_UNSIGNED_SHORT:
        return TextToNumber<uint16_t>(data, size, value);
    case ID_INT:
        return TextToNumber<int32_t>(data, size, value);
    case ID_UNSIGNED_INT:
        return TextToNumber<uint32_t>(data, size, value);
    case ID_LONG_LONG:
        return TextToNumber<int64_t>(data, size, value);
    case ID_UNSIGNED_LONG_LONG:
        return TextToNumber<uint64_t>(data, size, value);
    case ID_FLOAT:
        return TextToNumber<float>(data, size, value);
    case ID_DOUBLE:
        return TextToNumber<double>(data, size, value);
    case ID_BOOL:
        return TextToNumber<bool>(data, size, value);
    case ID_NARROW_STRING:
        static_cast<NarrowString*>(value)->assign(data, size);
        return true;
    default:
        return false;
    }
}
} // namespace Varn
