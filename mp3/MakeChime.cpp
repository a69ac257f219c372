// Build-time generator of the "all downloads finished" sound: a soft
// two-note rising chime, 16-bit mono PCM in a WAV container.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int SampleRate = 22050;
constexpr double Pi = 3.14159265358979323846;

struct Note {
    double frequency;
    double start;    // seconds
    double length;   // seconds
};

// The note is added to what the buffer already holds, so overlapping notes sound together. A note
// that runs past the end of mix is cut off there, and the buffer never grows.
void addNote(std::vector<double> &mix, const Note &note)
{
    const auto first = static_cast<size_t>(note.start * SampleRate);
    const auto count = static_cast<size_t>(note.length * SampleRate);
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
        const double t = double(i) / SampleRate;
        const double attack = std::fmin(1.0, t / 0.008);   // no click at the onset
        const double decay = std::exp(-t * 6.0);
        // A fundamental plus its octave at 0.3 of the strength. Both partials start at phase zero,
        // and the shared attack and decay shape them alike.
        const double tone = std::sin(2 * Pi * note.frequency * t)
                + 0.3 * std::sin(2 * Pi * 2 * note.frequency * t);
        mix[first + i] += 0.45 * attack * decay * tone;
    }
}

// Writes the low byte first whatever the host's byte order, as WAV requires: 0x1234 in 2 bytes
// goes out as 34 12.
void putLittleEndian(std::ofstream &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.wav\n", argv[0]);
        return 2;
    }
    const double total = 0.75;
    std::vector<double> mix(static_cast<size_t>(total * SampleRate), 0.0);
    addNote(mix, {880.0, 0.0, 0.45});      // A5
    addNote(mix, {1318.51, 0.16, 0.59});   // E6

    std::ofstream out(argv[1], std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const uint32_t dataBytes = static_cast<uint32_t>(mix.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. With 16537 samples, dataBytes is 33074 and this field 33110.
    putLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, 16, 4);               // fmt chunk size
    putLittleEndian(out, 1, 2);                // PCM
    putLittleEndian(out, 1, 2);                // mono
    putLittleEndian(out, SampleRate, 4);
    putLittleEndian(out, SampleRate * 2, 4);   // bytes per second
    putLittleEndian(out, 2, 2);                // block align
    putLittleEndian(out, 16, 2);               // bits per sample
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
    for (const double sample : mix) {
        // Clipping comes before scaling because summed notes may pass 1.0, and the int16_t cast
        // needs a value in range. A sample of -1.0 becomes -32000, written as the 16-bit pattern
        // 0x8300.
        const double clipped = std::fmax(-1.0, std::fmin(1.0, sample));
        putLittleEndian(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clipped * 32000))), 2);
    }
    return out ? 0 : 1;
}
