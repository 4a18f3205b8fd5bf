// Writes Parlo's two feedback sounds as WAV files (16-bit mono, 48 kHz) into the folder given:
//   pop.wav   recording started: a short rising bubble
//   tink.wav  recording stopped: a small bright metallic tap
// They are synthesised here so that Parlo ships sounds of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

void put16(std::ofstream &out, uint16_t v) { out.put(char(v & 0xff)).put(char(v >> 8)); }
void put32(std::ofstream &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const std::string &path, const std::vector<double> &samples)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (double s : samples)
        put16(out, uint16_t(int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767))));
    return bool(out);
}

// A sine gliding up from 320 Hz to 1100 Hz, opening in 3 ms and dying away within 90 ms.
std::vector<double> pop()
{
    std::vector<double> samples(size_t(kRate * 0.09));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        const double frequency = 320 + 780 * (1 - std::exp(-t / 0.012));
        phase += 2 * std::numbers::pi * frequency / kRate;
        const double envelope = std::min(1.0, t / 0.003) * std::exp(-t / 0.02);
        samples[i] = 0.5 * envelope * std::sin(phase);
    }
    return samples;
}

// Three inharmonic partials of a struck bar, the higher ones fading faster, over 160 ms.
std::vector<double> tink()
{
    struct Partial
    {
        double frequency, amplitude, decay;
    };
    const Partial partials[] = {{2200, 0.55, 0.045}, {2200 * 2.76, 0.25, 0.025}, {2200 * 5.40, 0.12, 0.012}};
    std::vector<double> samples(size_t(kRate * 0.16));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        double s = 0;
        for (const Partial &p : partials)
            s += p.amplitude * std::exp(-t / p.decay) * std::sin(2 * std::numbers::pi * p.frequency * t);
        samples[i] = 0.8 * std::min(1.0, t / 0.001) * s;
    }
    return samples;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!writeWav(folder + "/pop.wav", pop()) || !writeWav(folder + "/tink.wav", tink())) {
        std::fprintf(stderr, "Cannot write the sounds into %s.\n", argv[1]);
        return 1;
    }
    return 0;
}
