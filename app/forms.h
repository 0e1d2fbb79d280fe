// The four long-lived windows, created in this order at start and destroyed in the
// reverse order at exit. Each is set while its object exists, else nullptr.
#pragma once

class TMainForm;
class TOptionsForm;
class TAudioPlayer;
class TDiracPreviewForm;

extern TMainForm* MainForm;
extern TOptionsForm* OptionsForm;
extern TAudioPlayer* AudioPlayer;
extern TDiracPreviewForm* DiracPreviewForm;

// Destroys the windows that exist in the reverse order of their creation and clears
// their pointers: the preview dialog, the engine (while the main window's
// floating-point mode is still in force), the options dialog, the main window.
void DestroyForms();
