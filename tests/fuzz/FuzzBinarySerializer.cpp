// The binary serializer reading arbitrary bytes into a record with strings,
// containers, a map, polymorphic values and pointers of every holding kind.
// Whatever it accepts must write back and read again to the same bytes.
#include "FuzzSupport.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>

namespace
{
struct Inner
{
    VARN_TYPE_NAME("SerialTestInner")
    int16_t a = 0;
    Varn::UtfString text;
    Varn::NarrowString narrow;
};

struct Shape : Varn::SelfAwareType, Varn::RefCounter
{
    VARN_SELF_AWARE_TYPE("SerialTestShape")
    float size = 0.0f;
};

struct Circle : Shape
{
    VARN_SELF_AWARE_TYPE("SerialTestCircle")
    Varn::Vector<Varn::IdString> ids;
};

struct Square : Shape
{
    VARN_SELF_AWARE_TYPE("SerialTestSquare")
    Varn::IntrusivePtr<Shape> nested;
};

struct Record
{
    VARN_TYPE_NAME("SerialTestRecord")
    Record() = default;
    Record(const Record& other) = delete;
    Record& operator=(const Record&) = delete;
    ~Record()
    {
        if (raw != nullptr)
            Varn::detail::DestroyAndDeallocate(raw, Varn::AllocatorCore::Instance());
    }

    uint64_t big = 0;
    bool flag = false;
    double precise = 0.0;
    Varn::UtfString text;
    Varn::Vector<Varn::UtfString> names;
    Varn::SmallVector<int16_t, 2> small;
    Varn::Set<int32_t> set;
    Varn::Map<Varn::UtfString, Inner> map;
    Varn::Map<uint32_t, bool> flags;
    Inner* raw = nullptr;
    Varn::SharedPtr<Inner> shared;
    Varn::IntrusivePtr<Shape> shape;
    Varn::Vector<Varn::IntrusivePtr<Shape>> shapes;
    Varn::Vector<Varn::SharedPtr<Inner>> inners;
};
} // namespace

// The registry builds a copy callback for every type; a record that owns a
// raw pointer is never copied by the serializers, so its copy is left out.
template <>
void Varn::TypeRegistry::CopyAt<Record>(void*, const void*)
{
    std::abort();
}

namespace
{
void Register()
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::TypeDesc* inner = registry.GetOrRegister<Inner>();
    inner->AddField("a", &Inner::a);
    inner->AddField("text", &Inner::text);
    inner->AddField("narrow", &Inner::narrow);
    Varn::TypeDesc* shape = registry.GetOrRegister<Shape>();
    shape->m_flags |= Varn::TYPE_SELF_AWARE;
    shape->AddField("size", &Shape::size);
    registry.GetOrRegisterDerived<Circle, Shape>()->AddField("ids", &Circle::ids);
    registry.GetOrRegisterDerived<Square, Shape>()->AddField("nested", &Square::nested);
    Varn::TypeDesc* record = registry.GetOrRegister<Record>();
    record->AddField("big", &Record::big);
    record->AddField("flag", &Record::flag);
    record->AddField("precise", &Record::precise);
    record->AddField("text", &Record::text);
    record->AddField("names", &Record::names);
    record->AddField("small", &Record::small);
    record->AddField("set", &Record::set);
    record->AddField("map", &Record::map);
    record->AddField("flags", &Record::flags);
    record->AddField("raw", &Record::raw);
    record->AddField("shared", &Record::shared);
    record->AddField("shape", &Record::shape);
    record->AddField("shapes", &Record::shapes);
    record->AddField("inners", &Record::inners);
}

// Reads stream into record; true when the walk succeeded.
bool ReadRecord(Varn::IOStream& stream, Record& record)
{
    Varn::BinarySerializer reader(Varn::Serializer::MODE_READ, stream);
    return reader.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Record>(), &record);
}

bool WriteRecord(Varn::MemoryStream& stream, Record& record)
{
    Varn::BinarySerializer writer(Varn::Serializer::MODE_WRITE, stream);
    return writer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Record>(), &record);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream input;
    if (!VarnFuzz::Fill(input, data, size))
        return 0;
    Record record;
    if (!ReadRecord(input, record))
        return 0;

    // A record the reader accepted must survive a round trip unchanged.
    Varn::MemoryStream first;
    if (!WriteRecord(first, record))
        return 0; // e.g. more elements than fit a memory stream
    first.Seek(0, 0);
    Record again;
    VarnFuzz::Require(ReadRecord(first, again));
    Varn::MemoryStream second;
    VarnFuzz::Require(WriteRecord(second, again));
    VarnFuzz::Require(first.GetSize() == second.GetSize());
    VarnFuzz::Require(std::memcmp(first.GetData(), second.GetData(), static_cast<size_t>(first.GetSize())) ==
                      0);
    return 0;
}
