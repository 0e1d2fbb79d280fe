// What the engine reports, shown in the main window: readiness, the float fallback,
// the tempo label, the conversion gauge and the engine's messages as message boxes.
#include <QLabel>

#include "TL_Main.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_widgets.h"

void TMainForm::PlayerCreated() { FPlayerCreated = true; }

// In memory only: the stored setting keeps its value, the next start tests again.
void TMainForm::FloatStreamsUnsupported() { FDiracToUse = false; }

void TMainForm::ShowTempoText(const QString& text) {
  if (L_Tempo) L_Tempo->setText(text);
  if (TempoGauge) TempoGauge->hide();
  ApplyPendingTempoStep();
}

void TMainForm::ShowTempoProgress(float percent) {
  TempoGauge->setProgress(qRound(percent));
  TempoGauge->show();
}

void TMainForm::ConversionStarted(std::int64_t lengthMs) {
  SaveTrackBar->setMaximum(lengthMs);
  SaveTrackBar->setProgress(0);
  SaveTrackBar->show();
}

void TMainForm::ConversionProgress(std::int64_t doneMs) { SaveTrackBar->setProgress(doneMs); }

void TMainForm::ConversionEnded() { SaveTrackBar->hide(); }

void TMainForm::PausePlayback() { Btn_StopClick(); }

void TMainForm::ShowEngineMessage(const TEngineMessage& message) {
  ShowMessageBox(this, message.Text,
                 message.Kind == TEngineMessage::Caption::Hmm ? QStringLiteral("hmm") : ApplicationTitle);
}

TSongSettings TMainForm::SongSettings() const { return TSongSettings{FUseDirac, FDiracFormant, FDiracLiveChanges}; }
