#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <functional>

#include "UiFixture.h"
#include "settings/SettingsFile.h"
#include "support/FileKinds.h"
#include "ui/EditBox.h"

namespace varnel {
namespace {

// The program's own lines of what went to stderr (the offscreen platform adds its own).
std::string OwnLines(const std::string& said) {
  std::string own;
  std::size_t start = 0;
  while (start < said.size()) {
    std::size_t end = said.find('\n', start);
    end = end == std::string::npos ? said.size() : end + 1;
    if (said.compare(start, 8, "varnel: ") == 0) own += said.substr(start, end - start);
    start = end;
  }
  return own;
}

// The settings file and the help file as the window meets them: whatever is at their names,
// start-up and close finish, say on the terminal what they could not do, and show no box.
class FileKindsTest : public UiTest {
 protected:
  // Start-up in `dir`, which the window takes as its home; returns what it said on stderr.
  std::string StartIn(const fs::path& dir) {
    fs::current_path(dir);
    State = TBeaconState{};
    testing::internal::CaptureStderr();
    Start();
    return OwnLines(testing::internal::GetCapturedStderr());
  }
  // Closes the window and goes back to the test's directory; returns what it said on stderr.
  std::string Close() {
    testing::internal::CaptureStderr();
    Form->close();
    const std::string said = OwnLines(testing::internal::GetCapturedStderr());
    Form.reset();
    fs::current_path(Dir.path().toStdString());
    return said;
  }
};

using MakeKind = std::function<void(const fs::path&)>;

void MakeDirectory(const fs::path& p) { fs::create_directory(p); }
void MakeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }
// A regular file whose every read fails, for root too.
void LinkToUnreadable(const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }

TEST_F(FileKindsTest, SettingsFileKindsAtStartUpAndClose) {
  const struct {
    const char* Name;
    MakeKind Make;
    const char* ReadReason;   // none when the file is read
    const char* WriteReason;  // none when the file is written
  } kinds[] = {
      {"directory", MakeDirectory, "Is a directory", "Is a directory"},
      {"FIFO without a writer", MakeFifo, "not a regular file", "not a regular file"},
      {"link to a zero device", LinkToZeroDevice, "not a regular file", "not a regular file"},
      {"unreadable", LinkToUnreadable, "Input/output error", ""},
      {"link to a settings file",
       [](const fs::path& p) {
         WriteBytes(p.parent_path() / "linked.set", "CY 600\r\n");
         fs::create_symlink("linked.set", p);
       },
       nullptr, nullptr},
  };
  int n = 0;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const fs::path dir = Path("kind" + std::to_string(++n));
    fs::create_directory(dir);
    kind.Make(dir / "Varnel.set");

    const std::string atStart = StartIn(dir);
    if (kind.ReadReason) {
      EXPECT_EQ(atStart, std::string("varnel: Cannot read \"Varnel.set\": ") + kind.ReadReason +
                             "; the settings not read keep their defaults\n");
      EXPECT_EQ(Find<TEditBox>("CycleEdit")->text(), "3");
    } else {
      EXPECT_EQ(atStart, "");
      EXPECT_EQ(Find<TEditBox>("CycleEdit")->text(), "10");
    }
    EXPECT_TRUE(Dialogs.Errors.empty());

    const std::string atClose = Close();
    if (kind.WriteReason) {
      EXPECT_TRUE(atClose.starts_with(std::string("varnel: Cannot write \"Varnel.set\": ") +
                                      kind.WriteReason))
          << atClose;
      // Whatever was there is still there.
      kind.Make(dir / "again.set");
      EXPECT_EQ(fs::symlink_status(dir / "Varnel.set").type(),
                fs::symlink_status(dir / "again.set").type());
    } else {
      EXPECT_EQ(atClose, "");
      EXPECT_TRUE(fs::is_symlink(dir / "Varnel.set"));
      EXPECT_NE(ReadBytes(dir / "linked.set").find("\r\nCY 600\r\n"), std::string::npos);
    }
  }
}

// Every kind a writer meets, at the settings file's name when the window closes.
TEST_F(FileKindsTest, SettingsWriteTargetKinds) {
  TBeaconState defaults;
  SetDefaults(defaults);
  const std::string written = FormatSettings(defaults, "");
  int n = 0;
  for (const auto& kind : TargetKinds()) {
    SCOPED_TRACE(kind.Name);
    const fs::path dir = Path("kind" + std::to_string(++n));
    fs::create_directory(dir);
    kind.Make(dir, "Varnel.set");
    StartIn(dir);
    const std::string said = Close();
    EXPECT_EQ(said.find("Cannot write \"Varnel.set\"") != std::string::npos, !kind.Written) << said;
    kind.Check(dir, "Varnel.set", written);
    EXPECT_TRUE(Dialogs.Errors.empty());
  }
}

TEST_F(FileKindsTest, HelpFileKinds) {
  const struct {
    const char* Name;
    MakeKind Make;
    const char* Reason;  // none when the file is shown
  } kinds[] = {
      {"directory", MakeDirectory, "Is a directory"},
      {"FIFO without a writer", MakeFifo, "not a regular file"},
      {"link to a zero device", LinkToZeroDevice, "not a regular file"},
      {"unreadable", LinkToUnreadable, "Input/output error"},
      {"link to a guide",
       [](const fs::path& p) {
         WriteBytes(p.parent_path() / "guide.html", "<p>Our own guide</p>");
         fs::create_symlink("guide.html", p);
       },
       nullptr},
  };
  Start();
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    fs::remove_all(Path("guide.html"));
    fs::remove_all(Path("Varnel.hlp"));
    kind.Make(Path("Varnel.hlp"));
    testing::internal::CaptureStderr();
    QTest::mouseClick(Find("HelpButton"), Qt::LeftButton);
    const std::string said = OwnLines(testing::internal::GetCapturedStderr());
    auto* help = Form->findChild<QTextBrowser*>("HelpText");
    ASSERT_NE(help, nullptr);
    if (kind.Reason) {
      EXPECT_EQ(said, std::string("varnel: Cannot read \"Varnel.hlp\": ") + kind.Reason +
                          "; using the guide that comes with the program\n");
      EXPECT_TRUE(help->toPlainText().contains("Varnel user guide"));
    } else {
      EXPECT_EQ(said, "");
      EXPECT_EQ(help->toPlainText(), "Our own guide");
    }
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

}  // namespace
}  // namespace varnel
