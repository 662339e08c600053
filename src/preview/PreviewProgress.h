#pragma once

namespace varnel {

// Where the preview reports and asks whether to go on: between transforms, while it takes the
// picture's levels and while it draws and writes the picture.
class IPreviewProgress {
 public:
  virtual ~IPreviewProgress() = default;
  // `fraction` of the work done, 0 to 1; called at least every few milliseconds (while a
  // picture is drawn, at every row), so it must be cheap. False stops.
  virtual bool Continue(double fraction) = 0;
};

}  // namespace varnel
