// A Display for tests: keys come from a queue, showing only counts.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"

namespace torven::testing {

class FakeDisplay final : public display::Display {
 public:
  /// `keys`: the keys in order, each as ReadKey gives it ("\x1b" for ESC, {'\0', 59} for F1).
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

  size_t KeysLeft() const { return keys_.size(); }

  int waits = 0;
  int shows = 0;
  int sometimes = 0;
  int closes = 0;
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
inline const std::string kEsc = "\x1b";
inline const std::string kF1 = std::string("\0\x3b", 2);
inline const std::string kUp = std::string("\0\x48", 2);
inline const std::string kDown = std::string("\0\x50", 2);

}  // namespace torven::testing
