#pragma once
// The engine file system over Ogre's resource groups: Open finds a file by
// name in the resource group given at construction, else in any other group,
// so that parts reading through the engine's file-system interface (audio
// first) see the same zip files, multi-archives and directories as Ogre's
// loaders.
//
// Open may run on several threads when the resource group manager and the
// archives under it allow it; the file system itself keeps no state but the
// group name.
#include "varn/UtfString.h"
#include "varn/base/FileSystemAbstract.h"

namespace Varn
{
class FileSystemOgre : public FileSystemAbstract
{
public:
    explicit FileSystemOgre(const UtfString& group);
    ~FileSystemOgre() override;

    // A new engine stream over the Ogre stream of the file; null when no
    // resource group has it (or there are no resource groups yet).
    IntrusivePtr<SeekableStream> Open(const UtfString& name) override;

    const UtfString& GetGroup() const { return m_group; }

private:
    UtfString m_group;
};
} // namespace Varn
