// Builds the main window's controls: the top panel with the program name, the five
// text buttons and the two images, and the body panel with the transport, the
// position and value displays, the tempo and transpose controls and the progress
// gauge. Also connects every control to its handler.
#include <qdrawutil.h>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "TL_Main.h"
#include "ui/main/KeyboardShortcuts.h"
#include "platform/widgets/main_skin.h"
#include "platform/widgets/skin_palette.h"
#include "platform/widgets/skin_widgets.h"
#include "platform/widgets/thread_timer.h"
#include "ui/practice/StripFolding.h"

namespace {

QFont PixelFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

// A label with the given text, place, font and colour; transparent over the skin.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, const QFont& font, const QColor& color,
                  Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setFont(font);
  label->setAlignment(alignment);
  label->setAttribute(Qt::WA_TranslucentBackground);
  SetTextColor(label, color);
  // A centred caption wider than its place (another face than designed) grows
  // about the same centre rather than being cut.
  const int overflow = label->sizeHint().width() - place.width();
  if (alignment == Qt::AlignCenter && overflow > 0)
    label->setGeometry(place.adjusted(-(overflow + 1) / 2, 0, overflow / 2, 0));
  return label;
}

// The display frame's picture at another size: its bezel kept, the glass stretched.
QPixmap StretchedFrame(const QPixmap& frame, QSize size) {
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  qDrawBorderPixmap(&painter, QRect(QPoint(0, 0), size), QMargins(4, 4, 4, 4), frame);
  return picture;
}

// Top-panel text button: white bold Arial 11 pixels high, hand cursor, hint shown.
TextButton* MakeTextButton(QWidget* parent, const QString& caption, const QString& hint, int left) {
  auto* button = new TextButton(parent, caption);
  button->setGeometry(left, 35, 80, 21);
  button->setFont(PixelFont("Arial", 11, true));
  button->setCaptionColor(SkinColour::Caption);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(hint);
  return button;
}

}  // namespace

void TMainForm::BuildLayout() {
  MMBitmapList = std::make_unique<SkinBitmapList>();
  LoadMainSkin(*MMBitmapList);
  const SkinBitmapList& skin = *MMBitmapList;

  // Body panel first, so that the top panel, which overlaps its first 10 pixels,
  // lies above it.
  BodyMMPanel = new SkinPanel(this, skin.bitmap(SkinIndex::BodyPanel));
  BodyMMPanel->setGeometry(0, 50, 518, 100);

  Btn_Play = new SkinButton(BodyMMPanel, skin.bitmap(SkinIndex::PlayButton));
  Btn_Play->setGeometry(40, 40, 82, 22);
  Btn_Play->setCaption("LQ Play");
  Btn_Play->setFont(PixelFont("Arial", 11, true));
  Btn_Play->setCaptionColor(SkinColour::Caption);
  Btn_Play->setToolTip("Play");

  Btn_HQPreview = new SkinButton(BodyMMPanel, skin.bitmap(SkinIndex::WideButton));
  Btn_HQPreview->setGeometry(40, 62, 82, 22);
  Btn_HQPreview->setCaption("HQ Preview");
  Btn_HQPreview->setFont(PixelFont("Arial", 11, true));
  Btn_HQPreview->setCaptionColor(SkinColour::Caption);
  Btn_HQPreview->setToolTip("Preview with different HQ settings");

  Btn_Stop = new SkinButton(BodyMMPanel, skin.bitmap(SkinIndex::StopButton));
  Btn_Stop->setGeometry(120, 40, 82, 44);
  Btn_Stop->setToolTip("Stop");

  TrackBar = new TMMBitmapSlider(BodyMMPanel, skin.bitmap(SkinIndex::SliderTrack), skin.bitmap(SkinIndex::SliderThumb));
  TrackBar->setGeometry(40, 25, 276, 9);
  TrackBar->setMaximum(200000);
  TrackBar->setCursor(Qt::PointingHandCursor);
  TrackBar->setToolTip("0 ms");

  const QFont displayFont = PixelFont("Arial", 15, true);
  MMPanelFill2 = new SkinPanel(BodyMMPanel, skin.bitmap(SkinIndex::DisplayFrame));
  MMPanelFill2->setGeometry(330, 16, 80, 26);
  // Right-aligned at the designed right edge, wide enough for two-digit minutes.
  L_SongPosition = MakeLabel(MMPanelFill2, "0:00.00", QRect(3, 5, 62, 18), displayFont, SkinColour::DisplayText,
                             Qt::AlignRight | Qt::AlignVCenter);

  MMPanelFill1 = new SkinPanel(BodyMMPanel, skin.bitmap(SkinIndex::DisplayFrame));
  MMPanelFill1->setGeometry(330, 53, 80, 26);
  // Right-aligned at the designed right edge, wide enough for "-12".
  L_Transpose = MakeLabel(MMPanelFill1, "0", QRect(1, 5, 24, 19), displayFont, SkinColour::DisplayText,
                          Qt::AlignRight | Qt::AlignVCenter);
  // Right-aligned at the designed right edge, wide enough for the detection's "100%".
  // No song, no tempo: "-" until a song's tempo is shown.
  L_Tempo = MakeLabel(MMPanelFill1, "-", QRect(27, 5, 38, 18), displayFont, SkinColour::DisplayText,
                      Qt::AlignRight | Qt::AlignVCenter);
  TempoGauge = new TMMGauge(MMPanelFill1, SkinColour::Amber);
  TempoGauge->setGeometry(37, 22, 28, 2);
  TempoGauge->setMaximum(100);
  TempoGauge->hide();
  L_Engine = MakeLabel(MMPanelFill1, QString(), QRect(66, 8, 13, 12), PixelFont("Arial", 8, true), SkinColour::Amber,
                       Qt::AlignCenter);
  // Over the position while no song is loaded; the position text stays beneath it.
  L_NoSong = MakeLabel(MMPanelFill2, "Load a song", QRect(2, 5, 76, 18), PixelFont("Arial", 11, true),
                       SkinColour::DisplayText, Qt::AlignCenter);

  auto makeArrow = [&](int picture, int left, int top, const QString& hint) {
    auto* arrow = new SkinButton(BodyMMPanel, skin.bitmap(picture));
    arrow->setGeometry(left, top, 17, 18);
    arrow->setToolTip(hint);
    return arrow;
  };
  Btn_TempoUp = makeArrow(SkinIndex::UpArrow, 418, 50, "Faster");
  Btn_TempoDown = makeArrow(SkinIndex::DownArrow, 418, 68, "Slower");
  Btn_TransposeUp = makeArrow(SkinIndex::UpArrow, 305, 50, "Up (Shift+click: up a cent)");
  Btn_TransposeDown = makeArrow(SkinIndex::DownArrow, 305, 68, "Down (Shift+click: down a cent)");

  const QFont resetFont = PixelFont("Arial", 12, true);
  L_TempoChange = MakeLabel(BodyMMPanel, "TEMPO", QRect(442, 58, 41, 15), resetFont, SkinColour::Caption, Qt::AlignCenter);
  L_TempoChange->setCursor(Qt::PointingHandCursor);
  L_TempoChange->setToolTip("Reset");
  L_TransposeChange =
      MakeLabel(BodyMMPanel, "TRANSPOSE", QRect(225, 58, 71, 15), resetFont, SkinColour::Caption, Qt::AlignCenter);
  L_TransposeChange->setCursor(Qt::PointingHandCursor);
  L_TransposeChange->setToolTip("Reset");

  SaveTrackBar = new TMMGauge(BodyMMPanel, QColor(0, 170, 255));
  SaveTrackBar->setGeometry(0, 94, 518, 6);
  SaveTrackBar->setMaximum(100000);
  SaveTrackBar->hide();

  // Top panel.
  TopMMPanel = new SkinPanel(this, skin.bitmap(SkinIndex::TopPanel));
  TopMMPanel->setGeometry(0, 0, 518, 60);
  TopMMPanel->setCursor(Qt::SizeAllCursor);

  L_ProgramName = MakeLabel(TopMMPanel, "Tonalift - Version 2", QRect(223, 9, 207, 19), PixelFont("Tahoma", 16, false),
                            SkinColour::Caption, Qt::AlignLeft | Qt::AlignTop);
  L_ProgramName->setCursor(Qt::SizeAllCursor);

  Btn_File = MakeTextButton(TopMMPanel, "LOAD", "Load an  audio file", 19);
  Btn_Save = MakeTextButton(TopMMPanel, "SAVE", "Save  audio file", 99);
  Btn_Options = MakeTextButton(TopMMPanel, "OPTIONS", "Change the settings", 179);
  Btn_Help = MakeTextButton(TopMMPanel, "HELP", "Open help file", 259);
  Btn_About = MakeTextButton(TopMMPanel, "ABOUT", "Show information about Tonalift", 339);

  Img_Minimize = new SkinImage(TopMMPanel, MinimizePicture());
  Img_Minimize->setGeometry(457, 5, 18, 18);
  Img_Minimize->setCursor(Qt::PointingHandCursor);
  Img_Minimize->setToolTip("Minimize");
  Img_Exit = new SkinImage(TopMMPanel, ExitPicture());
  Img_Exit->setGeometry(477, 5, 18, 18);
  Img_Exit->setCursor(Qt::PointingHandCursor);
  Img_Exit->setToolTip("Terminate");

  // The key display: a strip of display glass above the track bar, over the seam of the
  // two panels, with the song's key on the left and the recording's tuning on the right.
  KeyPanel = new SkinPanel(this, StretchedFrame(skin.bitmap(SkinIndex::DisplayFrame), QSize(284, 17)));
  KeyPanel->setGeometry(36, 56, 284, 17);
  const QFont keyFont = PixelFont("Arial", 11, true);
  L_Key = MakeLabel(KeyPanel, QString(), QRect(7, 1, 170, 15), keyFont, SkinColour::DisplayText, Qt::AlignLeft | Qt::AlignVCenter);
  L_RecordedTuning = MakeLabel(KeyPanel, QString(), QRect(177, 1, 100, 15), keyFont, SkinColour::Amber,
                               Qt::AlignRight | Qt::AlignVCenter);
  L_RecordedTuning->setCursor(Qt::PointingHandCursor);
  L_RecordedTuning->setToolTip("Play at A = 440 Hz in the key shown (T)");

  tonalift::practice::installPracticeStrip(*this, skin);

  AutoloadTimer = new QTimer(this);
  AutoloadTimer->setInterval(1000);
  MP3DisplayTimer = new TVrTimer(this);
  MP3DisplayTimer->setInterval(50);
  MP3DisplayTimer->setEnabled(false);

  setAcceptDrops(true);

  // Connections.
  connect(TopMMPanel, &SkinPanel::mousePressed, this,
          [this](Qt::MouseButton button, QPoint) { TopMMPanelMouseDown(button); });
  connect(Btn_File, &TextButton::clicked, this, &TMainForm::PMF_LoadClick);
  connect(Btn_Save, &TextButton::clicked, this, &TMainForm::PMF_SaveClick);
  connect(Btn_Options, &TextButton::clicked, this, &TMainForm::Btn_OptionsClick);
  connect(Btn_Help, &TextButton::clicked, this, &TMainForm::Btn_HelpClick);
  connect(Btn_About, &TextButton::clicked, this, &TMainForm::Btn_AboutClick);
  connect(Img_Minimize, &SkinImage::clicked, this, &TMainForm::Img_MinimizeClick);
  connect(Img_Exit, &SkinImage::clicked, this, &TMainForm::Img_ExitClick);

  connect(Btn_Play, &SkinButton::clicked, this, &TMainForm::Btn_PlayClick);
  connect(Btn_Stop, &SkinButton::clicked, this, &TMainForm::Btn_StopClick);
  connect(Btn_HQPreview, &SkinButton::clicked, this, &TMainForm::Btn_PreviewClick);
  connect(TrackBar, &TMMBitmapSlider::mouseDown, this, [this](Qt::MouseButton) { TrackBarMouseDown(); });
  connect(TrackBar, &TMMBitmapSlider::mouseUp, this, [this](Qt::MouseButton) { TrackBarMouseUp(); });
  AttachTrackBarChange(true);

  connect(Btn_TempoUp, &SkinButton::clicked, this, &TMainForm::Btn_TempoUpClick);
  connect(Btn_TempoDown, &SkinButton::clicked, this, &TMainForm::Btn_TempoDownClick);
  // With Shift or Ctrl held the transpose arrows tune by a cent.
  const auto fine = [] { return (QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0; };
  connect(Btn_TransposeUp, &SkinButton::clicked, this, [this, fine] { fine() ? TransposeCents(1) : Btn_TransposeUpClick(); });
  connect(Btn_TransposeDown, &SkinButton::clicked, this,
          [this, fine] { fine() ? TransposeCents(-1) : Btn_TransposeDownClick(); });

  // Labels have no click, double-click or enter signals: the window filters their events.
  L_ProgramName->installEventFilter(this);
  L_TempoChange->installEventFilter(this);
  L_TransposeChange->installEventFilter(this);
  L_Tempo->installEventFilter(this);
  L_RecordedTuning->installEventFilter(this);

  connect(AutoloadTimer, &QTimer::timeout, this, &TMainForm::AutoloadTimerTimer);
  connect(MP3DisplayTimer, &TVrTimer::timeout, this, &TMainForm::MP3DisplayTimerTimer);

  tonalift::ui::installKeyboardShortcuts(*this);
  ShowSongState();
}

void TMainForm::ShowSongState() {
  L_NoSong->setVisible(!FSongLoaded);
  L_SongPosition->setVisible(FSongLoaded);
  L_Engine->setText(FSongLoaded ? (FUseDirac ? "HQ" : "LQ") : QString());
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == L_ProgramName && type == QEvent::MouseButtonPress) {
    TopMMPanelMouseDown(static_cast<QMouseEvent*>(event)->button());
    return true;
  }
  if ((watched == L_TempoChange || watched == L_TransposeChange || watched == L_RecordedTuning) &&
      type == QEvent::MouseButtonRelease) {
    // A click: the left button released over the label.
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* label = static_cast<QLabel*>(watched);
    if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
      if (watched == L_TempoChange)
        L_TempoChangeClick();
      else if (watched == L_TransposeChange)
        L_TransposeChangeClick();
      else
        L_RecordedTuningClick();
    }
    return true;
  }
  if (watched == L_Tempo) {
    if (type == QEvent::Enter) L_TempoMouseEnter();
    if (type == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      L_TempoDblClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
