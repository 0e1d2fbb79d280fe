/*
 * Carries out what the strip, the waveform and the keys ask for, by calls on the shared
 * AudioPlayer and seeks through the window. A move of one mark goes through markLoop once the
 * other mark is set, so the order of A and B and the position inside a playing loop are looked
 * after in one place. Changes to marks and markers end in RememberSong, while walking the markers
 * only seeks.
 */
#include "ui/practice/PracticeActions.h"

#include <algorithm>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "ui/main/PlayerActions.h"

namespace tonalift::practice {
namespace {

bool Ready(const TMainForm& form) { return form.FSongLoaded && AudioPlayer; }

// A playing loop takes new marks; when the song stands outside them it moves to A.
void KeepPlayingInside(TMainForm& form) {
  if (!AudioPlayer->LoopOn()) return;
  const std::int64_t at = tonalift::ui::positionMs(form);
  // A belongs to the loop and B does not: a song exactly at B counts as outside.
  if (at < AudioPlayer->LoopStartMs() || at >= AudioPlayer->LoopEndMs())
    tonalift::ui::seekTo(form, AudioPlayer->LoopStartMs());
}

}  // namespace

void markLoop(TMainForm& form, std::int64_t a, std::int64_t b) {
  if (!Ready(form)) return;
  if (b < a) std::swap(a, b);
  // With the loop off while both marks change, no step between them holds B before A.
  const bool looping = AudioPlayer->LoopOn();
  if (looping) AudioPlayer->SetLoopOn(false);
  AudioPlayer->SetLoopStart(a);
  AudioPlayer->SetLoopEnd(b);
  if (looping && AudioPlayer->SetLoopOn(true)) KeepPlayingInside(form);
  form.RememberSong();
}

void moveLoopStart(TMainForm& form, std::int64_t ms) {
  if (!Ready(form)) return;
  // A negative mark is one not set. With B at 8000, moving A to 9000 hands markLoop 9000 and 8000,
  // which it swaps to A 8000, B 9000.
  if (AudioPlayer->LoopEndMs() >= 0) {
    markLoop(form, ms, AudioPlayer->LoopEndMs());
    return;
  }
  AudioPlayer->SetLoopStart(ms);
  form.RememberSong();
}

void moveLoopEnd(TMainForm& form, std::int64_t ms) {
  if (!Ready(form)) return;
  if (AudioPlayer->LoopStartMs() >= 0) {
    markLoop(form, AudioPlayer->LoopStartMs(), ms);
    return;
  }
  AudioPlayer->SetLoopEnd(ms);
  form.RememberSong();
}

QString nextMarkerName() {
  const std::size_t count = AudioPlayer ? AudioPlayer->FMarkers.List().size() : 0;
  return QStringLiteral("Marker %1").arg(count + 1);
}

void addMarker(TMainForm& form, const QString& name, std::int64_t ms) {
  if (!Ready(form)) return;
  const QString text = name.trimmed().isEmpty() ? nextMarkerName() : name.trimmed();
  // A time before the start or past the end is put at that end.
  AudioPlayer->FMarkers.Add({text.toStdString(), std::clamp<std::int64_t>(ms, 0, tonalift::ui::lengthMs(form))});
  form.RememberSong();  // a named marker is work: stored at once, not only when the song is left
}

void nextMarker(TMainForm& form) {
  if (!Ready(form)) return;
  if (const auto marker = AudioPlayer->FMarkers.Next(tonalift::ui::positionMs(form)))
    tonalift::ui::seekTo(form, marker->Ms);
}

void previousMarker(TMainForm& form) {
  if (!Ready(form)) return;
  if (const auto marker = AudioPlayer->FMarkers.Previous(tonalift::ui::positionMs(form)))
    tonalift::ui::seekTo(form, marker->Ms);
}

bool loopBetweenMarkers(TMainForm& form, std::int64_t ms) {
  if (!Ready(form)) return false;
  const auto span = AudioPlayer->FMarkers.Around(ms, tonalift::ui::lengthMs(form));
  if (!span) return false;
  markLoop(form, span->Start, span->End);
  // markLoop leaves a loop that was off as it was, so it is turned on here and the song stored
  // again with it on. A loop already on was dealt with in markLoop.
  if (!AudioPlayer->LoopOn() && AudioPlayer->SetLoopOn(true)) {
    KeepPlayingInside(form);
    form.RememberSong();
  }
  return AudioPlayer->LoopOn();
}

void loopBetweenMarkersHere(TMainForm& form) { loopBetweenMarkers(form, tonalift::ui::positionMs(form)); }

}  // namespace tonalift::practice
