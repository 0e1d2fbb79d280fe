/*
 * Builds a fixed-size dialog by hand, with its children placed in pixels, and lets a technology
 * list cover the panel for a while. The constructor creates the children, then calls FormCreate to
 * fill the list, which must exist by then, and applies the style after that. L_Version stays empty
 * until the caller sets its text. A click on Btn_Technology shows the list and starts HideTimer,
 * whose timeout hides the list again.
 */
#include "TL_About.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "platform/widgets/skin_style.h"

namespace {

// Sizes are in pixels, not points, so that the text keeps its proportion to the fixed pixel
// geometry whatever the screen's DPI.
QFont pixelFont(const QString& family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

QString AboutVersionLine(int year, const QString& fileVersion) {
  return QStringLiteral("Copyright (C) Corvane ") + QString::number(year) + QStringLiteral(" - Version ") +
         fileVersion;
}

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral(" about Tonalift"));
  setFixedSize(408, 288);
  setFont(pixelFont(QStringLiteral("Arial"), 11));

  Panel = new QFrame(this);
  Panel->setGeometry(4, 4, 400, 248);
  Panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel->setAutoFillBackground(true);
  QPalette white = Panel->palette();
  // Window is the role that fills the panel itself; Base, set next, reaches the list as the
  // panel's child and colours its background.
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  Panel->setPalette(white);

  L_ProductName = new QLabel(QStringLiteral("Tonalift"), Panel);
  L_ProductName->setGeometry(0, 0, 396, 35);
  L_ProductName->setAlignment(Qt::AlignCenter);
  L_ProductName->setFont(pixelFont(QStringLiteral("Verdana"), 29, true));

  L_Version = new QLabel(Panel);
  L_Version->setGeometry(0, 34, 396, 14);
  L_Version->setAlignment(Qt::AlignCenter);

  // The artwork comes from the program's resources; without it the place stays white.
  ProgramIcon = new QLabel(Panel);
  ProgramIcon->setGeometry(6, 62, 386, 136);
  const QPixmap artwork(QStringLiteral(":/about/artwork.png"));
  if (!artwork.isNull()) ProgramIcon->setPixmap(artwork);

  TechnologyListBox = new QListWidget(Panel);
  // The contents rectangle leaves out the frame, so the panel's border stays visible around the
  // list.
  TechnologyListBox->setGeometry(Panel->contentsRect());
  TechnologyListBox->setFrameShape(QFrame::NoFrame);
  TechnologyListBox->setFont(pixelFont(QStringLiteral("Verdana"), 12));
  TechnologyListBox->setUniformItemSizes(true);
  TechnologyListBox->setSelectionMode(QAbstractItemView::NoSelection);
  TechnologyListBox->setFocusPolicy(Qt::NoFocus);
  TechnologyListBox->hide();

  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setGeometry(310, 258, 75, 25);
  Btn_OK->setDefault(true);
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);

  Btn_Technology = new QPushButton(QStringLiteral("Technology"), this);
  Btn_Technology->setGeometry(22, 258, 75, 25);
  // With autoDefault on, this button would take over the Enter key while it has the focus; off,
  // Enter still means OK.
  Btn_Technology->setAutoDefault(false);
  connect(Btn_Technology, &QPushButton::clicked, this, &TAboutForm::Btn_TechnologyClick);

  HideTimer = new QTimer(this);
  HideTimer->setInterval(10000);
  connect(HideTimer, &QTimer::timeout, this, &TAboutForm::HideTimerTimer);

  FormCreate();
  // The white panel keeps its black texts.
  Panel->setObjectName(QStringLiteral("Panel"));
  // The selectors find the panel by its object name, so the name has to be set as well.
  ApplySkinStyle(this, QStringLiteral("#Panel QLabel, #Panel QListWidget { color: black; }"));
  Btn_OK->setFocus();
}

// Thirteen lines: heading, user-interface and utility components, audio code, the
// time-stretch technology and its rights, the MP3 encoder.
void TAboutForm::FormCreate() {
  const QStringList lines = {
      QStringLiteral("Technology:"),
      QString(),
      QStringLiteral("User interface: Qt 6, (C) The Qt Company Ltd. and contributors"),
      QStringLiteral("Tags: TagLib, (C) Scott Wheeler and contributors"),
      QString(),
      QStringLiteral("Decoding: mpg123 and libsndfile; resampling: libsoxr"),
      QStringLiteral("Output: SDL2; LQ tempo and key: SoundTouch"),
      QStringLiteral("Beat tracking: Queen Mary DSP library"),
      QString(),
      QStringLiteral("Time Stretch/Pitch Shift technology: Rubber Band Library"),
      QStringLiteral("Rubber Band Library (C) Particular Programs Ltd."),
      QString(),
      QStringLiteral("LAME MP3 encoding library"),
  };
  TechnologyListBox->addItems(lines);
  // Thirteen rows of 14 pixels take 182, which fits the panel's height of 248 without scrolling.
  for (int i = 0; i < TechnologyListBox->count(); ++i) TechnologyListBox->item(i)->setSizeHint(QSize(0, 14));
}

// The list covers the panel for ten seconds from the first click; further clicks
// while it shows change nothing.
void TAboutForm::Btn_TechnologyClick() {
  TechnologyListBox->show();
  TechnologyListBox->raise();
  // start() on a running timer would begin the ten seconds anew, hence the check.
  if (!HideTimer->isActive()) HideTimer->start();
}

void TAboutForm::HideTimerTimer() {
  TechnologyListBox->hide();
  // The timer is not single-shot: left running, it would fire again, and the next click would find
  // it active and get less than its ten seconds.
  HideTimer->stop();
}
