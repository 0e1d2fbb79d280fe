// Skinned controls of the main window and the HQ preview dialog: a bitmap list
// holding every skin picture by index, bitmap panels, bitmap buttons with three
// states side by side, a bitmap slider, a thin gauge, transparent text buttons and
// clickable images.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

// Holds the skin pictures by index. Pictures with a transparent colour have that
// colour turned into transparency when they are added.
class SkinBitmapList {
 public:
  // Loads the picture from a file or Qt resource path into slot `index`.
  void load(int index, const QString& path, QColor transparent = QColor());
  QPixmap bitmap(int index) const;

 private:
  QVector<QPixmap> bitmaps_;
};

// A panel filled with one skin picture.
class SkinPanel : public QWidget {
  Q_OBJECT
 public:
  SkinPanel(QWidget* parent, const QPixmap& picture);
  void setPicture(const QPixmap& picture);

 signals:
  void mousePressed(Qt::MouseButton button, QPoint pos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
};

// A button drawn from a picture holding its three states side by side (up, under the
// mouse, pressed), with an optional caption drawn centred over it in its font.
// clicked() fires when the left button is released on it.
class SkinButton : public QWidget {
  Q_OBJECT
 public:
  SkinButton(QWidget* parent, const QPixmap& threeStates);
  void setCaption(const QString& caption);
  QString caption() const { return caption_; }
  void setCaptionColor(QColor color);
  QColor captionColor() const { return captionColor_; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int stateIndex() const;
  QPixmap states_;
  QString caption_;
  QColor captionColor_ = Qt::white;
  bool hover_ = false;
  bool pressed_ = false;
};

// A windowless text button: no background, no border, no hover or pressed look, its
// caption centred in its font and in the palette's window-text colour (white unless
// set otherwise). Presses stay with the button; they do not reach the panel beneath.
class TextButton : public QWidget {
  Q_OBJECT
 public:
  TextButton(QWidget* parent, const QString& caption);
  QString caption() const { return caption_; }
  void setCaptionColor(QColor color);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString caption_;
};

// A clickable picture; like the text button it keeps presses from the panel beneath.
class SkinImage : public QWidget {
  Q_OBJECT
 public:
  SkinImage(QWidget* parent, const QPixmap& picture);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
};

// Horizontal slider drawn from a track picture (its ends kept, its middle stretched to
// the slider's width) and a thumb picture centred on the position. A press with the
// left button moves the thumb to the mouse (or grabs it where it was hit) and dragging
// moves it; mouseDown/mouseUp report every button. setPosition clamps to
// minimum .. maximum and emits changed() only when the value actually changes.
class TMMBitmapSlider : public QWidget {
  Q_OBJECT
 public:
  TMMBitmapSlider(QWidget* parent, const QPixmap& track, const QPixmap& thumb);
  // 64-bit values: the main window's slider holds song positions in milliseconds.
  qint64 position() const { return position_; }
  void setPosition(qint64 position);
  qint64 minimum() const { return minimum_; }
  qint64 maximum() const { return maximum_; }
  void setMaximum(qint64 maximum);

 signals:
  void changed();
  void mouseDown(Qt::MouseButton button);
  void mouseUp(Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qint64 positionAt(int x) const;
  double thumbCentre() const;
  int thumbLeft() const;  // the thumb's left edge as painted
  QPixmap track_;
  QPixmap thumb_;
  qint64 minimum_ = 0;
  qint64 maximum_ = 200000;
  qint64 position_ = 0;
  bool dragging_ = false;
  int grabOffset_ = 0;  // mouse x minus thumb centre when the thumb itself was hit
};

// A thin progress gauge without text.
class TMMGauge : public QWidget {
  Q_OBJECT
 public:
  TMMGauge(QWidget* parent, QColor bar);
  qint64 progress() const { return progress_; }
  void setProgress(qint64 progress);  // clamped to 0 .. maximum
  qint64 maximum() const { return maximum_; }
  void setMaximum(qint64 maximum);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor bar_;
  qint64 progress_ = 0;
  qint64 maximum_ = 100000;
};
