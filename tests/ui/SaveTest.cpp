#include <filesystem>

#include "UiFixture.h"
#include "support/FileKinds.h"

namespace varnel {
namespace fs = std::filesystem;
namespace {

class SaveTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Start();
    WriteFile("Varnel.wav", "RIFF and the samples");
    fs::create_directory(Path("out"));
  }
  void Save(std::optional<std::string> answer) {
    Dialogs.SaveAnswer = std::move(answer);
    Form->SaveButtonClick();
  }
};

TEST_F(SaveTest, TheNameGetsTheWaveExtensionUnlessItHasOne) {
  const struct {
    const char* Chosen;
    const char* Saved;
  } cases[] = {
      {"out/beacon", "out/beacon.wav"},   {"out/upper.WAV", "out/upper.WAV"},
      {"out/mixed.WaV", "out/mixed.WaV"}, {"out/other.mp3", "out/other.mp3.wav"},
      {"out/.wav", "out/.wav"},           {"out/wav", "out/wav.wav"},
  };
  for (const auto& c : cases) {
    Save(Path(c.Chosen));
    EXPECT_EQ(ReadFile(c.Saved), "RIFF and the samples") << c.Chosen;
  }
  EXPECT_EQ(Dialogs.SaveTitle, "Varnel v1.00");
  EXPECT_EQ(Dialogs.SaveFilter, "wave files (*.WAV *.wav)");
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_TRUE(Dialogs.Questions.empty());
  EXPECT_FALSE(fs::exists(Path("out/mixed.WaV.wav")));
}

TEST_F(SaveTest, AnExistingFileIsReplacedOnlyAfterYes) {
  WriteFile("out/keep.wav", "mine");
  Dialogs.Answers = {false};
  Save(Path("out/keep.wav"));
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0], "Varnel v1.00\n\nOverwrite existing file ?");
  EXPECT_EQ(ReadFile("out/keep.wav"), "mine");

  Dialogs.Answers = {true};
  Save(Path("out/keep"));  // the same file once ".wav" is added
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(ReadFile("out/keep.wav"), "RIFF and the samples");
}

TEST_F(SaveTest, ACancelledOrEmptyChoiceDoesNothing) {
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    Save(answer);
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_TRUE(Dialogs.Questions.empty());
  }
  EXPECT_FALSE(fs::exists(Path(".wav")));
}

TEST_F(SaveTest, AFailedCopyIsReportedAndLeavesTheOldFileWhole) {
  WriteFile("out/keep.wav", "mine");
  fs::remove(Path("Varnel.wav"));
  Dialogs.Answers = {true};
  Save(Path("out/keep.wav"));
  WriteFile("Varnel.wav", "RIFF and the samples");
  Save(Path("missing/folder/beacon.wav"));
  // The usual words, with the file at fault and the system's reason as the details.
  ASSERT_EQ(Dialogs.Errors.size(), 2u);
  EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nFailed to save file !");
  EXPECT_EQ(Dialogs.Errors[1], "Varnel v1.00\n\nFailed to save file !");
  EXPECT_EQ(Dialogs.Details[0].rfind(Path("Varnel.wav") + ": ", 0), 0u) << Dialogs.Details[0];
  EXPECT_EQ(Dialogs.Details[1].rfind(Path("missing/folder/beacon.wav") + ": ", 0), 0u)
      << Dialogs.Details[1];
  EXPECT_EQ(ReadFile("out/keep.wav"), "mine");
  // No half-made copy is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
}

// The program's files are named relative to the current directory, which the dialog may move.
TEST_F(SaveTest, TheCurrentDirectoryComesBackOnEveryWayOut) {
  const std::optional<std::string> answers[] = {std::nullopt, "", "relative", "relative"};
  Dialogs.WhileSaveDialogOpen = [this] { fs::current_path(Path("out")); };
  Dialogs.Answers = {false};
  for (const auto& answer : answers) {
    Save(answer);
    EXPECT_EQ(fs::current_path(), fs::path(State.HomeDir)) << answer.value_or("(cancelled)");
  }
  // A relative name counts from where the dialog was; the second time it exists already.
  EXPECT_EQ(ReadFile("out/relative.wav"), "RIFF and the samples");
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// Every kind a writer meets at the chosen name; Yes to any overwrite question.
TEST_F(SaveTest, SaveTargetKinds) {
  int n = 0;
  for (const auto& kind : TargetKinds()) {
    SCOPED_TRACE(kind.Name);
    const fs::path dir = Path("out/kind" + std::to_string(++n));
    fs::create_directory(dir);
    kind.Make(dir, "target.wav");
    Dialogs.Errors.clear();
    Dialogs.Details.clear();
    Dialogs.Answers = {true};
    const std::string target = (dir / "target.wav").string();
    Save(target);
    if (kind.Written) {
      EXPECT_TRUE(Dialogs.Errors.empty()) << Dialogs.Details.front();
    } else {
      ASSERT_EQ(Dialogs.Errors.size(), 1u);
      EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nFailed to save file !");
      const std::string reason =
          fs::is_directory(dir / "target.wav") ? "Is a directory" : "not a regular file";
      EXPECT_EQ(Dialogs.Details[0], target + ": " + reason);
    }
    kind.Check(dir, "target.wav", "RIFF and the samples");
  }
}

// The dialog opens in the working folder, where the working file is: saving onto it (by its
// name, a link or a second name) would lose it at close.
TEST_F(SaveTest, TheWorkingFileIsNotSavedOntoItself) {
  fs::create_symlink(Path("Varnel.wav"), Path("out/link.wav"));
  fs::create_hard_link(Path("Varnel.wav"), Path("out/second.wav"));
  for (const char* chosen : {"Varnel", "Varnel.wav", "out/link.wav", "out/second.wav"}) {
    SCOPED_TRACE(chosen);
    Dialogs.Errors.clear();
    Dialogs.Answers = {true};
    Save(Path(chosen));
    ASSERT_EQ(Dialogs.Errors.size(), 1u);
    EXPECT_EQ(Dialogs.Errors[0], "Varnel v1.00\n\nThe wave file cannot be saved onto itself !");
    EXPECT_TRUE(Dialogs.Questions.empty()) << "refused before asking to overwrite";
    EXPECT_EQ(ReadFile("Varnel.wav"), "RIFF and the samples");
  }
  EXPECT_TRUE(fs::is_symlink(Path("out/link.wav")));
  EXPECT_TRUE(TemporaryNames(Dir.path().toStdString(), "Varnel.wav").empty());
}

}  // namespace
}  // namespace varnel
