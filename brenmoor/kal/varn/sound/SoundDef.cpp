#include "varn/sound/SoundDef.h"

#include <cstring>

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
// Built once, before any script is read, and kept to the end.
const char* const STATUS_TEXTS[] = {"missing", "placeholder", "beta", "rc"};
constexpr int32_t STATUS_COUNT = static_cast<int32_t>(sizeof(STATUS_TEXTS) / sizeof(STATUS_TEXTS[0]));
} // namespace

bool StringToBool(const char* text)
{
    if (text == nullptr)
        return false;
    return std::strcmp(text, "1") == 0 || std::strcmp(text, "yes") == 0 || std::strcmp(text, "true") == 0 ||
           std::strcmp(text, "on") == 0;
}

bool SoundDef::AddFile(const UtfString& file)
{
    for (const UtfString& present : m_files)
    {
        if (present == file)
        {
            if (enable_logs)
            {
                UtfString line("Warning: duplicated entry: \"");
                line += file;
                line += "\" in sound: ";
                line += m_name.GetString();
                Log(line.c_str(), VARN_SOURCE, __LINE__);
            }
            return false;
        }
    }
    m_files.push_back(file);
    return true;
}

int32_t SoundDef::ParseStatus(const char* text)
{
    if (text == nullptr)
        return static_cast<int32_t>(SoundDefStatus::MISSING);
    for (int32_t i = 0; i < STATUS_COUNT; ++i)
    {
        if (std::strcmp(STATUS_TEXTS[i], text) == 0)
            return i;
    }
    return static_cast<int32_t>(SoundDefStatus::MISSING);
}

const char* SoundDef::GetStatusText(int32_t status)
{
    return status >= 0 && status < STATUS_COUNT ? STATUS_TEXTS[status] : STATUS_TEXTS[0];
}
} // namespace Varn
