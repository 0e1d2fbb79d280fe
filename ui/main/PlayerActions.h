// The main window's transport as single actions, for the controls that are not on the
// window: the keyboard and the desktop's media keys. Each goes through the window's
// own handlers, so it behaves exactly as the click it stands for. UI thread only.
#pragma once

#include <QString>
#include <cstdint>

class TMainForm;

namespace tonalift::ui {

bool isPlaying(const TMainForm& form);
// Play when paused or stopped, pause when playing (the Stop button's first stage).
void playPause(TMainForm& form);
void play(TMainForm& form);
void pause(TMainForm& form);
// Pause when playing, then back to the start: both stages of the Stop button.
void stop(TMainForm& form);
// Moves to `milliseconds` (kept within the song) as a track bar release there does:
// playback resumes when it was playing.
void seekTo(TMainForm& form, std::int64_t milliseconds);
void seekBy(TMainForm& form, std::int64_t milliseconds);
std::int64_t positionMs(const TMainForm& form);
std::int64_t lengthMs(const TMainForm& form);
// The key and the tempo back to the song's own, as the two reset labels do.
void backToSongKeyAndTempo(TMainForm& form);
// The practice loop: mark A or B where the song is now; turn the loop on or off.
// Turning it on while the song is outside the loop moves it to A.
void markLoopStart(TMainForm& form);
void markLoopEnd(TMainForm& form);
void toggleLoop(TMainForm& form);
// The HQ loop rendered offline on or off, rendered with the HQ preview's lambda and
// quality.
void toggleRenderedLoop(TMainForm& form);
// The count-in: off, one bar, two bars, off again; before every pass of the loop or
// only before playback.
void cycleCountIn(TMainForm& form);
void toggleCountInEveryPass(TMainForm& form);
// The voice reduction on or off; nothing for a mono song.
void toggleVoiceReduction(TMainForm& form);
// Opens and plays a song as a drop of it does.
void openSong(TMainForm& form, const QString& path);

}  // namespace tonalift::ui
