// Makes the sample game's sound files from a text description (see
// sample_sounds.txt), and the audio metadata precache file that records the
// WAV files' formats and where their samples lie.
//
//   make_sample_sounds <description> <data folder>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
        for (double number = 0.0; words >> number;)
            sound.numbers.push_back(number);
        if (!words.eof() || sound.seconds <= 0.0 || sound.rate == 0 || sound.channels == 0 ||
            sound.channels > 2)
        {
            std::cerr << argv[1] << ":" << lineNumber << ": cannot read the line\n";
            return 1;
        }
        const std::vector<int16_t> pcm = ToPcm(Synthesize(sound), sound.channels);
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
