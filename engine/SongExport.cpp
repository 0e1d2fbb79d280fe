/*
 * Saves a song with its key changed into a new file, and holds the tables and small helpers for
 * formats, bitrates and the note text. SaveSong runs in a fixed order: refuse the song's own file,
 * create the output, write leading tags, render through the encoder, finish, add the remaining
 * tags, decode the result and commit. Each step that fails returns at once with a reason, and the
 * output file's destructor then removes the temporary file, so the target changes only at the
 * commit.
 */
#include "engine/SongExport.h"

#include <QFileInfo>
#include <memory>
#include <vector>

#include "engine/HeldFile.h"
#include "engine/SafeOutputFile.h"
#include "engine/SongDecoder.h"
#include "engine/SongEncoders.h"
#include "engine/SongTags.h"

// 2 and -15 give "key +2 semitones -15 cents"; a cents value of 0 is left out, but 0 semitones is
// still written.
QString KeyChangeNote(int semitones, int cents) {
  const auto signedNumber = [](int n) { return (n > 0 ? QStringLiteral("+") : QString()) + QString::number(n); };
  QString note = QStringLiteral("key ") + signedNumber(semitones) + QStringLiteral(" semitones");
  if (cents != 0) note += QLatin1Char(' ') + signedNumber(cents) + QStringLiteral(" cents");
  return note;
}

int Mp3BitrateForIndex(int index) {
  // An index outside the table, such as -1, falls back to the first bitrate.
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
  // Only the part after the last dot counts, in any letter case: "Live.Take.MP3" gives "mp3". When
  // nothing matches, format keeps its old value.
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

constexpr DWORD kReadBackBytes = 65536;
constexpr DWORD kReadFailed = 0xFFFFFFFF;

// Decodes the written file to its end: false with a reason unless it holds exactly
// `frames` frames of audio.
bool DecodesWhole(const QString& path, std::int64_t frames, QString& error) {
  TSongDecoder decoder;
  if (!decoder.Open(path)) {
    error = QStringLiteral("The saved file could not be read back.");
    return false;
  }
  std::vector<char> block(kReadBackBytes);
  std::int64_t bytes = 0;
  for (;;) {
    const DWORD got = BASS_ChannelGetData(decoder.Handle(), block.data(), kReadBackBytes);
    if (got == kReadFailed) {
      // BASS reports the end of a decode channel as an error too, so the error code separates it
      // from a real read failure.
      if (BASS_ErrorGetCode() == BASS_ERROR_NOPLAY) break;  // the end
      error = QStringLiteral("The saved file could not be read back.");
      return false;
    }
    if (got == 0) break;
    bytes += got;
  }
  // A stereo float frame takes 8 bytes, so 352,800 bytes are 44,100 frames, one second.
  const std::int64_t decoded = bytes / std::int64_t(2 * sizeof(float));
  if (decoded != frames) {
    error = QStringLiteral("The saved file holds %1 of %2 frames of audio.").arg(decoded).arg(frames);
    return false;
  }
  return true;
}

}  // namespace

TSaveResult SaveSong(const TSaveRequest& request, const TRenderProgress& progress) {
  TSaveResult result;
  const auto failed = [&](const QString& why) {
    result.status = TSaveResult::Status::Failed;
    result.message = why;
    return result;
  };
  if (SameFile(request.Source, request.Target)) {
    result.status = TSaveResult::Status::Refused;
    result.message = QStringLiteral("The song cannot be saved onto its own file.");
    return result;
  }
  // Tags and audio are read through source.Path() from here on, not through the requested name.
  const THeldFile source(request.Source);
  if (!source.IsRegular()) return failed(QStringLiteral("The song file is gone."));

  TSafeOutputFile file;
  QString error;
  if (!file.Create(request.Target, error)) return failed(error);

  const TTagChoice tagChoice{request.CopyId3v1, request.CopyId3v2, request.Note};
  TSongTagBytes mp3Tags;
  if (request.Format == TSaveFormat::Mp3) {
    mp3Tags = RenderMp3Tags(source.Path(), tagChoice);
    // Has to come before Begin, which records the file's current end as the place of the first MP3
    // frame.
    if (!file.Write(mp3Tags.Id3v2.constData(), std::size_t(mp3Tags.Id3v2.size()), error)) return failed(error);
  }
  // Declared after file so that it is destroyed first: on a cancel, closing a libsndfile encoder
  // can still write into file.
  const std::unique_ptr<TSongEncoder> encoder = EncoderFor(request, file);
  if (!encoder->Begin()) return failed(encoder->Error());

  const TRenderResult render = RenderSong(source.Path(), request.Render, *encoder, progress);
  switch (render.status) {
    case TRenderResult::Status::Cancelled: result.status = TSaveResult::Status::Cancelled; return result;
    case TRenderResult::Status::Failed:
      // When the encoder itself failed, its own reason is more exact than the renderer's message.
      return failed(encoder->Error().isEmpty() ? render.message : encoder->Error());
    case TRenderResult::Status::Done: break;
  }
  if (!encoder->Finish()) return failed(encoder->Error());
  // An ID3v1 tag belongs at the very end, so it follows the last frames flushed by Finish. mp3Tags
  // is filled only for MP3.
  if (!file.Write(mp3Tags.Id3v1.constData(), std::size_t(mp3Tags.Id3v1.size()), error)) return failed(error);
  if (request.Format == TSaveFormat::Flac || request.Format == TSaveFormat::Ogg || request.Format == TSaveFormat::Opus) {
    // The tag library changes the file's length behind end_, so Commit's size comparison would
    // fail without this.
    file.NoteOutsideWrites();
    if (!WriteXiphTags(source.Path(), file.ReadBackPath(), request.Format, tagChoice, error)) return failed(error);
  }
  // Must run before Commit, which closes the descriptor behind ReadBackPath and replaces the old
  // target; a short file is caught while that target still exists.
  if (!DecodesWhole(file.ReadBackPath(), render.frames, error)) return failed(error);
  if (!file.Commit(error)) return failed(error);
  result.status = TSaveResult::Status::Saved;
  return result;
}
