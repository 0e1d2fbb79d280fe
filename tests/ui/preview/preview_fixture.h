// Shared set-up for the HQ preview tests: one Qt application and the program's long-lived
// windows for the whole test program, songs generated at test time, recorded message
// boxes, and the rendered preview's bytes. Measurements come from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/widgets/message_box.h"
#include "support/measure.h"
#include "support/monitor_recorder.h"

class TDiracPreviewForm;

namespace preview_test {

// A 16-bit stereo WAV of a sine at `frequency`, whose amplitude rises linearly from
// `startAmplitude` to `endAmplitude` over the song; written once per name into the
// test folder, returns its path.
QString ToneSong(const QString& name, double seconds, int sampleRate = 44100, int channels = 2,
                 double frequency = 440.0, double startAmplitude = 0.5, double endAmplitude = 0.5);

// Message boxes shown since the last ClearMessages().
std::vector<MessageRecord>& Messages();
void ClearMessages();
QStringList MessageTexts();

// Loads `path` through the main window on the HQ or the LQ engine; true when it loaded.
bool LoadSong(const QString& path, bool hq);
// Steps the main window's transposition from where it stands to `semitones`.
void TransposeTo(int semitones);
// Opens the dialog from the main window (its HQ Preview handler).
TDiracPreviewForm* OpenDialog();
// Runs `action` on the UI thread `ms` milliseconds from now, from inside the render's
// event processing when a render is running then.
void Later(int ms, std::function<void()> action);

// The samples of a 16-bit stereo preview image, interleaved.
std::vector<std::int16_t> ImageSamples(const QByteArray& image);
std::uint32_t Le32(const QByteArray& image, int offset);
std::uint16_t Le16(const QByteArray& image, int offset);

// Each test starts with no song, no transposition and the dialog hidden and idle.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace preview_test
