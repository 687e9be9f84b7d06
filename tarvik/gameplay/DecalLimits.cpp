#include "tarvik/gameplay/DecalLimits.h"

#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace Tarvik
{
namespace
{
int32_t ParseDecalLimit(const std::string& text)
{
    if (text.empty())
        return 0;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}
} // namespace

bool ReadDecalLimits(Varn::SeekableStream& stream, DecalGroupMap& groups, DecalLimitMap& limits)
{
    Varn::PTree tree;
    const bool read = Varn::PTreeReaderKvp(tree).Read(stream);
    groups.clear();
    limits.clear();
    if (read)
    {
        for (const Varn::PTree::Child& group : tree.GetChildren())
        {
            const Varn::IdString name(group.first.c_str());
            limits[name] = ParseDecalLimit(group.second.Value().c_str());
            for (const Varn::PTree::Child& decal : group.second.GetChildren())
                groups[Varn::IdString(decal.first.c_str())] = name;
        }
    }
    limits[Varn::IdString("unlimited")] = -1;
    return read;
}
} // namespace Tarvik
