// Tonalift's audio library layer: decoding, output, streams, DSP procedures, tempo
// streams, BPM detection and the mixer, behind one handle-based C++ API.
//
// Conventions
// - Handles are 32-bit values; 0 means none or failure. After a failure
//   BASS_ErrorGetCode() gives the reason (codes below), per calling thread.
// - Positions and lengths are 64-bit byte counts in the channel's own sample
//   format (BASS_POS_BYTE): 4 bytes per sample for float channels, 2 for 16-bit.
// - Every operation may be called from any thread. A stale or 0 handle is refused
//   with BASS_ERROR_HANDLE.
// - When BASS_ChannelPause, BASS_ChannelStop or BASS_StreamFree returns, none of that
//   stream's DSP procedures is running and none will run again until it plays.
// - Playing streams never start or stop abruptly: their first 8 ms (at most 512 output
//   frames) after a play are ramped up from silence, and a stream that is heard when it
//   is paused, stopped or freed plays as long again of its content, ramped down to
//   silence, before it stops. Its position moves on by those frames; the call returns
//   once they are mixed. A stream that ends by itself is not faded.
// - Device 0 is the "no sound" device: decoding works, nothing is played.
#pragma once

#include <cstdint>
#include <vector>

using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using HSTREAM = DWORD;
using HDSP = DWORD;

// Flags
constexpr DWORD BASS_SAMPLE_LOOP = 4;
constexpr DWORD BASS_SAMPLE_FLOAT = 0x100;
constexpr DWORD BASS_STREAM_PRESCAN = 0x20000;
constexpr DWORD BASS_STREAM_DECODE = 0x200000;
constexpr DWORD BASS_FX_FREESOURCE = 0x10000;
constexpr DWORD BASS_MIXER_NONSTOP = 0x20000;
constexpr DWORD BASS_MIXER_DOWNMIX = 0x400000;
constexpr DWORD BASS_FX_BPM_BKGRND = 1;
constexpr DWORD BASS_FX_BPM_MULT2 = 2;
constexpr DWORD BASS_FX_BPM_TRAN_PERCENT2 = 4;

// Configuration options (BASS_SetConfig)
constexpr DWORD BASS_CONFIG_BUFFER = 0;
constexpr DWORD BASS_CONFIG_UPDATEPERIOD = 1;
constexpr DWORD BASS_CONFIG_DEV_BUFFER = 27;

// Position mode
constexpr DWORD BASS_POS_BYTE = 0;

// Device flags
constexpr DWORD BASS_DEVICE_ENABLED = 1;

// Attributes (float values)
constexpr DWORD BASS_ATTRIB_VOL = 2;
constexpr DWORD BASS_ATTRIB_TEMPO = 0x10000;
constexpr DWORD BASS_ATTRIB_TEMPO_PITCH = 0x10001;

// BASS_ChannelIsActive results
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_STALLED = 2;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// Error codes
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_BUFLOST = 4;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_POSITION = 7;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_START = 9;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_NOPAUSE = 16;
constexpr int BASS_ERROR_NOCHAN = 18;
constexpr int BASS_ERROR_ILLTYPE = 19;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_NO3D = 21;
constexpr int BASS_ERROR_NOEAX = 22;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_FREQ = 25;
constexpr int BASS_ERROR_NOTFILE = 27;
constexpr int BASS_ERROR_NOHW = 29;
constexpr int BASS_ERROR_EMPTY = 31;
constexpr int BASS_ERROR_NONET = 32;
constexpr int BASS_ERROR_CREATE = 33;
constexpr int BASS_ERROR_NOFX = 34;
constexpr int BASS_ERROR_PLAYING = 35;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_DECODE = 38;
constexpr int BASS_ERROR_DX = 39;
constexpr int BASS_ERROR_TIMEOUT = 40;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_SPEAKER = 42;
constexpr int BASS_ERROR_UNKNOWN = -1;
// The layer's own code: the channel's file could not be read on (a read error, or the
// file got shorter than it was when it was opened).
constexpr int BASS_ERROR_FILEREAD = 1000;

struct BASS_DEVICEINFO {
  const char* name;    // the device's human name (UTF-8), valid until BASS_Free of the layer
  const char* driver;  // the output driver's identifier for the device
  DWORD flags;         // BASS_DEVICE_ENABLED
};

struct BASS_CHANNELINFO {
  DWORD freq;     // sample rate
  DWORD chans;    // channel count
  DWORD flags;    // the flags the channel was created with
  DWORD origres;  // the file's resolution in bits; 0 when unknown (compressed formats)
};

// Runs on the thread that produces the block: the playback thread for playing
// streams, the caller of BASS_ChannelGetData for decode streams. Receives
// interleaved 32-bit floats and overwrites them in place.
using DSPPROC = void(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

// Called by BASS_FX_BPM_DecodeGet on the calling thread with the share done in percent.
using BPMPROGRESSPROC = void(DWORD channel, float percent);

int BASS_ErrorGetCode();

// Output
bool BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);
bool BASS_Init(int device, DWORD freq, DWORD flags, void* window, const void* guid);
bool BASS_Free();
// BASS_CONFIG_BUFFER: how far, in milliseconds, the playback thread runs ahead of the
// device while a stream is heard (10 to 1000, 58 at first; the layer holds it between
// about 35 and 370 ms at 44100 Hz). More absorbs slower blocks and a busier machine;
// a stream played then is heard that much later (a pause or stop is not: it takes the
// stream back out of what the device has not read). Applies at once and to later
// BASS_Init.
// BASS_CONFIG_DEV_BUFFER: what the device holds at the audio server, in milliseconds
// (5 to 185, 46 at first), which is also how much it takes from the playback thread
// at a time (a power of two frames: 1024 for 23 ms, 2048 for 46 ms at 44100 Hz). More
// rides out a late wake-up of the device's thread or of the server; less lets a
// change made while playing be heard sooner. The lead must exceed it by a block at
// least. A device open with another period is closed and opened again with the new
// one (what was mixed for it and not yet taken is dropped); applies to later
// BASS_Init too.
// BASS_CONFIG_UPDATEPERIOD: how much, in milliseconds, the playback thread mixes at a
// time at least (0 to 1000, 0 at first: whatever the device took since the last time,
// one of its periods). It then sleeps until the device has taken that much; more
// costs fewer wake-ups and keeps the DSP's caches warm over a longer run, but the
// lead drops by as much between two runs, so it should be raised with it. Applies at
// once and to later BASS_Init.
bool BASS_SetConfig(DWORD option, DWORD value);
// The output: BASS_ACTIVE_PLAYING while it works (the device itself is opened only
// while something plays), BASS_ACTIVE_STALLED once the device was lost or could not
// be opened again (its audio server went away): from then on nothing is mixed and
// playing streams stay where they are. BASS_ACTIVE_STOPPED with BASS_ERROR_INIT when
// the layer is not initialised.
DWORD BASS_IsStarted();
// Opens a lost output device again (the same device, by its name); true when the
// output works again or was not lost, false with BASS_ERROR_DRIVER while the device
// cannot be opened yet.
bool BASS_Start();

// Streams
HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, void* proc, void* user);
HSTREAM BASS_StreamCreateFile(bool mem, const void* file, QWORD offset, QWORD length, DWORD flags);
bool BASS_StreamFree(HSTREAM handle);

// Channels
bool BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
bool BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);
// Returns the number of bytes written, or (DWORD)-1 at the end (BASS_ERROR_NOPLAY) or
// on an error; BASS_ERROR_FILEREAD when the file could not be read on.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// True when the channel stopped early because its file (for a tempo stream or a mixer,
// a source's file) could not be read, from any thread; a seek clears it. The channel
// then counts as ended.
bool BASS_ChannelReadFailed(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
bool BASS_ChannelPlay(DWORD handle, bool restart);
bool BASS_ChannelPause(DWORD handle);
bool BASS_ChannelStop(DWORD handle);
bool BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
bool BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority);
bool BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);

// Tempo streams
HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags);
float BASS_FX_TempoGetRateRatio(DWORD chan);

// BPM detection. DecodeGet returns the BPM, or a negative value on an error.
float BASS_FX_BPM_DecodeGet(DWORD chan, double startSec, double endSec, DWORD minMaxBPM, DWORD flags,
                            BPMPROGRESSPROC* proc);
float BASS_FX_BPM_Translate(DWORD handle, float val2tran, DWORD trans);
bool BASS_FX_BPM_Free(DWORD handle);

// Mixer
HSTREAM BASS_Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags);
bool BASS_Mixer_StreamAddChannel(HSTREAM handle, DWORD channel, DWORD flags);
QWORD BASS_Mixer_ChannelGetPosition(DWORD handle, DWORD mode);

namespace tonalift::audio {
// A gapless loop on a file stream, or on the file stream a tempo stream plays: from
// `startFrame` to `endFrame` and on from `startFrame` again, the end joined to the
// start by a 3 ms equal-power crossfade, each pass exactly endFrame - startFrame
// frames. An empty range (endFrame <= startFrame) clears it. False, with the error
// code set, for another kind of channel or a range outside the song. Any thread; the
// stream takes the change at its next block.
bool setLoop(DWORD handle, std::int64_t startFrame, std::int64_t endFrame);
// The beats BASS_FX_BPM_DecodeGet found on `handle`, in seconds from the channel's
// start, ascending; empty before a detection that found a tempo or after its free.
std::vector<double> bpmBeatTimes(DWORD handle);
// Puts `bpm` in place of the tempo BASS_FX_BPM_DecodeGet found on `handle`, for
// BASS_FX_BPM_Translate to give from then on (a tempo the user corrected); the beats
// stay as found. False, with the error code set, for a handle without a detected
// tempo or a `bpm` that is not above 0.
bool setDetectedBpm(DWORD handle, float bpm);
// How often the loop of a file stream (or of the file stream a tempo stream plays)
// has wrapped from its end to its start since the stream was created; 0 for another
// kind of channel. Any thread.
std::int64_t loopPasses(DWORD handle);

// A count-in on a stream that plays on the output: `beats` clicks `beatSeconds`
// apart, the first of every four accented, heard in place of the stream's content,
// which waits meanwhile and goes on exactly beats x beatSeconds after the first
// click. With `now` it comes before the next frame of content (at the next play when
// the stream does not play); then again once `againAfterSeconds` of content has
// played, and after every `everySeconds` of it from there (negative: not again).
// Seconds of output. 0 beats clears every count-in. UI thread.
struct CountIn {
  int beats = 0;
  double beatSeconds = 0.5;
  bool now = false;
  double againAfterSeconds = -1;
  double everySeconds = -1;
};
bool setCountIn(DWORD handle, const CountIn& countIn);
// Whether clicks of a count-in are still to be mixed on a stream. UI thread.
bool countInPending(DWORD handle);

// How many frames of a stream's own content (at its own rate) were mixed for the
// output and are not yet played: what the ring ahead of the device holds of it, what
// the device took last, which the audio server still holds, and what a pause took
// back (below). A count-in's
// clicks are not the stream's content. 0 for a decode channel or an unknown handle.
// Any thread.
std::int64_t queuedFrames(DWORD handle);
// How many of those a pause took back from the output before the device read them
// (frames of the stream's own content, at its own rate): the stream plays them first
// when it resumes, unless it is restarted, stopped or moved first. Any thread.
std::int64_t keptFrames(DWORD handle);
}  // namespace tonalift::audio
