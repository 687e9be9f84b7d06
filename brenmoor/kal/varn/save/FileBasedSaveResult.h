#pragma once
// The result of a file-based save operation with only its status set: what
// the operation queue and the package files of FileBasedSave answer.
#include "varn/save/SaveInterface.h"

#include <cstdint>

namespace Varn
{
inline SaveResult MakeSaveResult(int32_t status)
{
    SaveResult result;
    result.status = status;
    return result;
}
} // namespace Varn
