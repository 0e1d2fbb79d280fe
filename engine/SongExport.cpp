#include "engine/SongExport.h"

#include <QFileInfo>
#include <memory>

#include "engine/SafeOutputFile.h"
#include "engine/SongEncoders.h"
#include "engine/SongTags.h"

int Mp3BitrateForIndex(int index) {
  return index >= 0 && index < kMp3BitrateCount ? kMp3Bitrates[index] : kMp3Bitrates[0];
}

const TSaveFormatName kSaveFormats[5] = {
    {TSaveFormat::Wav, "wav", "Wave file (*.wav)"},
    {TSaveFormat::Mp3, "mp3", "MP3 files (*.mp3)"},
    {TSaveFormat::Flac, "flac", "FLAC files (*.flac)"},
    {TSaveFormat::Ogg, "ogg", "Ogg Vorbis files (*.ogg)"},
    {TSaveFormat::Opus, "opus", "Opus files (*.opus)"},
};

bool FormatForName(const QString& name, TSaveFormat& format) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  for (const TSaveFormatName& known : kSaveFormats) {
    if (suffix == QLatin1String(known.suffix)) {
      format = known.format;
      return true;
    }
  }
  return false;
}

namespace {

std::unique_ptr<TSongEncoder> EncoderFor(const TSaveRequest& request, TSafeOutputFile& file) {
  switch (request.Format) {
    case TSaveFormat::Wav: return std::make_unique<TWavEncoder>(file);
    case TSaveFormat::Mp3: return std::make_unique<TMp3Encoder>(file, request.Mp3Kbps);
    case TSaveFormat::Flac: return std::make_unique<TSndfileEncoder>(file, TSndfileEncoder::Kind::Flac);
    case TSaveFormat::Ogg: return std::make_unique<TSndfileEncoder>(file, TSndfileEncoder::Kind::Vorbis);
    case TSaveFormat::Opus: return std::make_unique<TOpusEncoder>(file);
  }
  return nullptr;
}

}  // namespace

TSaveResult SaveSong(const TSaveRequest& request, const TRenderProgress& progress) {
  TSaveResult result;
  const auto failed = [&](const QString& why) {
    result.status = TSaveResult::Status::Failed;
    result.message = why;
    return result;
  };
  if (SameFile(request.Source, request.Target) ||
      QFileInfo(request.Source).absoluteFilePath() == QFileInfo(request.Target).absoluteFilePath()) {
    result.status = TSaveResult::Status::Refused;
    result.message = QStringLiteral("The song cannot be saved onto its own file.");
    return result;
  }
  if (!QFileInfo(request.Source).isFile()) return failed(QStringLiteral("The song file is gone."));

  TSafeOutputFile file;
  QString error;
  if (!file.Create(request.Target, error)) return failed(error);

  const std::unique_ptr<TSongEncoder> encoder = EncoderFor(request, file);
  if (!encoder->Begin()) return failed(encoder->Error());

  const TRenderResult render = RenderSong(request.Source, request.Render, *encoder, progress);
  switch (render.status) {
    case TRenderResult::Status::Cancelled: result.status = TSaveResult::Status::Cancelled; return result;
    case TRenderResult::Status::Failed:
      return failed(encoder->Error().isEmpty() ? render.message : encoder->Error());
    case TRenderResult::Status::Done: break;
  }
  if (!encoder->Finish()) return failed(encoder->Error());
  if (request.Format != TSaveFormat::Wav &&
      !WriteSongTags(request.Source, file.TempPath(), request.Format,
                     {request.CopyId3v1, request.CopyId3v2, request.Note}, error))
    return failed(error);
  if (!file.Commit(error)) return failed(error);
  result.status = TSaveResult::Status::Saved;
  return result;
}
