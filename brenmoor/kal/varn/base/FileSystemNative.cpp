#include "varn/base/FileSystemNative.h"

#include "varn/base/posix/NativeFileUtils.h"

namespace Varn
{
IntrusivePtr<SeekableStream> FileSystemNative::Open(const UtfString& path)
{
    IntrusivePtr<NativeFilePosix> file(new NativeFilePosix());
    if (!file)
        return IntrusivePtr<SeekableStream>();
    UtfString nativePath(path);
    NativeFileUtils::ToNativePath(nativePath);
    if (file->Open(nativePath, NativeFilePosix::MODE_READ_ONLY) != 1)
        return IntrusivePtr<SeekableStream>();
    return file;
}
} // namespace Varn
