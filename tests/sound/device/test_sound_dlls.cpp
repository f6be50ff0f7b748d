// The outside components as the programs load them: the audio library's exports and its
// version string, and the video library's one call.
#include "soundtest.h"

#include <algorithm>

#include "smack.h"

namespace {

// The names a loaded module exports, from its export directory.
std::vector<std::string> Exports(HMODULE module)
{
    std::vector<std::string> names;
    // A loaded module's handle is the address its image is mapped at, so the relative addresses in
    // its headers become pointers by adding them to this base, with no translation to file
    // offsets.
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A module that exports nothing has a zero address here. Without this return the code below
    // would read the image's own DOS header as an export directory.
    if (!dir.VirtualAddress)
        return names;
    const IMAGE_EXPORT_DIRECTORY* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const DWORD* nameRvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    // Only exports with a name are listed; one exported by ordinal alone does not appear. Each
    // name is copied into a string, so the list stays valid after FreeLibrary.
    for (DWORD i = 0; i < exp->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SoundDlls, TheAudioLibraryExportsWhatTheSoundClassesCall)
{
    HMODULE module = LoadLibraryA("MSS32.DLL");
    ASSERT_NE(nullptr, module);
    std::vector<std::string> expected = {
        "AIL_XMIDI_master_volume", "AIL_allocate_sample_handle", "AIL_allocate_sequence_handle",
        "AIL_digital_master_volume", "AIL_init_sample", "AIL_init_sequence", "AIL_last_error",
        "AIL_midiOutClose", "AIL_midiOutOpen", "AIL_release_sample_handle",
        "AIL_release_sequence_handle", "AIL_resume_sample", "AIL_resume_sequence",
        "AIL_sample_status", "AIL_sequence_status", "AIL_set_XMIDI_master_volume",
        "AIL_set_digital_master_volume", "AIL_set_preference", "AIL_set_sample_file",
        "AIL_set_sample_loop_count", "AIL_set_sample_volume", "AIL_set_sequence_loop_count",
        "AIL_set_sequence_volume", "AIL_shutdown", "AIL_start_sample", "AIL_start_sequence",
        "AIL_startup", "AIL_stop_sample", "AIL_stop_sequence", "AIL_waveOutClose", "AIL_waveOutOpen",
        // the test seams
        "MssAdvanceMidi", "MssMixFrames", "MssOpenMixer", "MssRecordMidi",
    };
    // Exports returns its names sorted, and the vectors are compared element by element, so this
    // list needs the same order. The match is exact: an export added to the library fails the test
    // just as a missing one does.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Exports(module));
    char version[159] = "";
    // LoadStringA returns the number of characters copied, and 0 when the module has no string
    // with that number.
    EXPECT_LT(0, LoadStringA(module, 1, version, sizeof version));
    EXPECT_STREQ("Zyl Audio Library 1.0 (software mixer, waveOut and midiOut)", version);
    FreeLibrary(module);
}

TEST(SoundDlls, TheVideoLibraryOffersTheSoundSharingCall)
{
    HMODULE module = LoadLibraryA("smackw32.dll");
    ASSERT_NE(nullptr, module);
    const std::vector<std::string> names = Exports(module);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "SmackSoundUseMSS"));
    EXPECT_EQ(1, SmackSoundUseMSS(nullptr));
    FreeLibrary(module);
}

TEST(SoundDlls, NoDeviceMeansNoDriverAndAReason)
{
    // Starts as a non-null value, so that the null check after the failed open proves the call
    // itself cleared it.
    HDIGDRIVER digital = reinterpret_cast<HDIGDRIVER>(1);
    PCMWAVEFORMAT f = {};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = 1;
    f.wf.nSamplesPerSec = 22050;
    f.wf.nBlockAlign = 1;
    // Bytes per second are the rate times the block size: 22050 * 1, a block being one channel of
    // 8 bits.
    f.wf.nAvgBytesPerSec = 22050;
    f.wBitsPerSample = 8;
    EXPECT_NE(0, AIL_waveOutOpen(&digital, nullptr, -1, &f));
    EXPECT_EQ(nullptr, digital);
    EXPECT_STREQ("No wave output device", AIL_last_error());
    // Only the sample size changes, and the mixer is given no device number, so the error text
    // must now name the format.
    f.wBitsPerSample = 12;
    EXPECT_NE(0, MssOpenMixer(&digital, &f));
    EXPECT_STREQ("Unsupported output format", AIL_last_error());
    HMDIDRIVER midi = reinterpret_cast<HMDIDRIVER>(1);
    EXPECT_NE(0, AIL_midiOutOpen(&midi, nullptr, -1));
    EXPECT_EQ(nullptr, midi);
    EXPECT_STREQ("No MIDI output device", AIL_last_error());
    // Handles the library never gave out are ignored.
    int bogus = 0;
    EXPECT_EQ((unsigned long)AIL_FREE, AIL_sample_status(&bogus));
    AIL_start_sequence(&bogus);
    AIL_waveOutClose(&bogus);
    EXPECT_STREQ("Not an open digital driver", AIL_last_error());
}

} // namespace
