// Arbitrary bytes as a subtitle file, then played on a text line in steps
// drawn from the input's first bytes (zero, tiny, whole seconds and long
// jumps). Whatever the file: every entry's duration is its end less its
// start (or 0 with no start), the queue only shrinks, time only moves on, and the line shows
// nothing but the first line of an entry.
#include "../engine/GuiTextSupport.h"
#include "FuzzSupport.h"
#include "tarvik/menu/screen/Subtitles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
VarnTest::GuiTextWorld* g_world = nullptr;
constexpr size_t STEP_BYTES = 8;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_world = new VarnTest::GuiTextWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const size_t steps = std::min(size, STEP_BYTES);
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data + steps, size - steps))
        return 0;
    Tarvik::Subtitles subtitles;
    subtitles.Load(stream);

    std::set<std::string> firstLines;
    for (const Tarvik::SubtitleEntry& entry : subtitles.GetEntries())
    {
        // An entry without a timing line of its own keeps the last end with
        // no start and no duration.
        const float duration = entry.m_end - entry.m_start;
        const bool untimed = entry.m_start == 0.0f && entry.m_duration == 0.0f;
        if (!untimed && !(entry.m_duration == duration))
            std::abort();
        if (!entry.m_lines.empty())
            firstLines.insert(entry.m_lines.front().c_str());
        for (const Varn::UtfString& line : entry.m_lines)
            if (line.empty())
                std::abort();
    }

    auto line = VarnTest::GuiTextWorld::Line("");
    subtitles.Start(line.get());
    if (subtitles.GetQueue().size() != subtitles.GetEntries().size())
        std::abort();
    const float DT[] = {0.0f, 0.001f, 1.0f / 30.0f, 0.5f, 1.0f, 7.0f, 120.0f, 4000.0f};
    size_t queued = subtitles.GetQueue().size();
    float elapsed = subtitles.GetElapsed();
    for (size_t i = 0; i < steps * 4; ++i)
    {
        subtitles.Update(DT[(data[i % steps] >> (2 * (i / steps))) & 7]);
        if (subtitles.GetQueue().size() > queued || subtitles.GetElapsed() < elapsed)
            std::abort();
        queued = subtitles.GetQueue().size();
        elapsed = subtitles.GetElapsed();
        if (line->IsVisible() && firstLines.count(line->GetContent().c_str()) == 0)
            std::abort();
    }
    return 0;
}
