// A Display for tests: keys come from a queue; showing counts, and keeps the pictures of a
// graphics screen when told to watch one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/graphics.h"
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
  void Show() override {
    ++shows;
    Keep();
  }
  bool PictureDue() override {
    ++asks;
    return due ? due() : pictureDue;
  }
  bool ShowsPictures() override { return showsPictures; }
  void ShowSometimes() override {
    ++sometimes;
    Keep();
  }
  void ShowLater(const display::Graphics& screen) override { later.push_back(screen); }
  void Close() override { ++closes; }
  void ShowPreview(int32_t frameNumber) override {
    previews.push_back(frameNumber);
    if (onPreview) onPreview(frameNumber);
  }

  size_t KeysLeft() const { return keys_.size(); }

  int waits = 0;
  int shows = 0;
  int sometimes = 0;
  int closes = 0;
  /// The frames ShowPreview was given, in order.
  std::vector<int32_t> previews;
  /// When set, called with each frame ShowPreview is given.
  std::function<void(int32_t)> onPreview;
  /// What PictureDue answers.
  bool pictureDue = true;
  /// When set, what PictureDue answers instead.
  std::function<bool()> due;
  int asks = 0;
  /// What ShowsPictures answers.
  bool showsPictures = false;
  /// When set, every Show and ShowSometimes in graphics mode keeps a copy of it in `pictures`.
  const display::Graphics* watched = nullptr;
  std::vector<display::Graphics> pictures;
  /// The screens ShowLater was given, in order.
  std::vector<display::Graphics> later;

 private:
  void Keep() {
    if (watched != nullptr && watched->InGraphicsMode()) pictures.push_back(*watched);
  }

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
