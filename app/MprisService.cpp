/*
 * Shows the main window to the desktop as an MPRIS player and lets the desktop control it. Calls
 * from the bus reach two adaptors, which act on the window through the ui functions and read its
 * state back through MprisService. Changes travel the other way by comparison: publishChanges
 * holds the present status, song and position against those it last saw, and sends signals for the
 * differences. It runs on a timer and straight after the transport calls. Nothing is sent until
 * start has registered both the object and the name.
 */
#include "app/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include "app/TL_Main.h"
#include "engine/SongTitle.h"
#include "ui/main/PlayerActions.h"

namespace tonalift::desktop {
namespace {

// MPRIS fixes the prefix of the bus name and the whole object path; clients find players by that
// prefix.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.tonalift");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The desktop's position checks run on this beat; a song position that moves
// differently from the clock in between was seeked.
constexpr int kWatchMs = 500;
// Leaves room for late timer beats and for a pause between two beats, which alone puts the
// expected position off by up to about one beat of 500 ms.
constexpr qint64 kSeekToleranceMs = 1500;

// MPRIS counts time in microseconds, the window's functions in milliseconds: 2500 ms goes out as
// 2500000.
qint64 toMicroseconds(qint64 milliseconds) { return milliseconds * 1000; }

// org.mpris.MediaPlayer2: who the player is.
class RootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

 public:
  explicit RootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
  bool canQuit() const { return true; }
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  QString identity() const { return QStringLiteral("Tonalift"); }
  QString desktopEntry() const { return QStringLiteral("tonalift"); }
  QStringList uriSchemes() const { return {QStringLiteral("file")}; }
  QStringList mimeTypes() const { return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-wav")}; }

 public slots:
  void Raise() {
    TMainForm& form = service_->form();
    // Raising and activating do not bring back a minimised window, so it is restored first.
    if (form.isMinimized()) form.showNormal();
    form.raise();
    form.activateWindow();
  }
  // Goes through the window's normal closing, so its close event still has its say.
  void Quit() { service_->form().close(); }

 private:
  MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: the transport.
class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ no)
  Q_PROPERTY(bool CanGoPrevious READ no)
  Q_PROPERTY(bool CanPlay READ songLoaded)
  Q_PROPERTY(bool CanPause READ songLoaded)
  Q_PROPERTY(bool CanSeek READ songLoaded)
  Q_PROPERTY(bool CanControl READ yes)

 public:
  explicit PlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
  QString playbackStatus() const { return service_->playbackStatus(); }
  // The tempo is the window's own control: the bus sees the song at its own speed.
  double rate() const { return 1.0; }
  // MPRIS declares Rate as writable, so a setter has to exist; the value is dropped and the rate
  // stays 1.0, which is also the minimum and maximum.
  void setRate(double) {}
  QVariantMap metadata() const { return service_->metadata(); }
  // Read afresh on each request. MPRIS sends no change signal for Position: clients count on from
  // the last value by themselves and correct it on Seeked.
  qlonglong position() const { return toMicroseconds(ui::positionMs(form())); }
  bool no() const { return false; }
  bool yes() const { return true; }
  bool songLoaded() const { return form().FSongLoaded; }

 public slots:
  void Play() { act([](TMainForm& f) { ui::play(f); }); }
  void Pause() { act([](TMainForm& f) { ui::pause(f); }); }
  void PlayPause() { act([](TMainForm& f) { ui::playPause(f); }); }
  void Stop() { act([](TMainForm& f) { ui::stop(f); }); }
  // Next and Previous belong to the interface and must be callable, but do nothing, in keeping
  // with CanGoNext and CanGoPrevious being false.
  void Next() {}
  void Previous() {}
  void Seek(qlonglong offsetMicroseconds) {
    // The division drops fractions of a millisecond towards zero: -1500 microseconds becomes a
    // step of -1 ms.
    act([=](TMainForm& f) { ui::seekBy(f, offsetMicroseconds / 1000); });
    // publishChanges announces only jumps beyond the tolerance; a shorter seek reaches the desktop
    // through this call.
    service_->announceSeek();
  }
  void SetPosition(const QDBusObjectPath& track, qlonglong positionMicroseconds) {
    // Ignored unless it names the song playing now, and within the song.
    if (track.path() != service_->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path())
      return;
    // Both ends of the song are valid targets. The comparison is made in microseconds, before the
    // division could round a position just past the end back into range.
    if (positionMicroseconds < 0 || positionMicroseconds > toMicroseconds(ui::lengthMs(form()))) return;
    act([=](TMainForm& f) { ui::seekTo(f, positionMicroseconds / 1000); });
    service_->announceSeek();
  }
  void OpenUri(const QString& uri) {
    const QUrl url(uri);
    // Addresses that are not local files are ignored. This does not pass through act, so the new
    // song is announced by a later publishChanges, normally on the next timer beat.
    if (url.isLocalFile()) ui::openSong(form(), url.toLocalFile());
  }

 signals:
  // Declared so that the interface description on the bus lists it; announceSeek builds and sends
  // the actual message itself.
  void Seeked(qlonglong positionMicroseconds);

 private:
  TMainForm& form() const { return service_->form(); }
  // Runs a transport action and publishes its effect at once, so the desktop's buttons need not
  // wait for the next beat.
  template <typename Action>
  void act(Action action) {
    action(form());
    service_->publishChanges();
  }
  MprisService* service_;
};

}  // namespace

MprisService::MprisService(TMainForm& form) : QObject(&form), form_(form) {
  // The adaptors need no stored pointer: they are children of this object, which deletes them, and
  // registerObject exports the adaptors it finds attached.
  new RootAdaptor(this);
  new PlayerAdaptor(this);
  watch_.setInterval(kWatchMs);
  connect(&watch_, &QTimer::timeout, this, &MprisService::publishChanges);
}

// When the window deletes this object as its child, the window's own part is already destroyed, so
// this code must not use form_.
MprisService::~MprisService() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kObjectPath);
  bus.unregisterService(kService);
}

bool MprisService::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object comes before the name, so a client that sees the name appear finds the player
  // behind it. If the name cannot be had, the object is withdrawn again.
  if (!bus.registerObject(kObjectPath, this)) return false;
  if (!bus.registerService(kService)) {
    bus.unregisterObject(kObjectPath);
    return false;
  }
  registered_ = true;
  // The starting state becomes the basis for comparison, so the first beat does not report a
  // status that was there all along.
  lastStatus_ = playbackStatus();
  lastSong_ = form_.FSongFile;
  watch_.start();
  return true;
}

// A loaded song that is not playing counts as paused only past its start; at position 0 it is
// reported as stopped.
QString MprisService::playbackStatus() const {
  if (ui::isPlaying(form_)) return QStringLiteral("Playing");
  if (form_.FSongLoaded && ui::positionMs(form_) > 0) return QStringLiteral("Paused");
  return QStringLiteral("Stopped");
}

QVariantMap MprisService::metadata() const {
  // Without a song the map holds just the path that MPRIS reserves for "no track".
  if (!form_.FSongLoaded) return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
  const SongTitle song = ReadSongTitle(form_.FSongFile);
  QVariantMap map;
  // The value types matter to clients: the track id has to be an object path and the artist a list
  // of strings, even for one name.
  map[QStringLiteral("mpris:trackid")] = QVariant::fromValue(QDBusObjectPath("/org/tonalift/song"));
  map[QStringLiteral("mpris:length")] = toMicroseconds(ui::lengthMs(form_));
  map[QStringLiteral("xesam:title")] = song.title;
  if (!song.artist.isEmpty()) map[QStringLiteral("xesam:artist")] = QStringList{song.artist};
  map[QStringLiteral("xesam:url")] = QUrl::fromLocalFile(QFileInfo(form_.FSongFile).absoluteFilePath()).toString();
  return map;
}

// Compares, remembers and sends. Properties go out together in one PropertiesChanged message, a
// jump of position as a separate Seeked signal.
void MprisService::publishChanges() {
  if (!registered_) return;
  QVariantMap changed;
  const QString status = playbackStatus();
  if (status != lastStatus_) changed[QStringLiteral("PlaybackStatus")] = lastStatus_ = status;
  if (form_.FSongFile != lastSong_ || (form_.FSongLoaded != !lastSong_.isEmpty())) {
    // An empty string stands for "no song loaded", which is what the second half of the condition
    // above tests.
    lastSong_ = form_.FSongLoaded ? form_.FSongFile : QString();
    changed[QStringLiteral("Metadata")] = metadata();
    changed[QStringLiteral("CanPlay")] = changed[QStringLiteral("CanPause")] = changed[QStringLiteral("CanSeek")] =
        form_.FSongLoaded;
  }
  // A jump of the position that the clock does not explain is a seek the window made
  // (its track bar, a key): the desktop hears of it as of its own.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const qint64 position = ui::positionMs(form_);
  // While playing, the position should have moved as far as the clock: from 10000 ms, 500 ms
  // later, 10500 is expected, and a reading of 12100 is 1600 off and counts as a seek. In any
  // other status it should have stood still.
  const qint64 expected = lastPositionMs_ + (status == QLatin1String("Playing") ? now - lastWatchMs_ : 0);
  // A zero lastWatchMs_ means that no position has been noted yet, so there is nothing to compare
  // with.
  if (lastWatchMs_ != 0 && std::abs(position - expected) > kSeekToleranceMs) announceSeek();
  // Noted before the early return below, since the next comparison needs a fresh basis even when
  // no property changed.
  lastPositionMs_ = position;
  lastWatchMs_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // The arguments are the interface, the new values and the names of properties changed without a
  // value; the last list is empty because the values are sent along.
  signal << kPlayerInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

void MprisService::announceSeek() {
  if (!registered_) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
  signal << qlonglong(toMicroseconds(ui::positionMs(form_)));
  QDBusConnection::sessionBus().send(signal);
  // Takes the new position as the basis, or the next publishChanges would find the same jump and
  // announce it again.
  lastPositionMs_ = ui::positionMs(form_);
  lastWatchMs_ = QDateTime::currentMSecsSinceEpoch();
}

}  // namespace tonalift::desktop

#include "MprisService.moc"
