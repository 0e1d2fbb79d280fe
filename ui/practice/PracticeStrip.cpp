/*
 * Lays out the strip's labels, waveform and buttons at fixed pixel places and passes what the user
 * does on to the practice and player actions. The strip keeps no copy of the loop or the markers:
 * refresh() reads them from the engine, on a timer that runs from the show event to the hide
 * event, and right after a control has acted. Adding a marker takes two steps, with
 * askMarkerName() holding the time while the name is typed and takeMarkerName() storing both.
 */
#include "ui/practice/PracticeStrip.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QShortcut>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/SongTitle.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/main_skin.h"
#include "platform/widgets/skin_palette.h"
#include "ui/main/PlayerActions.h"
#include "ui/main/PositionText.h"
#include "ui/practice/BeatSnap.h"
#include "ui/practice/PracticeActions.h"
#include "ui/practice/StripColours.h"
#include "ui/practice/WaveformView.h"

namespace tonalift::practice {
namespace {

constexpr int kRefreshMs = 50;

QFont StripFont(int pixels, bool bold) {
  QFont font("Arial");
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The parent owns the label, and `place` is in the parent's coordinates. The colour is set as the
// palette's WindowText, the role a QLabel draws its text in.
QLabel* MakeStripLabel(QWidget* parent, QRect place, const QFont& font, const QColor& color, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setGeometry(place);
  label->setFont(font);
  label->setAlignment(alignment);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A time in one of the strip's two display frames, as the window's position display.
QLabel* MakeTimeDisplay(QWidget* parent, const SkinBitmapList& skin, int left) {
  auto* frame = new SkinPanel(parent, skin.bitmap(SkinIndex::DisplayFrame));
  frame->setGeometry(left, 14, 80, 26);
  // The label is a child of the frame, so its place counts from the frame's corner. Only the label
  // is returned, since its text is all that changes later; the frame belongs to the strip.
  QLabel* time = MakeStripLabel(frame, QRect(3, 5, 62, 18), StripFont(15, true), colours::Display, Qt::AlignRight | Qt::AlignVCenter);
  time->setText(FormatSongPosition(0));
  return time;
}

// 1 bar gives "Count-in 1 bar"; 2 bars before every pass give "Count-in 2 bars, every pass"; 0
// gives an empty text, which blanks the label.
QString CountInText(int bars, bool everyPass) {
  if (bars == 0) return {};
  return QString("Count-in %1 %2%3").arg(bars).arg(bars == 1 ? "bar" : "bars").arg(everyPass ? ", every pass" : "");
}

const QString kVoiceCutHint = "Take the voice out (what is panned to the centre in the voice's band) on or off  V";
const QString kMonoHint = "The song is mono (its two channels are the same): there is no centre to take the voice out of";

// Marks snap to the beats unless Alt or Shift is held.
bool SnapWanted() { return !(QApplication::keyboardModifiers() & (Qt::AltModifier | Qt::ShiftModifier)); }

}  // namespace

PracticeStrip::PracticeStrip(TMainForm& form, const SkinBitmapList& skin)
    : SkinPanel(&form, skin.bitmap(SkinIndex::StripPanel)), form_(form) {
  // build() has to come first: connectControls() uses the pointers it fills in.
  build(skin);
  connectControls();
  // Only the interval is set here; showEvent() starts the timer, so a folded strip does not poll
  // the engine.
  refreshTimer_.setInterval(kRefreshMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &PracticeStrip::refresh);
}

void PracticeStrip::build(const SkinBitmapList& skin) {
  L_Title = MakeStripLabel(this, QRect(12, 8, 326, 18), StripFont(13, true), Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  L_Artist = MakeStripLabel(this, QRect(12, 26, 176, 15), StripFont(11, false), colours::Legend, Qt::AlignLeft | Qt::AlignVCenter);
  L_CountIn = MakeStripLabel(this, QRect(188, 26, 150, 15), StripFont(11, true), colours::Display, Qt::AlignRight | Qt::AlignVCenter);
  L_CountIn->setToolTip("Clicks before playing: C changes the bars, Shift+C before every pass too");
  L_Length = MakeTimeDisplay(this, skin, 346);
  L_TimeLeft = MakeTimeDisplay(this, skin, 430);
  L_Length->setToolTip("The song's length");
  L_TimeLeft->setToolTip("Time left to the song's end");

  // Made after the title, artist and count-in labels, so it is stacked above them and covers them
  // while shown.
  E_MarkerName = new QLineEdit(this);
  E_MarkerName->setGeometry(10, 7, 330, 34);  // over the song's name
  E_MarkerName->setFont(StripFont(15, false));
  // Dark like the display frames, with the loop marks' amber as its edge.
  E_MarkerName->setStyleSheet(
      "QLineEdit { background: #141518; color: #d6d9de; border: 1px solid #ffb030; border-radius: 3px;"
      " padding: 0 3px; selection-background-color: #d87a10; selection-color: #ffffff; }");
  E_MarkerName->setToolTip("The new marker's name: Enter adds it, Esc leaves it");
  E_MarkerName->hide();

  Waveform = new WaveformView(this);
  Waveform->setGeometry(10, 47, 498, 57);
  Waveform->setToolTip(
      "Click to go there; drag to mark A and B; drag A or B to move it (on the beat; Alt or Shift: exactly); "
      "double-click to loop between the markers around it");

  // Columns are 71 pixels apart for buttons 69 wide, which leaves a gap of 2. The last one, column
  // 6, runs from 436 to 505, within the waveform's right edge at 508.
  const auto makeButton = [&](int column, const QString& caption, const QString& hint) {
    auto* button = new SkinButton(this, skin.bitmap(SkinIndex::WideButton));
    button->setGeometry(10 + column * 71, 112, 69, 22);
    button->setCaption(caption);
    button->setFont(StripFont(11, true));
    button->setCaptionColor(Qt::white);
    button->setToolTip(hint);
    return button;
  };
  Btn_SetA = makeButton(0, "SET A", "Mark the loop's start (A) here, on the beat (Alt or Shift: exactly)  [");
  Btn_SetB = makeButton(1, "SET B", "Mark the loop's end (B) here, on the beat (Alt or Shift: exactly)  ]");
  Btn_Loop = makeButton(2, "LOOP",
                        "Loop from A to B on or off  L\nHQ loop rendered offline on or off (shown as HQ LOOP)  Shift+L");
  Btn_AddMarker = makeButton(3, "MARKER", "Add a marker here  M");
  Btn_PreviousMarker = makeButton(4, "PREVIOUS", "Back to the previous marker  ,");
  Btn_NextMarker = makeButton(5, "NEXT", "On to the next marker  .");
  Btn_VoiceCut = makeButton(6, "VOICE CUT", kVoiceCutHint);
}

void PracticeStrip::connectControls() {
  connect(Btn_SetA, &SkinButton::clicked, this, [this] { markHere(true); });
  connect(Btn_SetB, &SkinButton::clicked, this, [this] { markHere(false); });
  connect(Btn_Loop, &SkinButton::clicked, this, [this] { tonalift::ui::toggleLoop(form_); });
  // This button is left out of the refresh connections below, because nothing is added until
  // Enter; takeMarkerName() refreshes by itself.
  connect(Btn_AddMarker, &SkinButton::clicked, this, &PracticeStrip::askMarkerName);
  connect(Btn_PreviousMarker, &SkinButton::clicked, this, [this] { previousMarker(form_); });
  connect(Btn_NextMarker, &SkinButton::clicked, this, [this] { nextMarker(form_); });
  connect(Btn_VoiceCut, &SkinButton::clicked, this, [this] { tonalift::ui::toggleVoiceReduction(form_); });
  // On Enter, Qt emits returnPressed before editingFinished, so the marker is stored first and the
  // second hide finds the input already hidden.
  connect(E_MarkerName, &QLineEdit::returnPressed, this, &PracticeStrip::takeMarkerName);
  // Leaving the input (Esc, or a click elsewhere) adds nothing.
  connect(E_MarkerName, &QLineEdit::editingFinished, E_MarkerName, &QLineEdit::hide);
  // With WidgetShortcut, Esc is taken only while the input itself has the focus. Focus then goes
  // back to the window, so that further keys are not typed into the input.
  auto* leave = new QShortcut(Qt::Key_Escape, E_MarkerName, nullptr, nullptr, Qt::WidgetShortcut);
  connect(leave, &QShortcut::activated, this, [this] {
    E_MarkerName->hide();
    form_.setFocus();
  });

  connect(Waveform, &WaveformView::seekClicked, this, [this](std::int64_t ms) { tonalift::ui::seekTo(form_, ms); });
  connect(Waveform, &WaveformView::loopMarked, this, [this](std::int64_t a, std::int64_t b) { markLoop(form_, a, b); });
  connect(Waveform, &WaveformView::loopStartMoved, this, [this](std::int64_t ms) { moveLoopStart(form_, ms); });
  connect(Waveform, &WaveformView::loopEndMoved, this, [this](std::int64_t ms) { moveLoopEnd(form_, ms); });
  connect(Waveform, &WaveformView::markerLoopAsked, this, [this](std::int64_t ms) { loopBetweenMarkers(form_, ms); });
  // Every action changes what the strip shows: show it at once, not at the next tick.
  for (SkinButton* button : {Btn_SetA, Btn_SetB, Btn_Loop, Btn_PreviousMarker, Btn_NextMarker, Btn_VoiceCut})
    connect(button, &SkinButton::clicked, this, &PracticeStrip::refresh);
  // Slots run in the order they were connected, so these refreshes come after the actions above
  // and show their result.
  for (auto signal : {&WaveformView::loopStartMoved, &WaveformView::loopEndMoved, &WaveformView::seekClicked,
                      &WaveformView::markerLoopAsked})
    connect(Waveform, signal, this, &PracticeStrip::refresh);
  // loopMarked carries two times, so its pointer type differs from the other four signals and it
  // cannot join their list.
  connect(Waveform, &WaveformView::loopMarked, this, &PracticeStrip::refresh);
}

void PracticeStrip::markHere(bool start) {
  if (!form_.FSongLoaded) return;
  std::int64_t at = tonalift::ui::positionMs(form_);
  // With fewer than two beats known, SnapToBeat hands the position back unchanged.
  if (SnapWanted()) at = SnapToBeat(at, AudioPlayer->FBeatsMs);
  if (start)
    moveLoopStart(form_, at);
  else
    moveLoopEnd(form_, at);
}

void PracticeStrip::askMarkerName() {
  if (!form_.FSongLoaded) return;
  // The time is taken now, not at Enter: the song may play on while the name is typed, and the
  // marker belongs where it was asked for.
  markerAtMs_ = tonalift::ui::positionMs(form_);
  E_MarkerName->setText(nextMarkerName());
  // With the offered name selected, the first key typed replaces it, and Enter alone accepts it.
  E_MarkerName->selectAll();
  E_MarkerName->show();
  E_MarkerName->setFocus();
}

void PracticeStrip::takeMarkerName() {
  // A name left blank is fine here, as addMarker puts the offered one in its place.
  addMarker(form_, E_MarkerName->text(), markerAtMs_);
  E_MarkerName->hide();
  form_.setFocus();
  refresh();
}

void PracticeStrip::showSongName() {
  // All three values are noted before the early return below, so that refresh() also sees the
  // state without a song as shown and does not come back here at every tick.
  songShown_ = AudioPlayer ? AudioPlayer->LoadCount() : 0;
  loadedShown_ = form_.FSongLoaded;
  fileShown_ = form_.FSongFile;
  if (!form_.FSongLoaded) {
    L_Title->clear();
    L_Artist->clear();
    return;
  }
  const SongTitle name = ReadSongTitle(form_.FSongFile);
  // The text is shortened to what fits the label in its own font. The title's tooltip keeps the
  // full text.
  L_Title->setText(L_Title->fontMetrics().elidedText(name.title, Qt::ElideRight, L_Title->width()));
  L_Artist->setText(L_Artist->fontMetrics().elidedText(name.artist, Qt::ElideRight, L_Artist->width()));
  L_Title->setToolTip(name.title);
}

void PracticeStrip::refresh() {
  // Without an engine there is nothing to read, and the strip keeps what it shows.
  if (!AudioPlayer) return;
  // A change in any one of the three is enough. The title is read from the song's file only then,
  // not twenty times a second.
  if (AudioPlayer->LoadCount() != songShown_ || form_.FSongLoaded != loadedShown_ || form_.FSongFile != fileShown_)
    showSongName();
  const bool loaded = form_.FSongLoaded;
  const std::int64_t length = tonalift::ui::lengthMs(form_), at = tonalift::ui::positionMs(form_);
  L_Length->setText(FormatSongPosition(length));
  L_TimeLeft->setText(FormatSongPosition(length - at));
  // The caption and its colour tell two things apart: HQ LOOP means that the rendered loop is
  // chosen and the HQ engine in use, the colour that the loop is on. HQ LOOP can therefore stand
  // in the plain colour.
  Btn_Loop->setCaption(loaded && AudioPlayer->FUseDirac && AudioPlayer->LoopRenderedOn() ? "HQ LOOP" : "LOOP");
  Btn_Loop->setCaptionColor(loaded && AudioPlayer->LoopOn() ? SkinColour::PlayingCaption : SkinColour::Caption);
  showVoiceCut(loaded);
  L_CountIn->setText(CountInText(AudioPlayer->CountInBars(), AudioPlayer->CountInEveryPass()));

  // Without a song the content stays at its defaults and is still handed over, so the last song's
  // picture does not remain.
  WaveformContent content;
  if (loaded) {
    // A pointer to the engine's own peaks, not a copy; peakFrames beside it tells how many frames
    // they held at this refresh.
    content.peaks = &AudioPlayer->FPeaks;
    content.peakFrames = AudioPlayer->FPeaks.FramesAdded();
    content.lengthMs = length;
    content.positionMs = at;
    content.loopStartMs = AudioPlayer->LoopStartMs();
    content.loopEndMs = AudioPlayer->LoopEndMs();
    content.loopOn = AudioPlayer->LoopOn();
    content.loopRendered = AudioPlayer->LoopRenderedPlaying();
    content.markers = AudioPlayer->FMarkers.List();
    content.beats = AudioPlayer->FBeatsMs;
  }
  Waveform->setContent(std::move(content));
}

void PracticeStrip::showVoiceCut(bool loaded) {
  // A mono song (or one whose channels are alike) has nothing to tell apart: the
  // button says so rather than silencing its voice's band.
  const bool mono = loaded && !AudioPlayer->CanReduceVoice();
  Btn_VoiceCut->setEnabled(loaded && !mono);
  // Without a song `mono` is false, so the button is disabled but keeps its usual hint.
  Btn_VoiceCut->setToolTip(mono ? kMonoHint : kVoiceCutHint);
  // The disabled state is asked first, so a voice reduction still on does not light up a button
  // that cannot be pressed.
  Btn_VoiceCut->setCaptionColor(!Btn_VoiceCut->isEnabled()           ? SkinColour::DisabledText
                                : AudioPlayer->VoiceReductionOn() ? SkinColour::PlayingCaption
                                                                  : SkinColour::Caption);
}

void PracticeStrip::showEvent(QShowEvent* event) {
  SkinPanel::showEvent(event);
  // The timer's first tick comes only after a full interval, so the strip is brought up to date
  // before it starts.
  refresh();
  refreshTimer_.start();
}

void PracticeStrip::hideEvent(QHideEvent* event) {
  refreshTimer_.stop();
  SkinPanel::hideEvent(event);
}

}  // namespace tonalift::practice
