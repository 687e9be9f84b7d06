#pragma once
// The compiled shader microcode that Ogre's GPU program manager keeps in
// memory, loaded from a resource and saved to a file, so that a prepared cache
// can ship with the data.
//
// The cache image: an unsigned 32-bit little-endian entry count, then per
// entry the name length, the name, the microcode size and the microcode,
// entries in the order of their names. The GPU program manager keys its
// entries by a 32-bit program id; an entry's name is that id as eight
// lower-case hexadecimal digits.
//
// Program binaries belong to the graphics driver that made them. Save writes
// the driver's identity into a companion file, the cache path followed by
// ".driver"; Load reads the companion beside the cache resource and ignores a
// cache that another driver made (or whose companion is missing).
//
// Every operation runs Ogre code on the calling thread; none takes a lock.
#include <string>

namespace Varn
{
class MicrocodeCache
{
public:
    // The name suffix of the driver companion file.
    static const char* const DRIVER_SUFFIX;

    // Opens the resource in the group "General", or in the first other group
    // that has it, and replaces the manager's cache with the image. A missing
    // resource, a cache made by another driver or a malformed image is logged
    // (with enable_logs) and reported to nobody; a malformed image leaves the
    // entries read before the fault.
    static void Load(const char* resourceName);
    // Writes the manager's cache image to the file (the path may use "\" as
    // separator), replacing it, and the driver companion beside it. On a
    // failure the error is logged (with enable_logs) and neither file is left.
    static void Save(const char* path);
    // Empties the manager's cache.
    static void Clear();

    // The identity of the graphics driver whose programs the cache holds: the
    // OpenGL vendor, renderer and version texts, each ending in a line break.
    // Empty texts without an OpenGL render system that has made its context.
    static std::string GetDriverId();
};
} // namespace Varn
