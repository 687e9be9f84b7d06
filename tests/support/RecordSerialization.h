#pragma once
// Writing and reading reflected records through the text and binary
// serializers, for the tests of the record registrations.
#include <gtest/gtest.h>

#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VarnTest
{
template <class T>
const Varn::TypeDesc* TypeOf()
{
    return Varn::TypeRegistry::Get().GetOrRegister<T>();
}

inline std::string Contents(Varn::MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

inline void Fill(Varn::MemoryStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
}

// The record as one KVP text block named after its type.
template <class T>
std::string WriteText(T& value)
{
    Varn::MemoryStream stream;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_WRITE, true);
        EXPECT_TRUE(serializer.Serialize(TypeOf<T>(), &value));
    }
    return Contents(stream);
}

// Reads the first block of the text into value.
template <class T>
bool ReadText(const std::string& text, T& value)
{
    Varn::MemoryStream stream;
    Fill(stream, text);
    Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, true);
    return serializer.Serialize(TypeOf<T>(), &value);
}

template <class T>
std::string WriteBinary(T& value)
{
    Varn::MemoryStream stream;
    Varn::BinarySerializer serializer(Varn::Serializer::MODE_WRITE, stream);
    EXPECT_TRUE(serializer.Serialize(TypeOf<T>(), &value));
    return Contents(stream);
}

template <class T>
bool ReadBinary(const std::string& bytes, T& value)
{
    Varn::MemoryStream stream;
    Fill(stream, bytes);
    Varn::BinarySerializer serializer(Varn::Serializer::MODE_READ, stream);
    return serializer.Serialize(TypeOf<T>(), &value);
}

// The keys of the record's block, in the order the text serializer writes them.
template <class T>
std::vector<std::string> WrittenKeys(T& value)
{
    Varn::PTree tree;
    {
        Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_WRITE);
        EXPECT_TRUE(serializer.Serialize(TypeOf<T>(), &value));
    }
    std::vector<std::string> keys;
    const Varn::PTree* block = tree.FindChild(Varn::TypeName<T>());
    if (block != nullptr)
    {
        for (const Varn::PTree::Child& child : *block)
            keys.emplace_back(child.first.c_str());
    }
    return keys;
}

// A block of the record read from KVP text (first block only).
template <class T>
T ReadBlock(const std::string& text)
{
    T value;
    EXPECT_TRUE(ReadText(text, value)) << text;
    return value;
}

// Write -> read -> write gives the same bytes, in text and in binary, and the
// record read from binary writes the same text as the original.
template <class T>
void ExpectRoundTrips(T& sample)
{
    SCOPED_TRACE(Varn::TypeName<T>());
    const std::string text = WriteText(sample);
    T fromText;
    ASSERT_TRUE(ReadText(text, fromText)) << text;
    EXPECT_EQ(text, WriteText(fromText));

    const std::string bytes = WriteBinary(sample);
    T fromBinary;
    ASSERT_TRUE(ReadBinary(bytes, fromBinary));
    EXPECT_EQ(bytes, WriteBinary(fromBinary));
    EXPECT_EQ(text, WriteText(fromBinary));
}
} // namespace VarnTest
