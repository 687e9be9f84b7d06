#pragma once
// SubRip subtitles of the intro and outro movies: the file's entries and
// their display on one text line, timed by the screen's own updates.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
class GuiTextLine;
class IOStream;
} // namespace Varn

namespace Tarvik
{
struct SubtitleEntry
{
    float m_index = 0.0f;
    float m_start = 0.0f;
    float m_end = 0.0f;
    float m_duration = 0.0f;
    // Only the first line is shown.
    Varn::Vector<Varn::UtfString> m_lines;
};

class Subtitles
{
public:
    // The entries of the file, opened from the first resource group that
    // holds it; none when there is no such file.
    void Load(const Varn::UtfString& fileName);
    // The entries of the text read from the stream to its end.
    void Load(Varn::IOStream& stream);
    // Shows the entries on the item from now on, in file order.
    void Start(Varn::GuiTextLine* text);
    // Shows the entry whose time has come, hides the text between entries
    // and drops the entries whose time has passed.
    void Update(float dt);

    // "hours:minutes:seconds,milliseconds" in seconds; 0 unless the text has
    // exactly three fields.
    static float ParseTime(const Varn::UtfString& text);

    const Varn::Vector<SubtitleEntry>& GetEntries() const { return m_entries; }
    const Varn::Vector<SubtitleEntry>& GetQueue() const { return m_queue; }
    float GetElapsed() const { return m_elapsed; }

private:
    Varn::Vector<SubtitleEntry> m_entries;
    Varn::Vector<SubtitleEntry> m_queue;
    float m_elapsed = 0.0f;
    Varn::GuiTextLine* m_text = nullptr;
};
} // namespace Tarvik
