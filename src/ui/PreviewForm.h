#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "preview/Preview.h"
#include "settings/BeaconState.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QTimer;

namespace varnel {

struct TPreviewImage;

// The grabber preview window: the picture that `varnel-cli preview` draws, for the window's
// current settings. Each picture is made on a worker thread from the cycle's samples as Create
// would make them, without writing the wave file, while a progress bar runs; a picture whose
// settings changed meanwhile is abandoned and a new one begun. A cycle that Create would
// refuse shows Create's message instead.
class TPreviewForm : public QWidget {
  Q_OBJECT

 public:
  // `cwIdText` gives the identification box's text. The form reads `state` on the window's
  // thread only; the worker gets a copy.
  TPreviewForm(const TBeaconState& state, std::function<std::string()> cwIdText,
               QWidget* parent = nullptr);
  ~TPreviewForm() override;

  // Starts a new picture when the settings or the form's own choices differ from those of the
  // last one begun. The form calls it twice a second while it is shown.
  void SettingsCheck();
  // Pictures begun so far; the number of the one shown or being made.
  int PicturesBegun() const { return Begun; }
  bool Working() const { return Running != nullptr; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TJob;
  // What the picture depends on: the settings as the file would keep them (the audio level
  // aside), the identification and the form's choices.
  std::string Fingerprint() const;
  TPreviewOptions Options() const;
  void FillFrames();
  void Begin();
  void Progress(int job, int percent);
  void Finished(int job, std::shared_ptr<TPreview> preview, std::shared_ptr<TPreviewImage> image);
  void Retire(std::unique_ptr<TJob> job);

  const TBeaconState& State;
  std::function<std::string()> CwIdText;

  QComboBox* FrameBox = nullptr;
  QComboBox* NoiseBox = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* MessageLabel = nullptr;
  QLabel* PictureLabel = nullptr;
  QTimer* CheckTimer = nullptr;

  std::string Shown;            // the fingerprint of the picture begun last
  std::uint16_t FramesFor = 0;  // the cycle length the frame list was made for
  int Begun = 0;
  std::unique_ptr<TJob> Running;
  std::map<int, std::unique_ptr<TJob>> Stopping;  // told to stop, joined when they report
};

}  // namespace varnel
