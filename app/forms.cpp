#include "forms.h"

TMainForm* MainForm = nullptr;
TOptionsForm* OptionsForm = nullptr;
TAudioPlayer* AudioPlayer = nullptr;
TDiracPreviewForm* DiracPreviewForm = nullptr;
