// The main window's small toggle that unfolds and folds the practice strip: a chevron
// pointing down while the strip is folded, up while it is open.
#pragma once

#include <QWidget>

namespace tonalift::practice {

class StripToggle : public QWidget {
  Q_OBJECT
 public:
  explicit StripToggle(QWidget* parent);
  void setUnfolded(bool unfolded);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool unfolded_ = false;
  bool hover_ = false;
};

}  // namespace tonalift::practice
