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
