#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "clock/Clock.h"
#include "keying/PttFactory.h"
#include "keying/PttMethod.h"
#include "keying/RigDial.h"
#include "schedule/KeyedPlayer.h"
#include "schedule/Scheduler.h"
#include "schedule/SchedulerView.h"
#include "schedule/TimetableRule.h"
#include "schedule/TimetableSounds.h"
#include "settings/BeaconState.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundDevices.h"
#include "sound/SpeakerControl.h"
#include "synth/CreateCommand.h"
#include "ui/Dialogs.h"
#include "ui/StationMenu.h"

class QComboBox;
class QContextMenuEvent;
class QLabel;
class QPushButton;
class QTimer;
class QShowEvent;

namespace varnel {

class TClickLabel;
class TGroupBox;
class TEditBox;
class THelpForm;
class TMessageForm;
class TSlotMenu;
class TTrackBar;

// The beacon's main window: the eight message labels, the identification, speed, cycle,
// sample-rate, start-time and duration controls, the info line, the level bar and the Help,
// Save, Start and Create buttons. Creating it runs the start-up sequence; closing it the
// shut-down sequence.
class TMainForm : public QWidget,
                  private ICreateHost,
                  private ISchedulerView,
                  private IKeyingReport,
                  private IStationHost {
  Q_OBJECT

 public:
  // `devices` answers whether the chosen sound device is there to play on and gives the mixer
  // whose speaker line is probed at the first activation; `keying` makes the transmitter's
  // keying for the way the settings name, and `dials` the rig's dial a timetable's entries set.
  TMainForm(TBeaconState& state, IDialogs& dialogs, IMediaPlayer& player, IClock& clock,
            ISoundDevices& devices, IPttFactory& keying, IRigDialFactory& dials,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // Locks or unlocks the settings controls as a group, while a Create or a run is in progress.
  void EnableSettings(bool enable) override;
  // Recolours the label of slot n (1..8), all eight for 0, none for anything else.
  void ColourMessageLabels(std::uint8_t n);
  // The identification box's text: the identification has no other storage.
  std::string CwIdText() const override;

  TMessageForm& MessageForm() { return *Editor; }

  void MsgLabelClick(int n);
  // A right click on the label of slot n (1..8): that slot's own menu (ui/SlotMenu), its
  // choices unavailable while the settings are locked (a Create or a run).
  void MsgLabelContextMenu(int n, const QPoint& globalPos);
  // The slot menu's choices for the slot whose label opened it.
  void ModeActionClick(TKeyingMode mode);
  void ShiftActionClick();
  void EdgeActionClick();
  // The window's menu's choices (ui/StationMenu).
  void LockActionClick(bool checked);
  void PreviewActionClick();
  void TuneActionClick();
  void TimetableActionClick();
  // The tooltip of slot n's label: how it keys, beyond what the message editor shows.
  void ShowSlotKeying(int n);
  void CwIdEditChange();
  void WpmBoxChange(int row);
  void SampleRateBoxChange(int row);
  void CycleEditExit();
  void StartEditExit();
  void DurEditExit();
  void SaveButtonClick();
  void HelpButtonClick();
  void CreateButtonClick();

  // Playback's handlers; the scheduler and the mixer fill them.
  void StartButtonClick();
  void TimerTimer();
  void FormActivate();
  void LevelBarChange(int position);

  // The station's choices of the window's context menu.
  void SoundDeviceClick();
  void KeyingClick();
  // Plays on `device` from now on, and keeps it as the setting: the old device's speaker line
  // gets its state back and the new one's is taken over.
  void ChangeSoundDevice(const std::string& device) override;
  // The device the window plays on this session (the setting's, or "default" when that device
  // was not there at start-up).
  const std::string& PlayDevice() const override { return Device; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A right click on the window's background: the station's choices, which have no control of
  // their own in the window.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void ConnectHandlers();
  void FormCreate();
  void FormClose();
  void SetInfo(const std::string& text);
  // The keying of the run about to start, made anew when the settings changed; a timetable's
  // run keys each transmission alone (`perCycle`), so that the rig is never tuned while keyed.
  void PrepareKeying(bool perCycle = false);
  // An error box of this window: the title, a blank line, the message.
  void ErrorBox(const std::string& message, const std::string& reason = {});
  bool SettingsLocked() const;
  // The same from a box's exit step, shown once the click that moved the focus is over.
  void ErrorBoxAfterClick(const std::string& message);
  void ErrorBoxWhenButtonsUp(const std::string& message, int waitedMs);

  // ICreateHost
  void WritingBegins() override;
  void Progress(const std::string& infoText) override;
  bool KeepAlive() override;

  // IKeyingReport
  void KeyingFailedAtStart(const std::string& problem) override;
  void KeyingProblem(const std::string& problem) override;

  // IStationHost
  bool StationIdle() const override;
  std::int64_t UtcMs() const override { return Clock.UtcMs(); }
  TKeyedPlayer& TuneBegins() override;
  void TuneEnds() override;

  // ISchedulerView: what the playback scheduler drives.
  void SetStartCaption(const std::string& caption) override;
  void SetCreateEnabled(bool enabled) override;
  void SetInfoText(const std::string& text) override;
  void SetTimerActive(bool active) override;
  std::string DurationText() override;
  bool AskYesNo(const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::string TimeText(double dateTime) override;
  void StartFrameTimer(std::int64_t ms) override;
  void StartDialTimer(std::int64_t ms) override;
  // Readies the settings' timetable for a run about to start (nothing without one); false when
  // it is refused, which a box says.
  bool PrepareTimetable();
  std::int64_t KeyingLeadMs() override;

  TBeaconState& State;
  IDialogs& Dialogs;
  // The player with the transmitter keyed around its sound, as the settings ask.
  TKeyedPlayer MP;
  // The time the run keeps, and the timetable's next transmissions are counted from.
  IClock& Clock;
  ISoundDevices& Devices;
  IPttFactory& Keying;
  IRigDialFactory& Dials;
  TScheduler Scheduler;
  // The timetable of the run going or last started, and its sounds on the player.
  std::unique_ptr<TTimetableRule> TimetableRun;
  std::unique_ptr<TTimetableSounds> TimetableSound;
  std::unique_ptr<TSpeakerControl> Speaker;
  std::string Device;        // the sound device played on
  std::string KeyingMade;    // the keying settings MP's keying was made for
  std::string DeviceMissed;  // said at the first activation: the chosen device was not there
  // A beacon (varnel-cli) runs in the window's folder: said at the first activation, and the
  // window then edits the settings only (no Create, no Start, no speaker line, no Varnel.wav
  // removed at close), which the beacon takes when the window writes them at close.
  std::string BeaconRunsHere;

  QLabel* InfoLabel = nullptr;
  TGroupBox* MessageBox = nullptr;
  TSlotArray<TClickLabel*> MsgLabel;
  QLabel* CwIdLabel = nullptr;
  TEditBox* CwIdEdit = nullptr;
  QLabel* WpmLabel = nullptr;
  QComboBox* WpmBox = nullptr;
  QLabel* CycleLabel = nullptr;
  TEditBox* CycleEdit = nullptr;
  QLabel* SampleRateLabel = nullptr;
  QComboBox* SampleRateBox = nullptr;
  QLabel* StartLabel = nullptr;
  TEditBox* StartEdit = nullptr;
  QLabel* DurLabel = nullptr;
  TEditBox* DurEdit = nullptr;
  QLabel* LevelLabel = nullptr;
  TTrackBar* LevelBar = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* CreateButton = nullptr;
  QTimer* Timer = nullptr;
  QTimer* DialTimer = nullptr;  // a timetable's transmission waits for the rig's dial
  // The window's background menu and the message labels' menu: the choices beyond the stated
  // controls live there, so that nothing stated moves.
  TStationMenu* StationMenu = nullptr;
  TSlotMenu* SlotMenu = nullptr;
  TMessageForm* Editor = nullptr;
  THelpForm* HelpForm = nullptr;

  bool Activated = false;
  // The first activation found no sound card; each successful Create looks again.
  bool SoundcardMissing = false;
  bool Creating = false;
  bool Tuning = false;  // the station menu's tune has the player
  // What Start and Create showed when the tune began, for when it ends.
  bool StartWasEnabled = false;
  bool CreateWasEnabled = false;
  bool WaveWasOpen = false;
  bool CloseRequested = false;  // a close came while the Create was writing
  bool ShutDown = false;
};

}  // namespace varnel
