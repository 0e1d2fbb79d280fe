/*
 * Turns the detected key and the current transposition into the panel's two texts, and a click on
 * the tuning text into a correction. ShowKey and the click both read AudioPlayer->FSongKey. A
 * negative tonic means no key: the texts are then empty and the cents 0.
 */
#include "ui/main/KeyDisplay.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"

namespace tonalift::ui {
namespace {

// "+37 cents", "-1 cent".
QString SignedCents(int cents) {
  return (cents > 0 ? QStringLiteral("+") : QString()) + QString::number(cents) +
         (std::abs(cents) == 1 ? QStringLiteral(" cent") : QStringLiteral(" cents"));
}

}  // namespace

QString SpelledKey(MusicalKey key) {
  if (key.tonic < 0) return {};
  // KeyName spells by the same rule with ASCII accidentals.
  QString name = QString::fromStdString(KeyName(key));
  // Only the character after the note letter can be an accidental, so a "b" elsewhere stays.
  if (name.size() > 1 && name[1] == QLatin1Char('b')) name[1] = QChar(0x266D);  // ♭
  if (name.size() > 1 && name[1] == QLatin1Char('#')) name[1] = QChar(0x266F);  // ♯
  return name;
}

QString KeyDisplayText(MusicalKey song, int semitones, int cents) {
  if (song.tonic < 0) return {};
  if (semitones == 0 && cents == 0) return SpelledKey(song);
  // Cents alone also bring the arrow: A minor with 0 semitones and 5 cents reads "A minor → A
  // minor +5 cents".
  QString text = SpelledKey(song) + QStringLiteral(" \u2192 ") + SpelledKey(TransposeKey(song, semitones));
  if (cents != 0) text += QLatin1Char(' ') + SignedCents(cents);
  return text;
}

int RecordedCents(const KeyEstimate& key) {
  // Rounded before clamping: 23.4 gives 23, and 50.6 becomes 51, then 50.
  return key.key.tonic < 0 ? 0 : std::clamp(static_cast<int>(std::lround(key.tuningCents)), -50, 50);
}

QString RecordedTuningText(const KeyEstimate& key) {
  if (key.key.tonic < 0) return {};
  const int cents = RecordedCents(key);
  return cents == 0 ? QStringLiteral("recorded in tune") : QStringLiteral("recorded ") + SignedCents(cents);
}

}  // namespace tonalift::ui

void TMainForm::ShowSongKey(const KeyEstimate&) { ShowKey(); }

void TMainForm::ShowKey() {
  const KeyEstimate& key = AudioPlayer->FSongKey;
  L_Key->setText(FSongLoaded ? tonalift::ui::KeyDisplayText(key.key, FTranspose, FCents) : QString());
  L_RecordedTuning->setText(FSongLoaded ? tonalift::ui::RecordedTuningText(key) : QString());
}

void TMainForm::L_RecordedTuningClick() {
  const KeyEstimate& key = AudioPlayer->FSongKey;
  // Uses the rounded value on display: "recorded +23 cents" leads to SetCents(-23).
  if (FSongLoaded && key.key.tonic >= 0) SetCents(-tonalift::ui::RecordedCents(key));
}
