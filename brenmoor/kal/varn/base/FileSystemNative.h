#pragma once
// The file system over the local disk.
#include "varn/base/FileSystemAbstract.h"

namespace Varn
{
class FileSystemNative : public FileSystemAbstract
{
public:
    // Paths may use "\" or "/" as separators; they are relative to the working
    // directory unless absolute. Files are opened for reading only: the
    // engine's readers (audio first) never write through it.
    IntrusivePtr<SeekableStream> Open(const UtfString& path) override;
};
} // namespace Varn
