// Bad and unusual songs, each loaded on both engines the way the main window loads
// them: each ends in its message or silence, never a crash or hang, and leaves no
// stream behind once the song is closed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <sndfile.h>
#include <sys/stat.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/SongFile.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/engine_fixture.h"
#include "support/child_process.h"
#include "hardening/support/file_access.h"
#include "hardening/support/program_windows.h"
#include "hardening/support/stream_census.h"

namespace {

constexpr double kSeconds = 0.6;

// A PCM WAV image written by hand, so that its header can say what the file is not.
QByteArray HandMadeWav(int channels, int rate, int bits, double seconds) {
  const int frames = int(std::lrint(seconds * (rate > 0 ? rate : 44100)));
  const int frameBytes = std::max(channels, 1) * bits / 8;
  QByteArray data(frames * frameBytes, '\0');
  for (int i = 0; i < frames; ++i) {
    const double v = 0.4 * std::sin(2 * M_PI * 440.0 * i / 44100.0);
    for (int c = 0; c < std::max(channels, 1); ++c) {
      char* at = data.data() + i * frameBytes + c * bits / 8;
      if (bits == 8) *at = char(std::lrint(128 + 127 * v));
      else {
        const qint16 s = qint16(std::lrint(32767 * v));
        std::memcpy(at, &s, 2);
      }
    }
  }
  QByteArray header;
  const auto u32 = [&](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
  header.append("RIFF");
  u32(quint32(36 + data.size()));
  header.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(quint16(channels));
  u32(quint32(rate));
  u32(quint32(rate * frameBytes));
  u16(quint16(frameBytes));
  u16(quint16(bits));
  header.append("data");
  u32(quint32(data.size()));
  return header + data;
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString SineWav(const QString& path, int rate, int channels, int subtype) {
  return WriteWav(path, Sine(440.0, kSeconds, rate, channels), rate, channels, subtype) ? path : QString();
}

struct Outcome {
  bool loads = false;
  QString message;  // the one message box expected, empty for none
  bool converted = false;  // HQ: played from the temporary 44100 Hz file
  double seconds = kSeconds;  // the length of what loads
};

const QString kOpenError0 = QStringLiteral("Open error 0: error creating HQ stream!\r");
QString OpenError(int code) { return kOpenError0 + TAudioPlayer::BASSErrorCodeText(code) + SongOpenProblem(code); }

struct BadSong {
  const char* name;
  // Makes the song in the folder; returns its path (empty when it could not).
  std::function<QString(const QString& folder)> make;
  Outcome lq, hq;
};

// A song made from a sine WAV by a tool: {in} and {out} in its arguments stand for the
// WAV and the song.
QString Tool(const QString& folder, const QString& name, const QString& program, const QString& arguments,
             int rate = 44100) {
  const QString wav = SineWav(folder + "/source.wav", rate, 2, SF_FORMAT_PCM_16);
  const QString song = folder + "/" + name;
  QStringList args = arguments.split(' ', Qt::SkipEmptyParts);
  for (QString& a : args) {
    if (a == "{in}") a = wav;
    if (a == "{out}") a = song;
  }
  if (wav.isEmpty() || !child_process::Run(program, args, 60000).ok) return {};
  QFile::remove(wav);
  return song;
}

QString Ffmpeg(const QString& folder, const QString& name, const QString& arguments, int rate = 44100) {
  return Tool(folder, name, "ffmpeg", "-nostdin -v error -y " + arguments, rate);
}

// The first `share` of a file's bytes, as a download cut short leaves it.
QString Truncated(const QString& path, double share) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadWrite) || !file.resize(qint64(double(file.size()) * share)))
    return {};
  return path;
}

// The bytes `offset` after the first occurrence of `anchor` in the file overwritten by `to`.
QString Patched(const QString& path, const QByteArray& anchor, int offset, const QByteArray& to) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  file.close();
  const qsizetype at = bytes.indexOf(anchor);
  if (at < 0 || at + offset < 0) return {};
  bytes.replace(at + offset, to.size(), to);
  return WriteBytes(path, bytes) ? path : QString();
}

constexpr const char* kVideoInput = "-f lavfi -i testsrc=size=32x24:rate=10 ";

const Outcome kLoads{true, {}, false};
const Outcome kConverts{true, {}, true};
const Outcome kSilentFailure{false, {}, false};

std::vector<BadSong> Songs() {
  return {
      {"ZeroBytes",
       [](const QString& d) { return WriteBytes(d + "/empty.mp3", {}) ? d + "/empty.mp3" : QString(); },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"TextNamedMp3",
       [](const QString& d) {
         return WriteBytes(d + "/notes.mp3", QByteArray("These are not the songs you are looking for.\n").repeated(200))
                    ? d + "/notes.mp3"
                    : QString();
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"TruncatedWavHeader",
       [](const QString& d) {
         return WriteBytes(d + "/cut.wav", HandMadeWav(2, 44100, 16, kSeconds).left(30)) ? d + "/cut.wav" : QString();
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"WavDataSizeBeyondTheFile",
       [](const QString& d) {
         QByteArray wav = HandMadeWav(2, 44100, 16, kSeconds);
         const quint32 claimed = quint32(wav.size()) * 10;
         std::memcpy(wav.data() + 40, &claimed, 4);
         return WriteBytes(d + "/long.wav", wav) ? d + "/long.wav" : QString();
       },
       kLoads, kLoads},
      {"WavWithNoChannels",
       [](const QString& d) {
         return WriteBytes(d + "/nochan.wav", HandMadeWav(0, 44100, 16, kSeconds)) ? d + "/nochan.wav" : QString();
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"WavAtRateZero",
       [](const QString& d) {
         return WriteBytes(d + "/norate.wav", HandMadeWav(2, 0, 16, kSeconds)) ? d + "/norate.wav" : QString();
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"WavClaimingAMegahertz",
       [](const QString& d) {
         return WriteBytes(d + "/mhz.wav", HandMadeWav(2, 1000000, 16, 0.01)) ? d + "/mhz.wav" : QString();
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FORMAT)}},
      {"Float32At96k", [](const QString& d) { return SineWav(d + "/hires.wav", 96000, 2, SF_FORMAT_FLOAT); },
       kLoads, kConverts},
      {"Mono8Bit", [](const QString& d) { return SineWav(d + "/mono8.wav", 44100, 1, SF_FORMAT_PCM_U8); }, kLoads,
       {false, QStringLiteral("8 bit resolution not supported!")}},
      {"SixChannels", [](const QString& d) { return SineWav(d + "/six.wav", 44100, 6, SF_FORMAT_PCM_16); }, kLoads,
       {false, QStringLiteral("Only mono/stereo files are currently supported!")}},
      // More channels than the tempo stream takes.
      {"SixteenChannels", [](const QString& d) { return SineWav(d + "/sixteen.wav", 44100, 16, SF_FORMAT_FLOAT); },
       kSilentFailure, {false, QStringLiteral("Only mono/stereo files are currently supported!")}},
      {"DirectoryNamedWav",
       [](const QString& d) { return QDir(d).mkdir("x.wav") ? d + "/x.wav" : QString(); },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEOPEN)}},
      {"UnreadableFile",
       [](const QString& d) {
         const QString path = SineWav(d + "/locked.wav", 44100, 2, SF_FORMAT_PCM_16);
         return !path.isEmpty() && chmod(QFile::encodeName(path).constData(), 0) == 0 ? path : QString();
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEOPEN)}},
      {"SpacesAndNonAsciiWav",
       [](const QString& d) {
         return SineWav(d + QString::fromUtf8("/Ünïcødé sòng ♪ №1.wav"), 44100, 2, SF_FORMAT_PCM_16);
       },
       kLoads, kLoads},
      // The formats read through FFmpeg's libraries and libsndfile.
      {"M4aCutBeforeItsIndex",  // the index (moov) follows the audio: nothing left to read
       [](const QString& d) { return Truncated(Ffmpeg(d, "cut.m4a", "-i {in} -c:a aac {out}"), 0.5); },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"M4aCutInItsAudio",  // the index first: the song plays as far as its audio goes
       [](const QString& d) {
         return Truncated(Ffmpeg(d, "cut.m4a", "-i {in} -c:a alac -movflags +faststart {out}"), 0.6);
       },
       {true, {}, false, 0.37}, {true, {}, false, 0.37}},
      {"M4aIndexClaimingMoreThanTheFile",  // the size of its index box
       [](const QString& d) {
         const QString song = Ffmpeg(d, "lying.m4a", "-i {in} -c:a aac -movflags +faststart {out}");
         return Patched(song, "moov", -4, QByteArray("\x7f\xff\xff\xff", 4));
       },
       kLoads, kLoads},
      {"M4aNamedMp3",
       [](const QString& d) { return Ffmpeg(d, "really-m4a.mp3", "-i {in} -c:a aac -f mp4 {out}"); }, kLoads,
       kLoads},
      {"FlacNamedWav",
       [](const QString& d) { return Tool(d, "really-flac.wav", "flac", "-s -f {in} -o {out}"); }, kLoads, kLoads},
      {"FlacCutInHalf",
       [](const QString& d) { return Truncated(Tool(d, "cut.flac", "flac", "-s -f {in} -o {out}"), 0.5); },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"FlacClaimingBillionsOfSamples",  // its header's sample count: it plays what is there
       [](const QString& d) {
         // The low 32 bits of STREAMINFO's total sample count: bytes 22 to 25 after "fLaC".
         return Patched(Tool(d, "lying.flac", "flac", "-s -f {in} -o {out}"), "fLaC", 22,
                        QByteArray("\x7f\xff\xff\xff", 4));
       },
       {true, {}, false, -1}, {true, {}, false, -1}},
      {"VideoWithoutSound",
       [](const QString& d) { return Ffmpeg(d, "silent.mp4", QString(kVideoInput) + "-t 0.6 -c:v mpeg4 {out}"); },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"MatroskaWithOnlySubtitles",
       [](const QString& d) {
         const QString srt = d + "/words.srt";
         if (!WriteBytes(srt, "1\n00:00:00,000 --> 00:00:00,500\nNo sound here\n")) return QString();
         return Ffmpeg(d, "words.mkv", "-i " + srt + " -c:s srt {out}");
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FILEFORM)}},
      {"AudioTrackInACodecNobodyDecodes",  // a Matroska codec name no library knows
       [](const QString& d) {
         return Patched(Ffmpeg(d, "strange.webm", "-i {in} -c:a libopus {out}", 48000), "A_OPUS", 0, "A_ZZZZ");
       },
       kSilentFailure, {false, OpenError(BASS_ERROR_FORMAT)}},
      {"SpacesAndNonAsciiMonoMp3",
       [](const QString& d) {
         const QString wav = SineWav(d + "/mono48.wav", 48000, 1, SF_FORMAT_PCM_16);
         const QString mp3 = d + QString::fromUtf8("/Ŝpäces — ünd ☂ 48k.mp3");
         return !wav.isEmpty() && EncodeMp3(wav, mp3) ? mp3 : QString();
       },
       kLoads, kConverts},
  };
}

// One engine for every song, as in the program: each load closes the song before.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hardening::EnsureProgram()) GTEST_SKIP() << "no test audio server (PULSE_SERVER unset)";
    MainForm->UnloadSong();
    hardening::ClearMessages();
    dir = std::make_unique<QTemporaryDir>(hardening::Folder() + "/XXXXXX");
  }
  std::unique_ptr<QTemporaryDir> dir;
  QString Path(const QString& name) const { return dir->filePath(name); }
};

// Loads the song as the main window does, plays what loaded for a moment, closes it.
void LoadPlayAndClose(const BadSong& song, bool hq, const QString& folder) {
  const QString path = song.make(folder);
  ASSERT_FALSE(path.isEmpty()) << "could not make the song";
  const Outcome& expected = hq ? song.hq : song.lq;
  const std::vector<MessageRecord>& boxes = hardening::Messages();
  hardening::ClearMessages();

  StreamCensus census;
  MainForm->FDiracToUse = hq;
  {
    FilePermissionsBind permissions;
    ASSERT_TRUE(permissions.ok());
    MainForm->OpenSong(path);
  }
  EXPECT_EQ(MainForm->FSongLoaded, expected.loads);
  ASSERT_EQ(boxes.size(), expected.message.isEmpty() ? 0u : 1u)
      << (boxes.empty() ? std::string() : boxes[0].text.toStdString());
  if (!expected.message.isEmpty()) {
    EXPECT_EQ(boxes[0].text, expected.message);
    EXPECT_EQ(boxes[0].caption, ApplicationTitle);
  }
  if (hq && expected.loads) {
    EXPECT_EQ(!AudioPlayer->FTempFile.isEmpty(), expected.converted);
  }

  if (expected.loads) {
    if (expected.seconds >= 0) EXPECT_NEAR(AudioPlayer->FSongLength, expected.seconds * 1000, 40);
    MainForm->Btn_PlayClick();
    EXPECT_TRUE(AudioPlayer->FPlaying);
    const HSTREAM position = hq ? AudioPlayer->FDecodeLeft : AudioPlayer->FOutStream;
    EXPECT_TRUE(RunEventsUntil([&] { return BASS_ChannelGetPosition(position, BASS_POS_BYTE) > 0; }, 3000));
  }
  RunEvents(100);  // the BPM detection's timer and any message still on its way
  EXPECT_EQ(boxes.size(), expected.message.isEmpty() ? 0u : 1u);

  const QString tempFile = AudioPlayer->FTempFile;
  AudioPlayer->CloseSong();
  EXPECT_TRUE(census.alive().empty()) << census.alive().size() << " streams left after closing";
  if (!tempFile.isEmpty()) {
    EXPECT_FALSE(QFileInfo::exists(tempFile));
  }
}

TEST_F(ProgramTest, BadSongsEndInTheirMessageOrSilenceOnBothEngines) {
  for (const BadSong& song : Songs()) {
    for (const bool hq : {false, true}) {
      SCOPED_TRACE(std::string(song.name) + (hq ? " on HQ" : " on LQ"));
      QTemporaryDir folder(dir->filePath("XXXXXX"));
      LoadPlayAndClose(song, hq, folder.path());
    }
  }
}

// The pending-song slot: a song deleted after its drop is dropped silently on the
// timer's tick, and the song that was loaded stays.
TEST_F(ProgramTest, ASongDeletedBeforeTheTimerTickIsDroppedSilently) {
  for (const bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "HQ" : "LQ");
    hardening::ClearMessages();
    MainForm->FDiracToUse = hq;
    const QString kept = SineWav(Path("kept.wav"), 44100, 2, SF_FORMAT_PCM_16);
    MainForm->OpenSong(kept);
    ASSERT_TRUE(MainForm->FSongLoaded);
    const QString dropped = SineWav(Path("dropped.wav"), 44100, 2, SF_FORMAT_PCM_16);
    MainForm->DropedFilesDropFiles({dropped});
    ASSERT_TRUE(MainForm->AutoloadTimer->isActive());
    ASSERT_TRUE(QFile::remove(dropped));

    StreamCensus census;
    MainForm->AutoloadTimerTimer();
    EXPECT_FALSE(MainForm->AutoloadTimer->isActive());
    EXPECT_TRUE(hardening::Messages().empty());
    EXPECT_TRUE(MainForm->FSongLoaded);
    EXPECT_EQ(MainForm->FSongFile, kept);
    EXPECT_FALSE(AudioPlayer->FPlaying);
    EXPECT_TRUE(census.alive().empty());
  }
}

}  // namespace
