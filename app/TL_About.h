// The about dialog: product name, version line, artwork and the technology list.
// Created for each showing and freed when it closes.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent);

  QFrame* Panel = nullptr;
  QLabel* L_ProductName = nullptr;
  QLabel* L_Version = nullptr;
  QLabel* ProgramIcon = nullptr;
  QListWidget* TechnologyListBox = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Technology = nullptr;
  QTimer* HideTimer = nullptr;

  void Btn_TechnologyClick();
  void HideTimerTimer();

 private:
  void FormCreate();
};

// The version line: a rights notice, the year, " - Version " and the file version.
QString AboutVersionLine(int year, const QString& fileVersion);
