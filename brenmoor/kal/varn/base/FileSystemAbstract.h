#pragma once
// The engine's file-system interface: opens a named file as a stream. The
// application hands one to the parts that read files (audio first), so they
// work the same over loose files and over packed resources.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"

namespace Varn
{
class FileSystemAbstract : public RefCounter
{
public:
    ~FileSystemAbstract() override = default;

    // A new reference to the opened file, or null when it cannot be opened.
    virtual IntrusivePtr<SeekableStream> Open(const UtfString& path) = 0;
};
} // namespace Varn
