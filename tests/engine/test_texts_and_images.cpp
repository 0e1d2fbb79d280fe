// The error-text tables, the WAV images the engine builds and its song times.
#include <gtest/gtest.h>

#include <QtEndian>
#include <cmath>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"
#include "engine/WavHeader.h"

// Checks the engine's plain conversions, with no player created: error codes to texts, audio
// formats to WAV headers, seconds to milliseconds. The tests are independent of each other; each
// compares results with fixed values or with sizes worked out from the format, and the table loops
// print the failing input.
TEST(ErrorTexts, AudioLayerCodes) {
  // Zero has no "Error" prefix. Codes without a name, including gaps inside the range such as 10
  // and 36, keep their number in the text.
  const std::pair<int, const char*> cases[] = {
      {0, "BASS_OK"},
      {1, "Error BASS_ERROR_MEM"},
      {2, "Error BASS_ERROR_FILEOPEN"},
      {5, "Error BASS_ERROR_HANDLE"},
      {9, "Error BASS_ERROR_START"},
      {14, "Error BASS_ERROR_ALREADY"},
      {16, "Error BASS_ERROR_NOPAUSE"},
      {27, "Error BASS_ERROR_NOTFILE"},
      {37, "Error BASS_ERROR_NOTAVAIL"},
      {41, "Error BASS_ERROR_FILEFORM"},
      {42, "Error BASS_ERROR_SPEAKER"},
      {-1, "Error BASS_ERROR_UNKNOWN: -1"},
      {10, "Error BASS_ERROR_UNKNOWN: 10"},
      {12, "Error BASS_ERROR_UNKNOWN: 12"},
      {15, "Error BASS_ERROR_UNKNOWN: 15"},
      {36, "Error BASS_ERROR_UNKNOWN: 36"},
      {43, "Error BASS_ERROR_UNKNOWN: 43"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(TAudioPlayer::BASSErrorCodeText(code), text) << code;
}

TEST(ErrorTexts, TimeStretchCodes) {
  // A code outside the table comes back as its bare number, as 5 and -9 do; -2 has an entry of its
  // own.
  const std::pair<int, const char*> cases[] = {
      {0, "No Error"},         {-1, "Parameter ERROR"},    {-2, "Unknown ERROR"},
      {-3, "Invalid CB"},      {-4, "Cache ERROR"},        {-5, "Not Inited"},
      {-6, "Multiple Inits"},  {-7, "Feature Not Supported"}, {-100, "Access Violation"},
      {-108, "Memory ERROR"},  {5, "5"},                   {-9, "-9"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(TAudioPlayer::DiracErrorText(code), text) << code;
}

TEST(WavImages, CarrierImageHeaderAndSize) {
  struct Case {
    int channels, rate, bits;
  };
  for (const Case c : {Case{2, 44100, 16}, Case{2, 44100, 24}, Case{1, 22050, 16}}) {
    const QByteArray image = BuildCarrierImage(c.channels, c.rate, c.bits);
    // The sample data has the same size for every format, so its duration varies: 2 s at 44100 Hz
    // stereo 16 bit, 8 s at 22050 Hz mono. Stopping here on a wrong size also keeps the reads
    // below inside the image.
    ASSERT_EQ(image.size(), 44 + 2 * 176400);
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(image.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(image.constData() + at); };
    EXPECT_EQ(image.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 352844 - 8 = 352836.
    EXPECT_EQ(u32(4), quint32(image.size() - 8));
    EXPECT_EQ(image.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), quint16(c.channels));
    EXPECT_EQ(u32(24), quint32(c.rate));
    // For 24 bit stereo this is 2 * 44100 * 24 / 8 = 264600 bytes a second, in frames of 6 bytes.
    EXPECT_EQ(u32(28), quint32(c.channels * c.rate * c.bits / 8));
    EXPECT_EQ(u16(32), quint16(c.channels * c.bits / 8));
    EXPECT_EQ(u16(34), quint16(c.bits));
    EXPECT_EQ(image.mid(36, 4), "data");
    EXPECT_EQ(u32(40), quint32(image.size() - 44));
    EXPECT_EQ(image.mid(44).count('\0'), 2 * 176400);
  }
}

TEST(WavImages, HeaderIsWrittenWithProvisionalSizes) {
  const QByteArray header = PcmWavHeader(2, 44100, 16);
  ASSERT_EQ(header.size(), 44);
  // With no data yet, the RIFF size covers just the rest of the header: 44 - 8 = 36.
  EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 4), 36u);
  EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40), 0u);
  EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 28), 176400u);
}

TEST(SongTimes, MillisecondsAreSixtyFourBitsAndRoundHalvesToEven) {
  // The two halves tell the rounding apart: rounding up would turn 2.5 into 3. NaN gives 0.
  const std::pair<double, std::int64_t> cases[] = {
      {0.0, 0},
      {0.0015, 2},                       // 1.5 ms: to the even neighbour
      {0.0025, 2},                       // 2.5 ms
      {2147483.648, 2147483648},         // one past the 32-bit range (24.8 days)
      {30.0 * 86400.0, 2592000000},      // 30 days
      {std::nan(""), 0},
  };
  for (const auto& [seconds, ms] : cases) EXPECT_EQ(MillisecondsOf(seconds), ms) << seconds;
}
