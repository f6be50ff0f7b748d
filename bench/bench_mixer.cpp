// Cost of the audio library's software mixer: 16 samples of 22 kHz 16-bit stereo mixed
// into the driver's format, as a fraction of real time on one core.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <windows.h>

#include "mss32_test.h"

#include "benchtime.h"
#include "benchwave.h"

namespace {

// 16-bit stereo noise of `frames` frames.
std::vector<uint8_t> Wave(uint32_t rate, uint32_t frames, uint32_t seed)
{
    std::vector<uint8_t> bytes;
    // The start value depends on the seed alone, so each run mixes the same noise. Seed 0 still
    // gives a usable start of 1.
    uint32_t x = seed * 2654435761u + 1;
    // Two channels interleaved: frames * 2 samples, left then right.
    for (uint32_t i = 0; i < frames * 2; ++i) {
        x = x * 1103515245u + 12345u;
        // Keeps 13 bits, so samples run from 0 to 8191 and are never negative.
        benchwave::Put16(bytes, (x >> 16) & 0x1FFF);
    }
    return benchwave::Wave(rate, 2, 16, bytes);
}

void Run(const char* what, uint32_t outRate, uint32_t outChannels, uint32_t outBits)
{
    PCMWAVEFORMAT f = {};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = (WORD)outChannels;
    f.wf.nSamplesPerSec = outRate;
    f.wf.nBlockAlign = (WORD)(outChannels * outBits / 8);
    // Needs nBlockAlign from the line above: 22050 Hz stereo at 16 bits gives 4 bytes a frame and
    // 88200 bytes a second.
    f.wf.nAvgBytesPerSec = outRate * f.wf.nBlockAlign;
    f.wBitsPerSample = (WORD)outBits;
    HDIGDRIVER driver = nullptr;
    if (MssOpenMixer(&driver, &f) != 0) {
        std::printf("%s: %s\n", what, AIL_last_error());
        return;
    }
    // Filled completely before the first data() pointer is handed out, and alive until after the
    // driver is closed, so the sample pointers stay valid throughout.
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t i = 0; i < 16; ++i)
        images.push_back(Wave(22050, 22050 + i * 1000, i));
    for (auto& image : images) {
        HSAMPLE s = AIL_allocate_sample_handle(driver);
        AIL_init_sample(s);
        AIL_set_sample_file(s, image.data(), 0);
        // A loop count of 0 repeats without end, so waves of 1 to 1.7 seconds keep all 16 voices
        // busy for every round.
        AIL_set_sample_loop_count(s, 0);
        AIL_set_sample_volume(s, 700);
        AIL_start_sample(s);
    }
    const uint32_t block = 512;
    std::vector<uint8_t> out(block * f.wf.nBlockAlign);
    const double audioSeconds = 60.0;
    // Rounded down to whole blocks: 60 * 22050 / 512 gives 2583.
    const uint32_t blocks = (uint32_t)(audioSeconds * outRate / block);
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double t0 = benchtime::Now();
        for (uint32_t i = 0; i < blocks; ++i)
            MssMixFrames(driver, out.data(), block);
        const double t = benchtime::Now() - t0;
        best = t < best ? t : best;
    }
    // A best round of 0.6 s prints 10 ms per second and 1.000%.
    std::printf("%-52s %7.3f ms per second of sound, %.3f%% of one core\n", what,
                best * 1000.0 / audioSeconds, best / audioSeconds * 100.0);
    AIL_waveOutClose(driver);
}

} // namespace

int main()
{
    Run("16 x 22 kHz 16-bit stereo -> 22 kHz 8-bit mono", 22050, 1, 8);
    Run("16 x 22 kHz 16-bit stereo -> 22 kHz 16-bit stereo", 22050, 2, 16);
    Run("16 x 22 kHz 16-bit stereo -> 44 kHz 16-bit stereo", 44100, 2, 16);
    return 0;
}
