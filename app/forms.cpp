/*
 * Holds the four window pointers and tears the windows down; each pointer is cleared after its
 * delete, so a second call does nothing.
 */
#include "forms.h"

#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"

TMainForm* MainForm = nullptr;
TOptionsForm* OptionsForm = nullptr;
TAudioPlayer* AudioPlayer = nullptr;
TDiracPreviewForm* DiracPreviewForm = nullptr;

void DestroyForms() {
  // Needs both objects, so it comes before any delete.
  if (MainForm && AudioPlayer) MainForm->RememberSongAtExit();
  delete DiracPreviewForm;
  DiracPreviewForm = nullptr;
  delete AudioPlayer;
  AudioPlayer = nullptr;
  delete OptionsForm;
  OptionsForm = nullptr;
  delete MainForm;  // its destructor clears MainForm as well
  MainForm = nullptr;
}
