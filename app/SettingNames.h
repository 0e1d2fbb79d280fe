// The names of the values in the settings store, one value per setting (the main
// window loads them all at start and writes each through with WriteSetting).
#pragma once

namespace setting_names {

inline constexpr char kAudioDeviceName[] = "AudioDeviceName";
inline constexpr char kDiracToUse[] = "DiracToUse";
inline constexpr char kDiracFormant[] = "DiracFormant";
inline constexpr char kDiracLambda[] = "DiracLambda";
inline constexpr char kDiracQuality[] = "DiracQuality";
inline constexpr char kSourcePath[] = "SourcePath";
inline constexpr char kDestinationPath[] = "DestinationPath";
inline constexpr char kMp3BitrateIndex[] = "MP3BitrateIndex";
inline constexpr char kPreserveId3v1Tag[] = "PreserveID3v1Tag";
inline constexpr char kPreserveId3v2Tag[] = "PreserveID3v2Tag";
inline constexpr char kRememberKeyAndTempo[] = "RememberKeyAndTempo";
inline constexpr char kRecentSongs[] = "RecentSongs";
inline constexpr char kDiracLiveChanges[] = "DiracLiveChanges";

inline constexpr const char* kAll[] = {kAudioDeviceName, kDiracToUse,       kDiracFormant,    kDiracLambda,
                                       kDiracQuality,    kSourcePath,       kDestinationPath, kMp3BitrateIndex,
                                       kPreserveId3v1Tag, kPreserveId3v2Tag,
                                       kRememberKeyAndTempo, kRecentSongs, kDiracLiveChanges};

}  // namespace setting_names
