#include "engine/SongExport.h"

#include <QFileInfo>
#include <memory>

#include "engine/SafeOutputFile.h"
#include "engine/SongEncoders.h"
#include "engine/SongTags.h"

int Mp3BitrateForIndex(int index) {
  return index >= 0 && index < kMp3BitrateCount ? kMp3Bitrates[index] : kMp3Bitrates[0];
}

bool FormatForName(const QString& name, TSaveFormat& format) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  if (suffix == QLatin1String("wav")) format = TSaveFormat::Wav;
  else if (suffix == QLatin1String("mp3")) format = TSaveFormat::Mp3;
  else return false;
  return true;
}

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

  std::unique_ptr<TSongEncoder> encoder;
  if (request.Format == TSaveFormat::Wav) encoder = std::make_unique<TWavEncoder>(file);
  else encoder = std::make_unique<TMp3Encoder>(file, request.Mp3Kbps);
  if (!encoder->Begin()) return failed(encoder->Error());

  const TRenderResult render = RenderSong(request.Source, request.Render, *encoder, progress);
  switch (render.status) {
    case TRenderResult::Status::Cancelled: result.status = TSaveResult::Status::Cancelled; return result;
    case TRenderResult::Status::Failed:
      return failed(encoder->Error().isEmpty() ? render.message : encoder->Error());
    case TRenderResult::Status::Done: break;
  }
  if (!encoder->Finish()) return failed(encoder->Error());
  if (request.Format == TSaveFormat::Mp3 &&
      !WriteSongTags(request.Source, file.TempPath(), {request.CopyId3v1, request.CopyId3v2, request.Note}, error))
    return failed(error);
  if (!file.Commit(error)) return failed(error);
  result.status = TSaveResult::Status::Saved;
  return result;
}
