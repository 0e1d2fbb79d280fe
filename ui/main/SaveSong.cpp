// SAVE: saving is built here.
#include "TL_Main.h"

void TMainForm::PMF_SaveClick() {}
