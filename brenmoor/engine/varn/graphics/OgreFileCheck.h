#pragma once
// Checks Ogre's binary ".skeleton" and ".mesh" files before Ogre's own
// readers see them. Those readers trust the file: a bone handle, a sub-mesh
// index or a vertex count is used as it stands (their bound checks are
// asserts, compiled out), so a damaged or hostile file reads or writes out
// of bounds, dereferences null, asks for gigabytes or, with an animation
// link that names the skeleton itself, waits for its own load for ever.
//
// The check walks the chunk stream exactly as Ogre's reader will (the same
// chunk order, the same end-of-file tests) and refuses, with the reason,
// every value the reader would misuse: chunks that run past their parent or
// the file, counts that need more bytes than the chunk holds, handles and
// indices that name nothing read, values that are not finite where the
// engine computes with them. A file that passes is read by Ogre without
// touching memory it should not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Varn
{
namespace OgreFileCheck
{
// A skeleton file's bytes; fileName is the name it is loaded under (a link
// naming it is refused). On success links holds the names of the skeletons
// it links animations from; on failure reason says what is wrong.
bool CheckSkeleton(const uint8_t* data, size_t size, const std::string& fileName, std::string& reason,
                   std::vector<std::string>& links);

// A mesh file's bytes. On success skeletonName holds the skeleton the mesh
// names (empty when none); on failure reason says what is wrong.
bool CheckMesh(const uint8_t* data, size_t size, std::string& reason, std::string& skeletonName);

// The skeleton file of Ogre's resource groups, and every skeleton it links
// animations from, checked; a refusal is logged ("Skeleton <name> refused:
// <reason>"). False when a file is missing too.
bool CheckSkeletonResource(const std::string& name, const std::string& group);

// The mesh file of Ogre's resource groups checked; a refusal is logged
// ("Mesh <name> refused: <reason>"). skeletonName as CheckMesh gives it.
bool CheckMeshResource(const std::string& name, const std::string& group, std::string& skeletonName);
} // namespace OgreFileCheck
} // namespace Varn
