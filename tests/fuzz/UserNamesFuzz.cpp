// Arbitrary bytes as another player's name, as the leaderboards and the
// statistics footer show it: cut to 16 characters (never inside a UTF-8
// sequence, ending in "..." only when cut), made plain, and styled per
// character over fallback fonts that the input's first byte chooses. No
// markup and no variable of the name may survive: only the runs the styling
// itself wraps around one character.
#include "FuzzSupport.h"
#include "tarvik/menu/UserNames.h"
#include "varn/gui/GuiTextLine.h"

#include <string>

namespace
{
// The characters of a text as the layout reads them: their byte offsets.
std::vector<size_t> Characters(const Varn::UtfString& text)
{
    std::vector<size_t> starts;
    size_t pos = 0;
    while (pos < text.size())
    {
        starts.push_back(pos);
        size_t length = 1;
        Varn::GuiTextDecodeUtf8(text, pos, length);
        pos += length == 0 ? 1 : length;
    }
    return starts;
}

void CheckCut(const Varn::UtfString& name)
{
    const Varn::UtfString cut = Tarvik::CutUserName(name);
    const std::vector<size_t> characters = Characters(name);
    if (characters.size() <= Tarvik::USER_NAME_SHOWN_CHARACTERS)
    {
        VarnFuzz::Require(cut == name);
        return;
    }
    // The first 16 characters of the name, whole, then "...".
    const size_t end = characters[Tarvik::USER_NAME_SHOWN_CHARACTERS];
    VarnFuzz::Require(cut.size() == end + 3);
    VarnFuzz::Require(cut.substr(0, end) == name.substr(0, end));
    VarnFuzz::Require(cut.substr(end) == "...");
}

// Takes out the runs the styling made ("<style=\"leaderboards_netural_F\">c</style>"
// around one character c) and requires that nothing of markup or a
// variable reference is left.
void CheckPlain(const std::string& shown, bool styled)
{
    std::string rest;
    size_t pos = 0;
    const std::string open = "<style=\"leaderboards_netural_";
    while (pos < shown.size())
    {
        if (styled && shown.compare(pos, open.size(), open) == 0)
        {
            const size_t nameEnd = shown.find("\">", pos);
            const size_t close = nameEnd == std::string::npos ? std::string::npos : shown.find("</style>", nameEnd);
            VarnFuzz::Require(close != std::string::npos);
            rest += shown.substr(nameEnd + 2, close - nameEnd - 2);
            pos = close + 8;
            continue;
        }
        rest += shown[pos++];
    }
    for (const char* piece : {"<style=\"", "</style>", "<img=\"", "${"})
        VarnFuzz::Require(rest.find(piece) == std::string::npos);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 12)
        return 0;
    VarnFuzz::Quiet();
    const uint8_t mode = data[0];
    const Varn::UtfString name(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckCut(name);
    CheckPlain(Tarvik::PlainUserText(name).c_str(), false);
    CheckPlain(Tarvik::PlainUserText(Tarvik::CutUserName(name)).c_str(), false);

    // Fallback fonts that have the characters whose code is odd (or all of
    // them), with or without DejaVu in front.
    const Varn::Vector<Varn::UtfString> fonts =
        Tarvik::OrderUserNameFonts({"droid_sans_fallback_varn_0", "arial"}, (mode & 1) != 0);
    const bool all = (mode & 2) != 0;
    const auto glyphs = [all](const Varn::UtfString& font, uint32_t code)
    { return font == "DejaVuSans" ? code < 0x80 && code != '{' : all || (code & 1) != 0; };
    const Varn::UtfString shown = Tarvik::FormatUserName(name, fonts, glyphs);
    CheckPlain(std::string(shown.c_str(), shown.size()), true);
    return 0;
}
