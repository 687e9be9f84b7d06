// Makes the sample game's sound files from a text description (see
// sample_sounds.txt), and the audio metadata precache file that records the
// WAV files' formats and where their samples lie.
//
//   make_sample_sounds <description> <data folder>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/AudioTestFiles.h"

namespace
{
constexpr double PI = 3.14159265358979323846;

struct Sound
{
    std::string path;
    double seconds = 0.0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::string voice;
    std::vector<double> numbers;
    std::string score; // the score file of the "score" voice
};

// A short fade at both ends keeps a sound from clicking.
double Envelope(double t, double length, double fade)
{
    const double in = std::min(1.0, t / fade);
    const double out = std::min(1.0, (length - t) / fade);
    return std::max(0.0, std::min(in, out));
}

std::vector<double> Synthesize(const Sound& sound)
{
    const size_t frames = static_cast<size_t>(sound.seconds * sound.rate);
    std::vector<double> mono(frames, 0.0);
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double f = sound.numbers.empty() ? 440.0 : sound.numbers[0];
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sound.rate;
        double value = 0.0;
        if (sound.voice == "tone")
            value = std::sin(2.0 * PI * f * t) * Envelope(t, sound.seconds, 0.01);
        else if (sound.voice == "chirp")
        {
            const double g = sound.numbers.size() > 1 ? sound.numbers[1] : f;
            const double phase = 2.0 * PI * (f * t + (g - f) * t * t / (2.0 * sound.seconds));
            value = std::sin(phase) * Envelope(t, sound.seconds, 0.02);
        }
        else if (sound.voice == "hum")
            value = 0.6 * std::sin(2.0 * PI * f * t) + 0.3 * std::sin(4.0 * PI * f * t);
        else if (sound.voice == "click")
        {
            const double decay = std::exp(-t * 40.0);
            value = (0.5 * noise(random) * std::exp(-t * 200.0) + 0.5 * std::sin(2.0 * PI * f * t)) * decay;
        }
        else if (sound.voice == "zap")
        {
            // An electric arc: a buzz sliding from f to g Hz, its partials
            // jittered by noise, in quick bursts.
            const double g = sound.numbers.size() > 1 ? sound.numbers[1] : f;
            const double phase = 2.0 * PI * (f * t + (g - f) * t * t / (2.0 * sound.seconds));
            double buzz = 0.0;
            for (int k = 1; k <= 7; k += 2)
                buzz += std::sin(k * phase) / k;
            const double bursts = 0.6 + 0.4 * std::sin(2.0 * PI * 31.0 * t);
            value = (0.7 * buzz + 0.35 * noise(random)) * bursts * Envelope(t, sound.seconds, 0.01);
        }
        else if (sound.voice == "clank")
        {
            // Metal struck: inharmonic partials that ring down at their own
            // rates, over the thump of the blow.
            static constexpr double partials[] = {1.0, 2.76, 5.40, 8.93};
            for (size_t k = 0; k < 4; ++k)
                value += std::sin(2.0 * PI * f * partials[k] * t) * std::exp(-t * (6.0 + 5.0 * k)) / (k + 1);
            value += 0.6 * noise(random) * std::exp(-t * 90.0);
            value *= 0.7 * Envelope(t, sound.seconds, 0.004);
        }
        else if (sound.voice == "crackle")
            value =
                0.15 * std::sin(2.0 * PI * 55.0 * t) * (0.6 + 0.4 * std::sin(2.0 * PI * t / sound.seconds));
        else if (sound.voice == "chord")
        {
            // Each note starts in its share of the time and rings to the end.
            const size_t count = sound.numbers.size();
            for (size_t n = 0; n < count; ++n)
            {
                const double start = sound.seconds * static_cast<double>(n) / static_cast<double>(count + 1);
                if (t >= start)
                    value += std::sin(2.0 * PI * sound.numbers[n] * t) * std::exp(-(t - start) * 1.5) /
                             static_cast<double>(count);
            }
            value *= Envelope(t, sound.seconds, 0.05);
        }
        mono[i] = value;
    }
    if (sound.voice == "babble")
    {
        // A voice's stand-in: a buzz of a few harmonics on a drifting pitch,
        // broken into syllables, every fourth one a pause between words.
        const double syllables = sound.numbers.size() > 1 ? sound.numbers[1] : 5.0;
        std::uniform_real_distribution<double> inflection(-0.12, 0.12);
        double phase = 0.0;
        double bend = 0.0;
        long syllable = -1;
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / sound.rate;
            const long now = static_cast<long>(t * syllables);
            if (now != syllable)
            {
                syllable = now;
                bend = inflection(random);
            }
            const double pitch = f * (1.0 + bend + 0.06 * std::sin(2.0 * PI * 0.7 * t));
            phase += 2.0 * PI * pitch / sound.rate;
            double buzz = 0.0;
            for (int k = 1; k <= 6; ++k)
                buzz += std::sin(k * phase) / k;
            const double within = t * syllables - static_cast<double>(syllable);
            const double shape = syllable % 4 == 3 ? 0.0 : std::pow(std::sin(PI * within), 2.0);
            mono[i] = 0.45 * buzz * shape * Envelope(t, sound.seconds, 0.03);
        }
    }
    if (sound.voice == "crackle")
    {
        // Sparse crackles, none crossing the end so the loop stays clean.
        const size_t pops = static_cast<size_t>(f * sound.seconds);
        std::uniform_int_distribution<size_t> where(0, frames > 400 ? frames - 400 : 0);
        for (size_t p = 0; p < pops; ++p)
        {
            const size_t at = where(random);
            for (size_t k = 0; k < 300 && at + k < frames; ++k)
                mono[at + k] += 0.7 * noise(random) * std::exp(-static_cast<double>(k) / 40.0);
        }
    }
    return mono;
}

// A score: a tempo and parts, each part an instrument playing a line of
// events that the whole score repeats. The text:
//   tempo <beats a minute>
//   part <instrument> <volume>        instrument: lead, bass, pad, bell, drums
//   <events...>                       any number of lines, up to the next part
// An event is <pitch>:<beats>, where pitch is a note (C4, F#3, Bb2), a chord
// of notes joined by "+" (A3+C4+E4) or "-" for a rest; the drums' pitches are
// k (kick), s (snare) and h (hat), joined by "+" to sound together. A word
// that starts with "#" starts a comment. Every part lasts as long as the first.
struct ScoreEvent
{
    std::vector<std::string> pitches;
    double beats = 0.0;
};

struct ScorePart
{
    std::string instrument;
    double volume = 0.0;
    std::vector<ScoreEvent> events;
};

struct Score
{
    double tempo = 0.0;
    std::vector<ScorePart> parts;
    double beats = 0.0; // length of the whole score
};

// A note's frequency in equal temperament from A4 = 440 Hz; 0 when the name
// is not a note.
double NoteFrequency(const std::string& name)
{
    static const char letters[] = "CDEFGAB";
    static const int steps[] = {0, 2, 4, 5, 7, 9, 11};
    if (name.size() < 2)
        return 0.0;
    const char* letter = std::strchr(letters, name[0]);
    if (letter == nullptr || *letter == '\0')
        return 0.0;
    int semitone = steps[letter - letters];
    size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        semitone += name[at++] == '#' ? 1 : -1;
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8')
        return 0.0;
    const int octave = name[at] - '0';
    const int fromA4 = semitone - 9 + (octave - 4) * 12;
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

bool ReadScore(const std::string& path, Score& score, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
        // A comment starts with a "#" that begins a word (F#3 is a note).
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash == 0 || std::isspace(static_cast<unsigned char>(line[hash - 1])))
            {
                line.resize(hash);
                break;
            }
        std::istringstream words(line);
        std::string word;
        while (words >> word)
        {
            if (word == "tempo")
            {
                if (!(words >> score.tempo) || score.tempo <= 0.0)
                {
                    error = where + "a tempo needs its beats a minute";
                    return false;
                }
                continue;
            }
            if (word == "part")
            {
                ScorePart part;
                if (!(words >> part.instrument >> part.volume))
                {
                    error = where + "a part needs its instrument and volume";
                    return false;
                }
                static const char* const instruments[] = {"lead", "bass", "pad", "bell", "drums"};
                if (std::find(std::begin(instruments), std::end(instruments), part.instrument) ==
                    std::end(instruments))
                {
                    error = where + "no instrument " + part.instrument;
                    return false;
                }
                score.parts.push_back(part);
                continue;
            }
            const size_t colon = word.find(':');
            if (score.parts.empty() || colon == std::string::npos)
            {
                error = where + "cannot read \"" + word + "\"";
                return false;
            }
            ScoreEvent event;
            event.beats = std::atof(word.c_str() + colon + 1);
            const std::string pitches = word.substr(0, colon);
            for (size_t start = 0; start <= pitches.size();)
            {
                const size_t plus = std::min(pitches.find('+', start), pitches.size());
                event.pitches.push_back(pitches.substr(start, plus - start));
                start = plus + 1;
            }
            const bool drums = score.parts.back().instrument == "drums";
            for (const std::string& pitch : event.pitches)
            {
                const bool known = pitch == "-" || (drums ? pitch == "k" || pitch == "s" || pitch == "h"
                                                          : NoteFrequency(pitch) > 0.0);
                if (!known || event.beats <= 0.0)
                {
                    error = where + "cannot read \"" + word + "\"";
                    return false;
                }
            }
            score.parts.back().events.push_back(event);
        }
    }
    if (score.tempo <= 0.0 || score.parts.empty())
    {
        error = path + ": a score needs a tempo and a part";
        return false;
    }
    for (const ScorePart& part : score.parts)
    {
        double beats = 0.0;
        for (const ScoreEvent& event : part.events)
            beats += event.beats;
        if (score.beats == 0.0)
            score.beats = beats;
        if (beats <= 0.0 || std::fabs(beats - score.beats) > 1e-6)
        {
            error = path + ": the " + part.instrument + " part lasts " + std::to_string(beats) +
                    " beats, the first " + std::to_string(score.beats);
            return false;
        }
    }
    return true;
}

// One note of an instrument, t seconds after it started, held for `held`.
double Instrument(const std::string& instrument, double frequency, double t, double held,
                  std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double release = t > held ? std::exp(-(t - held) * 12.0) : 1.0;
    if (instrument == "lead")
    {
        // A reedy voice: odd and even partials, a light vibrato after the attack.
        const double vibrato = 1.0 + 0.004 * std::sin(2.0 * PI * 5.5 * t) * std::min(1.0, t * 3.0);
        double value = 0.0;
        for (int k = 1; k <= 5; ++k)
            value += std::sin(2.0 * PI * frequency * vibrato * k * t) / (k * k * 0.6 + 0.4);
        return value * std::min(1.0, t * 60.0) * (0.75 + 0.25 * std::exp(-t * 4.0)) * release;
    }
    if (instrument == "bass")
    {
        const double value = std::sin(2.0 * PI * frequency * t) + 0.35 * std::sin(4.0 * PI * frequency * t);
        return value * std::min(1.0, t * 200.0) * std::exp(-t * 1.8) * release;
    }
    if (instrument == "pad")
    {
        // Three slightly detuned voices that swell in.
        double value = 0.0;
        for (double detune : {0.997, 1.0, 1.003})
            value += std::sin(2.0 * PI * frequency * detune * t) +
                     0.3 * std::sin(4.0 * PI * frequency * detune * t);
        return value / 3.0 * std::min(1.0, t * 2.5) * release;
    }
    if (instrument == "bell")
    {
        const double value = std::sin(2.0 * PI * frequency * t) +
                             0.5 * std::sin(2.0 * PI * frequency * 2.4 * t) +
                             0.25 * std::sin(2.0 * PI * frequency * 5.95 * t);
        return value * std::min(1.0, t * 300.0) * std::exp(-t * 3.0);
    }
    // Drums: the frequency picks the drum (1 kick, 2 snare, 3 hat).
    if (frequency == 1.0)
        return std::sin(2.0 * PI * (45.0 * t + 60.0 * (1.0 - std::exp(-t * 25.0)))) * std::exp(-t * 9.0) *
               1.4;
    if (frequency == 2.0)
        return (0.8 * noise(random) + 0.5 * std::sin(2.0 * PI * 190.0 * t)) * std::exp(-t * 18.0);
    return 0.35 * noise(random) * std::exp(-t * 60.0);
}

// Renders the score over the sound's whole length, repeating it; a note that
// rings past the end comes in again at the start, so the file loops cleanly.
void RenderScore(const Sound& sound, const Score& score, std::vector<double>& mono)
{
    const size_t frames = mono.size();
    const double beatSeconds = 60.0 / score.tempo;
    std::mt19937 random(4321);
    for (const ScorePart& part : score.parts)
    {
        const bool drums = part.instrument == "drums";
        const double tail = drums ? 0.6 : 1.2; // how long a note may ring after its end
        for (double start = 0.0; start < sound.seconds - 1e-9; start += score.beats * beatSeconds)
        {
            double beat = 0.0;
            for (const ScoreEvent& event : part.events)
            {
                const double at = start + beat * beatSeconds;
                const double held = event.beats * beatSeconds;
                beat += event.beats;
                for (const std::string& pitch : event.pitches)
                {
                    if (pitch == "-")
                        continue;
                    const double frequency = drums ? (pitch == "k"   ? 1.0
                                                      : pitch == "s" ? 2.0
                                                                     : 3.0)
                                                   : NoteFrequency(pitch);
                    const size_t first = static_cast<size_t>(at * sound.rate);
                    const size_t length = static_cast<size_t>((held + tail) * sound.rate);
                    for (size_t k = 0; k < length; ++k)
                    {
                        const double t = static_cast<double>(k) / sound.rate;
                        mono[(first + k) % frames] +=
                            part.volume * Instrument(part.instrument, frequency, t, held, random);
                    }
                }
            }
        }
    }
    // Keep the mix inside the range.
    double peak = 0.0;
    for (double value : mono)
        peak = std::max(peak, std::fabs(value));
    if (peak > 1.0)
        for (double& value : mono)
            value /= peak;
}

std::vector<int16_t> ToPcm(const std::vector<double>& mono, uint32_t channels)
{
    std::vector<int16_t> out;
    out.reserve(mono.size() * channels);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            // A little width for stereo: the right channel lags one sample.
            const double value = (c == 1 && i > 0) ? mono[i - 1] : mono[i];
            const double clamped = std::max(-1.0, std::min(1.0, value * 0.8));
            out.push_back(static_cast<int16_t>(std::lround(clamped * 32767.0)));
        }
    }
    return out;
}

bool MakeDirectories(const std::string& file)
{
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    {
        const std::string directory = file.substr(0, slash);
        if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    if (!MakeDirectories(path))
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_sample_sounds <description> <data folder>\n";
        return 2;
    }
    std::ifstream description(argv[1]);
    if (!description)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string root = argv[2];
    // Scores are named from the description's folder.
    const std::string descriptionPath = argv[1];
    const size_t slash = descriptionPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : descriptionPath.substr(0, slash + 1);
    std::ostringstream metadata;
    metadata << "// Made by make_sample_sounds from tools/make_sample_sounds/sample_sounds.txt: the formats\n"
                "// of the WAV files and where their samples lie.\n";
    std::string line;
    int lineNumber = 0;
    while (std::getline(description, line))
    {
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Sound sound;
        words >> sound.path >> sound.seconds >> sound.rate >> sound.channels >> sound.voice;
        Score score;
        if (sound.voice == "score")
        {
            words >> sound.score;
            std::string error;
            if (!ReadScore(folder + sound.score, score, error))
            {
                std::cerr << error << "\n";
                return 1;
            }
            // A length of 0 is the score's own; another must hold whole repeats of it to loop.
            const double scoreSeconds = score.beats * 60.0 / score.tempo;
            if (sound.seconds == 0.0)
                sound.seconds = scoreSeconds;
            const double repeats = sound.seconds / scoreSeconds;
            if (std::fabs(repeats - std::round(repeats)) > 1e-6)
            {
                std::cerr << argv[1] << ":" << lineNumber << ": " << sound.seconds
                          << " s does not hold whole repeats of the score's " << scoreSeconds << " s\n";
                return 1;
            }
        }
        for (double number = 0.0; words >> number;)
            sound.numbers.push_back(number);
        if (!words.eof() || sound.seconds <= 0.0 || sound.rate == 0 || sound.channels == 0 ||
            sound.channels > 2)
        {
            std::cerr << argv[1] << ":" << lineNumber << ": cannot read the line\n";
            return 1;
        }
        std::vector<double> mono;
        if (sound.voice == "score")
        {
            mono.assign(static_cast<size_t>(sound.seconds * sound.rate), 0.0);
            RenderScore(sound, score, mono);
        }
        else
            mono = Synthesize(sound);
        const std::vector<int16_t> pcm = ToPcm(mono, sound.channels);
        std::string bytes;
        if (EndsWith(sound.path, ".wav"))
        {
            const std::string samples(reinterpret_cast<const char*>(pcm.data()),
                                      pcm.size() * sizeof(int16_t));
            bytes = VarnTest::PcmWav(static_cast<uint16_t>(sound.channels), samples, sound.rate);
            // The canonical header: the samples start at byte 44.
            const uint32_t offset = static_cast<uint32_t>(bytes.size() - samples.size());
            metadata << "1\n{\n"
                     << "\tfilepath \"" << sound.path << "\"\n"
                     << "\tsize \"" << samples.size() << "\"\n"
                     << "\tfileformat \"1\"\n"
                     << "\tbitdepth \"16\"\n"
                     << "\tchannels \"" << sound.channels << "\"\n"
                     << "\tfrequency \"" << sound.rate << "\"\n"
                     << "\tdatatype \"1\"\n"
                     << "\taudioOffset \"" << offset << "\"\n"
                     << "\taudioEnd \"" << offset + samples.size() << "\"\n"
                     << "\tblockAlign \"" << 2 * sound.channels << "\"\n"
                     << "}\n";
        }
        else if (EndsWith(sound.path, ".ogg"))
            bytes = VarnTest::EncodeVorbis(pcm, sound.channels, sound.rate);
        if (bytes.empty())
        {
            std::cerr << argv[1] << ":" << lineNumber << ": no file made for " << sound.path << "\n";
            return 1;
        }
        if (!WriteFile(root + "/" + sound.path, bytes))
        {
            std::cerr << "cannot write " << root << "/" << sound.path << "\n";
            return 1;
        }
    }
    if (!WriteFile(root + "/sound/scripts/sound_metadata.kvp", metadata.str()))
    {
        std::cerr << "cannot write the metadata file\n";
        return 1;
    }
    return 0;
}
