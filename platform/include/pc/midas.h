// The sound kit: S3M and MOD music played in the background while the program runs.
//
// The kit detects its output device at midasInit() (the host's audio output, "No Sound" when
// there is none, or a WAV file for tests; see below), loads modules from DOS files and mixes
// them from its own interrupt-time work, so a program only starts and stops modules. Any error
// ends the program: the kit sets 80x25 text mode, writes "MIDAS Error: <text>" to standard
// error, shuts itself down and exits with status 1.
//
// Device selection (the machine's settings, taken at midasInit):
//   PC_AUDIO unset    the host's audio output when a window runs, else No Sound
//   PC_AUDIO=host     the host's audio output (an error when it cannot be opened)
//   PC_AUDIO=none     No Sound: modules are loaded and checked but nothing is heard
//   PC_AUDIO=wav:PATH the mix is written to the host file PATH (44100 Hz, 16-bit stereo). The
//                     file follows the machine clock: sample n is the sound at machine time
//                     n / 44100 s, so a run of N (virtual) seconds writes N seconds of audio.
//   PC_EMS=0          the kit reports that it keeps module data in conventional memory
#pragma once

#include <cstdint>

// The detected sound device. Read only.
struct SoundDevice {
    const char* ID;  // the device's name
    uint16_t port;   // I/O port base
    uint8_t IRQ;
    uint8_t DMA;
};

// A loaded module; allocated by midasPlayModule, released by midasStopModule.
struct mpModule;

// The sound kit belongs to the current machine; SD and useEMS read its state.
SoundDevice* midasSoundDevice();
int16_t midasUseEMS();
#define SD (midasSoundDevice())  // valid after midasInit()
#define useEMS (midasUseEMS())   // 1: module data lives in expanded memory; valid after midasInit()

// Resets the kit's configuration to its defaults (automatic device detection).
void midasSetDefaults();
// Detects the sound device and starts the kit.
void midasInit();
// Loads the module file `fileName` (a DOS path: S3M, or MOD with 31 samples or Soundtracker's
// 15) and starts playing it in the background, looping at its end; `numEffectChns` extra
// channels are reserved for sound effects (the kit has none: it must be 0). Replaces the module
// that was playing, if any. A start, a stop and a switch fade the sound in and out over about 5 ms,
// so the waveform never jumps; the new module starts at once.
mpModule* midasPlayModule(const char* fileName, int numEffectChns);
// Reads the module file `fileName` without playing it: nullptr when the kit can play it, else
// the text the kit's error would give ("Unknown module format (...)"); nothing ends. The text
// stays valid until the next call.
const char* midasCheckModule(const char* fileName);
// Reads the module file `fileName` and looks at its header only: nullptr when the kit's library
// knows it as a module, else the text the kit's error would give ("Unknown module format
// (...)"); nothing ends. It does not open the module (a file that passes may still be refused
// by midasStartModule), and costs a few hundred microseconds where midasCheckModule's first
// call costs the library's one-time set-up (some 10 ms), which this call starts in the
// background instead.
const char* midasProbeModule(const char* fileName);
// Starts the module file `fileName` as midasPlayModule does, without waiting for it: the module
// is opened in the background and heard from the moment it is ready. A module the kit cannot
// play does not end the program; it stays silent and midasModuleError says why. With the WAV
// output (which follows the machine clock) the module is opened at once, so that every run
// writes the same sound.
mpModule* midasStartModule(const char* fileName);
// Why `module` cannot be played (the text midasPlayModule's error would give), or nullptr when
// it plays or, in a run on the real clock, is still being opened. In a run on the virtual clock
// it waits for the opening to end, so that every run sees the same.
const char* midasModuleError(mpModule* module);
// Stops `module` if it plays and releases it. A null module is ignored.
void midasStopModule(mpModule* module);
// Stops the music, releases every module and shuts the device down.
void midasClose();
