// Test songs written as files: WAV through libsndfile, MP3 through the lame tool.
#pragma once

#include <QString>
#include <QStringList>
#include <sndfile.h>
#include <vector>

// Writes interleaved samples as a WAV file of the libsndfile subtype `subtype`
// (SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, ...), samples beyond full scale clipped in
// integer formats. False when the file cannot be written in full.
bool WriteWav(const QString& path, const std::vector<float>& samples, int rate, int channels,
              int subtype = SF_FORMAT_PCM_16);

// Encodes a WAV file to MP3 with the lame tool, its gapless (LAME) tag included;
// `options` as lame takes them, e.g. {"-b", "192"}. False when lame fails.
bool EncodeMp3(const QString& wav, const QString& mp3, const QStringList& options = {"-b", "192"});
