// Saving a song in a new key and tempo: pitch and duration of what was saved on both
// engines and formats, the WAV layout, the tags, names of any length and bytes, and
// that a cancelled, refused or failing save (a full disk, a read-only target) leaves
// no file, the earlier file and the song untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include "engine/SafeOutputFile.h"
#include "engine/SongExport.h"
#include "engine/SongTags.h"
#include "render_fixture.h"

using namespace render_test;

namespace {

const auto* const layer = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

constexpr double kA4 = 440.0;

TRenderSettings Hq(int semitones, double timeFactor = 1.0, int quality = 1) {
  TRenderSettings s;
  s.Engine = TRenderEngine::Hq;
  s.Stretch.Lambda = 203;
  s.Stretch.Quality = 300 + quality;
  s.Stretch.TimeFactor = timeFactor;
  SetTransposition(s.Stretch, semitones);
  return s;
}

TRenderSettings Lq(int semitones, float tempoPercent = 0.0f) {
  TRenderSettings s;
  s.Engine = TRenderEngine::Lq;
  s.PitchSemitones = float(semitones);
  s.TempoPercent = tempoPercent;
  return s;
}

class SaveSongTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString Path(const QString& name) const { return dir.filePath(name); }
  TSaveResult Save(const QString& source, const QString& target, const TRenderSettings& render,
                   const TRenderProgress& progress = {}) {
    TSaveRequest request;
    request.Source = QFile::encodeName(source);
    request.Target = QFile::encodeName(target);
    EXPECT_TRUE(FormatForName(target, request.Format));
    request.Render = render;
    request.Mp3Kbps = 192;
    request.Note = "Tonalift: key +3 semitones";
    return SaveSong(request, progress);
  }
  QTemporaryDir dir;
};

struct PitchCase {
  const char* name;
  TRenderEngine engine;
  const char* extension;
  bool exactLength;
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class SavedPitch : public SaveSongTest, public ::testing::WithParamInterface<PitchCase> {};

// A 440 Hz song saved three semitones up sounds at 523.25 Hz and keeps its length.
TEST_P(SavedPitch, ThreeSemitonesUpIs523Hz) {
  const PitchCase c = GetParam();
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 5.0, 44100, 2), 44100, 2));
  const QString target = Path(QString("up3.") + c.extension);
  const TSaveResult result = Save(song, target, c.engine == TRenderEngine::Hq ? Hq(3) : Lq(3));
  ASSERT_EQ(result.status, TSaveResult::Status::Saved) << result.message.toStdString();
  const Decoded saved = Decode(target);
  // Opus decodes at its own 48 kHz; the lossless and Ogg formats keep the exact length.
  const int rate = std::string(c.extension) == "opus" ? 48000 : 44100;
  ASSERT_EQ(saved.rate, rate);
  ASSERT_EQ(saved.channels, 2);
  if (c.exactLength) EXPECT_EQ(double(saved.frames()), 5.0 * rate);
  else EXPECT_NEAR(double(saved.frames()), 5.0 * rate, 5.0 * rate * 0.005);
  const double hz = SavedSineFrequency(saved);
  EXPECT_NEAR(Cents(hz, kC5), 0.0, 3.0) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(EnginesAndFormats, SavedPitch,
                         ::testing::Values(PitchCase{"HqWav", TRenderEngine::Hq, "wav", true},
                                           PitchCase{"HqMp3", TRenderEngine::Hq, "mp3", false},
                                           PitchCase{"HqFlac", TRenderEngine::Hq, "flac", true},
                                           PitchCase{"HqOgg", TRenderEngine::Hq, "ogg", true},
                                           PitchCase{"HqOpus", TRenderEngine::Hq, "opus", true},
                                           PitchCase{"LqWav", TRenderEngine::Lq, "wav", true},
                                           PitchCase{"LqMp3", TRenderEngine::Lq, "mp3", false},
                                           PitchCase{"LqFlac", TRenderEngine::Lq, "flac", true},
                                           PitchCase{"LqOgg", TRenderEngine::Lq, "ogg", true},
                                           PitchCase{"LqOpus", TRenderEngine::Lq, "opus", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TempoCase {
  const char* name;
  TRenderEngine engine;
  const char* extension;
  int rate;
  int channels;
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

class SavedTempo : public SaveSongTest, public ::testing::WithParamInterface<TempoCase> {};

// Ten tempo steps on a 120 BPM song, handed over as the main window does: the saved song
// lasts 120/130 of the original, at 44,100 Hz stereo whatever the song's own format.
TEST_P(SavedTempo, TenStepsAt120BpmLast120Of130) {
  const TempoCase c = GetParam();
  const float bpm = 120.0f;
  const int steps = 10;
  const double seconds = 6.0;
  const QString song = Path("song.wav");
  std::vector<float> samples = Groove(120.0, seconds, c.rate);
  if (c.channels == 1) samples = Channel(samples, 2, 0);
  ASSERT_TRUE(WriteWav(song, samples, c.rate, c.channels));
  const TRenderSettings render =
      c.engine == TRenderEngine::Hq ? Hq(0, double(bpm / (bpm + float(steps)))) : Lq(0, float(steps) * 100.0f / bpm);
  const QString target = Path(QString("faster.") + c.extension);
  const TSaveResult result = Save(song, target, render);
  ASSERT_EQ(result.status, TSaveResult::Status::Saved) << result.message.toStdString();
  const Decoded saved = Decode(target);
  ASSERT_EQ(saved.rate, 44100);
  ASSERT_EQ(saved.channels, 2);
  const double expected = seconds * 120.0 / 130.0;
  EXPECT_NEAR(double(saved.frames()) / 44100.0, expected, expected * 0.005);
}

INSTANTIATE_TEST_SUITE_P(EnginesFormatsAndSources, SavedTempo,
                         ::testing::Values(TempoCase{"HqWav", TRenderEngine::Hq, "wav", 44100, 2},
                                           TempoCase{"HqMp3", TRenderEngine::Hq, "mp3", 44100, 2},
                                           TempoCase{"LqWav", TRenderEngine::Lq, "wav", 44100, 2},
                                           TempoCase{"LqMp3", TRenderEngine::Lq, "mp3", 44100, 2},
                                           TempoCase{"HqFromMono48k", TRenderEngine::Hq, "wav", 48000, 1},
                                           TempoCase{"LqFromMono48k", TRenderEngine::Lq, "wav", 48000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A song of another rate is resampled before the stretch: still exactly in tune.
TEST_F(SaveSongTest, MonoSongAt48kHzIsInTuneAfterResampling) {
  const QString song = Path("mono48.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 5.0, 48000, 1), 48000, 1));
  ASSERT_EQ(Save(song, Path("up3.wav"), Hq(3)).status, TSaveResult::Status::Saved);
  const Decoded saved = Decode(Path("up3.wav"));
  EXPECT_NEAR(Cents(SavedSineFrequency(saved), kC5), 0.0, 3.0);
}

// The WAV is 16-bit PCM stereo at 44,100 Hz with the 44-byte header and exact sizes.
TEST_F(SaveSongTest, WavHasThe44ByteHeaderWithItsSizes) {
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 2.0, 44100, 2), 44100, 2));
  ASSERT_EQ(Save(song, Path("out.wav"), Lq(0)).status, TSaveResult::Status::Saved);
  const QByteArray bytes = FileBytes(Path("out.wav"));
  ASSERT_GE(bytes.size(), 44);
  const auto le32 = [&](int at) {
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
           quint32(quint8(bytes[at + 3])) << 24;
  };
  const auto le16 = [&](int at) { return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); };
  EXPECT_EQ(bytes.left(4), "RIFF");
  EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(le16(20), 1);  // PCM
  EXPECT_EQ(le16(22), 2);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le16(34), 16);
  EXPECT_EQ(bytes.mid(36, 4), "data");
  EXPECT_EQ(le32(4), quint32(bytes.size() - 8));
  EXPECT_EQ(le32(40), quint32(bytes.size() - 44));
  EXPECT_EQ(bytes.size() - 44, 2 * 44100 * 4);
}

struct TagCase {
  const char* name;
  bool v1, v2;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class SavedTags : public SaveSongTest, public ::testing::WithParamInterface<TagCase> {};

// The source MP3's ID3v1 and ID3v2 tags are copied as chosen; the ID3v2 tag always
// carries the note of the key change.
TEST_P(SavedTags, CopiedAsChosenWithTheNote) {
  const TagCase c = GetParam();
  const QString wav = Path("a.wav"), mp3 = Path("tagged.mp3");
  ASSERT_TRUE(WriteWav(wav, Sine(kA4, 2.0, 44100, 2), 44100, 2) && EncodeMp3(wav, mp3));
  {
    TagLib::MPEG::File source(QFile::encodeName(mp3).constData());
    source.ID3v2Tag(true)->setTitle("Song Title");
    source.ID3v2Tag()->setArtist("The Band");
    source.ID3v1Tag(true)->setTitle("V1 Title");
    source.ID3v1Tag()->setArtist("V1 Band");
    ASSERT_TRUE(source.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2));
  }
  const QByteArray before = FileBytes(mp3);
  TSaveRequest request;
  request.Source = QFile::encodeName(mp3);
  request.Target = QFile::encodeName(Path("saved.mp3"));
  request.Format = TSaveFormat::Mp3;
  request.Render = Hq(3);
  request.CopyId3v1 = c.v1;
  request.CopyId3v2 = c.v2;
  request.Note = "Tonalift: key +3 semitones";
  ASSERT_EQ(SaveSong(request, {}).status, TSaveResult::Status::Saved);
  EXPECT_EQ(FileBytes(mp3), before);

  TagLib::MPEG::File saved(request.Target.constData());
  ASSERT_TRUE(saved.isValid());
  ASSERT_TRUE(saved.hasID3v2Tag());
  TagLib::ID3v2::Tag* v2 = saved.ID3v2Tag();
  EXPECT_EQ(v2->title() == "Song Title", c.v2);
  EXPECT_EQ(v2->artist() == "The Band", c.v2);
  auto* note = TagLib::ID3v2::CommentsFrame::findByDescription(v2, kSaveNoteDescription);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "Tonalift: key +3 semitones");
  EXPECT_EQ(saved.hasID3v1Tag(), c.v1);
  if (c.v1) EXPECT_EQ(saved.ID3v1Tag()->title(), "V1 Title");
  // The tags sit around the audio without disturbing its exact length.
  EXPECT_EQ(Decode(Path("saved.mp3")).frames(), Decode(mp3).frames());
}

INSTANTIATE_TEST_SUITE_P(Choices, SavedTags,
                         ::testing::Values(TagCase{"Both", true, true}, TagCase{"OnlyV1", true, false},
                                           TagCase{"OnlyV2", false, true}, TagCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CrossTagCase {
  const char* name;
  const char* source;  // the song's extension; ffmpeg writes its tags (ID3, Vorbis comments, MP4 atoms)
  const char* target;
};

void PrintTo(const CrossTagCase& c, std::ostream* os) { *os << c.name; }

class SavedTagsAcrossFormats : public SaveSongTest, public ::testing::WithParamInterface<CrossTagCase> {};

// The song's title and artist reach every format saved, in its own kind of tag, beside
// the note of the key change.
TEST_P(SavedTagsAcrossFormats, TitleArtistAndNote) {
  const CrossTagCase c = GetParam();
  const QString wav = Path("a.wav");
  ASSERT_TRUE(WriteWav(wav, Sine(kA4, 1.0, 44100, 2), 44100, 2));
  const QString song = Path(QString("song.") + c.source);
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", wav, "-metadata", "title=Song Title", "-metadata",
                          "artist=The Band", song});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
  const QString target = Path(QString("saved.") + c.target);
  TSaveRequest request;
  request.Source = QFile::encodeName(song);
  request.Target = QFile::encodeName(target);
  ASSERT_TRUE(FormatForName(target, request.Format));
  request.Render = Lq(3);
  request.Note = "Tonalift: key +3 semitones";
  const TSaveResult result = SaveSong(request, {});
  ASSERT_EQ(result.status, TSaveResult::Status::Saved) << result.message.toStdString();

  TagLib::FileRef saved(request.Target.constData());
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.tag()->title(), "Song Title");
  EXPECT_EQ(saved.tag()->artist(), "The Band");
  // A plain comment, or in ID3 one with its own description ("COMMENT:TONALIFT").
  TagLib::StringList comments;
  for (const auto& [key, values] : saved.file()->properties())
    if (key.startsWith("COMMENT")) comments.append(values);
  EXPECT_TRUE(comments.contains("Tonalift: key +3 semitones")) << comments.toString().to8Bit();
  EXPECT_GT(Decode(target).frames(), 0u) << "the tags leave the audio readable";
}

INSTANTIATE_TEST_SUITE_P(Formats, SavedTagsAcrossFormats,
                         ::testing::Values(CrossTagCase{"M4aToFlac", "m4a", "flac"},
                                           CrossTagCase{"FlacToOgg", "flac", "ogg"},
                                           CrossTagCase{"OggToOpus", "ogg", "opus"},
                                           CrossTagCase{"OpusToMp3", "opus", "mp3"},
                                           CrossTagCase{"Mp3ToFlac", "mp3", "flac"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancelling mid-way leaves neither the output nor a temporary file, and an existing
// file of that name as it was.
TEST_F(SaveSongTest, CancelLeavesNoFileAndTheOldTargetIntact) {
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 5.0, 44100, 2), 44100, 2));
  const QByteArray songBytes = FileBytes(song);
  for (const char* name : {"new.wav", "new.mp3"}) {
    int calls = 0;
    const TSaveResult result = Save(song, Path(name), Hq(3), [&](double) { return ++calls < 5; });
    EXPECT_EQ(result.status, TSaveResult::Status::Cancelled);
    EXPECT_EQ(calls, 5);
  }
  QFile old(Path("old.wav"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("keep me");
  old.close();
  EXPECT_EQ(Save(song, Path("old.wav"), Lq(3), [](double) { return false; }).status,
            TSaveResult::Status::Cancelled);
  EXPECT_EQ(FileBytes(Path("old.wav")), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"a440.wav", "old.wav"}));
  EXPECT_EQ(FileBytes(song), songBytes);
}

// Saving onto the song's own file is refused, whatever path names it.
TEST_F(SaveSongTest, SavingOntoTheSongItselfIsRefused) {
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 1.0, 44100, 2), 44100, 2));
  const QByteArray songBytes = FileBytes(song);
  ASSERT_TRUE(QFile::link(song, Path("link.wav")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  for (const QString& target : {song, Path("link.wav"), Path("sub/../a440.wav")}) {
    const TSaveResult result = Save(song, target, Hq(3));
    EXPECT_EQ(result.status, TSaveResult::Status::Refused) << target.toStdString();
    EXPECT_FALSE(result.message.isEmpty());
  }
  EXPECT_EQ(FileBytes(song), songBytes);
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"a440.wav", "link.wav", "sub"}));
}

// A file system of its own for a failure test: a small tmpfs (root), mounted read-only
// or with too little room. Skips where mounting is not allowed.
class SmallFileSystem {
 public:
  SmallFileSystem(const QString& where, const char* options) : where_(QFile::encodeName(where)) {
    QDir().mkpath(where);
    mounted_ = ::mount("tonalift-test", where_.constData(), "tmpfs", 0, options) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(where_.constData(), MNT_DETACH);
  }
  bool Remount(unsigned long flags, const char* options) {
    return ::mount("tonalift-test", where_.constData(), "tmpfs", MS_REMOUNT | flags, options) == 0;
  }
  bool mounted() const { return mounted_; }

 private:
  QByteArray where_;
  bool mounted_ = false;
};

// A full disk: the write fails with the system's reason, nothing is left on the disk
// and the song is untouched.
TEST_F(SaveSongTest, FullDiskFailsCleanly) {
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 5.0, 44100, 2), 44100, 2));
  const QByteArray songBytes = FileBytes(song);
  SmallFileSystem disk(Path("disk"), "size=64k,mode=0777");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  for (const char* name : {"full.wav", "full.mp3"}) {
    const TSaveResult result = Save(song, Path(QString("disk/") + name), Hq(3));
    EXPECT_EQ(result.status, TSaveResult::Status::Failed);
    EXPECT_TRUE(result.message.contains("No space left on device")) << result.message.toStdString();
    EXPECT_TRUE(FolderEntries(Path("disk")).isEmpty()) << FolderEntries(Path("disk")).join(' ').toStdString();
  }
  EXPECT_EQ(FileBytes(song), songBytes);
}

// A song with a large ID3v2 tag (a 600 kB picture) saved on a disk with room for the
// audio but not for the tag: the tag's write fails with the system's reason, the
// earlier file keeps its place and nothing else is left.
TEST_F(SaveSongTest, TagThatDoesNotFitFailsAndKeepsTheEarlierFile) {
  const QString wav = Path("a.wav"), mp3 = Path("big tag.mp3");
  ASSERT_TRUE(WriteWav(wav, Sine(kA4, 2.0, 44100, 2), 44100, 2) && EncodeMp3(wav, mp3));
  {
    TagLib::MPEG::File source(QFile::encodeName(mp3).constData());
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setMimeType("image/png");
    picture->setPicture(TagLib::ByteVector(600 * 1024, 'p'));
    source.ID3v2Tag(true)->addFrame(picture);
    ASSERT_TRUE(source.save(TagLib::MPEG::File::ID3v2));
  }
  SmallFileSystem disk(Path("disk"), "size=256k,mode=0777");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString target = Path("disk/saved.mp3");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier save");
  }
  const TSaveResult result = Save(mp3, target, Lq(3));
  EXPECT_EQ(result.status, TSaveResult::Status::Failed);
  EXPECT_TRUE(result.message.contains("No space left on device")) << result.message.toStdString();
  EXPECT_EQ(FileBytes(target), "an earlier save");
  EXPECT_EQ(FolderEntries(Path("disk")), QStringList({"saved.mp3"}));
  // Without the picture's tag the same save fits.
  TSaveRequest request;
  request.Source = QFile::encodeName(mp3);
  request.Target = QFile::encodeName(target);
  request.Render = Lq(3);
  request.CopyId3v2 = false;
  ASSERT_EQ(SaveSong(request, {}).status, TSaveResult::Status::Saved);
  EXPECT_EQ(Decode(target).frames(), Decode(mp3).frames());
}

// The formats whose tags the tag library writes in place, with a 600 kB comment from
// the song on a disk with room for the audio only: the failure is found when the file
// is read back, and the earlier file keeps its place.
TEST_F(SaveSongTest, InPlaceTagsThatDoNotFitFailAndKeepTheEarlierFile) {
  const QString wav = Path("a.wav"), mp3 = Path("big tag.mp3");
  ASSERT_TRUE(WriteWav(wav, Sine(kA4, 1.0, 44100, 2), 44100, 2) && EncodeMp3(wav, mp3));
  {
    TagLib::MPEG::File source(QFile::encodeName(mp3).constData());
    source.ID3v2Tag(true)->setComment(TagLib::String(std::string(600 * 1024, 'c')));
    ASSERT_TRUE(source.save(TagLib::MPEG::File::ID3v2));
  }
  SmallFileSystem disk(Path("disk"), "size=512k,mode=0777");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  for (const char* name : {"saved.flac", "saved.ogg", "saved.opus"}) {
    SCOPED_TRACE(name);
    const QString target = Path("disk/") + name;
    {
      QFile old(target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("an earlier save");
    }
    const TSaveResult result = Save(mp3, target, Lq(3));
    EXPECT_EQ(result.status, TSaveResult::Status::Failed);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(FileBytes(target), "an earlier save");
    EXPECT_EQ(FolderEntries(Path("disk")), QStringList({name}));
    ASSERT_TRUE(QFile::remove(target));
  }
}

// The owner's, group's and others' permissions, without the calling user's.
constexpr QFile::Permissions kModeBits(0x7777 & ~0x0F00);

// The names in a folder as the file system holds them, sorted (Qt lists only names it
// can decode).
QByteArrayList NamesIn(const QByteArray& folder) {
  QByteArrayList names;
  DIR* entries = ::opendir(folder.constData());
  if (!entries) return names;
  while (const dirent* entry = ::readdir(entries))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names << entry->d_name;
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

// A target the user could not write, or one that is not a regular file, is refused
// before anything is rendered and stays as it was; a writable one is replaced and
// keeps its permissions.
TEST_F(SaveSongTest, ReadOnlyTargetsAreNotReplaced) {
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 1.0, 44100, 2), 44100, 2));
  struct Case {
    const char* name;
    QFile::Permissions permissions;
  };
  const Case refused[] = {{"r--r--r--.wav", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther},
                          {"r-xrwxrwx.mp3", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    QFile old(Path(c.name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    ASSERT_TRUE(old.setPermissions(c.permissions));
    const TSaveResult result = Save(song, Path(c.name), Lq(0));
    EXPECT_EQ(result.status, TSaveResult::Status::Failed);
    EXPECT_EQ(result.message, "The file is read-only; it was not replaced.");
    EXPECT_EQ(FileBytes(Path(c.name)), "keep me");
    EXPECT_EQ(QFile::permissions(Path(c.name)) & kModeBits, c.permissions);
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.wav")).constData(), 0666), 0);
  const TSaveResult fifo = Save(song, Path("fifo.wav"), Lq(0));
  EXPECT_EQ(fifo.status, TSaveResult::Status::Failed);
  EXPECT_EQ(fifo.message, "It is not a regular file; it was not replaced.");
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"a440.wav", "fifo.wav", "r--r--r--.wav", "r-xrwxrwx.mp3"}));

  QFile mine(Path("private.wav"));
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.close();
  ASSERT_TRUE(mine.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(Save(song, Path("private.wav"), Lq(0)).status, TSaveResult::Status::Saved);
  EXPECT_EQ(Decode(Path("private.wav")).frames(), 44100u);
  EXPECT_EQ(QFile::permissions(Path("private.wav")) & kModeBits, QFile::ReadOwner | QFile::WriteOwner);
}

// Every name the file system allows works, whatever its length and bytes: the
// temporary name beside it is short, and names are taken as bytes (here Latin-1
// letters, not valid UTF-8). A name beyond the file system's limit fails with the
// system's reason.
TEST_F(SaveSongTest, EveryNameTheFileSystemHoldsWorks) {
  const QByteArray folder = QFile::encodeName(dir.path()) + '/';
  const QString wav = Path("a440.wav"), mp3 = Path("a440.mp3");
  ASSERT_TRUE(WriteWav(wav, Sine(kA4, 1.0, 44100, 2), 44100, 2) && EncodeMp3(wav, mp3));
  {
    TagLib::MPEG::File tagged(QFile::encodeName(mp3).constData());
    tagged.ID3v2Tag(true)->setTitle("Song Title");
    ASSERT_TRUE(tagged.save(TagLib::MPEG::File::ID3v2));
  }
  const QByteArray latin1Song = folder + "caf\xe9.mp3";
  ASSERT_EQ(::rename(QFile::encodeName(mp3).constData(), latin1Song.constData()), 0);
  for (const QByteArray& name : {QByteArray(243 - 4, 'a') + ".wav", QByteArray(255 - 4, 'b') + ".mp3",
                                 QByteArray("caf\xe9 +3.mp3"), QByteArray("\xff\xfe.wav")}) {
    SCOPED_TRACE(name.size());
    TSaveRequest request;
    request.Source = latin1Song;
    request.Target = folder + name;
    ASSERT_TRUE(FormatForName(QFile::decodeName(name), request.Format));
    request.Render = Lq(3);
    const TSaveResult result = SaveSong(request, {});
    ASSERT_EQ(result.status, TSaveResult::Status::Saved) << result.message.toStdString();
    struct stat saved {};
    ASSERT_EQ(::stat(request.Target.constData(), &saved), 0);
    if (request.Format == TSaveFormat::Mp3) {
      TagLib::MPEG::File tags(request.Target.constData());
      ASSERT_TRUE(tags.hasID3v2Tag());
      EXPECT_EQ(tags.ID3v2Tag()->title(), "Song Title");
    }
    ASSERT_EQ(::unlink(request.Target.constData()), 0);
  }
  TSaveRequest tooLong;
  tooLong.Source = latin1Song;
  tooLong.Target = folder + QByteArray(256 - 4, 'c') + ".wav";
  tooLong.Format = TSaveFormat::Wav;
  const TSaveResult result = SaveSong(tooLong, {});
  EXPECT_EQ(result.status, TSaveResult::Status::Failed);
  EXPECT_EQ(result.message, SystemErrorText(ENAMETOOLONG));
  EXPECT_EQ(NamesIn(folder), QByteArrayList({"a440.wav", "caf\xe9.mp3"}));
  ASSERT_EQ(::unlink(latin1Song.constData()), 0);  // Qt's clean-up cannot name it
}

// A folder that cannot be written: refused at once, with the reason, nothing written.
TEST_F(SaveSongTest, ReadOnlyFolderFailsCleanly) {
  const QString song = Path("a440.wav");
  ASSERT_TRUE(WriteWav(song, Sine(kA4, 1.0, 44100, 2), 44100, 2));
  const QByteArray songBytes = FileBytes(song);
  QString folder = Path("locked");
  std::unique_ptr<SmallFileSystem> disk;
  if (geteuid() == 0) {
    // Permissions do not stop root: a read-only file system does.
    disk = std::make_unique<SmallFileSystem>(folder, "size=1m");
    if (!disk->mounted() || !disk->Remount(MS_RDONLY, "size=1m")) GTEST_SKIP() << "no tmpfs can be mounted here";
  } else {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  }
  const TSaveResult result = Save(song, folder + "/out.mp3", Lq(3));
  EXPECT_EQ(result.status, TSaveResult::Status::Failed);
  EXPECT_FALSE(result.message.isEmpty());
  EXPECT_TRUE(FolderEntries(folder).isEmpty());
  EXPECT_EQ(FileBytes(song), songBytes);
  if (!disk) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A song that cannot be decoded fails with a message and leaves nothing.
TEST_F(SaveSongTest, UnreadableSongFails) {
  QFile bad(Path("bad.mp3"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(QByteArray(4096, 'x'));
  bad.close();
  const TSaveResult result = Save(Path("bad.mp3"), Path("out.wav"), Hq(3));
  EXPECT_EQ(result.status, TSaveResult::Status::Failed);
  EXPECT_FALSE(result.message.isEmpty());
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"bad.mp3"}));
}

}  // namespace
