#pragma once
// A video player for the promotion views: plays a local clip into one picture, looping, on the main thread.
#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace eng {
class VideoDecoder;
}

class PromoVideoPlayer {
public:
  PromoVideoPlayer();
  ~PromoVideoPlayer();
  // Starts preparing a clip: it is opened at the next Update, so a view asked to play at once waits a frame.
  void Prepare(const std::string& path);
  // Forgets the clip.
  void Clear();
  bool IsPrepared() const;
  // Whether the clip failed to open (the view then never shows).
  bool Failed() const { return _failed; }
  void Play();
  void Pause();
  bool IsPlaying() const { return _playing; }
  // Opens a clip being prepared; moves a playing clip on by dt seconds, from the start again at its end.
  void Update(float dt);
  // The picture to draw (none until prepared). Its pixels change in place as the clip plays.
  std::shared_ptr<eng::Sprite> Frame() const { return _frame; }
  double Time() const { return _time; }
  const std::string& Path() const { return _path; }

  // Whether a file is a clip whose pictures decode.
  static bool CanDecode(const std::string& path);

private:
  std::string _path;
  bool _pending = false, _failed = false, _playing = false;
  double _time = 0;
  std::unique_ptr<eng::VideoDecoder> _decoder;
  std::shared_ptr<eng::Sprite> _frame;
};
