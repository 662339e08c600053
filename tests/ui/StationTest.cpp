// The station's choices of the window's context menu: the sound device, with the speaker line
// handed from card to card, the transmitter's keying and the timetable; and a settings file that
// uses none of them staying as it was.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "UiFixture.h"
#include "sound/SpeakerControl.h"
#include "ui/EditBox.h"
#include "ui/KeyingForm.h"
#include "ui/SoundDeviceForm.h"
#include "ui/TimetableForm.h"

namespace varnel {
namespace {

// Drives the window through its context menu and the modal dialogs opened from it, then checks the
// outcome in State, the fake mixers, the player and the saved Varnel.set. Where a test needs
// particular settings or a clock time, it puts them in place before Start, which reads them.
// WithDialog then opens a dialog and works its widgets by object name while it is modal, and OK or
// Cancel ends it. Checks of the saved file come after Form->close(), because the close is what
// writes it.
class StationTest : public UiTest {
 protected:
  // A right click on the window's background; the menu is left closed again.
  QMenu* OpenContextMenu() {
    // The event is sent rather than posted, so the form has handled it by the time sendEvent
    // returns and the menu can be looked up at once. It carries the same point twice, in the
    // form's own coordinates and in the screen's.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 10),
                            Form->mapToGlobal(QPoint(300, 10)));
    QApplication::sendEvent(Form.get(), &event);
    auto* menu = Form->findChild<QMenu*>(QStringLiteral("ContextMenu"));
    EXPECT_NE(menu, nullptr);
    if (menu) menu->hide();
    return menu;
  }
  // Runs the dialog that `open` shows, letting `inside` work it.
  template <typename TDialog>
  void WithDialog(const std::function<void()>& open, const std::function<void(TDialog&)>& inside) {
    // The cast gives null when the active modal widget is of another class. The ASSERT then leaves
    // this lambda alone, not the test, so the statements after WithModal still run. A false
    // `opened` tells that no dialog came up at all.
    const bool opened = WithModal(open, [&] {
      auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      inside(*dialog);
    });
    EXPECT_TRUE(opened);
    Form->activateWindow();  // back to the window, as closing the dialog does on a desktop
    // Activation is granted by the window system some time after it is asked for, so the wait runs
    // the event loop until it arrives. Steps that depend on keyboard focus, such as leaving an
    // edit box, need the window active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  // Looks below `parent`, so a button name shared by several dialogs finds the one in the dialog
  // being worked. A missing button records a failure and returns from Click alone; the caller
  // carries on.
  static void Click(QWidget* parent, const char* name) {
    auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
};

TEST_F(StationTest, TheMenuOffersTheChoicesOnlyWhileNoRunUsesThem) {
  Start();
  QMenu* menu = OpenContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ContextAction("SoundDeviceAction")->text(), "Sound device...");
  EXPECT_EQ(ContextAction("KeyingAction")->text(), "Transmitter keying...");
  EXPECT_TRUE(menu->actions().contains(ContextAction("SoundDeviceAction")));
  EXPECT_TRUE(ContextAction("SoundDeviceAction")->isEnabled());
  EXPECT_TRUE(ContextAction("KeyingAction")->isEnabled());
  EXPECT_EQ(ContextAction("TimetableAction")->text(), "Timetable...");
  EXPECT_TRUE(ContextAction("TimetableAction")->isEnabled());

  CreateOneMinuteBeacon();
  QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
  // Without a run really under way, the checks for disabled entries below would say nothing about
  // runs.
  ASSERT_TRUE(State.Playing);
  // The menu is opened afresh before each look at the entries, so what is checked is what a user
  // would see at that moment.
  OpenContextMenu();
  EXPECT_FALSE(ContextAction("SoundDeviceAction")->isEnabled());
  EXPECT_FALSE(ContextAction("KeyingAction")->isEnabled());
  EXPECT_FALSE(ContextAction("TimetableAction")->isEnabled());
  // These handlers are called directly, past the disabled entries, so the refusal has to come from
  // the handlers themselves.
  Form->SoundDeviceClick();  // a stray trigger does nothing during a run
  Form->TimetableActionClick();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // The same button ends the run, and the entries must come back with it.
  QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
  OpenContextMenu();
  EXPECT_TRUE(ContextAction("SoundDeviceAction")->isEnabled());
}

TEST_F(StationTest, AChosenDeviceTakesItsOwnSpeakerLineAndGivesTheOldOneBack) {
  // The reference is used until the end of the test although another device is added next, so Add
  // must not move the mixers it has already handed out.
  TFakeMixer& rig = Devices.Add("rig", "The rig's codec");
  Devices.Add("hw:CARD=USB,DEV=0", "USB Audio CODEC");
  // Both cards start muted and with unequal left and right volumes. A restore that forgot the
  // mute, copied one channel to both or mixed up the cards would therefore show.
  rig.Muted = true;
  rig.Volume = {1000, 2000};
  Mixer.Muted = true;
  Mixer.Volume = {30000, 31000};
  WriteSettings({"LV 60"});
  Start();
  ASSERT_FALSE(Mixer.Muted) << "the default device's line taken at start";

  WithDialog<TSoundDeviceForm>([&] { ContextAction("SoundDeviceAction")->trigger(); },
                               [&](TSoundDeviceForm& form) {
                                 auto* list = form.findChild<QListWidget*>("DeviceList");
                                 // Three rows: the default device first, then the two added above
                                 // in the order they were added.
                                 ASSERT_EQ(list->count(), 3);
                                 EXPECT_EQ(list->currentRow(), 0) << "the current device chosen";
                                 EXPECT_EQ(list->item(1)->text(), "rig\n    The rig's codec");
                                 list->setCurrentRow(1);
                                 // Choosing a row copies its device name, without the description,
                                 // into the edit box.
                                 EXPECT_EQ(form.findChild<QLineEdit*>("DeviceEdit")->text(), "rig");
                                 Click(&form, "OkButton");
                               });
  // The choice takes effect at OK, before any close: the player, the form and the stored setting
  // all name the new device.
  EXPECT_EQ(Player.Device, "rig");
  EXPECT_EQ(Form->PlayDevice(), "rig");
  EXPECT_EQ(State.SoundDevice, "rig");
  EXPECT_TRUE(Mixer.Muted) << "the old card has its state back";
  EXPECT_EQ(Mixer.Volume, (std::array<std::uint32_t, 2>{30000, 31000}));
  EXPECT_FALSE(rig.Muted);
  // The level of 60 read from the file goes along to the new card's line; it is not taken from the
  // volume the rig had.
  EXPECT_EQ(rig.Volume[0], VolumeForLevel(60));

  // The level bar now moves the rig's line, and the close gives the rig its state back.
  Find<QSlider>("LevelBar")->setValue(20);
  EXPECT_EQ(rig.Volume[0], VolumeForLevel(20));
  EXPECT_EQ(Mixer.Volume[0], 30000u);
  Form->close();
  EXPECT_TRUE(rig.Muted);
  EXPECT_EQ(rig.Volume, (std::array<std::uint32_t, 2>{1000, 2000}));
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nDV rig\r\n"), std::string::npos);
}

TEST_F(StationTest, ADeviceGoneAtStartUpIsSaidOnceAndTheDefaultPlaysMeanwhile) {
  WriteSettings({"DV hw:CARD=Gone,DEV=0", "LV 40"});
  Start();
  // ASSERT, because the next line indexes the list and would read past its end if no error had
  // been shown.
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0],
            "Varnel v1.00\n\nSound device \"hw:CARD=Gone,DEV=0\" not found ! This session plays "
            "on \"default\".");
  // The device played on and the device set are two things here: the player falls back to the
  // default, while the missing name stays in the settings and is written again at the close.
  EXPECT_EQ(Player.Device, "default");
  EXPECT_TRUE(State.SoundcardPresent);
  EXPECT_EQ(Mixer.Volume[0], VolumeForLevel(40)) << "the default card's line is the one taken";

  // The dialog says so and keeps the setting's name until another is chosen.
  WithDialog<TSoundDeviceForm>(
      [&] { Form->SoundDeviceClick(); },
      [&](TSoundDeviceForm& form) {
        EXPECT_EQ(form.findChild<QLineEdit*>("DeviceEdit")->text(), "hw:CARD=Gone,DEV=0");
        EXPECT_TRUE(form.findChild<QLabel*>("NoteLabel")->text().contains("not found"));
        Click(&form, "CancelButton");
      });
  // A Create makes further use of the session's sound set-up and must not bring the message up a
  // second time.
  CreateOneMinuteBeacon();
  EXPECT_EQ(Dialogs.Errors.size(), 1u) << "said once";
  Form->close();
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nDV hw:CARD=Gone,DEV=0\r\n"), std::string::npos)
      << "kept for when the device is back";
}

// A file whose lines end in LF alone is one line to the reader: the window starts on the
// defaults, as it always has, and says so once, with the mend, before anything else.
TEST_F(StationTest, ASettingsFileOfLfLinesIsSaidAtStartWithItsMend) {
  // The missing device is a second proof that no line was read: had the DV line counted, its own
  // "not found" message would make two errors instead of one. Likewise CY 600 would have replaced
  // the default cycle of 180 s.
  WriteFile("Varnel.set", "CY 600\nDV hw:CARD=Gone,DEV=0\nLV 40\n");
  Start();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0],
            "Varnel v1.00\n\n\"Varnel.set\": its lines end in LF alone, not CR LF, so it reads "
            "as one line and the settings keep their defaults; mend it with unix2dos, or set the "
            "beacon up in the window, which saves it with CR LF");
  EXPECT_EQ(State.CycleLength, 180);
}

TEST_F(StationTest, ChoosingADeviceWithoutSpeakerLineSaysSoAndStartWaitsForIt) {
  Start();
  CreateOneMinuteBeacon();
  // The beacon file is made first, so that the device is what disables the button later and not
  // the lack of a file.
  ASSERT_TRUE(Find("StartButton")->isEnabled());
  // A device that is not there, typed by name.
  WithDialog<TSoundDeviceForm>([&] { Form->SoundDeviceClick(); },
                               [&](TSoundDeviceForm& form) {
                                 // The spaces around the name are dropped before it is stored, as
                                 // the check for "nowhere" below shows.
                                 form.findChild<QLineEdit*>("DeviceEdit")->setText("  nowhere ");
                                 Click(&form, "OkButton");
                               });
  // The name is stored even though the device cannot be used. Unlike at start-up, there is no
  // fallback to the default: Start is disabled until a usable device is chosen.
  EXPECT_EQ(State.SoundDevice, "nowhere");
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nNo soundcard found !");
  EXPECT_FALSE(Find("StartButton")->isEnabled());

  // Back on a device that plays, the file made already can start.
  Form->ChangeSoundDevice("default");
  // No second Create is needed, and the default card's line is taken again, which the cleared mute
  // shows.
  EXPECT_TRUE(Find("StartButton")->isEnabled());
  EXPECT_FALSE(Mixer.Muted);
}

TEST_F(StationTest, TheKeyingDialogStoresAWayThatReadsAndRefusesOneThatDoesNot) {
  // The PT value is split over three boxes of the dialog: model 1035, port /dev/ttyUSB0 and, after
  // the @, the speed 38400. There is no PR line, so the tail time of 200 ms expected below is the
  // default.
  WriteSettings({"PT rig:1035:/dev/ttyUSB0@38400", "PL 300", "PC TRUE"});
  Start();
  WithDialog<TKeyingForm>(
      [&] { ContextAction("KeyingAction")->trigger(); },
      [&](TKeyingForm& form) {
        EXPECT_EQ(form.findChild<QComboBox*>("WayBox")->currentText(),
                  "The rig's own PTT command (CAT)");
        EXPECT_EQ(form.findChild<QComboBox*>("ModelBox")->currentText(), "Yaesu FT-991 (1035)");
        EXPECT_EQ(form.findChild<QLineEdit*>("RigPortEdit")->text(), "/dev/ttyUSB0");
        EXPECT_EQ(form.findChild<QComboBox*>("BaudBox")->currentText(), "38400");
        EXPECT_EQ(form.findChild<QLineEdit*>("LeadEdit")->text(), "300");
        EXPECT_EQ(form.findChild<QLineEdit*>("TailEdit")->text(), "200");
        EXPECT_TRUE(form.findChild<QCheckBox*>("PerCycleBox")->isChecked());

        // A rigctld without a host, then a tail out of range: each refused with its reason.
        form.findChild<QComboBox*>("WayBox")->setCurrentIndex(1);
        form.findChild<QLineEdit*>("HostEdit")->clear();
        Click(&form, "OkButton");
        ASSERT_EQ(Dialogs.Errors.size(), 1u);
        EXPECT_EQ(Dialogs.Errors[0],
                  "Varnel v1.00\n\nTransmitter keying : rigctld needs HOST[:PORT]");
        form.findChild<QLineEdit*>("HostEdit")->setText("shack-pi");
        form.findChild<QLineEdit*>("NetPortEdit")->setText("4599");
        form.findChild<QLineEdit*>("TailEdit")->setText("9000");
        Click(&form, "OkButton");
        // The list of errors is not cleared in between, so the second refusal makes it two. A
        // refused OK leaves the dialog open with its fields as typed, which lets the same dialog
        // be corrected and accepted below.
        ASSERT_EQ(Dialogs.Errors.size(), 2u);
        EXPECT_EQ(Dialogs.Errors[1], "Varnel v1.00\n\nTail time must be 0 to 5000 ms");
        EXPECT_TRUE(form.isVisible());
        form.findChild<QLineEdit*>("TailEdit")->setText("450");
        form.findChild<QCheckBox*>("PerCycleBox")->setChecked(false);
        Click(&form, "OkButton");
      });
  // Host and port are joined back into one setting. The lead time was not touched and keeps the
  // 300 from the file.
  EXPECT_EQ(State.PttMethod, "rigctld:shack-pi:4599");
  EXPECT_EQ(State.PttLeadMs, 300);
  EXPECT_EQ(State.PttTailMs, 450);
  EXPECT_FALSE(State.PttPerCycle);

  // Cancel leaves everything as it was, whatever was typed.
  WithDialog<TKeyingForm>([&] { Form->KeyingClick(); },
                          [&](TKeyingForm& form) {
                            // Opening the dialog again takes the stored setting apart, so the host
                            // accepted before is back in its box.
                            EXPECT_EQ(form.findChild<QLineEdit*>("HostEdit")->text(), "shack-pi");
                            form.findChild<QComboBox*>("WayBox")->setCurrentIndex(0);
                            Click(&form, "CancelButton");
                          });
  EXPECT_EQ(State.PttMethod, "rigctld:shack-pi:4599");
  Form->close();
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nPT rigctld:shack-pi:4599\r\nPL 300\r\nPR 450\r\n"),
            std::string::npos);
}

TEST_F(StationTest, TheTimetableDialogShowsTheSettingsOnTheWindowsClockAndKeepsThemAtOk) {
  // WL and WP give the WSPR locator and power, but no WC line gives a call, so the dialog has to
  // offer one from the ID. T1 reads as kind, minutes between starts, minute offset and dial
  // frequency in MHz.
  WriteSettings({"S1 TRUE", "M1 TEST", "CY 360", "ID K1ABC", "PT rigctld:localhost", "WL FN42",
                 "WP 37", "T1 QRSS 10 0 10.138700"});
  // The time counts days, so .5 is noon and 210 s more makes 12:03:30. Every 10 minutes from
  // minute 0 then comes next at 12:10:00. Every 10 from minute 8 comes at 12:08, and a WSPR
  // transmission begins one second into its minute, hence 12:08:01.
  Clock.Time = 46000.5 + 210.0 / 86400;  // 12:03:30
  Start();
  auto line = [](QWidget& form, const char* name) {
    return form.findChild<QLineEdit*>(name)->text().toStdString();
  };
  auto next = [](QWidget& form, const char* name) {
    return form.findChild<QLabel*>(name)->text().toStdString();
  };
  WithDialog<TTimetableForm>(
      [&] { ContextAction("TimetableAction")->trigger(); },
      [&](TTimetableForm& form) {
        EXPECT_EQ(form.findChild<QComboBox*>("KindBox1")->currentText(), "QRSS");
        EXPECT_EQ(line(form, "DialEdit1"), "10.138700");
        EXPECT_EQ(line(form, "WsprCallEdit"), "K1ABC");  // the identification, offered
        EXPECT_EQ(next(form, "NextLabel1"), "QRSS on 10.138700 MHz, next at 12:10:00 UTC");
        form.findChild<QComboBox*>("KindBox2")->setCurrentText("WSPR");
        form.findChild<QLineEdit*>("EveryEdit2")->setText("10");
        form.findChild<QLineEdit*>("AtEdit2")->setText("8");
        form.findChild<QLineEdit*>("DialEdit2")->setText("10.138700");
        // The label follows the boxes as they are filled in, before OK. The message it shows is
        // put together from the offered call, the locator and the power.
        EXPECT_EQ(next(form, "NextLabel2"),
                  "WSPR \"K1ABC FN42 37\" on 10.138700 MHz, next at 12:08:01 UTC");
        Click(&form, "OkButton");
      });
  ASSERT_TRUE(State.Timetable[2].has_value());
  // The call was merely offered until now; OK makes it a setting of its own, which the close
  // writes as a WC line.
  EXPECT_EQ(State.WsprCall, "K1ABC");

  // Cancel leaves the timetable as it was, whatever was typed.
  WithDialog<TTimetableForm>([&] { Form->TimetableActionClick(); },
                             [&](TTimetableForm& form) {
                               form.findChild<QComboBox*>("KindBox1")->setCurrentIndex(0);
                               Click(&form, "CancelButton");
                             });
  EXPECT_TRUE(State.Timetable[1].has_value());
  Form->close();
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nT1 QRSS 10 0 10.138700\r\nT2 WSPR 10 8 10.138700\r\n"),
            std::string::npos);
  EXPECT_NE(ReadFile("Varnel.set").find("\r\nWC K1ABC\r\n"), std::string::npos);
}

TEST_F(StationTest, CheckAsksTheRigWithoutKeyingIt) {
  Start();
  WithDialog<TKeyingForm>(
      [&] { Form->KeyingClick(); },
      [&](TKeyingForm& form) {
        form.findChild<QComboBox*>("WayBox")->setCurrentIndex(3);  // RTS of a serial port
        form.findChild<QLineEdit*>("SerialPortEdit")->setText("/dev/ttyUSB1");
        Click(&form, "CheckButton");
        auto* answer = form.findChild<QLabel*>("CheckLabel");
        // The rig's answer arrives after the click has returned, so the event loop must run until
        // the label changes, for up to 5 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->text().contains("answers"); }, 5000));
        EXPECT_EQ(answer->text(),
                  "fake rig at serial:/dev/ttyUSB1:rts answers; the transmitter is not keyed.");
        EXPECT_FALSE(Keying.Rig->IsKeyed());
        form.findChild<QComboBox*>("WayBox")->setCurrentIndex(0);
        // With no way chosen there is no rig to ask, so the answer is already there when the click
        // returns and needs no wait.
        Click(&form, "CheckButton");
        EXPECT_EQ(answer->text(), "Nothing to check: nothing keys the transmitter.");
        Click(&form, "CancelButton");
      });
  // Checking a way does not store it; after Cancel the setting is still the default.
  EXPECT_EQ(State.PttMethod, "none");
}

TEST_F(StationTest, ASettingsFileThatUsesNoneOfThemStaysByteForByte) {
  std::vector<std::string> lines;
  // The lines stand in the order and form in which the close writes them, because the whole file
  // is compared. Slot 2 is the one switched on, and the frequencies rise by 10 from 800 in slot 1
  // to 870 in slot 8.
  for (int n = 1; n <= 8; ++n) {
    const std::string k = std::to_string(n);
    lines.insert(lines.end(),
                 {"S" + k + (n == 2 ? " TRUE" : " FALSE"), "M" + k + " " + (n == 2 ? "VVV" : ""),
                  "D" + k + " 3", "F" + k + " " + std::to_string(800 + 10 * (n - 1)),
                  "A" + k + (n == 1 ? " 0" : " 50")});
  }
  lines.insert(lines.end(), {"CY 600", "SR 11025", "ID DL1ABC", "SP 20", "LV 65"});
  WriteSettings(lines);
  const std::string before = ReadFile("Varnel.set");
  Start();
  // A copy by value, taken before the Create below sets slot 1 up for its own beacon; putting it
  // back leaves the file's values to be written.
  const tQRSS slot1 = State.Qrss[1];
  CreateOneMinuteBeacon();  // a Create's worth of use, none of it the station's choices
  State.Qrss[1] = slot1;
  // Puts back the cycle of the file: 10 minutes is its CY 600. The box acts when it is left, so
  // setting the text is followed by leaving it.
  Find<TEditBox>("CycleEdit")->setText("10");
  Leave(Find<TEditBox>("CycleEdit"));
  Form->close();
  // The comparison covers the whole file, so even a line holding just a default, such as one for
  // the sound device, the keying or the timetable, would fail it.
  EXPECT_EQ(ReadFile("Varnel.set"), before);
}

}  // namespace
}  // namespace varnel
