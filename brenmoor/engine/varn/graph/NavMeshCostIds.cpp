#include "varn/graph/NavMeshCostIds.h"
#include "varn/container/Map.h"

#include "varn/NameIdTable.h"
#include "varn/base/Errors.h"
#include "varn/base/FileSystemAbstract.h"

#include <mutex>

namespace Varn
{
namespace
{
NameIdTable<uint32_t>& CostTypes()
{
    // Never destroyed: cost types are looked up until the very end of the process.
    static NameIdTable<uint32_t>* types = new NameIdTable<uint32_t>();
    return *types;
}

struct CullingRanks
{
    std::mutex mutex;
    // A type's bit -> the line that first named it.
    Map<uint64_t, uint32_t> ranks;
};

CullingRanks& Ranks()
{
    // Never destroyed, like the names.
    static CullingRanks* ranks = new CullingRanks();
    return *ranks;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

UtfString Trimmed(const char* begin, const char* end)
{
    while (begin != end && IsBlank(*begin))
        ++begin;
    while (end != begin && IsBlank(end[-1]))
        --end;
    return UtfString(begin, static_cast<UtfString::size_type>(end - begin));
}
} // namespace

uint32_t NavMeshCostIds::GetTypeId(const UtfString& name)
{
    uint32_t id = 0;
    if (!CostTypes().GetOrAdd(name, MAX_TYPES, id))
        ReportFailedCheck("ms_typeCount < 32", VARN_SOURCE, __LINE__);
    return id;
}

uint32_t NavMeshCostIds::FindTypeId(const UtfString& name)
{
    uint32_t id = 0;
    CostTypes().Find(name, id);
    return id;
}

bool NavMeshCostIds::IsRegistered(const UtfString& name)
{
    uint32_t id = 0;
    return CostTypes().Find(name, id);
}

uint32_t NavMeshCostIds::GetTypeCount()
{
    return CostTypes().GetCount();
}

const UtfString& NavMeshCostIds::GetTypeName(uint32_t id)
{
    const UtfString* name = CostTypes().FindName(id);
    if (name == nullptr)
    {
        ReportFailedCheck("it != ms_typeNames.end()", VARN_SOURCE, __LINE__);
        static const UtfString empty;
        return empty;
    }
    return *name;
}

void NavMeshCostIds::DescribeTypes(Vector<UtfString>& out)
{
    const uint32_t count = GetTypeCount();
    out.reserve(out.size() + count);
    for (uint32_t id = 0; id < count; ++id)
    {
        const UtfString* name = CostTypes().FindName(id);
        UtfString text = name != nullptr ? *name : UtfString();
        text += " : ";
        text += UtfString::FromInt(static_cast<int32_t>(1u << (id & 31u)));
        out.push_back(text);
    }
}

bool NavMeshCostIds::LoadCullingHierarchy(FileSystemAbstract& fileSystem, const UtfString& fileName)
{
    IntrusivePtr<SeekableStream> stream = fileSystem.Open(fileName);
    const int32_t size = stream ? stream->GetSize() : -1;
    if (size < 0)
    {
        if (enable_logs)
        {
            UtfString message("Error : Cannot open the culling hierarchy ");
            message += fileName;
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return false;
    }
    Vector<char> text(static_cast<size_t>(size));
    const int32_t got = size > 0 ? stream->Read(text.data(), size) : 0;
    text.resize(static_cast<size_t>(got > 0 ? got : 0));

    CullingRanks& ranks = Ranks();
    std::lock_guard<std::mutex> lock(ranks.mutex);
    const char* position = text.data();
    const char* const end = text.data() + text.size();
    // The first line is read even from an empty file; every further line
    // starts below the end.
    for (uint32_t line = 1; line == 1 || position < end; ++line)
    {
        const char* lineEnd = position;
        while (lineEnd != end && *lineEnd != '\n')
            ++lineEnd;
        const UtfString name = Trimmed(position, lineEnd);
        position = lineEnd != end ? lineEnd + 1 : end;
        // Asked by registration rather than by id, so the type of id 0 can
        // take a rank too.
        uint32_t id = 0;
        if (!CostTypes().Find(name, id))
            continue;
        ranks.ranks.emplace(uint64_t(1) << (id & 31u), line);
    }
    return true;
}

uint32_t NavMeshCostIds::GetCullingRank(uint64_t bit)
{
    CullingRanks& ranks = Ranks();
    std::lock_guard<std::mutex> lock(ranks.mutex);
    const auto found = ranks.ranks.find(bit);
    return found != ranks.ranks.end() ? found->second : 0;
}
} // namespace Varn
