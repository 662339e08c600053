#pragma once

#include <QMenu>
#include <cstdint>
#include <string>

#include "keying/PttFactory.h"
#include "settings/BeaconState.h"
#include "sound/SoundDevices.h"
#include "ui/Dialogs.h"

class QAction;

namespace varnel {

class TKeyedPlayer;
class TPreviewForm;
class TTuneForm;

// What the station's menu needs from the window it belongs to.
class IStationHost {
 public:
  virtual ~IStationHost() = default;
  // Nothing uses the sound device and the keying now: no run, no Create, no tune.
  virtual bool StationIdle() const = 0;
  // The identification box's text.
  virtual std::string CwIdText() const = 0;
  // Now, in milliseconds since 1970-01-01 00:00 UTC: the clock the window's runs count in.
  virtual std::int64_t UtcMs() const = 0;
  // The device the window plays on this session.
  virtual const std::string& PlayDevice() const = 0;
  // Plays on `device` from now on and keeps it as the setting.
  virtual void ChangeSoundDevice(const std::string& device) = 0;
  // A tune begins: the window locks what a run locks, readies the keying and the speaker line,
  // and lends its keyed player; TuneEnds gives the player back to the beacon's wave file.
  virtual TKeyedPlayer& TuneBegins() = 0;
  virtual void TuneEnds() = 0;
};

// The window's background menu (right click): the station's choices, which have no control of
// their own in the window, so that nothing stated moves: "Lock cycles to UTC frames",
// "Timetable...", "Preview...", "Tune...", "Sound device..." and "Transmitter keying...". The
// timetable, the device, the keying and the tune wait while a run, a Create or a tune uses
// them.
class TStationMenu : public QMenu {
  Q_OBJECT

 public:
  TStationMenu(TBeaconState& state, IDialogs& dialogs, ISoundDevices& devices, IPttFactory& keying,
               IStationHost& host, QWidget* form);
  ~TStationMenu() override;

  // Shows the settings' choices (the lock); at start-up, after the settings are read.
  void ShowSettings();
  void Open(const QPoint& globalPos);
  // Closes the windows it opened, when the main window closes; a tune still going stops.
  void CloseWindows();

  // "Lock cycles to UTC frames": runs started from now on begin their cycles on whole
  // multiples of the cycle length since 1970-01-01 00:00 UTC.
  void LockActionClick(bool checked);
  // "Timetable...": the timetable's entries and the WSPR station, kept in the settings at OK.
  void TimetableActionClick();
  // "Preview...": the grabber preview of the current settings.
  void PreviewActionClick();
  // "Tune...": the tuning tone with the transmitter keyed, until Stop or its time is up.
  void TuneActionClick();
  void SoundDeviceClick();
  void KeyingClick();

 private:
  void ErrorBox(const std::string& message, const std::string& reason = {});

  TBeaconState& State;
  IDialogs& Dialogs;
  ISoundDevices& Devices;
  IPttFactory& Keying;
  IStationHost& Host;
  QWidget* Form;  // the window its dialogs belong to
  QAction* LockAction = nullptr;
  QAction* TimetableAction = nullptr;
  QAction* PreviewAction = nullptr;
  QAction* TuneAction = nullptr;
  QAction* SoundDeviceAction = nullptr;
  QAction* KeyingAction = nullptr;
  TPreviewForm* PreviewForm = nullptr;  // made at the first "Preview..."
  TTuneForm* TuneForm = nullptr;        // made at the first "Tune..."
  std::string TuneWave;                 // the tone's file while a tune plays it
};

}  // namespace varnel
