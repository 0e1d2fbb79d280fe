// The main window's "HQ Preview" button: opens the preview dialog when the song runs
// through the HQ engine and tempo or key were changed.
#include <QComboBox>
#include <QPushButton>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "platform/widgets/message_box.h"
#include "ui/preview/TL_DiracPreview.h"

namespace {

// A stored index outside the list falls back to the list's default entry.
int ListIndexOr(int stored, int count, int fallback) { return stored >= 0 && stored < count ? stored : fallback; }

}  // namespace

void TMainForm::Btn_PreviewClick() {
  if (!FSongLoaded) return;
  if (!FUseDirac) {
    ShowMessageBox(this, "Only available when the HQ processor is enabled!", ApplicationTitle);
    return;
  }
  if (FTempoStep == 0 && FTranspose == 0 && FCents == 0) {
    ShowMessageBox(this, "Please transpose or change tempo first!", ApplicationTitle);
    return;
  }
  TDiracPreviewForm* dialog = DiracPreviewForm;
  // While a render runs the dialog keeps its rendering state; it is only brought forward.
  if (!dialog->FRendering) {
    dialog->Btn_Preview->setEnabled(true);
    dialog->Btn_Play->setEnabled(false);
    dialog->CB_DiracQuality->setCurrentIndex(ListIndexOr(FDiracQuality, dialog->CB_DiracQuality->count(), 1));
    dialog->CB_DiracLambda->setCurrentIndex(ListIndexOr(FDiracLambda, dialog->CB_DiracLambda->count(), 3));
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}
