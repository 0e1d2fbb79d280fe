// The desktop's media keys and sound panels: the MPRIS 2 interfaces on the session
// bus, as org.mpris.MediaPlayer2.tonalift, mapped onto the main window's own actions.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

class TMainForm;

namespace tonalift::desktop {

class MprisService : public QObject {
  Q_OBJECT
 public:
  explicit MprisService(TMainForm& form);
  ~MprisService() override;

  // Registers on the session bus; false (and nothing registered) without one, or when
  // the name is taken.
  bool start();

  TMainForm& form() const { return form_; }
  QString playbackStatus() const;
  QVariantMap metadata() const;
  // Tells the bus what changed since the last call: status, song, and a position
  // that jumped rather than ran on.
  void publishChanges();
  void announceSeek();

 private:
  TMainForm& form_;
  QTimer watch_;
  bool registered_ = false;
  QString lastStatus_;
  QString lastSong_;
  qint64 lastPositionMs_ = 0;
  qint64 lastWatchMs_ = 0;
};

}  // namespace tonalift::desktop
