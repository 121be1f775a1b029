// A Display for tests: keys come from a queue, showing only counts.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/keys.h"

namespace torven::testing {

class FakeDisplay final : public display::Display {
 public:
  /// `keys`: the keys in order, each as ReadKey gives it (kEsc, kF1 and the rest below).
  explicit FakeDisplay(std::vector<std::string> keys = {}, bool typed = true)
      : keys_(keys.begin(), keys.end()), typed_(typed) {}

  std::string ReadKey() override { return Next(); }
  std::string WaitKey() override {
    ++waits;
    ++shows;
    return Next();
  }
  bool KeysAreTyped() const override { return typed_; }
  void Show() override { ++shows; }
  bool PictureDue() override { return pictureDue; }
  void ShowSometimes() override { ++sometimes; }
  void Close() override { ++closes; }
  void ShowPreview(int32_t frameNumber) override { previews.push_back(frameNumber); }

  size_t KeysLeft() const { return keys_.size(); }

  int waits = 0;
  int shows = 0;
  int sometimes = 0;
  int closes = 0;
  /// The frames ShowPreview was given, in order.
  std::vector<int32_t> previews;
  /// What PictureDue answers.
  bool pictureDue = true;

 private:
  std::string Next() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

  std::deque<std::string> keys_;
  bool typed_;
};

/// Keys as ReadKey gives them.
inline const std::string kEsc(1, display::kEscCode);
inline const std::string kF1 = display::ExtendedKey(display::scan::kF1);
inline const std::string kUp = display::ExtendedKey(display::scan::kUp);
inline const std::string kDown = display::ExtendedKey(display::scan::kDown);

}  // namespace torven::testing
