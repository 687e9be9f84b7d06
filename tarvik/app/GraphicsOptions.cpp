#include "tarvik/app/GraphicsOptions.h"

#include "tarvik/app/OptionTables.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/compat/window/NativeWindow.h"

#include <OgreMaterialManager.h>
#include <OgreTextureManager.h>

#include <cstdlib>

namespace Tarvik
{
uint64_t g_textureMipSkip = 0;

namespace
{
uint32_t g_textureAnisotropy = 16;

const char* const DESKTOP_VIDEO_MODE = "-1";
constexpr uint32_t FALLBACK_WIDTH = 1920;
constexpr uint32_t FALLBACK_HEIGHT = 1080;

void LogOptionsLine(const Varn::UtfString& line, int32_t sourceLine)
{
    if (Varn::enable_logs)
        Varn::Log(line.c_str(), VARN_SOURCE, sourceLine);
}

bool ListsSize(const Varn::Vector<Varn::ScreenMode>& modes, const Varn::Math::Vector2<float>& size)
{
    // Sizes no monitor lists (negative, not a number, beyond the integer
    // range) are not converted at all.
    constexpr float LIMIT = 2147483648.0f;
    if (!(size.x >= 0.0f && size.x < LIMIT && size.y >= 0.0f && size.y < LIMIT))
        return false;
    const int32_t width = static_cast<int32_t>(size.x);
    const int32_t height = static_cast<int32_t>(size.y);
    for (const Varn::ScreenMode& mode : modes)
    {
        if (mode.width == width && mode.height == height)
            return true;
    }
    return false;
}
} // namespace

std::optional<Varn::Math::Vector2<float>> ParseVideoMode(const Varn::Config& config)
{
    Varn::UtfString text;
    config.GetString("video_mode", text, Varn::UtfString(DESKTOP_VIDEO_MODE));
    return ParseVideoModeText(text);
}

std::optional<Varn::Math::Vector2<float>> ParseVideoModeText(const Varn::UtfString& text)
{
    Varn::Vector<Varn::UtfString> parts;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at)
    {
        if (at < text.size() && text[at] != 'x' && text[at] != ':')
            continue;
        if (at > start)
            parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (parts.size() != 3)
        return std::nullopt;
    return Varn::Math::Vector2<float>(static_cast<float>(std::atof(parts[0].c_str())),
                                      static_cast<float>(std::atof(parts[1].c_str())));
}

bool CheckDisplayResult(int32_t result, const char* operation)
{
    if (result >= 0)
        return true;
    LogOptionsLine(Varn::UtfString::Format("ERROR:%s with hr: %x", operation, static_cast<unsigned>(result)),
                   __LINE__);
    return false;
}

void SetupGraphicsOptions(Varn::Config& config, DisplayModeSource& displays)
{
    g_textureMipSkip = ReadTextureMipSkip(config);
    g_textureAnisotropy = static_cast<uint32_t>(ReadTextureAnisotropy(config));
    ApplyTextureFiltering();

    Varn::UtfString videoMode;
    Varn::UtfString monitor;
    config.GetString("video_mode", videoMode, Varn::UtfString(DESKTOP_VIDEO_MODE));
    config.GetString("monitor", monitor, Varn::UtfString());

    const int32_t output = displays.FindOutput(monitor);
    Varn::UtfString displayName;
    if (output >= 0)
    {
        Varn::Vector<Varn::ScreenMode> modes;
        const int32_t listed = displays.GetModeList(output, modes, DisplayModeSource::MAX_MODES);
        if (CheckDisplayResult(listed, "SetupGraphicsOptions::GetDisplayModeList"))
            LogOptionsLine(
                Varn::UtfString::Format("SetupGraphicsOptions: retrieved %u display modes from DX device.",
                                        static_cast<unsigned>(modes.size())),
                __LINE__);
        else
            modes.clear();

        if (videoMode != DESKTOP_VIDEO_MODE)
        {
            const std::optional<Varn::Math::Vector2<float>> size = ParseVideoMode(config);
            if (!size || !ListsSize(modes, *size))
                videoMode = DESKTOP_VIDEO_MODE;
        }

        if (CheckDisplayResult(displays.GetOutputName(output, displayName),
                               "SetupGraphicsOptions::GetDisplayDesc"))
        {
            config.Set("monitor", displayName);
            LogOptionsLine("SetupGraphicsOptions: display set to: " + displayName, __LINE__);
        }
    }

    if (videoMode != DESKTOP_VIDEO_MODE)
        return;
    uint32_t width = FALLBACK_WIDTH;
    uint32_t height = FALLBACK_HEIGHT;
    uint32_t currentWidth = 0;
    uint32_t currentHeight = 0;
    if (displays.GetCurrentResolution(displayName, currentWidth, currentHeight))
    {
        width = currentWidth;
        height = currentHeight;
        LogOptionsLine(
            Varn::UtfString::Format("SetupGraphicsOptions: current resolution: %ux%u for ", width, height) +
                displayName,
            __LINE__);
    }
    else
        LogOptionsLine("ERROR: EnumDisplaySettings failed for display: " + displayName, __LINE__);
    LogOptionsLine(Varn::UtfString::Format("SetupGraphicsOptions: video mode set as %ux%u", width, height),
                   __LINE__);
    config.Set("video_mode",
               Varn::UtfString::Format("%dx%d:32", static_cast<int>(width), static_cast<int>(height)));
}

void ApplyTextureFiltering()
{
    if (Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr())
    {
        if (Ogre::TextureManager::getSingletonPtr() != nullptr)
            materials->setDefaultAnisotropy(g_textureAnisotropy);
    }
}

uint32_t GetTextureAnisotropy()
{
    return g_textureAnisotropy;
}

void SetupGraphicsOptions()
{
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    // No window exists yet: the monitors are asked through a start of the
    // video system of their own.
    const bool queried = Varn::NativeWindow::BeginDisplayQueries();
    SetupGraphicsOptions(*config, GetSystemDisplayModes());
    if (queried)
        Varn::NativeWindow::EndDisplayQueries();
}
} // namespace Tarvik
