// The words shown for audio layer and time-stretch result codes in error messages.
#include "engine/TL_AudioPlayer.h"

// Reads the code the audio layer holds now, so call it straight after the failing call, before
// another BASS call can replace the code. A code saved earlier goes to BASSErrorCodeText instead.
QString TAudioPlayer::BASSErrorText() { return BASSErrorCodeText(BASS_ErrorGetCode()); }

// Gives the constant's own name rather than a sentence, so the text shown to a user can be
// searched for in the code as it stands.
QString TAudioPlayer::BASSErrorCodeText(int code) {
  switch (code) {
    // The one case without the "Error" prefix, as it stands for success.
    case BASS_OK: return QStringLiteral("BASS_OK");
    case BASS_ERROR_MEM: return QStringLiteral("Error BASS_ERROR_MEM");
    case BASS_ERROR_FILEOPEN: return QStringLiteral("Error BASS_ERROR_FILEOPEN");
    case BASS_ERROR_DRIVER: return QStringLiteral("Error BASS_ERROR_DRIVER");
    case BASS_ERROR_BUFLOST: return QStringLiteral("Error BASS_ERROR_BUFLOST");
    case BASS_ERROR_HANDLE: return QStringLiteral("Error BASS_ERROR_HANDLE");
    case BASS_ERROR_FORMAT: return QStringLiteral("Error BASS_ERROR_FORMAT");
    case BASS_ERROR_POSITION: return QStringLiteral("Error BASS_ERROR_POSITION");
    case BASS_ERROR_INIT: return QStringLiteral("Error BASS_ERROR_INIT");
    case BASS_ERROR_START: return QStringLiteral("Error BASS_ERROR_START");
    case BASS_ERROR_ALREADY: return QStringLiteral("Error BASS_ERROR_ALREADY");
    case BASS_ERROR_NOPAUSE: return QStringLiteral("Error BASS_ERROR_NOPAUSE");
    case BASS_ERROR_NOCHAN: return QStringLiteral("Error BASS_ERROR_NOCHAN");
    case BASS_ERROR_ILLTYPE: return QStringLiteral("Error BASS_ERROR_ILLTYPE");
    case BASS_ERROR_ILLPARAM: return QStringLiteral("Error BASS_ERROR_ILLPARAM");
    case BASS_ERROR_NO3D: return QStringLiteral("Error BASS_ERROR_NO3D");
    case BASS_ERROR_NOEAX: return QStringLiteral("Error BASS_ERROR_NOEAX");
    case BASS_ERROR_DEVICE: return QStringLiteral("Error BASS_ERROR_DEVICE");
    case BASS_ERROR_NOPLAY: return QStringLiteral("Error BASS_ERROR_NOPLAY");
    case BASS_ERROR_FREQ: return QStringLiteral("Error BASS_ERROR_FREQ");
    case BASS_ERROR_NOTFILE: return QStringLiteral("Error BASS_ERROR_NOTFILE");
    case BASS_ERROR_NOHW: return QStringLiteral("Error BASS_ERROR_NOHW");
    case BASS_ERROR_EMPTY: return QStringLiteral("Error BASS_ERROR_EMPTY");
    case BASS_ERROR_NONET: return QStringLiteral("Error BASS_ERROR_NONET");
    case BASS_ERROR_CREATE: return QStringLiteral("Error BASS_ERROR_CREATE");
    case BASS_ERROR_NOFX: return QStringLiteral("Error BASS_ERROR_NOFX");
    case BASS_ERROR_PLAYING: return QStringLiteral("Error BASS_ERROR_PLAYING");
    case BASS_ERROR_NOTAVAIL: return QStringLiteral("Error BASS_ERROR_NOTAVAIL");
    case BASS_ERROR_DECODE: return QStringLiteral("Error BASS_ERROR_DECODE");
    case BASS_ERROR_DX: return QStringLiteral("Error BASS_ERROR_DX");
    case BASS_ERROR_TIMEOUT: return QStringLiteral("Error BASS_ERROR_TIMEOUT");
    case BASS_ERROR_FILEFORM: return QStringLiteral("Error BASS_ERROR_FILEFORM");
    case BASS_ERROR_SPEAKER: return QStringLiteral("Error BASS_ERROR_SPEAKER");
    // An unlisted code keeps its number, so that it can still be told from other unlisted ones:
    // 9999 reads "Error BASS_ERROR_UNKNOWN: 9999".
    default: return QStringLiteral("Error BASS_ERROR_UNKNOWN: ") + QString::number(code);
  }
}

// Takes the time-stretch layer's result codes, which are zero or negative in the cases below and
// separate from the BASS codes above; passing one to the other function gives the wrong words.
// ShowDspError puts the result after its "HQ Error X2a: " or "HQ Error X2b: " prefix, and returns
// early on 0, so "No Error" does not appear from there.
QString TAudioPlayer::DiracErrorText(int code) {
  switch (code) {
    case 0: return QStringLiteral("No Error");
    case -1: return QStringLiteral("Parameter ERROR");
    case -2: return QStringLiteral("Unknown ERROR");
    case -3: return QStringLiteral("Invalid CB");
    case -4: return QStringLiteral("Cache ERROR");
    case -5: return QStringLiteral("Not Inited");
    case -6: return QStringLiteral("Multiple Inits");
    case -7: return QStringLiteral("Feature Not Supported");
    case -100: return QStringLiteral("Access Violation");
    case -108: return QStringLiteral("Memory ERROR");
    // Only the bare number, with no word around it, so the caller's prefix has to say what it is:
    // -50 on side 0 is shown as "HQ Error X2a: -50".
    default: return QString::number(code);
  }
}
