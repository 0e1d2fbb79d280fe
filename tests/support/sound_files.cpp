#include "support/sound_files.h"

#include <QFile>
#include <QStringList>

#include "support/child_process.h"

bool WriteWav(const QString& path, const std::vector<float>& samples, int rate, int channels, int subtype) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file) return false;
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t frames = sf_count_t(samples.size()) / channels;
  const bool written = sf_writef_float(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && written;
}

bool EncodeMp3(const QString& wav, const QString& mp3, const QStringList& options) {
  return child_process::Run("lame", QStringList{"--quiet"} + options + QStringList{wav, mp3}, 30000).ok;
}
