#pragma once
// The file system over the local disk.
#include "varn/base/FileSystemAbstract.h"

namespace Varn
{
class FileSystemNative : public FileSystemAbstract
{
public:
    // Paths may use "\" or "/" as separators; they are relative to the working
    // directory unless absolute. The file is opened for update, or read-only
    // when update is refused.
    IntrusivePtr<SeekableStream> Open(const UtfString& path) override;
};
} // namespace Varn
