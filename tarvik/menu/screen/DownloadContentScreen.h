#pragma once
// What extra content there is to download.
#include "tarvik/menu/screen/BackButtonScreen.h"

namespace Tarvik
{
class DownloadContentScreen : public BackButtonScreen
{
public:
    static constexpr const char* NAME = "gui/menu/download_content";
    DownloadContentScreen() : BackButtonScreen(NAME) {}
};
} // namespace Tarvik
