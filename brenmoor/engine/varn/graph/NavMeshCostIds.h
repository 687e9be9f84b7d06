#pragma once
// Navigation cost types: named kinds of obstacle or ground ("tower",
// "nav_blocker", ...). Each distinct name gets a small id (0 to 31) on first
// use; bit 1 << id marks the type in the 32-bit cost tags of the navigation
// graph and of the node culler component.
//
// The culling hierarchy ranks the types (a type's rank is the number of the
// first line of the hierarchy file that names it), so that the node culler can
// tell which obstacle type prevails on a node.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class FileSystemAbstract;

class NavMeshCostIds
{
public:
    static constexpr uint32_t MAX_TYPES = 32;

    // The id of the name, registering the name under the next id when it is
    // new. Registering a 33rd name is a failed check.
    static uint32_t GetTypeId(const UtfString& name);
    // The id of a registered name; 0 when the name is not registered (as for
    // the first registered type). Registers nothing.
    static uint32_t FindTypeId(const UtfString& name);
    // True when the name has an id.
    static bool IsRegistered(const UtfString& name);
    // The number of registered types, which is also the next id.
    static uint32_t GetTypeCount();
    // The name registered for the id; an id without a name is a failed check.
    static const UtfString& GetTypeName(uint32_t id);

    // Appends one text per registered type, in id order: the name, " : " and
    // the signed decimal value of the type's bit (so id 31 shows negative).
    static void DescribeTypes(Vector<UtfString>& out);

    // Reads a culling hierarchy, one cost-type name a line (blanks around a
    // name do not count), and ranks each registered type named by the number
    // of the first line that names it. Lines of unknown names take no rank but
    // still count; a type ranked by an earlier file keeps its rank. Names must
    // be registered before the file is read. False (logged) when the file
    // cannot be opened.
    static bool LoadCullingHierarchy(FileSystemAbstract& fileSystem, const UtfString& fileName);
    // The rank of a type's bit (1 << id), 0 when no hierarchy line named it.
    static uint32_t GetCullingRank(uint64_t bit);
};
} // namespace Varn
