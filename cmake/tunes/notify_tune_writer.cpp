// Writes the notification sound: a short two-note chime as 16-bit mono PCM WAV. Run at build time; the same
// bytes every time.
//
//   notify_tune_writer <output.wav>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr double lengthSeconds = 0.5;

struct Note {
    double start; // seconds
    double frequency; // Hz
    double level; // of full scale
};

// C6 then G6, a fifth apart: a bright, short call that does not startle.
constexpr Note notes[] = {{0.0, 1046.5, 0.45}, {0.13, 1568.0, 0.40}};

double noteSample(const Note& note, double t)
{
    const double local = t - note.start;
    if (local < 0)
        return 0;
    const double attack = std::min(1.0, local / 0.005);
    const double decay = std::exp(-local / 0.09);
    const double phase = 2 * std::numbers::pi * note.frequency * local;
    // A quieter octave above gives it a bell's edge.
    return note.level * attack * decay * (std::sin(phase) + 0.25 * std::sin(2 * phase));
}

std::vector<std::int16_t> samples()
{
    const int count = static_cast<int>(sampleRate * lengthSeconds);
    const int fadeOut = sampleRate / 50;
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double value = 0;
        for (const Note& note : notes)
            value += noteSample(note, t);
        if (i >= count - fadeOut)
            value *= static_cast<double>(count - 1 - i) / fadeOut;
        value = std::clamp(value, -1.0, 1.0);
        out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(value * 32767));
    }
    return out;
}

void put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string wave(const std::vector<std::int16_t>& pcm)
{
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::string out;
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVE";
    out += "fmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    put32(out, sampleRate * 2); // bytes per second
    put16(out, 2); // bytes per frame
    put16(out, 16); // bits per sample
    out += "data";
    put32(out, dataBytes);
    for (const std::int16_t sample : pcm)
        put16(out, static_cast<std::uint16_t>(sample));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    const std::string bytes = wave(samples());
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
